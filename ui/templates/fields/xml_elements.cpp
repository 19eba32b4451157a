#include "ui/templates/fields/xml_elements.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/base/atomic_file.h"
#include "platform/base/code_page.h"
#include "platform/base/exception.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

unsigned parseOptions(bool preserveWhiteSpace) {
  return pugi::parse_default | pugi::parse_declaration | pugi::parse_pi |
         (preserveWhiteSpace ? pugi::parse_ws_pcdata : 0u);
}

// Line, position and source line of the parser's offset in the text it read.
TXMLParseError describe(const pugi::xml_parse_result& result, std::string_view text) {
  TXMLParseError error;
  if (result) return error;
  error.ErrorCode = static_cast<int>(result.status);
  error.Reason = utf8ToUtf16(result.description());
  const std::size_t offset =
      std::min(static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)), text.size());
  const std::size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  const std::size_t begin = offset == 0 || lineStart == std::string_view::npos ? 0 : lineStart + 1;
  std::size_t end = text.find('\n', begin);
  if (end == std::string_view::npos) end = text.size();
  error.Line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + begin, '\n'));
  error.LinePos = 1 + static_cast<int>(offset - begin);
  error.SrcText = WideTrimRight(utf8ToUtf16(text.substr(begin, end - begin)));
  return error;
}

constexpr char kUnknownEncoding[] =
    "The encoding \"%s\" that the XML declaration names is not supported.";

bool isXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The encoding a declaration at the very start of single-byte text names, and where
// its value stands; an empty name when there is no such declaration or it names none.
struct DeclaredEncoding {
  std::string name;
  std::size_t offset = 0;
};

DeclaredEncoding declaredEncoding(std::string_view bytes) {
  if (bytes.size() < 6 || !bytes.starts_with("<?xml") || !isXmlSpace(bytes[5])) return {};
  const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  for (std::size_t at = declaration.find("encoding"); at != std::string_view::npos;
       at = declaration.find("encoding", at + 1)) {
    if (!isXmlSpace(declaration[at - 1])) continue;
    std::size_t i = at + 8;
    while (i < declaration.size() && isXmlSpace(declaration[i])) ++i;
    if (i >= declaration.size() || declaration[i] != '=') continue;
    ++i;
    while (i < declaration.size() && isXmlSpace(declaration[i])) ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) continue;
    const std::size_t end = declaration.find(declaration[i], i + 1);
    if (end == std::string_view::npos) return {};
    return {std::string(declaration.substr(i + 1, end - i - 1)), i + 1};
  }
  return {};
}

bool isWideCodePage(UINT codePage) {
  return codePage == 1200 || codePage == 1201;
}

// Makes the bytes of an XML file what the parser reads, and says how it reads them:
// a byte-order mark or text of wider characters is the parser's own to tell; text of
// single bytes that is valid UTF-8 is read as UTF-8 whatever its declaration says (a
// text column hands a stored menu back so); other text is decoded here from the code
// page its declaration names. False, with error filled, for an encoding the platform
// does not know.
bool prepareBytes(std::string& bytes, pugi::xml_encoding& encoding, TXMLParseError& error) {
  encoding = pugi::encoding_auto;
  const DeclaredEncoding declared = declaredEncoding(bytes);
  if (declared.name.empty()) return true;
  const UINT codePage = codePageFromName(declared.name);
  if (codePage == 0) {
    pugi::xml_parse_result result;
    result.status = pugi::status_bad_pi;
    result.offset = static_cast<std::ptrdiff_t>(declared.offset);
    error = describe(result, bytes);
    error.Reason = WideFormat(utf8ToUtf16(kUnknownEncoding), {DecodeFieldText(declared.name)});
    return false;
  }
  if (isWideCodePage(codePage)) return true;
  if (codePage != CP_UTF8) bytes = utf16ToUtf8(DecodeFieldText(bytes, codePage));
  encoding = pugi::encoding_utf8;
  return true;
}

}  // namespace

bool XMLFileTextAsUtf8(std::string& bytes, TXMLParseError& error) {
  pugi::xml_encoding encoding;
  return prepareBytes(bytes, encoding, error);
}

pugi::xml_node FindChildElementByAttribute(const pugi::xml_node& node, const char* attribute,
                                           WideStringView value) {
  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) throw Exception("Interface not supported");
    if (WideCompareText(utf8ToUtf16(child.attribute(attribute).value()), value) == 0) return child;
  }
  return {};
}

TXMLParseError LoadXMLFile(pugi::xml_document& document, const std::filesystem::path& file,
                           bool preserveWhiteSpace) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    document.reset();
    TXMLParseError error;
    error.ErrorCode = static_cast<int>(pugi::status_file_not_found);
    error.Reason = u"The system cannot open the file.";
    return error;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  pugi::xml_encoding encoding;
  if (TXMLParseError error; !prepareBytes(bytes, encoding, error)) {
    document.reset();
    return error;
  }
  return describe(
      document.load_buffer(bytes.data(), bytes.size(), parseOptions(preserveWhiteSpace), encoding),
      bytes);
}

TXMLParseError LoadXMLText(pugi::xml_document& document, WideStringView text,
                           bool preserveWhiteSpace) {
  const std::string bytes = utf16ToUtf8(text);
  return describe(document.load_buffer(bytes.data(), bytes.size(), parseOptions(preserveWhiteSpace),
                                       pugi::encoding_utf8),
                  bytes);
}

void SaveXMLFile(const pugi::xml_document& document, const std::filesystem::path& file) {
  std::ostringstream out;
  document.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  try {
    writeFileAtomically(file, out.str(), FileAccess::OwnerOnly);
  } catch (const std::exception& e) {
    throw Exception(std::string("Cannot write the file ") + file.string() + ": " + e.what());
  }
}

}  // namespace qdx

namespace qdx {

bool MoveAsideFile(WideStringView fileName, WideStringView tag) {
  for (int n = 1; n <= 512; ++n) {
    const WideString suffix =
        n == 1 ? u"." + WideString(tag) + u".xml"
               : u"." + WideString(tag) + u"(" + utf8ToUtf16(std::to_string(n)) + u").xml";
    const WideString candidate = WideChangeFileExt(fileName, suffix);
    if (WideFileExists(candidate)) continue;
    if (MoveFileW(WideString(fileName).c_str(), candidate.c_str())) return true;
    OutputDebugStringW((u"MoveFileW failed: " + WideSysErrorMessage(GetLastError())).c_str());
  }
  return false;
}

}  // namespace qdx
