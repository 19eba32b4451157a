#include "ui/framework/utils.h"

#include <elf.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/win/files.h"

namespace qdx {
namespace {

constexpr char kNoteSection[] = ".note.qdx.version";
constexpr std::uint32_t kNoteType = 1;
constexpr std::size_t kMaxSectionBytes = 1 << 20;  // notes and names are small

// Reads count bytes at offset; false when the file is shorter.
bool readAt(std::ifstream& in, std::uint64_t offset, void* out, std::size_t count) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
  return in.good() || static_cast<std::size_t>(in.gcount()) == count;
}

template <typename Ehdr, typename Shdr>
bool findNote(std::ifstream& in, std::uint32_t out[4]) {
  Ehdr header;
  if (!readAt(in, 0, &header, sizeof header)) return false;
  if (header.e_shentsize != sizeof(Shdr) || header.e_shnum == 0 ||
      header.e_shstrndx >= header.e_shnum)
    return false;
  std::vector<Shdr> sections(header.e_shnum);
  if (!readAt(in, header.e_shoff, sections.data(), sizeof(Shdr) * sections.size())) return false;
  const Shdr& names = sections[header.e_shstrndx];
  if (names.sh_size > kMaxSectionBytes) return false;
  std::string nameTable(names.sh_size, '\0');
  if (!readAt(in, names.sh_offset, nameTable.data(), nameTable.size())) return false;
  for (const Shdr& section : sections) {
    if (section.sh_type != SHT_NOTE || section.sh_name >= nameTable.size()) continue;
    if (std::strcmp(nameTable.c_str() + section.sh_name, kNoteSection) != 0) continue;
    if (section.sh_size > kMaxSectionBytes) return false;
    std::vector<unsigned char> bytes(section.sh_size);
    if (!readAt(in, section.sh_offset, bytes.data(), bytes.size())) return false;
    // Notes: name size, descriptor size, type, then name and descriptor, each padded to 4.
    std::size_t pos = 0;
    while (pos + 12 <= bytes.size()) {
      std::uint32_t nameSize, descSize, type;
      std::memcpy(&nameSize, &bytes[pos], 4);
      std::memcpy(&descSize, &bytes[pos + 4], 4);
      std::memcpy(&type, &bytes[pos + 8], 4);
      const std::size_t nameAt = pos + 12;
      const std::size_t descAt = nameAt + ((std::size_t{nameSize} + 3) & ~std::size_t{3});
      const std::size_t next = descAt + ((std::size_t{descSize} + 3) & ~std::size_t{3});
      if (nameSize > bytes.size() || descSize > bytes.size() || next > bytes.size()) return false;
      if (type == kNoteType && nameSize == 4 && std::memcmp(&bytes[nameAt], "QDX", 4) == 0 &&
          descSize == 16) {
        std::memcpy(out, &bytes[descAt], 16);
        return true;
      }
      pos = next;
    }
  }
  return false;
}

}  // namespace

bool GetFileVersion(WideStringView fileName, std::uint32_t& major, std::uint32_t& minor,
                    std::uint32_t& release, std::uint32_t& build) {
  major = minor = release = build = 0;
  std::ifstream in(utf16ToUtf8(fileName), std::ios::binary);
  if (!in) return false;
  unsigned char ident[EI_NIDENT];
  if (!readAt(in, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) return false;
  // Only files of this machine's byte order are read; the note is written in it.
  if (ident[EI_DATA] != (std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB))
    return false;
  std::uint32_t numbers[4] = {0, 0, 0, 0};
  bool found = false;
  try {
    if (ident[EI_CLASS] == ELFCLASS64)
      found = findNote<Elf64_Ehdr, Elf64_Shdr>(in, numbers);
    else if (ident[EI_CLASS] == ELFCLASS32)
      found = findNote<Elf32_Ehdr, Elf32_Shdr>(in, numbers);
  } catch (const std::bad_alloc&) {
    return false;  // a hostile header asked for an absurd table
  }
  if (!found) return false;
  major = numbers[0];
  minor = numbers[1];
  release = numbers[2];
  build = numbers[3];
  return true;
}

WideString FileVersionText(WideStringView fileName) {
  std::uint32_t v[4];
  if (!GetFileVersion(fileName, v[0], v[1], v[2], v[3])) return {};
  return utf8ToUtf16(std::to_string(v[0]) + "." + std::to_string(v[1]) + "." +
                     std::to_string(v[2]) + "." + std::to_string(v[3]));
}

WideString GetModuleVersion() {
  static const int anchor = 0;
  const WideString text = FileVersionText(wideFromPath(modulePath(&anchor)));
  return text.empty() ? WideString(u"0.0.0.0") : text;
}

}  // namespace qdx
