#include "document/com_support.h"

#include "platform/base/code_page.h"
#include "platform/base/date_time.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "shared/translator.h"

namespace qdx::doc {

std::string DocMessage(std::string_view english) {
  return Translate(english);
}

void RaiseDocError(std::string_view english, std::initializer_list<FormatArg> args) {
  throw EQDXDocumentError(DocMessage(english), args);
}

void CheckDateInRange(double date, std::string_view property) {
  if (!(date >= kMinDate && date <= kMaxDate))
    RaiseDocError("The %s value is out of range. The valid range is the years 100 to 9999.",
                  {property});
}

std::string WideToUtf8Units(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char16_t unit : text) {
    if (unit < 0x80) {
      out += static_cast<char>(unit);
    } else if (unit < 0x800) {
      out += static_cast<char>(0xC0 | (unit >> 6));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (unit >> 12));
      out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return out;
}

std::u16string Utf8UnitsToWide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t value = 0;
    const std::size_t length = utf8SequenceAt(text, at, value);
    if (length == 0) {
      out += ansiToWide(text.substr(at, 1));
      ++at;
      continue;
    }
    if (value >= 0x10000) {
      value -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (value >> 10));
      out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    } else {
      out += static_cast<char16_t>(value);
    }
    at += length;
  }
  return out;
}

ComPtr<IStream> StreamOfVariant(const VARIANT& value) {
  if (value.vt != VT_UNKNOWN || !value.punkVal) return {};
  ComPtr<IStream> stream;
  if (FAILED(value.punkVal->QueryInterface(IStream::iid, stream.putVoid()))) return {};
  return stream;
}

}  // namespace qdx::doc
