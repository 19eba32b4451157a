// The path table: one process-wide table of named folders per library, built on first
// use from the shell's folders, the install folder and machine-wide overrides under
// HKEY_LOCAL_MACHINE "\Software\Quendrel\PathManager". TPathMgr holds ANSI texts,
// TWidePathMgr wide ones and two more names. Paths are native ('/'-separated).
// Also the per-user mail-merge working folders and temporary file names built on it.
// Any thread: each table has its own lock around creation and every lookup.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/types.h"

namespace qdx {

class TPathMgr {
 public:
  // Builds the table; throws qdx::Exception "The following error occurred calling
  // PathMgr.Create: " plus the cause.
  TPathMgr();
  // The resolved folder, without a trailing separator; empty for an unknown name.
  std::string GetSystemPath(std::string_view name) const;

  void LoadPaths();
  void WriteDefaults() const;
  // The string value "Path" of the key under HKEY_LOCAL_MACHINE; empty when the key
  // does not open.
  static std::string ReadProductPath(std::u16string_view keyPath);

 private:
  std::vector<std::pair<std::string, std::string>> m_paths;  // name=value, in build order
};

class TWidePathMgr {
 public:
  TWidePathMgr();
  WideString GetSystemPath(WideStringView name) const;

  void LoadPaths();
  void WriteDefaults() const;
  static WideString ReadProductPath(std::u16string_view keyPath);

 private:
  std::vector<std::pair<WideString, WideString>> m_paths;
};

// The process-wide tables (created on first use; a failure keeps no table, so the next
// call tries again).
std::string GetSystemPath(std::string_view name);
WideString GetSystemPathW(WideStringView name);
// What the library's unload does: frees both tables, so the next lookup reads the
// registry again.
void FreePathTables();

// Shell special folders by CSIDL; empty when the folder cannot be had.
std::string GetSpecialFolderPath(int csidl, bool create);
WideString GetSpecialFolderPathW(int csidl, bool create);
WideString GetShellFolderPathW(int csidl);

// Per-user working folders: the named path plus the optional sub-folder (the engine
// passes the job's user id), with a trailing separator, created when missing.
WideString GetMailMergeCachePath(WideStringView subFolder = {});
WideString GetMailMergeDebugPath(WideStringView subFolder = {});
WideString GetMailMergeLogPath(WideStringView subFolder = {});
WideString GetMailMergeAttachmentsTempFolder(WideStringView subFolder = {});
WideString GetMailMergeTempPath(WideStringView subFolder = {});
WideString GetMailMergeFaxTempFolder(WideStringView subFolder = {});
WideString GetWebClientLibraryFolder(WideStringView subFolder = {});
WideString GetMailMergeDataPath(WideStringView subFolder = {});
WideString GetWebClientAttachmentsFolder(WideStringView subFolder = {});

// Base plus the trimmed sub-folder; Base unchanged when nothing is left of it.
WideString AppendSubFolder(WideStringView base, WideStringView sub);
// Deletes the files directly in the folder; sub-folders and busy files stay.
void ClearMailMergeCacheFolder(WideStringView subFolder);
void ClearMailMergeDebugFolder(WideStringView subFolder);

WideString NewGUIDText();
WideString NewTempLogFileName(WideStringView subFolder);
WideString NewTempMdbFileName(WideStringView subFolder);
WideString NewTempQmdFileName(WideStringView subFolder);
WideString BuildGUIDFileName(WideStringView suffix, WideStringView subFolder);

}  // namespace qdx
