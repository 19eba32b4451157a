// Directory entries of a compound file and the red-black trees that order the
// children of each storage. Pure functions on values; any thread.
//
// Entry layout (128 bytes): 0 name (32 UTF-16 units, zero-terminated), 64 u16 name
// size in bytes with the terminator, 66 u8 type, 67 u8 colour (0 red, 1 black),
// 68 u32 left sibling, 72 u32 right sibling, 76 u32 child, 80 class id,
// 96 u32 state bits, 100 creation FILETIME, 108 modification FILETIME,
// 116 u32 start sector, 120 u64 size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/guid.h"

namespace qdx::storage {

constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kDirEntrySize = 128;
constexpr std::size_t kMaxNameLength = 31;

enum EntryType : std::uint8_t { kUnused = 0, kStorage = 1, kStream = 2, kRoot = 5 };
enum EntryColour : std::uint8_t { kRed = 0, kBlack = 1 };

struct DirEntry {
  std::u16string name;
  std::uint8_t type = kUnused;
  std::uint8_t colour = kBlack;
  std::uint32_t left = kNoStream;
  std::uint32_t right = kNoStream;
  std::uint32_t child = kNoStream;
  GUID clsid = GUID_NULL;
  std::uint32_t stateBits = 0;
  FILETIME ctime{0, 0};
  FILETIME mtime{0, 0};
  std::uint32_t start = 0xFFFFFFFE;  // end of chain: no data
  std::uint64_t size = 0;
};

// Decodes one entry; false when its name or type cannot be valid.
bool parseDirEntry(std::span<const std::uint8_t> bytes, DirEntry& out);
void serializeDirEntry(const DirEntry& entry, std::span<std::uint8_t> out);

// The order of siblings in the tree: shorter names first, then code unit by code
// unit after simple upper-casing. <0, 0 or >0.
int compareNames(std::u16string_view a, std::u16string_view b);
// A name an element may take: 1 to 31 units, none of '/', '\\', ':', '!'.
bool isValidName(std::u16string_view name);

// Links the given siblings (sorted by compareNames) into a balanced red-black tree
// through left/right/colour and returns its root (kNoStream when empty).
std::uint32_t buildTree(std::vector<DirEntry>& entries, const std::vector<std::uint32_t>& sorted);

}  // namespace qdx::storage
