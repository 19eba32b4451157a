// Libraries of the platform that a program loads the first time it needs them rather
// than linking them (the browser engine, the PostgreSQL client, the network and print
// libraries), so that a program that never shows a page, reaches a server, sends a
// message or prints never maps them and what they pull in.
// Any thread.
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>

namespace qdx {

// The file `name` beside the platform library, where the build and an install put
// the platform's libraries.
std::filesystem::path platformLibraryPath(std::string_view name);

// Loads library, kept for the life of the process, and gives the address of its entry
// point `entry`; throws ComError (CO_E_DLLNOTFOUND) whose text names `kind` and the
// library, with the loader's reason, when either fails. A later call after a failure
// tries again.
void* loadLibraryEntry(const std::filesystem::path& library, const char* entry,
                       std::string_view kind);

// The same, as a function pointer of type Function. library may also be a system
// library's bare file name ("libcups.so.2"), searched where linked libraries are.
template <class Function>
Function loadLibraryFunction(const std::filesystem::path& library, const char* entry,
                             std::string_view kind) {
  return reinterpret_cast<Function>(loadLibraryEntry(library, entry, kind));
}

// One library's entry points bound to typed function pointers, as a table of calls
// loaded together on first use fills itself: bind(table.open, "lib_open").
class LibraryEntries {
 public:
  LibraryEntries(std::filesystem::path library, std::string_view kind)
      : m_library(std::move(library)), m_kind(kind) {}

  template <class Function>
  void bind(Function& call, const char* entry) const {
    call = loadLibraryFunction<Function>(m_library, entry, m_kind);
  }

 private:
  std::filesystem::path m_library;
  std::string_view m_kind;
};

}  // namespace qdx
