#include "ui/templates/library/sales_library_data.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeWidget>

#include "platform/base/case_map.h"
#include "platform/base/date_text.h"
#include "platform/registry/registry.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {
namespace {

constexpr int kDirIDRole = Qt::UserRole + 1;

WideString mimeDescription(WideStringView fileName) {
  static const QMimeDatabase database;
  const QMimeType type = database.mimeTypeForFile(qs(fileName), QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return {};
  return ws(type.comment());
}

QIcon folderIcon(int imageIndex, int selectedIndex) {
  auto icon = [](int index) {
    return QApplication::style()->standardIcon(index == 1 ? QStyle::SP_DirOpenIcon
                                                          : QStyle::SP_DirClosedIcon);
  };
  QIcon both = icon(imageIndex);
  for (const QSize& size : icon(selectedIndex).availableSizes())
    both.addPixmap(icon(selectedIndex).pixmap(size), QIcon::Selected);
  return both;
}

}  // namespace

// --- Collections ------------------------------------------------------------------

WideString TLibraryDirectories::GetFullPath(WideStringView dirID) const {
  for (const TLibraryDirItem& d : m_items)
    if (WideCompareText(d.DirID, dirID) == 0) return d.FullPath;
  return {};
}

TLibraryDirectories TLibraryDirectories::GetSubDirectories(WideStringView id) const {
  TLibraryDirectories sub;
  if (id.empty()) return sub;
  for (const TLibraryDirItem& d : m_items)
    if (WideCompareText(d.ParentID, id) == 0) sub.m_items.push_back(d);
  return sub;
}

const TLibraryDocItem* TLibraryDocuments::FindByFileID(WideStringView fileID) const {
  for (const TLibraryDocItem& d : m_items)
    if (WideCompareText(d.FileID, fileID) == 0) return &d;
  return nullptr;
}

WideString LibraryBasePath(WideStringView libraryPath) {
  const bool network = libraryPath.size() >= 2 && libraryPath[0] == u'/' && libraryPath[1] == u'/';
  return WideIncludeTrailingPathDelimiter(network ? WideExpandUNCFileName(libraryPath)
                                                  : WideExpandFileName(libraryPath));
}

WideString LibraryFilePath(WideStringView libraryPath, const TLibraryDirectories& directories,
                           WideStringView dirID, WideStringView fileName) {
  WideString folder = directories.GetFullPath(dirID);
  if (!folder.empty()) folder = WideIncludeTrailingPathDelimiter(folder);
  if (!folder.empty() && folder.front() == u'/') folder.erase(0, 1);
  return LibraryBasePath(libraryPath) + folder + WideString(fileName);
}

// --- File types -------------------------------------------------------------------

TFileTypeDatabase::TFileTypeDatabase(TDescriptionSource descriptions)
    : m_descriptions(descriptions ? std::move(descriptions) : TDescriptionSource(mimeDescription)) {
  Refresh();
}

void TFileTypeDatabase::Refresh() {
  m_types.clear();
  RegKey root;
  if (root.open(HKEY_CLASSES_ROOT, u"", KEY_READ) != ERROR_SUCCESS)
    throw EFileTypeDatabaseError(sales_library_msg::kOpenRegistryRoot);
  const std::vector<std::u16string> names = root.subKeyNames();
  root.close();
  for (const std::u16string& name : names) {
    if (name.empty() || name[0] != u'.') continue;
    RegKey extension;
    if (extension.open(HKEY_CLASSES_ROOT, name, KEY_READ) != ERROR_SUCCESS)
      throw EFileTypeDatabaseError(sales_library_msg::kOpenRegistryKey, {name});
    const std::optional<std::u16string> className = extension.readString(u"");
    extension.close();
    if (!className || className->empty()) continue;
    RegKey type;
    if (type.open(HKEY_CLASSES_ROOT, *className, KEY_READ) != ERROR_SUCCESS) continue;
    if (const std::optional<std::u16string> typeName = type.readString(u""))
      m_types[WideUpperCase(name)] = *typeName;
  }
}

WideString TFileTypeDatabase::GetFileTypeName(WideStringView fileName) const {
  const WideString extension = WideExtractFileExt(fileName);
  if (extension.empty() || extension == u".")
    return TranslateToWide(sales_library_msg::kUnknownFileType);
  if (const auto it = m_types.find(WideUpperCase(extension)); it != m_types.end())
    return it->second;
  if (WideString description = m_descriptions(fileName); !description.empty()) return description;
  return WideUpperCase(extension.substr(1)) + u" " + TranslateToWide(sales_library_msg::kFile);
}

// --- Tree and list -----------------------------------------------------------------

WideString NodeDirID(const QTreeWidgetItem& node) {
  return node.data(0, kDirIDRole).toString().toStdU16String();
}

QTreeWidgetItem* AddDirectoryNode(QTreeWidget& tree, QTreeWidgetItem* parent,
                                  WideStringView caption, WideStringView dirID, int imageIndex,
                                  int selectedIndex) {
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
  node->setText(0, qs(caption));
  node->setData(0, kDirIDRole, qs(dirID));
  node->setIcon(0, folderIcon(imageIndex, selectedIndex));
  return node;
}

TSalesLibraryData::TSalesLibraryData(TFileTypeDatabase::TDescriptionSource descriptions)
    : m_fileTypes(std::move(descriptions)) {}

bool TSalesLibraryData::FindRoot(WideString& rootID, int& index) const {
  for (int i = 0; i < LibraryDirectories.Count(); ++i) {
    const TLibraryDirItem& d = LibraryDirectories.GetItem(i);
    if (WideTrim(d.ParentID) == u"0") {
      rootID = d.DirID;
      index = i;
      return true;
    }
  }
  return false;
}

void TSalesLibraryData::BuildTree(QTreeWidget& tree, int imageIndex, int selectedIndex) {
  WideString rootID;
  int rootIndex = -1;
  if (!FindRoot(rootID, rootIndex)) throw Exception(Translate(sales_library_msg::kNoRoot));
  QTreeWidgetItem* root =
      AddDirectoryNode(tree, nullptr, TranslateToWide(sales_library_msg::kRootCaption), rootID,
                       imageIndex, selectedIndex);
  LibraryDirectories.GetItem(rootIndex).Added = true;
  std::vector<std::pair<WideString, QTreeWidgetItem*>> children;
  for (int i = 0; i < LibraryDirectories.Count(); ++i) {
    TLibraryDirItem& d = LibraryDirectories.GetItem(i);
    if (!SameText(d.ParentID, rootID)) continue;
    children.emplace_back(
        d.DirID, AddDirectoryNode(tree, root, d.DirName, d.DirID, imageIndex, selectedIndex));
    d.Added = true;
  }
  // One level more, so that every child with sub-directories shows its expand button.
  for (const auto& [id, node] : children) {
    if (SameText(id, rootID)) continue;
    const TLibraryDirectories sub = LibraryDirectories.GetSubDirectories(id);
    for (int i = 0; i < sub.Count(); ++i)
      AddDirectoryNode(tree, node, sub.GetItem(i).DirName, sub.GetItem(i).DirID, imageIndex,
                       selectedIndex);
  }
}

void TSalesLibraryData::FillFileList(QStandardItemModel& list, WideStringView dirID) {
  ListViewState = lsLoading;
  struct Ready {
    TListViewState& state;
    ~Ready() { state = lsReady; }
  } ready{ListViewState};
  list.removeRows(0, list.rowCount());
  for (int i = 0; i < LibraryDocuments.Count(); ++i) {
    const TLibraryDocItem& doc = LibraryDocuments.GetItem(i);
    if (WideCompareText(doc.DirID, dirID) != 0) continue;
    if (Remote) {
      const WideString status = WideUpperCase(WideTrim(doc.Status));
      if (status != u"A" && status != u"O") continue;
    }
    QList<QStandardItem*> row;
    auto add = [&row](WideStringView text) {
      auto* item = new QStandardItem(qs(text));
      item->setEditable(false);
      row.push_back(item);
    };
    add(doc.FileName);
    add(FormatFileSize(doc.FileSize));
    row.back()->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    add(m_fileTypes.GetFileTypeName(doc.FileName));
    add(dateTimeToStr(doc.CreateDate));
    add(dateTimeToStr(doc.RevisionDate));
    add(doc.Expires ? dateTimeToStr(doc.ExpireDate) : TranslateToWide(sales_library_msg::kNever));
    add(doc.Description);
    add(doc.FileID);
    add(doc.DirID);
    // The desktop's icon for the extension; the file itself need not exist.
    row.front()->setIcon(WideSHGetFileInfo(u"/_BOGUS_" + WideExtractFileExt(doc.FileName)));
    list.appendRow(row);
  }
}

}  // namespace qdx
