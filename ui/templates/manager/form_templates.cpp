#include "ui/templates/manager/form_templates.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "document/properties/mail_merge_doc_prop.h"
#include "platform/base/unicode.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "shared/word_install.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/framer_control.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/owner_window.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/editor/template_properties.h"

namespace qdx {
namespace {

constexpr int kHelpContext = 839;
// The client area of a new window, and the window's smallest size less its frame.
constexpr int kClientWidth = 618, kClientHeight = 260;
constexpr int kMinimumWidth = 618, kMinimumHeight = 226;
constexpr DISPID kOnTemplateSelected = 5;
constexpr int kMrOk = 1, kMrCancel = 2;

namespace msg {
constexpr char kSelectCaption[] = "Select a Template";
constexpr char kManageCaption[] = "Manage Templates";
constexpr char kClose[] = "&Close";
constexpr char kCurrentRecord[] =
    "An error occurred while retrieving information about the current record:";
constexpr char kSelection[] = "An error occurred while making this selection:";
}  // namespace msg

constexpr char16_t kMainTablesSQL[] =
    u"SELECT MM_MAINTABLEID, MAINTABLE_NAME, ENTITYNAME_SINGULAR FROM MM_MAINTABLE";
constexpr char16_t kContactNameSQL[] =
    u"SELECT LASTNAME, FIRSTNAME FROM CONTACT WHERE CONTACTID = ?";

bool wordUsable() {
  return GetWordMajorVersion() >= 9 && IsWordInstalled();
}

// A box like the platform's ShowMessage: the text and OK, no icon.
void showMessage(WideStringView text) {
  WideMessageDlg(text, mtCustom, {mbOK});
}

// A command's handler: an error the command passes on ends in an error box, since
// nothing above a toolbar action would show it.
std::function<void()> reported(std::function<void()> command) {
  return [command = std::move(command)] {
    try {
      command();
    } catch (const std::exception& e) {
      ShowErrorMessage(ExceptionMessageText(e));
    }
  };
}

}  // namespace

TFormTemplates::TFormTemplates(QWidget* parent) : QDialog(parent ? parent : OwnerParentWidget()) {
  // A new window starts with the connection up, for every manager of the library.
  m_mainMgr->SetbConnectionLost(false);
  setObjectName(QStringLiteral("FormTemplates"));
  setWindowTitle(QString(msg::kSelectCaption));
  setProperty("helpContext", kHelpContext);
  createControls();
  connectTreeIcons();
  // Before the preview pane's button takes its first state, whose caption is translated
  // as it is set.
  TQDXTranslatorBase(this).TranslateForm();
  ClearCachedFilesHook = [this] { ClearCachedFiles(); };
  SaveAttachmentsHook = [this](TTemplateAttachments& attachments) { SaveAttachments(attachments); };
  CopyTemplateAttachmentsHook = [this](WideStringView basePluginID, WideStringView newPluginID) {
    CopyTemplateAttachments(basePluginID, newPluginID);
  };
  GetUserWordTemplatesFolderHook = [] { return GetUserWordTemplatesFolder(); };
  ApplyMainTableToDocumentHook = [this](TTemplateItem& item, WideStringView mainTable) {
    return ApplyMainTableToDocument(item, mainTable);
  };
  NewCommand = reported([this] { actNewExecute(); });
  CopyCommand = reported([this] { actCopyExecute(); });
  EditCommand = reported([this] { actEditExecute(); });
  PropertiesCommand = reported([this] { actPropertiesExecute(); });
  DeleteCommand = reported([this] { actDeleteExecute(); });
  ShareCommand = reported([this] { actShareExecute(); });
  TemplateTypeCommand = [this](int outputType) {
    reported([this, outputType] { miTemplateTypeClick(outputType); })();
  };
  m_compactSize = QSize(kClientWidth, kClientHeight);
  HidePreviewPane();
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  const bool word = wordUsable();
  m_chkMergedData->setEnabled(word);
  m_lblMergedData->setEnabled(word);
  m_btnPreview->setEnabled(false);
  m_ownerScope = std::make_unique<TOwnerWindowScope>(this, u"TFormTemplates");
}

TFormTemplates::~TFormTemplates() {
  // The local copies go with the window that fetched them.
  try {
    if (m_framer) m_framer->CloseDocument();
  } catch (const std::exception&) {
    // Going away: a document the framer cannot close goes with its Word.
  }
  try {
    ClearCachedFiles();
  } catch (const std::exception&) {
    // A copy that cannot be removed stays behind; the window still goes.
  }
}

void TFormTemplates::createActions() {
  const auto action = [this](const char* name, const char* caption, const char* hint,
                             std::function<void()> TFormTemplates::*command) {
    QAction* act = NewAction(this, name, QString::fromUtf8(caption));
    act->setToolTip(QString(hint));
    act->setStatusTip(QString(hint));
    connect(act, &QAction::triggered, this, [this, command] {
      if (this->*command) (this->*command)();
    });
    return act;
  };
  m_actNew = action("actNew", "&New...", "Create A New Template", &TFormTemplates::NewCommand);
  m_actEdit = action("actEdit", "&Edit...", "Edit Template", &TFormTemplates::EditCommand);
  m_actProperties = action("actProperties", "&Properties...", "Edit Properties",
                           &TFormTemplates::PropertiesCommand);
  m_actCopy = action("actCopy", "&Copy...", "Copy Template", &TFormTemplates::CopyCommand);
  m_actDelete = action("actDelete", "&Delete", "Delete Template", &TFormTemplates::DeleteCommand);
  m_actShare = action("actShare", "&Share", "Share Template", &TFormTemplates::ShareCommand);
  m_typeGroup = new QActionGroup(this);
  m_typeGroup->setExclusive(true);
  const char* typeNames[] = {"actTypeEmail", "actTypeFax", "actTypeLetter"};
  const char* typeCaptions[] = {"&E-mail", "&FAX", "&Letter"};
  for (int type = cEMail; type <= cLetter; ++type) {
    QAction* act = m_typeGroup->addAction(QString(typeCaptions[type]));
    act->setObjectName(QString::fromLatin1(typeNames[type]));
    act->setCheckable(true);
    connect(act, &QAction::triggered, this, [this, type] {
      if (TemplateTypeCommand) TemplateTypeCommand(type);
    });
    m_actType[type] = act;
  }
}

void TFormTemplates::createControls() {
  createActions();

  m_toolBar = new QToolBar(this);
  m_toolBar->setObjectName(QStringLiteral("tbTemplates"));
  m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Tool buttons show an action's icon text, which drops "..." unless set; the Copy
  // button's caption differs from its action's.
  for (QAction* act : {m_actNew, m_actEdit, m_actProperties, m_actDelete, m_actShare})
    act->setIconText(act->text());
  m_actCopy->setIconText(QStringLiteral("Cop&y..."));
  for (QAction* act : {m_actNew, m_actEdit, m_actProperties, m_actCopy, m_actDelete, m_actShare}) {
    m_toolBar->addAction(act);
    if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(act))) {
      button->setAutoRaise(true);
      button->setObjectName(QStringLiteral("tb") + act->objectName().mid(3));
    }
  }

  m_tree = new QTreeWidget(this);
  m_tree->setObjectName(QStringLiteral("tvTemplates"));
  m_tree->setHeaderHidden(true);
  m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
  QdxWideSetBestFonts({m_tree});
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { tvTemplatesChange(); });
  connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { tvTemplatesDblClick(); });
  connect(m_tree, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position) { tvTemplatesContextMenu(position); });

  m_menu = new QMenu(this);
  m_menu->setObjectName(QStringLiteral("pmTemplates"));
  QAction* collapse = m_menu->addAction(QStringLiteral("C&ollapse All"));
  collapse->setObjectName(QStringLiteral("miCollapseAll"));
  connect(collapse, &QAction::triggered, m_tree, &QTreeWidget::collapseAll);
  QAction* expand = m_menu->addAction(QStringLiteral("E&xpand All"));
  expand->setObjectName(QStringLiteral("miExpandAll"));
  connect(expand, &QAction::triggered, m_tree, &QTreeWidget::expandAll);
  m_menu->addSeparator();
  // The menu's items are enabled by rules of their own, so each is an item of its
  // own that runs the action.
  const auto item = [this](QAction* act, const char* name) {
    QAction* mi = NewMenuItem(m_menu, name, act->text());
    connect(mi, &QAction::triggered, act, &QAction::trigger);
    return mi;
  };
  m_miNew = item(m_actNew, "miNew");
  m_miEdit = item(m_actEdit, "miEdit");
  m_miProperties = item(m_actProperties, "miProperties");
  m_miCopy = item(m_actCopy, "miCopy");
  m_miDelete = item(m_actDelete, "miDelete");
  m_miShare = item(m_actShare, "miShare");
  m_menu->addSeparator();
  m_miTemplateType = m_menu->addMenu(QStringLiteral("&Template Type"));
  m_miTemplateType->setObjectName(QStringLiteral("miTemplateType"));
  for (QAction* act : m_actType) m_miTemplateType->addAction(act);

  m_btnOK = NewNamedButton(QStringLiteral("&OK"), QStringLiteral("btnOK"));
  m_btnCancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("btnCancel"));
  m_btnHelp = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("btnHelp"));
  m_btnPreview = NewNamedButton(QStringLiteral("Show Pre&view >>"), QStringLiteral("btnPreview"));
  for (QPushButton* b : {m_btnOK, m_btnCancel, m_btnHelp, m_btnPreview}) b->setAutoDefault(false);
  m_btnOK->setDefault(true);
  m_btnOK->setEnabled(false);
  connect(m_btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(m_btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  ConnectHelpButton(m_btnHelp, this);
  connect(m_btnPreview, &QPushButton::clicked, this, [this] {
    if (PreviewShown())
      HidePreviewPane();
    else
      ShowPreviewPane();
  });

  m_pnlTop = new QWidget(this);
  m_pnlTop->setObjectName(QStringLiteral("pnlTop"));
  auto* buttons = new QVBoxLayout;
  // Hidden buttons leave no gap, so Manage's Close and Help move up by themselves.
  for (QPushButton* b : {m_btnOK, m_btnCancel, m_btnHelp}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(m_btnPreview);
  auto* body = new QHBoxLayout;
  body->addWidget(m_tree, 1);
  body->addLayout(buttons);
  auto* top = new QVBoxLayout(m_pnlTop);
  top->setContentsMargins(4, 0, 4, 4);
  top->addWidget(m_toolBar);
  top->addLayout(body, 1);

  m_splitter = new QSplitter(Qt::Vertical, this);
  m_splitter->setObjectName(QStringLiteral("splPreview"));
  m_splitter->setChildrenCollapsible(false);
  m_splitter->addWidget(m_pnlTop);
  m_pnlPreview = createPreviewPane();
  m_splitter->addWidget(m_pnlPreview);
  m_splitter->setStretchFactor(0, 0);
  m_splitter->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_splitter);
}

void TFormTemplates::SetCurrentEntityID(WideStringView id) {
  m_currentEntityID = WideString(id);
  if (TransportType != ttHTTP || id.empty()) return;
  auto manager = newShortLivedManager();
  try {
    // The id comes from the host: it goes in as a quoted literal, never as SQL.
    manager->DoQuery(kContactNameSQL, {WideString(id)});
    if (!CheckConnection(*manager)) return;
    if (ado::Recordset* rs = manager->ADOQuery().Recordset().get()) {
      rs->MoveFirst();
      if (!rs->atEOF())
        CurrentEntityName =
            GetFieldAsWide(rs->field(u"FIRSTNAME")) + u" " + GetFieldAsWide(rs->field(u"LASTNAME"));
    }
  } catch (const std::exception& e) {
    showMessage(TranslateToWide(msg::kCurrentRecord) + u" " + ExceptionMessageText(e));
  }
}

void TFormTemplates::SetShowMailMergePreviewButton(bool value) {
  m_showMergedPreviewBox = value;
  m_lblMergedData->setVisible(value);
  m_chkMergedData->setVisible(value);
  if (value) {
    const bool word = wordUsable();
    m_lblMergedData->setEnabled(word);
    m_chkMergedData->setEnabled(word);
  } else {
    m_chkMergedData->setChecked(false);
  }
}

void TFormTemplates::SetAllowSelectOnly(bool value) {
  m_allowSelectOnly = value;
  m_toolBar->setVisible(!value);
  m_btnPreview->setVisible(!value);
  m_tree->setContextMenuPolicy(value ? Qt::NoContextMenu : Qt::CustomContextMenu);
}

void TFormTemplates::SetManage(bool value) {
  m_manage = value;
  // Turning it off later only clears the flag: the window keeps its managing look.
  if (!value) return;
  setWindowTitle(tx(msg::kManageCaption));
  m_btnCancel->setText(tx(msg::kClose));
  m_btnOK->setVisible(false);
}

void TFormTemplates::LoadTemplates() {
  ApplyConnectionSettings(*m_mainMgr);
  ApplyConnectionSettings(*m_pickListMgr);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct RestoreCursor {
    ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  BuildTemplateTree();
}

// --- Selection ---------------------------------------------------------------

WideString TFormTemplates::SelectedTemplatePluginID() const {
  const TTemplateItem* item = SelectedTemplate();
  return item ? item->PluginID : WideString();
}
WideString TFormTemplates::SelectedTemplateName() const {
  const TTemplateItem* item = SelectedTemplate();
  return item ? item->Name : WideString();
}
WideString TFormTemplates::SelectedTemplateOwner() const {
  const TTemplateItem* item = SelectedTemplate();
  return item ? item->Owner : WideString();
}
WideString TFormTemplates::SelectedTemplateFamily() const {
  const TTemplateItem* item = SelectedTemplate();
  return item ? item->Family : WideString();
}
WideString TFormTemplates::SelectedTemplateMainTable() const {
  const TTemplateItem* item = SelectedTemplate();
  return item ? item->MainTable : WideString();
}
bool TFormTemplates::SelectedTemplateIsPublic() const {
  const TTemplateItem* item = SelectedTemplate();
  return item && item->Public_;
}
WideString TFormTemplates::SelectedCacheFileName() const {
  const TTemplateItem* item = SelectedTemplate();
  return item ? item->CacheFileName : WideString();
}
int TFormTemplates::OutputType() const {
  const TTemplateItem* item = SelectedTemplate();
  return item ? item->OutputType : cLetter;
}

bool TFormTemplates::CanShareTemplate(const TTemplateItem* item) const {
  if (!item || WideCompareText(item->UserID, UserID) != 0) return false;
  return !item->PluginID.empty() && (item->BasedOn.empty() || WideUpperCase(item->BasedOn) == u"X");
}

void TFormTemplates::tvTemplatesChange() {
  TTemplateItem* item = SelectedTemplate();
  // The commands wait for the selection: its file and attachments are fetched while
  // messages are processed, and a command run meanwhile (a Delete) would act on a
  // template half loaded. A public template keeps the type actions as they were.
  std::vector<bool> typesWere;
  for (QAction* act : m_actType) typesWere.push_back(act->isEnabled());
  m_btnOK->setEnabled(false);
  m_btnPreview->setEnabled(false);
  for (QAction* act : {m_actEdit, m_actCopy, m_actDelete, m_actShare, m_actProperties})
    act->setEnabled(false);
  for (QAction* act : m_actType) act->setEnabled(false);
  if (!item) {
    if (m_framer) {
      try {
        m_framer->CloseDocument();
      } catch (const std::exception&) {
        // Nothing is shown any more either way.
      }
    }
    m_edtSubject->clear();
    m_edtAttachments->clear();
    if (PreviewShown()) HidePreviewPane();
    return;
  }
  // Another selection made while this one was fetched has been handled by then.
  const auto overtaken = [this, item] { return SelectedTemplate() != item; };
  if (item->CacheFileName.empty() || !WideFileExists(item->CacheFileName)) {
    try {
      item->CacheFileName = GetTemplateCacheFile(item->PluginID);
    } catch (const std::exception& e) {
      if (overtaken()) return;
      showMessage(TranslateToWide(msg::kSelection) + u" " + ExceptionMessageText(e));
    }
    if (overtaken()) return;
  }
  try {
    LoadAttachments(item->PluginID, item->Attachments);
  } catch (const std::exception& e) {
    if (overtaken()) return;
    showMessage(TranslateToWide(msg::kSelection) + u" " + ExceptionMessageText(e));
  }
  if (overtaken()) return;
  const bool word = wordUsable();
  m_btnOK->setEnabled(true);
  m_btnPreview->setEnabled(word);
  m_actCopy->setEnabled(word);
  m_actEdit->setEnabled(word);
  m_actNew->setEnabled(word);
  m_actProperties->setEnabled(true);
  if (item->Public_) {
    m_actProperties->setEnabled(false);
    m_actDelete->setEnabled(false);
    m_actShare->setEnabled(false);
    for (std::size_t i = 0; i < typesWere.size(); ++i) m_actType[i]->setEnabled(typesWere[i]);
  } else {
    m_actDelete->setEnabled(true);
    m_actShare->setEnabled(CanShareTemplate(item));
    m_actEdit->setEnabled(word);
    for (QAction* act : m_actType) act->setEnabled(true);
  }
  ShowTemplatePreview(item);
}

void TFormTemplates::pmTemplatesPopup() {
  const QTreeWidgetItem* node = m_tree->currentItem();
  const TTemplateItem* item = TemplateOfNode(node);
  if (!item) {
    for (QAction* act : {m_actEdit, m_actCopy, m_actDelete, m_actShare, m_actProperties})
      act->setEnabled(false);
    for (QAction* act : m_actType) act->setEnabled(false);
    for (QAction* mi : {m_miNew, m_miEdit, m_miProperties, m_miCopy, m_miDelete})
      mi->setEnabled(false);
    m_miTemplateType->setEnabled(false);
    m_miShare->setEnabled(false);
    return;
  }
  if (item->Public_) {
    for (QAction* act : {m_actDelete, m_actProperties, m_actShare, m_miDelete, m_miProperties})
      act->setEnabled(false);
  } else {
    for (QAction* act : {m_actDelete, m_actProperties, m_miDelete, m_miProperties})
      act->setEnabled(true);
    m_actShare->setEnabled(CanShareTemplate(item));
  }
  m_miShare->setEnabled(m_actShare->isEnabled());
  for (QAction* act : {m_actEdit, m_actCopy, m_miNew, m_miEdit, m_miCopy}) act->setEnabled(true);
  for (QAction* act : m_actType) act->setEnabled(true);
  const bool typeChangeable =
      !item->Public_ && node->childCount() == 0 && !item->Name.empty() && !item->Released;
  m_miTemplateType->setEnabled(typeChangeable);
  if (typeChangeable && item->OutputType >= cEMail && item->OutputType <= cLetter)
    m_actType[item->OutputType]->setChecked(true);
}

void TFormTemplates::tvTemplatesContextMenu(const QPoint& position) {
  // The menu works on the node under the mouse, not on the one selected before.
  if (QTreeWidgetItem* node = m_tree->itemAt(position)) m_tree->setCurrentItem(node);
  pmTemplatesPopup();
  m_menu->popup(m_tree->viewport()->mapToGlobal(position));
}

void TFormTemplates::tvTemplatesDblClick() {
  if (!m_btnOK->isEnabled()) return;
  if (m_manage) {
    if (EditCommand) EditCommand();
  } else {
    btnOKClick();
  }
}

void TFormTemplates::fireTemplateSelected(const TTemplateItem& item) {
  ComPtr<IDispatch> sink = EventSinkProvider(u"OnTemplateSelected");
  if (!sink) return;
  std::vector<DispArg> args{DispArg::variant(Variant(item.Name)),
                            DispArg::variant(Variant(item.PluginID))};
  DispatchInvoke(sink.get(), DISPATCH_METHOD, kOnTemplateSelected, args);
}

void TFormTemplates::btnOKClick() {
  if (EventSinkProvider)
    if (const TTemplateItem* item = SelectedTemplate(); item && !item->Name.empty())
      fireTemplateSelected(*item);
  if (isModal())
    done(kMrOk);
  else
    close();
}

void TFormTemplates::reject() {
  done(kMrCancel);
}

void TFormTemplates::btnCancelClick() {
  if (isModal())
    done(kMrCancel);
  else
    close();
}

bool TFormTemplates::ReadTemplateEmailProperties(WideStringView fileName, WideString& emailFormat,
                                                 WideString& from, WideString& subject) {
  try {
    TMailMergeDocProp properties;
    properties.LoadFromFile(WideString(fileName));
    switch (properties.EmailFormat) {
      case 1:
        emailFormat = kEmailFormatPlainText;
        break;
      case 2:
        emailFormat = u"Rich Text";
        break;
      default:
        emailFormat = kEmailFormatHTML;
    }
    from = properties.From;
    subject = properties.Subject;
    return true;
  } catch (const std::exception& e) {
    ShowErrorMessage(ExceptionMessageText(e));
    return false;
  }
}

// --- First showing, placement and size -----------------------------------------

void TFormTemplates::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_shownOnce || event->spontaneous()) return;
  m_shownOnce = true;
  firstShowing();
}

void TFormTemplates::firstShowing() {
  try {
    (void)qtWindowHandle(this);
    ConfigureManagers();
    LoadTemplates();
    int buttonsWidth = 0;
    for (QAction* act : m_toolBar->actions())
      if (QWidget* w = m_toolBar->widgetForAction(act)) buttonsWidth += w->sizeHint().width();
    if (m_toolBar->isVisible() && buttonsWidth > m_toolBar->width()) {
      const int edge = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
      resize(width() + buttonsWidth - m_toolBar->width() + 4 * edge, height());
      m_compactSize.setWidth(width());
    }
    readMainTables();
    placeWindow();
  } catch (const std::exception&) {
    // Without its templates the window is of no use: it goes, and the host learns of
    // it by the window closing.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
  }
}

void TFormTemplates::readMainTables() {
  auto manager = newShortLivedManager();
  manager->DoQuery(kMainTablesSQL);
  if (!CheckConnection(*manager)) return;
  MainTables.clear();
  if (ado::Recordset* rs = manager->ADOQuery().Recordset().get())
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext())
      MainTables.emplace_back(GetFieldAsWide(rs->field(u"MAINTABLE_NAME")),
                              GetFieldAsWide(rs->field(u"ENTITYNAME_SINGULAR")));
}

void TFormTemplates::placeWindow() {
  const QScreen* screen = this->screen() ? this->screen() : QApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  const int left = std::max(0, (area.width() - width()) / 2);
  const int top = std::max(0, (area.height() - height()) / 4);
  move(area.left() + left, area.top() + top);
}

void TFormTemplates::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  m_compactSize.setWidth(width());
  if (!PreviewShown()) m_compactSize.setHeight(height());
}

TTemplateAttachmentEnv TFormTemplates::AttachmentEnv() {
  TTemplateAttachmentEnv env;
  env.Manager = m_attachmentsMgr.get();
  env.UserID = UserID;
  if (const TTemplateItem* selected = SelectedTemplate()) env.SelectedPluginID = selected->PluginID;
  env.CheckConnection = [this](TMMDataMgr& manager) { return CheckConnection(manager); };
  env.NewRecordKey = [this](TIDType keyKind) { return NewRecordKey(keyKind); };
  env.TransportType = TransportType;
  env.ConnectionString = ConnectionString;
  env.LibraryPath = LibraryPath;
  env.Cookies = &Cookies;
  env.WaitSleep = m_attachmentsMgr->WaitSleep;
  env.EditingMergedDocument = m_mergedDocument;
  return env;
}

TSchemaCacheEnv TFormTemplates::SchemaCacheEnv() {
  TSchemaCacheEnv env;
  env.Manager = m_singleRowMgr.get();
  env.UserID = UserID;
  env.Window = this;
  env.CheckConnection = [this](TMMDataMgr& manager) { return CheckConnection(manager); };
  env.EventSinkProvider = EventSinkProvider;
  env.OnRequestRebuildSchema = OnRequestRebuildSchema;
  return env;
}

void TFormTemplates::LoadAttachments(WideStringView pluginID, TTemplateAttachments& attachments) {
  TTemplateAttachmentEnv env = AttachmentEnv();
  qdx::LoadAttachments(env, pluginID, attachments);
}

void TFormTemplates::SaveAttachments(TTemplateAttachments& attachments) {
  TTemplateAttachmentEnv env = AttachmentEnv();
  qdx::SaveAttachments(env, attachments);
}

WideString TFormTemplates::GetAttachmentFile(TTemplateAttachmentItem& attachment) {
  TTemplateAttachmentEnv env = AttachmentEnv();
  return qdx::GetAttachmentFile(env, attachment);
}

WideString TFormTemplates::GetLibraryAttachmentFile(TTemplateAttachmentItem& attachment) {
  TTemplateAttachmentEnv env = AttachmentEnv();
  return qdx::GetLibraryAttachmentFile(env, attachment);
}

void TFormTemplates::DeleteAttachmentCopyIfUnchanged(TTemplateAttachmentItem& attachment) {
  qdx::DeleteAttachmentCopyIfUnchanged(attachment);
}

void TFormTemplates::ClearCachedFiles() {
  qdx::ClearCachedFiles(m_items, UserID);
}

void TFormTemplates::CheckSchemaCache() {
  TSchemaCacheEnv env = SchemaCacheEnv();
  qdx::CheckSchemaCache(env);
}

bool TFormTemplates::RebuildSchema() {
  TSchemaCacheEnv env = SchemaCacheEnv();
  return qdx::RebuildSchema(env);
}

WideString TFormTemplates::GetUserWordTemplatesFolder() {
  return qdx::GetUserWordTemplatesFolder();
}

TTemplateItem* TFormTemplates::TemplateOfNode(const QTreeWidgetItem* node) {
  if (!node) return nullptr;
  return reinterpret_cast<TTemplateItem*>(node->data(0, Qt::UserRole).value<quintptr>());
}

TTemplateItem* TFormTemplates::SelectedTemplate() const {
  return TemplateOfNode(m_tree->currentItem());
}

}  // namespace qdx
