#include "ui/templates/fields/xml_elements.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/base/atomic_file.h"
#include "platform/base/exception.h"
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

}  // namespace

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
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return describe(
      document.load_buffer(bytes.data(), bytes.size(), parseOptions(preserveWhiteSpace)), bytes);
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
