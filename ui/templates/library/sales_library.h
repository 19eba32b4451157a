// TFormSalesLibrary ("Ombrex CRM Library"): the sales library as a directory tree and
// a file list, read from LIBRARYDIRS and LIBRARYDOCS through the window's data binder
// (either transport). The user opens one file with the desktop's program or picks
// files: Insert keeps copies of the picked documents and, when the window has an
// event-sink getter, hands them to the host as a LibraryFiles collection through
// OnInsert. GUI thread only.
#pragma once

#include <QStackedWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ado/ado_query.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "shared/cookies.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/owner_window.h"
#include "ui/templates/library/desktop_open.h"
#include "ui/templates/library/sales_library_data.h"

class QAction;
class QActionGroup;
class QListView;
class QPushButton;
class QStandardItemModel;
class QStatusBar;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class QItemSelectionModel;

namespace qdx {

namespace sales_library_msg {
inline constexpr char kCaption[] = "Ombrex CRM Library";
inline constexpr char kOnlyOneFile[] = "Only one file can be opened at a time.";
inline constexpr char kNoWebOpen[] = "Download and open from the Web is unavailable.";
inline constexpr char kNoLibraryPath[] =
    "The Library path has not been defined, or is unavailable.";
inline constexpr char kOutsideLibrary[] =
    "The file %s lies outside the library folder and is not opened.";
}  // namespace sales_library_msg

// The file list: one model shown in a details view or in an icon or list view.
class TLibraryFileList : public QStackedWidget {
 public:
  enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };

  TLibraryFileList();
  QStandardItemModel& Model() { return *m_model; }
  QItemSelectionModel& Selection();
  QTreeView& Details() { return *m_details; }
  QListView& Icons() { return *m_icons; }
  void SetViewStyle(TViewStyle style);
  TViewStyle ViewStyle() const { return m_style; }
  // The selected rows, in list order.
  std::vector<int> SelectedRows();

 private:
  QStandardItemModel* m_model;
  QTreeView* m_details;
  QListView* m_icons;
  TViewStyle m_style = vsReport;
};

class TFormSalesLibrary : public TQdxDialog {
 public:
  // The sink to call for an event name; none when the host gave none.
  using TEventSinkGetter = std::function<ComPtr<IDispatch>(WideStringView eventName)>;
  // How a file is handed to the desktop: the shell's result (above 32 on success).
  using TShellOpen = std::function<std::intptr_t(WideStringView file)>;

  // descriptions: the file-type description source (the desktop's by default).
  explicit TFormSalesLibrary(TFileTypeDatabase::TDescriptionSource descriptions = {});
  ~TFormSalesLibrary() override;

  // Set by the window's users before it is shown; the transport type before the
  // connection string.
  WideString Password;
  WideString UserID;
  TTransportType TransportType() const { return m_binding.TransportType; }
  void SetTransportType(TTransportType type) { m_binding.TransportType = type; }
  const WideString& ConnectionString() const { return m_binding.ConnectionString(); }
  void SetConnectionString(WideStringView text) { m_binding.SetConnectionString(text); }
  WideString LibraryPath;
  bool Remote = false;
  TCookies Cookies;
  TEventSinkGetter OnGetEventSink;
  TShellOpen ShellOpen;

  // A copy of all directories after each load, and the documents the last Insert
  // picked.
  TLibraryDirectories Directories;
  TLibraryDocuments SelectedDocuments;

  TSalesLibraryData& Data() { return m_data; }
  TDataDialogBinding& Binding() { return m_binding; }
  // True from the start of an HTTP load until its answer (or failure) is in.
  bool LoadPending() const { return m_pending; }

  void InsertExecute();
  void OpenExecute();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void LoadData();
  void ReadData();
  void RebuildTree();
  void FillFileList(QTreeWidgetItem* node);
  void TreeViewLibraryDirsExpanded(QTreeWidgetItem* node);
  void ListViewLibraryFilesSelectItem();
  void ListViewLibraryFilesContextMenu(const QPoint& pos);
  void OpenFile(const WideString& path);

  TSalesLibraryData m_data;
  // What Open handed the desktop, kept until the window goes: the opener reads later.
  TDesktopCopies m_desktopCopies;
  TDataDialogBinding m_binding;
  TADOQuery m_queryLibraryDocs;
  TADOQuery m_queryLibraryDirs;
  bool m_loaded = false;
  bool m_pending = false;
  QTreeWidget* m_tree;
  TLibraryFileList* m_list;
  QStatusBar* m_status;
  QPushButton* m_insertButton;
  QAction* m_insertAction;
  QAction* m_openAction;
  QActionGroup* m_viewActions;
};

}  // namespace qdx
