#include "fax/common/fax_options.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <pugixml.hpp>

#include "fax/common/fax_errors.h"
#include "platform/base/case_map.h"
#include "platform/base/unicode.h"

namespace qdx::fax {
namespace {

constexpr char kMsgParseError[] =
    "There was an XML parse error in the SetXML method of the Fax Options (%d). %s.";
constexpr char kMsgNoDocumentElement[] =
    "The XML documentElement was nil in the SetXML method of the Fax Options.";
constexpr char kMsgNameMissing[] =
    "The name attribute was missing, for an option in the Job Options XML, in the SetXML method "
    "of the Fax Options.";
constexpr char kMsgError[] = "There was an error in the SetXML method of the Fax Options. %s.";

// A CDATA section may not hold "]]>": it is closed after "]]" and the ">" opens the next.
void appendCData(WideString& xml, WideStringView value) {
  xml += u"<![CDATA[";
  std::size_t from = 0;
  for (std::size_t at; (at = value.find(u"]]>", from)) != WideStringView::npos; from = at + 2) {
    xml.append(value.substr(from, at + 2 - from));
    xml += u"]]><![CDATA[";
  }
  xml.append(value.substr(from));
  xml += u"]]>";
}

void appendOption(WideString& xml, WideStringView name, WideStringView value) {
  xml += u"<Option name=\"";
  xml.append(name);
  xml += u"\">";
  appendCData(xml, value);
  xml += u"</Option>";
}

WideString dateText(double date) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, date, std::chars_format::general, 15);
  return utf8ToUtf16(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

std::optional<double> parseDate(std::string text) {
  // Texts written under a decimal comma are read too.
  for (char& c : text)
    if (c == ',') c = '.';
  double value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> parseInteger(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const char* start = text.data() + (text.starts_with('+') ? 1 : 0);
  const auto result = std::from_chars(start, end, value);
  if (text.empty() || result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

// The element's text: every text and CDATA child, in order.
std::string textOf(const pugi::xml_node& element) {
  std::string text;
  for (const pugi::xml_node& child : element.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
      text += child.value();
  return text;
}

}  // namespace

WideString TFaxOptions::GetXML() const {
  WideString xml = u"<Options>";
  appendOption(xml, u"FaxBillingCode", FaxBillingCode);
  appendOption(xml, u"FaxDate", dateText(FaxDate));
  appendOption(xml, u"FaxDelivery", utf8ToUtf16(std::to_string(FaxDelivery)));
  appendOption(xml, u"FaxKeywords", FaxKeywords);
  appendOption(xml, u"FaxPriority", utf8ToUtf16(std::to_string(FaxPriority)));
  appendOption(xml, u"FaxSendBy", FaxSendBy);
  xml += u"</Options>";
  return xml;
}

void TFaxOptions::SetXML(WideStringView text) {
  Clear();
  if (text.empty()) return;
  try {
    pugi::xml_document document;
    const std::string utf8 = utf16ToUtf8(text);
    const pugi::xml_parse_result parsed = document.load_buffer(
        utf8.data(), utf8.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!parsed)
      RaiseFaxError(kMsgParseError, feJobOptions,
                    {static_cast<int>(parsed.status), std::string(parsed.description())});
    const pugi::xml_node root = document.document_element();
    if (!root) RaiseFaxError(kMsgNoDocumentElement, feJobOptions);
    if (std::string_view(root.name()) != "Options") return;
    for (const pugi::xml_node& option : root.children("Option")) {
      const pugi::xml_attribute name = option.attribute("name");
      if (!name) RaiseFaxError(kMsgNameMissing, feJobOptions);
      const std::string value = textOf(option);
      const std::u16string key = utf8ToUtf16(name.value());
      if (SameText(key, u"FaxBillingCode"))
        FaxBillingCode = utf8ToUtf16(value);
      else if (SameText(key, u"FaxKeywords"))
        FaxKeywords = utf8ToUtf16(value);
      else if (SameText(key, u"FaxSendBy"))
        FaxSendBy = utf8ToUtf16(value);
      else if (SameText(key, u"FaxDate"))
        FaxDate = parseDate(value).value_or(0);
      else if (SameText(key, u"FaxDelivery"))
        FaxDelivery = parseInteger(value).value_or(1);
      else if (SameText(key, u"FaxPriority"))
        FaxPriority = parseInteger(value).value_or(0);
    }
  } catch (const EFaxError&) {
    throw;
  } catch (const ComError& e) {
    RaiseFaxError("There was an error in the SetXML method of the Fax Options. %s (%d).",
                  feJobOptions, {e.description(), static_cast<int>(e.hr())});
  } catch (const std::exception& e) {
    RaiseFaxError(kMsgError, feJobOptions, {utf8ToUtf16(e.what())});
  }
}

}  // namespace qdx::fax
