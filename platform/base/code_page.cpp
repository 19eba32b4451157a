#include "platform/base/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/unicode.h"

namespace qdx {
namespace {

constexpr UINT kDefaultCodePage = 1252;

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Code pages ICU knows only by their standard name.
constexpr std::pair<UINT, const char*> kNamedOnly[] = {{28591, "ISO-8859-1"}};

// ICU knows Windows code pages under a few alias families; try them in order.
ConverterPtr openConverter(UINT codePage) {
  const std::string number = std::to_string(codePage);
  for (const char* prefix : {"windows-", "cp", "ibm-"}) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open((prefix + number).c_str(), &status));
    if (U_SUCCESS(status) && converter) return converter;
  }
  for (const auto& [number, name] : kNamedOnly) {
    if (number != codePage) continue;
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &status));
    if (U_SUCCESS(status) && converter) return converter;
  }
  return nullptr;
}

// The code page of a name in ICU's table of Windows names ("windows-1252"); 0 when
// that table has none for it.
UINT windowsCodePageOf(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  const char* windows = ucnv_getStandardName(name.c_str(), "WINDOWS", &status);
  constexpr std::string_view kPrefix = "windows-";
  if (U_FAILURE(status) || !windows || !std::string_view(windows).starts_with(kPrefix)) return 0;
  const unsigned long number = std::strtoul(windows + kPrefix.size(), nullptr, 10);
  return number <= 65535 ? static_cast<UINT>(number) : 0;
}

// The names the Windows table leaves out, by their standard (IANA) name.
constexpr std::pair<const char*, UINT> kIanaCodePages[] = {{"ISO_8859-1:1987", 28591},
                                                           {"UTF-16", 1200}};

UINT codePageFromEnvironment() {
  const char* value = std::getenv("QDX_ANSI_CODEPAGE");
  if (!value || !*value) return kDefaultCodePage;
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(value, &end, 10);
  if (*end != '\0' || parsed == 0 || parsed > 65535 || !openConverter(static_cast<UINT>(parsed))) {
    return kDefaultCodePage;  // an unusable setting must not stop the process
  }
  return static_cast<UINT>(parsed);
}

std::atomic<UINT> g_ansiCodePage{0};

UINT resolve(UINT codePage) {
  if (codePage != CP_ACP) return codePage;
  UINT current = g_ansiCodePage.load(std::memory_order_acquire);
  if (current == 0) {
    UINT expected = 0;
    const UINT fromEnv = codePageFromEnvironment();
    g_ansiCodePage.compare_exchange_strong(expected, fromEnv, std::memory_order_acq_rel);
    current = g_ansiCodePage.load(std::memory_order_acquire);
  }
  return current;
}

// Converters are not thread-safe; each thread keeps its own, one per code page.
UConverter* converterFor(UINT codePage) {
  thread_local std::map<UINT, ConverterPtr> cache;
  auto it = cache.find(codePage);
  if (it != cache.end()) return it->second.get();
  ConverterPtr converter = openConverter(codePage);
  if (!converter) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setSubstChars(converter.get(), "?", 1, &status);
  ucnv_setFallback(converter.get(), false);
  return cache.emplace(codePage, std::move(converter)).first->second.get();
}

}  // namespace

bool isCodePageSupported(UINT codePage) {
  return codePage == CP_UTF8 || openConverter(codePage) != nullptr;
}

UINT codePageFromName(std::string_view name) {
  const std::size_t first = name.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return 0;
  const std::string text(name.substr(first, name.find_last_not_of(" \t\r\n") - first + 1));
  UINT codePage = windowsCodePageOf(text);
  if (codePage == 0) {
    UErrorCode status = U_ZERO_ERROR;
    if (const char* iana = ucnv_getStandardName(text.c_str(), "IANA", &status);
        U_SUCCESS(status) && iana)
      for (const auto& [standard, number] : kIanaCodePages)
        if (std::string_view(iana) == standard) codePage = number;
  }
  return codePage != 0 && isCodePageSupported(codePage) ? codePage : 0;
}

bool setAnsiCodePage(UINT codePage) {
  if (codePage == CP_ACP || !isCodePageSupported(codePage)) return false;
  g_ansiCodePage.store(codePage, std::memory_order_release);
  return true;
}

WideString codePageToWide(std::string_view text, UINT codePage) {
  codePage = resolve(codePage);
  if (text.empty()) return {};
  if (codePage == CP_UTF8) return utf8ToUtf16(text);
  UConverter* converter = converterFor(codePage);
  if (!converter) return utf8ToUtf16(text);
  ucnv_resetToUnicode(converter);
  WideString out(text.size() * 2 + 2, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                       text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string wideToCodePage(WideStringView text, UINT codePage) {
  codePage = resolve(codePage);
  if (text.empty()) return {};
  if (codePage == CP_UTF8) return utf16ToUtf8(text);
  UConverter* converter = converterFor(codePage);
  if (!converter) return utf16ToUtf8(text);
  ucnv_resetFromUnicode(converter);
  const int32_t capacity = static_cast<int32_t>(text.size()) * ucnv_getMaxCharSize(converter) + 4;
  std::string out(static_cast<std::size_t>(capacity), '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = ucnv_fromUChars(converter, out.data(), capacity, text.data(),
                                         static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

namespace {
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
}  // namespace

std::string wideToAnsiOrMarkedUtf8(WideStringView text) {
  std::string bytes = wideToAnsi(text);
  if (ansiToWide(bytes) != text) bytes = std::string(kUtf8Mark) + utf16ToUtf8(text);
  return bytes;
}

WideString ansiOrMarkedUtf8ToWide(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) return utf8ToUtf16(bytes.substr(kUtf8Mark.size()));
  return ansiToWide(bytes);
}

std::string ansiToUtf8(std::string_view text) {
  return utf16ToUtf8(ansiToWide(text));
}
std::string utf8ToAnsi(std::string_view text) {
  return wideToAnsi(utf8ToUtf16(text));
}

}  // namespace qdx

UINT GetACP() {
  return qdx::resolve(CP_ACP);
}
