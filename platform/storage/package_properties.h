// The custom document properties of an Office Open XML package: the part that
// the package's relationships name as its custom properties (docProps/custom.xml
// as Word writes it), each property a name and one typed value. What the property
// sets of a compound file are to a binary document, this part is to a package.
// Pure functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qdx::storage {

struct PackagePropertyValue {
  enum class Type { String, Int, Double, Bool, Date } type = Type::String;
  std::u16string text;
  long long integer = 0;
  double number = 0;  // Double, and Date as days since 30 December 1899
  bool flag = false;
};

struct PackageProperty {
  std::u16string name;
  long pid = 0;
  PackagePropertyValue value;
};

// Text in a package part holds the characters XML 1.0 cannot (control characters
// other than tab, line feed and carriage return; U+FFFE, U+FFFF) as "_xHHHH_"
// escapes, the format's own convention; a literal "_" that would begin such an
// escape is written "_x005F_". Every other character is left as it is.
std::u16string escapePackageText(std::u16string_view text);
// The text with every "_xHHHH_" escape read back (hex digits in either case).
std::u16string unescapePackageText(std::u16string_view text);

// One property's value from its value element ("vt:lpwstr", "vt:i4", "vt:bool",
// "vt:filetime"...) and that element's text (escapes read back). Types without a number, flag or
// date reading are taken as text.
PackagePropertyValue decodePackagePropertyValue(std::string_view element, const char* text);

// The properties of a custom-properties part, in document order; PackageError for
// a part that is not well-formed XML.
std::vector<PackageProperty> parseCustomPropertiesPart(std::span<const std::uint8_t> xml);

// True when the file begins like a zip archive (an Office Open XML package).
bool isZipPackage(const std::u16string& fileName);

// The package's custom properties; nullopt when the package has no such part.
// PackageError when the file cannot be read or is no package; zip::ZipLimitError
// when it breaks the zip caps.
std::optional<std::vector<PackageProperty>> readPackageCustomProperties(
    const std::u16string& fileName);

class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qdx::storage
