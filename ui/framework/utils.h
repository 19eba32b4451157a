// uUtils: file versions and small system questions of the user-interface library.
// ELF files have no version resource: a program or library carries its version in
// the note ".note.qdx.version" (name "QDX", type 1, four 32-bit numbers: major,
// minor, release, build), which the build adds to every linked file. Any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/types.h"

namespace qdx {

// The four numbers of the file's version note; all four 0 when the file cannot be
// read, is no ELF file or carries no note. True when a note was found.
bool GetFileVersion(WideStringView fileName, std::uint32_t& major, std::uint32_t& minor,
                    std::uint32_t& release, std::uint32_t& build);
// The version of a file as "major.minor.release.build"; empty when it has none.
WideString FileVersionText(WideStringView fileName);
// This library's version as "major.minor.release.build" ("0.0.0.0" without a note).
WideString GetModuleVersion();
// There is no 32-bit layer on 64-bit Linux to report.
inline bool IsWow64() {
  return false;
}

// A wide text kept as an item's object beside a translated caption.
struct TWideStringObject {
  explicit TWideStringObject(WideString text) : Text(std::move(text)) {}
  WideString Text;
};

}  // namespace qdx
