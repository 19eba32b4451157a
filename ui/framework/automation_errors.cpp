#include "ui/framework/automation_errors.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/base/message_catalogue.h"

namespace qdx {
namespace {

// The codes asked about most, which lead the table.
constexpr std::uint32_t kLeading[] = {0x8000FFFF, 0x80004001, 0x8007000E, 0x80070057, 0x80004002,
                                      0x80004003, 0x80070006, 0x80004004, 0x80004005, 0x80070005};

// The facility ranges that follow, ascending (inclusive); the leading codes are not
// repeated where a range covers them.
struct Range {
  std::uint32_t first;
  std::uint32_t last;
};
constexpr Range kRanges[] = {
    {0x80000001, 0x8000000A}, {0x80004001, 0x80004021}, {0x8000FFFF, 0x8000FFFF},
    {0x80010001, 0x80010012}, {0x80010100, 0x8001011D}, {0x8001FFFF, 0x8001FFFF},
    {0x80020001, 0x80020001}, {0x80020003, 0x80020011}, {0x80028016, 0x80028016},
    {0x80028018, 0x80028019}, {0x8002801C, 0x8002801D}, {0x80028027, 0x8002802F},
    {0x800288BD, 0x800288BD}, {0x800288C5, 0x800288C6}, {0x800288CF, 0x800288CF},
    {0x80028CA0, 0x80028CA3}, {0x80029C4A, 0x80029C4A}, {0x80029C83, 0x80029C84},
    {0x80030001, 0x80030006}, {0x80030008, 0x80030009}, {0x80030012, 0x80030013},
    {0x80030019, 0x80030019}, {0x8003001D, 0x8003001E}, {0x80030020, 0x80030021},
    {0x80030050, 0x80030050}, {0x80030057, 0x80030057}, {0x80030070, 0x80030070},
    {0x800300F0, 0x800300F0}, {0x800300FA, 0x80030109}, {0x80030110, 0x80030110},
    {0x80030201, 0x80030202}, {0x80040000, 0x80040012}, {0x80040064, 0x8004006D},
    {0x80040100, 0x80040102}, {0x80040110, 0x80040111}, {0x80040140, 0x80040140},
    {0x80040150, 0x80040155}, {0x80040170, 0x80040170}, {0x80040180, 0x80040181},
    {0x800401A0, 0x800401A1}, {0x800401C0, 0x800401C6}, {0x800401D0, 0x800401D4},
    {0x800401E0, 0x800401FF}, {0x80070005, 0x80070006}, {0x8007000E, 0x8007000E},
    {0x80070057, 0x80070057}, {0x80080001, 0x80080009}, {0x80080010, 0x80080011},
    {0x80090001, 0x80090021}, {0x800B0001, 0x800B000B}, {0x800B0100, 0x800B010A},
};

constexpr bool isLeading(std::uint32_t code) {
  return std::find(std::begin(kLeading), std::end(kLeading), code) != std::end(kLeading);
}

constexpr std::size_t codeCount() {
  std::size_t count = std::size(kLeading);
  for (const Range& r : kRanges)
    for (std::uint32_t c = r.first; c <= r.last; ++c) count += isLeading(c) ? 0 : 1;
  return count;
}

constexpr auto kCodes = [] {
  std::array<HRESULT, codeCount()> codes{};
  std::size_t n = 0;
  for (std::uint32_t c : kLeading) codes[n++] = static_cast<HRESULT>(c);
  for (const Range& r : kRanges)
    for (std::uint32_t c = r.first; c <= r.last; ++c)
      if (!isLeading(c)) codes[n++] = static_cast<HRESULT>(c);
  return codes;
}();

}  // namespace

std::span<const HRESULT> AutomationErrorCodes() {
  return kCodes;
}

bool GetAutomationErrorText(HRESULT code, std::u16string& text) {
  text.clear();
  if (std::find(kCodes.begin(), kCodes.end(), code) == kCodes.end()) return false;
  text = hasHresultMessage(code) ? hresultMessage(code)
                                 : unknownErrorMessage(static_cast<std::uint32_t>(code));
  return true;
}

}  // namespace qdx
