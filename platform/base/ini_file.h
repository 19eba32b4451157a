// Ini files as the platform reads them: the GetPrivateProfileString family over a
// file name, and TIniFile, the class over one file. Each call reads the file
// afresh (it may change between calls); a missing file reads as empty. Files may
// be ANSI, UTF-8 with a byte-order mark or UTF-16 with one. Sections and keys
// match ignoring case; the first of duplicate sections or keys counts. Read-only:
// the system writes no ini files. Any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

// section null: the section names; key null: the key names of the section; each
// list as zero-terminated names plus a final zero. A value is trimmed and loses one
// pair of enclosing quotes. The result is the count of characters copied without
// the final zero; a cut list gives size - 2, a cut value size - 1.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName);
// ANSI texts through the ANSI code page.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName);

namespace qdx {

using TStringList = std::vector<std::string>;

// The platform's ini-file class (ANSI texts). Not copyable; one owner thread.
class TIniFile {
 public:
  explicit TIniFile(std::string fileName);
  virtual ~TIniFile() = default;
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return m_fileName; }

  std::string ReadString(std::string_view section, std::string_view ident,
                         std::string_view defaultValue) const;
  // A decimal or hexadecimal ("0x", "$") integer; the default for anything else.
  int ReadInteger(std::string_view section, std::string_view ident, int defaultValue) const;
  // ReadInteger with 1 or 0 as default; any non-zero number is true.
  bool ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const;
  // The key names of a section, in file order.
  virtual void ReadSection(std::string_view section, TStringList& strings) const;
  void ReadSections(TStringList& strings) const;
  // "name=value" lines of a section.
  void ReadSectionValues(std::string_view section, TStringList& strings) const;
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view ident) const;

 private:
  std::string m_fileName;
};

}  // namespace qdx
