#include "platform/storage/directory.h"

#include <unicode/uchar.h>

#include <cstring>

namespace qdx::storage {

namespace {

std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
void put32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void putGuid(std::span<std::uint8_t> b, std::size_t at, const GUID& g) {
  put32(b, at, g.Data1);
  b[at + 4] = static_cast<std::uint8_t>(g.Data2);
  b[at + 5] = static_cast<std::uint8_t>(g.Data2 >> 8);
  b[at + 6] = static_cast<std::uint8_t>(g.Data3);
  b[at + 7] = static_cast<std::uint8_t>(g.Data3 >> 8);
  std::memcpy(&b[at + 8], g.Data4, 8);
}

char16_t upper(char16_t c) {
  // Surrogates and unassigned units compare as they are.
  const UChar32 u = u_toupper(c);
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

// Builds sorted[lo, hi) into a subtree; nodes on the deepest, incomplete level are red.
std::uint32_t build(std::vector<DirEntry>& entries, const std::vector<std::uint32_t>& sorted,
                    std::size_t lo, std::size_t hi, int depth, int redDepth) {
  if (lo >= hi) return kNoStream;
  const std::size_t mid = lo + (hi - lo) / 2;
  DirEntry& node = entries[sorted[mid]];
  node.left = build(entries, sorted, lo, mid, depth + 1, redDepth);
  node.right = build(entries, sorted, mid + 1, hi, depth + 1, redDepth);
  node.colour = depth == redDepth ? kRed : kBlack;
  return sorted[mid];
}

}  // namespace

bool parseDirEntry(std::span<const std::uint8_t> b, DirEntry& out) {
  out = DirEntry{};
  out.type = b[66];
  if (out.type == kUnused) return true;
  if (out.type != kStorage && out.type != kStream && out.type != kRoot) return false;
  const std::size_t nameBytes = std::size_t{b[64]} | std::size_t{b[65]} << 8;
  if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2 != 0) return false;
  for (std::size_t i = 0; i + 2 < nameBytes; i += 2)
    out.name.push_back(static_cast<char16_t>(b[i] | b[i + 1] << 8));
  // Callers name elements up to a NUL: an element whose name runs on past one
  // could be neither opened nor copied as itself, and a copy would take another's
  // place under the shortened name.
  if (out.name.find(u'\0') != std::u16string::npos) return false;
  out.colour = b[67];
  out.left = u32(b, 68);
  out.right = u32(b, 72);
  out.child = u32(b, 76);
  out.clsid.Data1 = u32(b, 80);
  out.clsid.Data2 = static_cast<std::uint16_t>(b[84] | b[85] << 8);
  out.clsid.Data3 = static_cast<std::uint16_t>(b[86] | b[87] << 8);
  std::memcpy(out.clsid.Data4, &b[88], 8);
  out.stateBits = u32(b, 96);
  out.ctime = FILETIME{u32(b, 100), u32(b, 104)};
  out.mtime = FILETIME{u32(b, 108), u32(b, 112)};
  out.start = u32(b, 116);
  out.size = std::uint64_t{u32(b, 120)} | std::uint64_t{u32(b, 124)} << 32;
  return true;
}

void serializeDirEntry(const DirEntry& e, std::span<std::uint8_t> b) {
  std::memset(b.data(), 0, kDirEntrySize);
  if (e.type == kUnused) {
    put32(b, 68, kNoStream);
    put32(b, 72, kNoStream);
    put32(b, 76, kNoStream);
    return;
  }
  const std::size_t units = std::min(e.name.size(), kMaxNameLength);
  for (std::size_t i = 0; i < units; ++i) {
    b[2 * i] = static_cast<std::uint8_t>(e.name[i]);
    b[2 * i + 1] = static_cast<std::uint8_t>(e.name[i] >> 8);
  }
  const std::size_t nameBytes = 2 * (units + 1);
  b[64] = static_cast<std::uint8_t>(nameBytes);
  b[65] = 0;
  b[66] = e.type;
  b[67] = e.colour;
  put32(b, 68, e.left);
  put32(b, 72, e.right);
  put32(b, 76, e.child);
  putGuid(b, 80, e.clsid);
  put32(b, 96, e.stateBits);
  put32(b, 100, e.ctime.dwLowDateTime);
  put32(b, 104, e.ctime.dwHighDateTime);
  put32(b, 108, e.mtime.dwLowDateTime);
  put32(b, 112, e.mtime.dwHighDateTime);
  put32(b, 116, e.start);
  put32(b, 120, static_cast<std::uint32_t>(e.size));
  put32(b, 124, static_cast<std::uint32_t>(e.size >> 32));
}

int compareNames(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char16_t x = upper(a[i]), y = upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool isValidName(std::u16string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char16_t c : name)
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0) return false;
  return true;
}

std::uint32_t buildTree(std::vector<DirEntry>& entries, const std::vector<std::uint32_t>& sorted) {
  // A size-balanced tree has every leaf on its last two levels; colouring the last
  // level red (when it is not full) gives every path the same number of black nodes.
  const std::size_t n = sorted.size();
  int height = 0;  // levels of a tree with n nodes
  while ((std::size_t{1} << height) - 1 < n) ++height;
  const bool full = (std::size_t{1} << height) - 1 == n;
  return build(entries, sorted, 0, n, 0, full ? -1 : height - 1);
}

}  // namespace qdx::storage
