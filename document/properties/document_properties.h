// TPropertyStore: one read of a property set of a template file. A compound file
// (the binary Word format) holds its sets as property-set streams; an Office Open
// XML package (what the system's templates are) holds its custom properties in
// its custom-properties part, which stands for the user-defined set. The store
// lists the set's properties (id, type, name) and reads them by id or by name.
// Plain object, one thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/summary_info.h"
#include "platform/base/exception.h"
#include "platform/base/types.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"

namespace qdx {

inline constexpr GUID FMTID_UserDefinedProperties =
    makeGuid("{D5CDD505-2E9C-101B-9397-08002B2CF9AE}");
// The summary and document-summary sets are the merge document's own.
using doc::FMTID_DocSummaryInformation;
using doc::FMTID_SummaryInformation;

class EPropertyStoreError : public Exception {
 public:
  using Exception::Exception;
};

struct TProperty {
  DWORD id = 0;
  VARTYPE vt = VT_EMPTY;
  std::string name;  // the set's name, or the standard name of an unnamed property
};

class TPropertyStore {
 public:
  // Opens the set of the file (EPropertyStoreError when the file is missing,
  // EOleSysError with the HRESULT when the file or the set cannot be opened:
  // STG_E_FILENOTFOUND for a file without that set) and loads the list.
  TPropertyStore(const std::u16string& fileName, const GUID& formatId);

  int Count() const { return static_cast<int>(m_properties.size()); }
  const std::vector<TProperty>& Properties() const { return m_properties; }
  // The value; Empty when absent.
  Variant GetProperty(std::string_view name) const;
  // The value as text (UTF-8 for texts); the failure's message when the read fails.
  std::string GetPropertyText(std::string_view name) const;
  // key: a property id (an integer) or a name (a text). The default when the
  // property is absent; EConvertError for a type without a conversion.
  Variant ReadProperty(const Variant& key, const Variant& fallback) const;

 private:
  void LoadCompoundFile();
  void LoadPackage();
  int IndexOfName(std::string_view name) const;

  std::u16string m_fileName;
  GUID m_formatId;
  bool m_open = false;
  std::vector<TProperty> m_properties;
  // Each property's value, converted when the set was loaded; Empty for a type
  // that has no conversion.
  std::vector<Variant> m_values;
};

// A stored value (its bytes after the type word) as a variant: texts as UTF-16,
// file times as local date-times, vectors of variants or of 8-bit texts as arrays
// of their converted elements; Empty for a type without a conversion.
Variant PropVariantToVariant(VARTYPE vt, std::span<const BYTE> value);
// Empty and Null as "", booleans as "True"/"False", texts as UTF-8, arrays as
// their elements' texts joined by "; ".
std::string VariantToPropertyText(const Variant& value);
std::string GetVarTypeName(DWORD vt);
// The name of an unnamed property of the summary or document-summary set; "$"
// and the id as eight hex digits for any other.
std::string GetStandardPropertyName(const GUID& formatId, DWORD id);

}  // namespace qdx
