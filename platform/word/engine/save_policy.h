// How the engine writes the files it saves: each one replaced atomically through
// the platform's writer, readable as the umask allows (they are documents
// made for people, holding no secret), and without a flush to disk per file, since
// a merge saves one document per record and a flush costs more than the document.
// Failures of the file or the archive become Word's cannot-save error. Any thread.
#pragma once

#include <filesystem>
#include <system_error>

#include "platform/base/atomic_file.h"
#include "platform/word/engine/word_error.h"
#include "platform/zip/zip_writer.h"

namespace qdx::word {

inline constexpr FileAccess kSavedFileAccess = FileAccess::Shared;
inline constexpr Durability kSavedFileDurability = Durability::Unsynced;

inline void writeSavedFile(const std::filesystem::path& path, std::string_view bytes) {
  writeFileAtomically(path, bytes, kSavedFileAccess, kSavedFileDurability);
}

inline zip::ZipWriter savedZip(const std::filesystem::path& path) {
  return zip::ZipWriter(path, kSavedFileAccess, kSavedFileDurability);
}

// The same for name in a folder held open across many saves: a merge's documents,
// which nothing reads before the merge is done, so a new one is written under its
// own name (one change to the folder instead of two); one already there is still
// replaced whole.
inline zip::ZipWriter savedZip(const FolderHandle& folder, std::string_view name) {
  return zip::ZipWriter(folder, name, kSavedFileAccess, kSavedFileDurability, Staging::InPlace);
}

// Runs a save; the platform's file and archive errors become com::AutomationError.
template <typename F>
void translatingSaveErrors(const std::filesystem::path& path, F&& save) {
  try {
    save();
  } catch (const std::system_error& e) {
    throw com::AutomationError(err::kCannotSave, e.what());
  } catch (const zip::ZipError& e) {
    throw com::AutomationError(err::kCannotSave,
                               "Cannot save \"" + path.string() + "\": " + e.what());
  }
}

}  // namespace qdx::word
