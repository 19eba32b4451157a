#include "ui/framework/system_errors.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/base/message_catalogue.h"

namespace qdx {
namespace {

// The listed codes as ascending inclusive ranges.
struct Range {
  WORD first;
  WORD last;
};
constexpr Range kRanges[] = {
    {1, 34},        {36, 36},       {38, 39},       {50, 72},       {80, 80},       {82, 89},
    {100, 114},     {117, 162},     {164, 164},     {167, 167},     {170, 170},     {173, 174},
    {180, 180},     {182, 183},     {186, 203},     {205, 210},     {212, 212},     {214, 216},
    {230, 234},     {240, 240},     {254, 255},     {258, 259},     {266, 267},     {275, 278},
    {282, 282},     {288, 288},     {298, 303},     {317, 317},     {487, 487},     {534, 536},
    {994, 999},     {1001, 1022},   {1051, 1084},   {1100, 1132},   {1140, 1142},   {1150, 1173},
    {1175, 1181},   {1200, 1271},   {1273, 1278},   {1300, 1338},   {1340, 1461},   {1500, 1503},
    {1601, 1644},   {1700, 1728},   {1730, 1730},   {1732, 1737},   {1739, 1775},   {1777, 1832},
    {1898, 1934},   {2000, 2005},   {2010, 2022},   {2108, 2109},   {2202, 2202},   {2250, 2250},
    {2401, 2402},   {2404, 2404},   {3000, 3014},   {4000, 4006},   {4100, 4100},   {4200, 4214},
    {4300, 4340},   {4350, 4352},   {4390, 4394},   {4500, 4500},   {5001, 5054},   {5056, 5089},
    {5890, 5904},   {6000, 6016},   {6118, 6118},   {6200, 6200},   {7001, 7017},   {7022, 7025},
    {7035, 7035},   {7037, 7038},   {7040, 7042},   {7044, 7045},   {7049, 7059},   {8001, 8017},
    {8200, 8222},   {8224, 8262},   {8301, 8318},   {8320, 8606},   {9001, 9010},   {9016, 9018},
    {9501, 9505},   {9551, 9563},   {9601, 9621},   {9651, 9655},   {9701, 9719},   {9751, 9753},
    {9801, 9801},   {9851, 9852},   {9901, 9904},   {10004, 10004}, {10009, 10009}, {10013, 10014},
    {10022, 10022}, {10024, 10024}, {10035, 10071}, {10091, 10093}, {10101, 10112}, {11001, 11031},
    {13000, 13023}, {13801, 13820}, {13822, 13822}, {13824, 13879}, {13881, 13884}, {14000, 14080},
};

constexpr std::size_t codeCount() {
  std::size_t count = 0;
  for (const Range& r : kRanges) count += r.last - r.first + 1u;
  return count;
}

constexpr auto kCodes = [] {
  std::array<WORD, codeCount()> codes{};
  std::size_t n = 0;
  for (const Range& r : kRanges)
    for (unsigned c = r.first; c <= r.last; ++c) codes[n++] = static_cast<WORD>(c);
  return codes;
}();
static_assert(std::is_sorted(kCodes.begin(), kCodes.end()), "searched by code");

}  // namespace

std::span<const WORD> SystemErrorCodes() {
  return kCodes;
}

bool GetSystemErrorText(DWORD code, std::u16string& text) {
  text.clear();
  if (code > 0xFFFF || !std::binary_search(kCodes.begin(), kCodes.end(), static_cast<WORD>(code)))
    return false;
  text = hasSystemMessage(code) ? systemMessage(code) : unknownErrorMessage(code);
  return true;
}

}  // namespace qdx
