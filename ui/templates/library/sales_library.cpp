#include "ui/templates/library/sales_library.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/base/unicode.h"
#include "platform/win/message.h"
#include "shared/form_translator.h"
#include "shared/transfer_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/library/library_files.h"
#include "ui/templates/storage/field_values.h"

namespace qdx {
namespace {

constexpr UINT kOwnerShown = 0x8002;
constexpr DISPID kOnInsertDispID = 3;
constexpr char16_t kOnInsert[] = u"OnInsert";

constexpr char16_t kDocsSQL[] = u"SELECT * FROM LIBRARYDOCS";
constexpr char16_t kDirsSQL[] = u"SELECT * FROM LIBRARYDIRS ORDER BY DIRNAME";

std::intptr_t desktopOpen(WideStringView file) {
  return WideShellExecute(nullptr, u"open", file, u"", u"", SW_SHOWNORMAL);
}

}  // namespace

// --- TLibraryFileList -------------------------------------------------------------

TLibraryFileList::TLibraryFileList() : m_model(new QStandardItemModel(this)) {
  setObjectName(QStringLiteral("ListViewLibraryFiles"));
  const char* headers[] = {"File Name", "Size",        "Type",   "Created", "Revised",
                           "Expires",   "Description", "FileID", "DirID"};
  QStringList labels;
  for (const char* h : headers) labels << tx(h);
  m_model->setColumnCount(lcColumnCount);
  m_model->setHorizontalHeaderLabels(labels);
  m_model->setHeaderData(lcSize, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter),
                         Qt::TextAlignmentRole);

  m_details = NewNamed<QTreeView>("ListViewLibraryFilesDetails");
  m_details->setModel(m_model);
  m_details->setRootIsDecorated(false);
  m_details->setUniformRowHeights(true);
  m_details->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_details->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_details->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Widths for a font of 5-pixel characters, grown with the font in use.
  const int widths[] = {180, 60, 105, 100, 100, 100, 100};
  const int charWidth = std::max(5, m_details->fontMetrics().averageCharWidth());
  for (int c = 0; c < static_cast<int>(std::size(widths)); ++c)
    m_details->setColumnWidth(c, widths[c] * charWidth / 5);
  m_details->setColumnHidden(lcFileID, true);
  m_details->setColumnHidden(lcDirID, true);

  m_icons = NewNamed<QListView>("ListViewLibraryFilesIcons");
  m_icons->setModel(m_model);
  m_icons->setSelectionModel(m_details->selectionModel());
  m_icons->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_icons->setResizeMode(QListView::Adjust);
  m_icons->setWrapping(true);

  addWidget(m_details);
  addWidget(m_icons);
  setCurrentWidget(m_details);
}

QItemSelectionModel& TLibraryFileList::Selection() {
  return *m_details->selectionModel();
}

void TLibraryFileList::SetViewStyle(TViewStyle style) {
  m_style = style;
  if (style == vsReport) {
    setCurrentWidget(m_details);
    return;
  }
  const int small = m_icons->style()->pixelMetric(QStyle::PM_SmallIconSize);
  const int large = m_icons->style()->pixelMetric(QStyle::PM_LargeIconSize);
  m_icons->setViewMode(style == vsIcon ? QListView::IconMode : QListView::ListMode);
  m_icons->setIconSize(style == vsIcon ? QSize(large, large) : QSize(small, small));
  m_icons->setFlow(style == vsList ? QListView::TopToBottom : QListView::LeftToRight);
  m_icons->setWordWrap(style == vsIcon);
  const int line = m_icons->fontMetrics().height();
  m_icons->setGridSize(style == vsIcon ? QSize(large * 3, large + line * 3) : QSize());
  m_icons->setMovement(QListView::Static);
  setCurrentWidget(m_icons);
  m_icons->doItemsLayout();
}

std::vector<int> TLibraryFileList::SelectedRows() {
  std::vector<int> rows;
  for (const QModelIndex& index : Selection().selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// --- TFormSalesLibrary ------------------------------------------------------------

TFormSalesLibrary::TFormSalesLibrary(TFileTypeDatabase::TDescriptionSource descriptions)
    : ShellOpen(desktopOpen), m_data(std::move(descriptions)) {
  setObjectName(QStringLiteral("TFormSalesLibrary"));
  setWindowTitle(QString(sales_library_msg::kCaption));
  resize(720, 440);
  auto* layout = new QVBoxLayout(this);
  auto* splitter = new QSplitter;
  m_tree = NewNamed<QTreeWidget>("TreeViewLibraryDirs");
  m_tree->setHeaderHidden(true);
  m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_tree->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* collapseAll = NewAction(m_tree, "MenuItemCollapseAll", QStringLiteral("Collapse All"));
  auto* expandAll = NewAction(m_tree, "MenuItemExpandAll", QStringLiteral("Expand All"));
  m_tree->addActions({collapseAll, expandAll});
  m_list = new TLibraryFileList;
  splitter->addWidget(m_tree);
  splitter->addWidget(m_list);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({180, 540});
  layout->addWidget(splitter, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_insertButton = NewNamedButton(QStringLiteral("&Insert"), QStringLiteral("BTN_INSERT"));
  m_insertButton->setDefault(true);
  m_insertButton->setEnabled(false);
  auto* cancel = NewNamedButton(QStringLiteral("Cancel"), QStringLiteral("BTN_CANCEL"));
  buttons->addWidget(m_insertButton);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  m_status = NewStatusBar();
  layout->addWidget(m_status);
  layout->setContentsMargins(8, 8, 8, 0);

  m_insertAction = NewAction(this, "ActionInsert", QStringLiteral("Insert"));
  m_insertAction->setStatusTip(QStringLiteral("Inserts the selected file(s)"));
  m_insertAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  m_openAction = NewAction(this, "ActionOpen", QStringLiteral("Open"));
  m_openAction->setStatusTip(QStringLiteral("Opens the selected file"));
  m_openAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  addActions({m_insertAction, m_openAction});
  m_viewActions = new QActionGroup(this);
  const std::pair<const char*, const char*> views[] = {{"ActionLargeIcons", "Large Icons"},
                                                       {"ActionSmallIcons", "Small Icons"},
                                                       {"ActionList", "List"},
                                                       {"ActionDetails", "Details"}};
  for (int v = 0; v < 4; ++v) {
    auto* action = NewAction(m_viewActions, views[v].first, QString(views[v].second));
    action->setCheckable(true);
    action->setChecked(v == TLibraryFileList::vsReport);
    connect(action, &QAction::triggered, this,
            [this, v] { m_list->SetViewStyle(static_cast<TLibraryFileList::TViewStyle>(v)); });
  }
  for (QAbstractItemView* view :
       std::initializer_list<QAbstractItemView*>{&m_list->Details(), &m_list->Icons()}) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            &TFormSalesLibrary::ListViewLibraryFilesContextMenu);
    connect(view, &QAbstractItemView::doubleClicked, this, [this] { OpenExecute(); });
  }
  QdxWideSetBestFonts({m_tree, &m_list->Details(), &m_list->Icons()});

  connect(m_insertAction, &QAction::triggered, this, [this] { InsertExecute(); });
  connect(m_insertButton, &QPushButton::clicked, this, [this] { InsertExecute(); });
  connect(m_openAction, &QAction::triggered, this, [this] { OpenExecute(); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(collapseAll, &QAction::triggered, m_tree, &QTreeView::collapseAll);
  // Node by node, so that each expansion adds the level below it first.
  connect(expandAll, &QAction::triggered, this, [this] {
    std::vector<QTreeWidgetItem*> nodes;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) nodes.push_back(m_tree->topLevelItem(i));
    while (!nodes.empty()) {
      QTreeWidgetItem* node = nodes.back();
      nodes.pop_back();
      node->setExpanded(true);
      for (int i = 0; i < node->childCount(); ++i) nodes.push_back(node->child(i));
    }
  });
  connect(m_tree, &QTreeWidget::itemExpanded, this,
          &TFormSalesLibrary::TreeViewLibraryDirsExpanded);
  // Auto-expanding: the selected node opens, the one left closes unless it holds it.
  connect(m_tree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* node, QTreeWidgetItem* previous) {
            if (previous) {
              bool holds = false;
              for (QTreeWidgetItem* p = node; p && !holds; p = p->parent()) holds = p == previous;
              if (!holds) previous->setExpanded(false);
            }
            if (node) node->setExpanded(true);
            FillFileList(node);
          });
  connect(&m_list->Selection(), &QItemSelectionModel::selectionChanged, this,
          &TFormSalesLibrary::ListViewLibraryFilesSelectItem);

  m_queryLibraryDocs.SQL = {kDocsSQL};
  m_queryLibraryDirs.SQL = {kDirsSQL};
  for (TADOQuery* query : {&m_queryLibraryDocs, &m_queryLibraryDirs}) {
    TDataIsland& island = m_binding.Binder().DataIslands().Add();
    island.AutoBind = false;
    island.Query = query;
  }
  m_binding.HTTPTransport().OnDataAvailable = [this](TDataTransport*) {
    m_pending = false;
    try {
      ReadData();
      RebuildTree();
      m_status->clearMessage();
    } catch (const std::exception& E) {
      ShowErrorMessage(ExceptionMessageText(E));
    }
  };
  m_binding.HTTPTransport().OnException = [this](void*, const std::exception& E) {
    m_pending = false;
    m_status->clearMessage();
    ShowHTTPError(E, m_binding.URL());
  };
  TQDXTranslatorBase(this).TranslateForm();
}

TFormSalesLibrary::~TFormSalesLibrary() {
  // The islands refer to the queries, which go first.
  m_binding.Binder().DataIslands().clear();
}

void TFormSalesLibrary::showEvent(QShowEvent* event) {
  TQdxDialog::showEvent(event);
  if (event->spontaneous()) return;
  if (!m_loaded) {
    m_loaded = true;
    try {
      LoadData();
    } catch (const std::exception& E) {
      // A show cannot raise through the event loop; the failure is shown instead.
      if (IsWindow(LibraryOwnerWnd())) PostMessageW(LibraryOwnerWnd(), kOwnerShown, 0, 0);
      ShowErrorMessage(ExceptionMessageText(E));
      return;
    }
  }
  if (IsWindow(LibraryOwnerWnd())) PostMessageW(LibraryOwnerWnd(), kOwnerShown, 0, 0);
  m_list->currentWidget()->setFocus();
}

void TFormSalesLibrary::LoadData() {
  for (TDataTransport* t : std::initializer_list<TDataTransport*>{&m_binding.HTTPTransport(),
                                                                  &m_binding.NativeTransport()}) {
    t->Password = Password;
    t->UserID = UserID;
  }
  m_binding.Execute(Cookies);
  if (m_binding.BoundToHTTP()) {
    m_pending = true;
    m_status->showMessage(tx(data_dialog_msg::kRequesting));
    return;
  }
  ReadData();
  RebuildTree();
  m_status->clearMessage();
}

void TFormSalesLibrary::ReadData() {
  m_data.LibraryDirectories.Clear();
  m_data.LibraryDocuments.Clear();
  auto rows = [](TADOQuery& query, auto&& read) {
    const ado::RecordsetPtr& rs = query.Recordset();
    if (!rs || rs->RecordCount() == 0) return;
    query.DisableControls();
    struct Enable {
      TADOQuery& q;
      ~Enable() { q.EnableControls(); }
    } enable{query};
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) read(*rs);
  };
  rows(m_queryLibraryDocs, [this](ado::Recordset& rs) {
    TLibraryDocItem& d = m_data.LibraryDocuments.Add();
    d.Abstract_ = GetFieldAsWide(rs.field(u"ABSTRACT"));
    d.Description = GetFieldAsWide(rs.field(u"DESCRIPTION"));
    d.DirID = GetFieldAsWide(rs.field(u"DIRID"));
    d.FileID = GetFieldAsWide(rs.field(u"FILEID"));
    d.FileName = GetFieldAsWide(rs.field(u"FILENAME"));
    d.Status = GetFieldAsWide(rs.field(u"STATUS"));
    d.CreateDate = FieldAsDateTime(rs.field(u"CREATEDATE"));
    d.ExpireDate = FieldAsDateTime(rs.field(u"EXPIREDATE"));
    d.RevisionDate = FieldAsDateTime(rs.field(u"REVISIONDATE"));
    d.FileSize = FieldAsInteger(rs.field(u"FILESIZE"));
    d.Flags = FieldAsInteger(rs.field(u"FLAGS"));
    d.Expires = FieldAsBoolean(rs.field(u"EXPIRES"));
  });
  rows(m_queryLibraryDirs, [this](ado::Recordset& rs) {
    TLibraryDirItem& d = m_data.LibraryDirectories.Add();
    d.DirID = GetFieldAsWide(rs.field(u"DIRID"));
    d.DirName = GetFieldAsWide(rs.field(u"DIRNAME"));
    d.FullPath = GetFieldAsWide(rs.field(u"FULLPATH"));
    d.ParentID = GetFieldAsWide(rs.field(u"PARENTID"));
    d.Found = FieldAsBoolean(rs.field(u"FOUND"));
  });
  Directories = m_data.LibraryDirectories;
}

void TFormSalesLibrary::RebuildTree() {
  try {
    m_tree->clear();
    m_data.BuildTree(*m_tree, 0, 1);
    if (m_tree->topLevelItemCount() > 0) {
      QTreeWidgetItem* root = m_tree->topLevelItem(0);
      root->setExpanded(true);
      m_tree->setCurrentItem(root);
      FillFileList(root);
    }
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

void TFormSalesLibrary::FillFileList(QTreeWidgetItem* node) {
  if (!node) return;
  m_status->showMessage(node->text(0));
  m_data.Remote = Remote;
  m_data.FillFileList(m_list->Model(), NodeDirID(*node));
}

void TFormSalesLibrary::TreeViewLibraryDirsExpanded(QTreeWidgetItem* node) {
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem* child = node->child(i);
    if (child->childCount() > 0) continue;
    const TLibraryDirectories sub = Directories.GetSubDirectories(NodeDirID(*child));
    for (int s = 0; s < sub.Count(); ++s)
      AddDirectoryNode(*m_tree, child, sub.GetItem(s).DirName, sub.GetItem(s).DirID, 0, 1);
  }
}

void TFormSalesLibrary::ListViewLibraryFilesSelectItem() {
  const std::vector<int> rows = m_list->SelectedRows();
  m_insertButton->setEnabled(!rows.empty());
  if (rows.empty())
    m_status->clearMessage();
  else
    m_status->showMessage(m_list->Model().item(rows.front(), lcFileName)->text());
}

void TFormSalesLibrary::ListViewLibraryFilesContextMenu(const QPoint& pos) {
  const size_t selected = m_list->SelectedRows().size();
  m_insertAction->setEnabled(selected >= 1);
  m_openAction->setEnabled(selected == 1);
  QMenu menu;
  menu.addAction(m_insertAction);
  menu.addAction(m_openAction);
  menu.addSeparator();
  QMenu* view = menu.addMenu(tx("View"));
  view->addActions(m_viewActions->actions());
  menu.exec(m_list->currentWidget()->mapToGlobal(pos));
  m_insertAction->setEnabled(true);
  m_openAction->setEnabled(true);
}

void TFormSalesLibrary::InsertExecute() {
  try {
    SelectedDocuments.Clear();
    for (int row : m_list->SelectedRows()) {
      const QString fileID = m_list->Model().item(row, lcFileID)->text();
      if (const TLibraryDocItem* d = m_data.LibraryDocuments.FindByFileID(ws(fileID)))
        SelectedDocuments.Add() = *d;
    }
    if (OnGetEventSink) {
      auto files = makeObject<TLibraryFiles>();
      files->Load(LibraryPath, Directories, SelectedDocuments);
      if (ComPtr<IDispatch> sink = OnGetEventSink(kOnInsert)) {
        std::vector<DispArg> args = {DispArg::of(
            Variant(static_cast<IDispatch*>(static_cast<guiw::ILibraryFiles*>(files.get()))))};
        DispatchInvoke(sink.get(), DISPATCH_METHOD, kOnInsertDispID, args);
      }
    }
    done(mrOk);
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

void TFormSalesLibrary::OpenExecute() {
  const std::vector<int> rows = m_list->SelectedRows();
  if (rows.empty()) return;
  if (rows.size() > 1) {
    ShowErrorMessage(TranslateToWide(sales_library_msg::kOnlyOneFile));
    return;
  }
  switch (TransportType()) {
    case ttHTTP:
      WideMessageDlg(TranslateToWide(sales_library_msg::kNoWebOpen), mtInformation, {mbOK});
      return;
    case ttSockets:
      ShowErrorMessage(TranslateToWide(data_dialog_msg::kSocketsUnsupported));
      return;
    case ttNative:
      break;
    default:
      ShowErrorMessage(TranslateToWide(data_dialog_msg::kTransportUndefined));
      return;
  }
  if (LibraryPath.empty()) {
    ShowErrorMessage(TranslateToWide(sales_library_msg::kNoLibraryPath));
    return;
  }
  const int row = rows.front();
  const WideString dirID = m_list->Model().item(row, lcDirID)->text().toStdU16String();
  const WideString fileName = m_list->Model().item(row, lcFileName)->text().toStdU16String();
  OpenFile(LibraryFilePath(LibraryPath, m_data.LibraryDirectories, dirID, fileName));
}

void TFormSalesLibrary::OpenFile(const WideString& path) {
  // The path is made of database values: it must stay inside the library folder (links
  // resolved), and only a regular file the desktop would show, not run, is handed to
  // it: a copy of what was checked, since others can write the library folder.
  if (!PathLiesInside(LibraryBasePath(LibraryPath), path)) {
    ShowErrorMessage(TranslateFmtToWide(sales_library_msg::kOutsideLibrary, {path}));
    return;
  }
  WideString copy;
  if (const WideString refusal = m_desktopCopies.Prepare(path, copy); !refusal.empty()) {
    ShowErrorMessage(refusal);
    return;
  }
  const std::intptr_t result = ShellOpen(copy);
  if (result <= 32)
    ShowErrorMessage(TranslateFmtToWide(sales_library_msg::kUnableToOpen, {path}) +
                     ShellExecuteErrorText(result));
}

}  // namespace qdx
