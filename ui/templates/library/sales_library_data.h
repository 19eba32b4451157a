// The sales library's data: its directories (LIBRARYDIRS) and documents (LIBRARYDOCS)
// as read for one window, the names of file types, and the building of the window's
// directory tree and file list from them. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/base/date_time.h"
#include "platform/base/exception.h"
#include "platform/base/types.h"

class QTreeWidget;
class QTreeWidgetItem;
class QStandardItemModel;

namespace qdx {

namespace sales_library_msg {
inline constexpr char kNoRoot[] = "The Root directory could not be found.";
inline constexpr char kRootCaption[] = "Library";
inline constexpr char kUnknownFileType[] = "Unknown File Type";
inline constexpr char kFile[] = "File";
inline constexpr char kNever[] = "Never";
inline constexpr char kOpenRegistryRoot[] = "Unable to open the Registry key HKEY_CLASSES_ROOT.";
inline constexpr char kOpenRegistryKey[] = "Unable to open the Registry key %s";
}  // namespace sales_library_msg

// One LIBRARYDIRS row.
struct TLibraryDirItem {
  bool Added = false;  // put into the tree by its first build
  WideString DirID{};
  WideString DirName{};
  bool Found = false;
  WideString FullPath{};  // below the library folder
  WideString ParentID{};  // "0" for the root
};

// One LIBRARYDOCS row.
struct TLibraryDocItem {
  WideString Abstract_{};
  DATE CreateDate = 0;
  WideString Description{};
  WideString DirID{};
  DATE ExpireDate = 0;
  bool Expires = false;
  WideString FileID{};
  WideString FileName{};
  std::int32_t FileSize = 0;  // bytes
  std::int32_t Flags = 0;
  bool Found = false;  // not read from the database
  DATE RevisionDate = 0;
  WideString Status{};
};

class TLibraryDirectories {
 public:
  TLibraryDirItem& Add() { return m_items.emplace_back(); }
  TLibraryDirItem& GetItem(int index) { return m_items.at(static_cast<size_t>(index)); }
  const TLibraryDirItem& GetItem(int index) const { return m_items.at(static_cast<size_t>(index)); }
  int Count() const { return static_cast<int>(m_items.size()); }
  void Clear() { m_items.clear(); }
  // The FullPath of the first directory with the id (ignoring case); empty when none.
  WideString GetFullPath(WideStringView dirID) const;
  // Copies of the directories whose parent is id (ignoring case); none for an empty id.
  TLibraryDirectories GetSubDirectories(WideStringView id) const;

 private:
  std::vector<TLibraryDirItem> m_items;
};

class TLibraryDocuments {
 public:
  TLibraryDocItem& Add() { return m_items.emplace_back(); }
  TLibraryDocItem& GetItem(int index) { return m_items.at(static_cast<size_t>(index)); }
  const TLibraryDocItem& GetItem(int index) const { return m_items.at(static_cast<size_t>(index)); }
  int Count() const { return static_cast<int>(m_items.size()); }
  void Clear() { m_items.clear(); }
  // The first document with the FileID (ignoring case), or none.
  const TLibraryDocItem* FindByFileID(WideStringView fileID) const;

 private:
  std::vector<TLibraryDocItem> m_items;
};

// A document's path: the library folder expanded (a network path "//server/share" to
// its universal name), the directory's FullPath below it, then the file name.
WideString LibraryFilePath(WideStringView libraryPath, const TLibraryDirectories& directories,
                           WideStringView dirID, WideStringView fileName);
// The library folder as LibraryFilePath begins with it, with its trailing delimiter.
WideString LibraryBasePath(WideStringView libraryPath);

class EFileTypeDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// File-type names: first those HKEY_CLASSES_ROOT registers for an extension, then the
// description the desktop's shared MIME database gives, then "PDF File" made of the
// extension.
class TFileTypeDatabase {
 public:
  // The description of a file's type by its name; empty when there is none.
  using TDescriptionSource = std::function<WideString(WideStringView fileName)>;

  // Reads the registry (EFileTypeDatabaseError when it cannot); the shared MIME
  // database is the description source unless another is given.
  explicit TFileTypeDatabase(TDescriptionSource descriptions = {});
  virtual ~TFileTypeDatabase() = default;

  virtual void Refresh();
  WideString GetFileTypeName(WideStringView fileName) const;

 private:
  // Extension (upper case, with its period) -> type name.
  std::map<WideString, WideString> m_types;
  TDescriptionSource m_descriptions;
};

enum TListViewState { lsLoading = 0, lsReady, lsWaiting };

// The columns of the file list; the last two are hidden.
enum TLibraryFileColumn {
  lcFileName = 0,
  lcSize,
  lcType,
  lcCreated,
  lcRevised,
  lcExpires,
  lcDescription,
  lcFileID,
  lcDirID,
  lcColumnCount
};

// The data of one sales-library window.
class TSalesLibraryData {
 public:
  explicit TSalesLibraryData(TFileTypeDatabase::TDescriptionSource descriptions = {});

  TLibraryDirectories LibraryDirectories;
  TLibraryDocuments LibraryDocuments;
  TListViewState ListViewState = lsWaiting;
  bool Remote = false;  // a remote user sees only documents of status "A" or "O"
  TFileTypeDatabase& FileTypes() { return m_fileTypes; }

  // The root directory's id and index; false when there is none.
  bool FindRoot(WideString& rootID, int& index) const;
  // The root node "Library" with the root's children and their children below it;
  // raises "The Root directory could not be found." without a root.
  void BuildTree(QTreeWidget& tree, int imageIndex, int selectedIndex);
  // The documents of the directory as the list's rows (the model's rows replaced).
  void FillFileList(QStandardItemModel& list, WideStringView dirID);

 private:
  TFileTypeDatabase m_fileTypes;
};

// The directory id a tree node carries.
WideString NodeDirID(const QTreeWidgetItem& node);
// A child node of parent (or a top node when parent is none) for a directory.
QTreeWidgetItem* AddDirectoryNode(QTreeWidget& tree, QTreeWidgetItem* parent,
                                  WideStringView caption, WideStringView dirID, int imageIndex,
                                  int selectedIndex);

}  // namespace qdx
