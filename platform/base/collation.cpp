#include "platform/base/collation.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/base/code_page.h"
#include "platform/base/locale_settings.h"

namespace qdx {
namespace {

constexpr LCID kUserDefault = 0x0400;
constexpr LCID kSystemDefault = 0x0800;

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// Collators are costly to open and not thread-safe: one per thread, locale and flags.
// A sort asks for the same one for every comparison: the last one found is kept at
// hand, so that most calls make no key and search no map.
UCollator* collatorFor(std::string_view locale, DWORD flags) {
  struct Last {
    std::string locale;
    DWORD flags = 0;
    UCollator* collator = nullptr;
  };
  thread_local std::map<std::pair<std::string, DWORD>, CollatorPtr> cache;
  thread_local Last last;
  if (last.collator && last.flags == flags && last.locale == locale) return last.collator;
  auto key = std::make_pair(std::string(locale), flags);
  auto it = cache.find(key);
  if (it == cache.end()) {
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr collator(ucol_open(key.first.c_str(), &status));
    if (U_FAILURE(status) || !collator) return nullptr;
    const bool ignoreCase = flags & (NORM_IGNORECASE | LINGUISTIC_IGNORECASE);
    const bool ignoreAccents = flags & NORM_IGNORENONSPACE;
    if (ignoreAccents) {
      ucol_setStrength(collator.get(), UCOL_PRIMARY);
      // Primary strength drops case too; keep it unless it is to be ignored.
      if (!ignoreCase) ucol_setAttribute(collator.get(), UCOL_CASE_LEVEL, UCOL_ON, &status);
    } else {
      ucol_setStrength(collator.get(), ignoreCase ? UCOL_SECONDARY : UCOL_TERTIARY);
    }
    if (flags & NORM_IGNORESYMBOLS) {
      ucol_setAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
    }
    it = cache.emplace(key, std::move(collator)).first;
  }
  last = Last{std::move(key.first), flags, it->second.get()};
  return last.collator;
}

std::string resolveLocale(LCID locale) {
  if (locale == kUserDefault || locale == kSystemDefault || locale == 0) {
    return currentFormatSettings()->LocaleName;
  }
  if (locale == LOCALE_INVARIANT) return "root";
  return localeNameForLcid(locale);
}

int toCstr(UCollationResult r) {
  return r == UCOL_LESS ? CSTR_LESS_THAN : r == UCOL_EQUAL ? CSTR_EQUAL : CSTR_GREATER_THAN;
}

}  // namespace

std::string localeNameForLcid(LCID locale) {
  char buffer[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getLocaleForLCID(locale, buffer, sizeof buffer, &status);
  if (U_FAILURE(status) || length <= 0) return {};
  return std::string(buffer, static_cast<std::size_t>(length));
}

int compareText(WideStringView a, WideStringView b, bool ignoreCase, std::string_view locale) {
  const std::string name =
      locale.empty() ? currentFormatSettings()->LocaleName : std::string(locale);
  UCollator* collator = collatorFor(name, ignoreCase ? NORM_IGNORECASE : 0);
  if (!collator) collator = collatorFor("root", ignoreCase ? NORM_IGNORECASE : 0);
  const UCollationResult r = ucol_strcoll(collator, a.data(), static_cast<int32_t>(a.size()),
                                          b.data(), static_cast<int32_t>(b.size()));
  return r == UCOL_LESS ? -1 : r == UCOL_EQUAL ? 0 : 1;
}

}  // namespace qdx

int CompareStringW(LCID locale, DWORD flags, LPCWSTR text1, int length1, LPCWSTR text2,
                   int length2) {
  if (!text1 || !text2) return 0;
  // The user's locale is read where the settings hold it: a sort compares often.
  std::shared_ptr<const qdx::TFormatSettings> settings;
  std::string other;
  std::string_view name;
  if (locale == qdx::kUserDefault || locale == qdx::kSystemDefault || locale == 0) {
    settings = qdx::currentFormatSettings();
    name = settings->LocaleName;
  } else {
    other = qdx::resolveLocale(locale);
    name = other;
  }
  if (name.empty()) return 0;
  UCollator* collator = qdx::collatorFor(name, flags);
  if (!collator) return 0;
  const qdx::WideStringView a = length1 < 0
                                    ? qdx::WideStringView(text1)
                                    : qdx::WideStringView(text1, static_cast<std::size_t>(length1));
  const qdx::WideStringView b = length2 < 0
                                    ? qdx::WideStringView(text2)
                                    : qdx::WideStringView(text2, static_cast<std::size_t>(length2));
  return qdx::toCstr(ucol_strcoll(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                  static_cast<int32_t>(b.size())));
}

int LCMapStringW(LCID locale, DWORD flags, LPCWSTR src, int srcLength, LPWSTR dest,
                 int destLength) {
  if (!src || destLength < 0 || (destLength > 0 && !dest) || !(flags & LCMAP_SORTKEY)) return 0;
  const std::string name = qdx::resolveLocale(locale);
  if (name.empty()) return 0;
  UCollator* collator = qdx::collatorFor(name, flags & ~LCMAP_SORTKEY);
  if (!collator) return 0;
  const int32_t length =
      srcLength < 0 ? static_cast<int32_t>(qdx::WideStringView(src).size()) : srcLength;
  uint8_t* out = reinterpret_cast<uint8_t*>(dest);
  const int32_t needed = ucol_getSortKey(collator, src, length, out, destLength);
  // ICU answers the size needed when the buffer is short; the platform answers failure.
  return needed <= 0 || (destLength > 0 && needed > destLength) ? 0 : needed;
}

int CompareStringA(LCID locale, DWORD flags, LPCSTR text1, int length1, LPCSTR text2, int length2) {
  if (!text1 || !text2) return 0;
  const std::string_view a = length1 < 0
                                 ? std::string_view(text1)
                                 : std::string_view(text1, static_cast<std::size_t>(length1));
  const std::string_view b = length2 < 0
                                 ? std::string_view(text2)
                                 : std::string_view(text2, static_cast<std::size_t>(length2));
  const qdx::WideString wa = qdx::ansiToWide(a);
  const qdx::WideString wb = qdx::ansiToWide(b);
  return CompareStringW(locale, flags, wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                        static_cast<int>(wb.size()));
}

LCID GetUserDefaultLCID() {
  const LCID lcid = uloc_getLCID(qdx::currentFormatSettings()->LocaleName.c_str());
  return lcid ? lcid : 0x0409;
}

LCID GetSystemDefaultLCID() {
  const LCID lcid = uloc_getLCID(qdx::systemLocaleName().c_str());
  return lcid ? lcid : 0x0409;
}

LCID GetThreadLocale() {
  return GetUserDefaultLCID();
}

LANGID GetUserDefaultUILanguage() {
  const LCID lcid = uloc_getLCID(qdx::messagesLocaleName().c_str());
  return static_cast<LANGID>(lcid ? lcid : 0x0409);
}

LANGID GetSystemDefaultUILanguage() {
  return static_cast<LANGID>(GetSystemDefaultLCID());
}

int AnsiCompareStr(std::string_view a, std::string_view b) {
  return CompareStringA(qdx::kUserDefault, 0, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) -
         CSTR_EQUAL;
}

int AnsiCompareText(std::string_view a, std::string_view b) {
  return CompareStringA(qdx::kUserDefault, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                        b.data(), static_cast<int>(b.size())) -
         CSTR_EQUAL;
}
