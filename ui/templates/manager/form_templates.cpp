#include "ui/templates/manager/form_templates.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/base/unicode.h"
#include "platform/win/qt_window.h"
#include "shared/form_translator.h"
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
#include "ui/templates/manager/template_actions.h"
#include "ui/templates/manager/template_commands.h"
#include "ui/templates/manager/template_handoff.h"
#include "ui/templates/manager/template_preview.h"
#include "ui/templates/manager/template_rows.h"
#include "ui/templates/manager/template_tree.h"

namespace qdx {
namespace {

constexpr int kHelpContext = 839;
// The client area of a new window, and the window's smallest size less its frame.
constexpr int kClientWidth = 618, kClientHeight = 260;
constexpr int kMinimumWidth = 618, kMinimumHeight = 226;
constexpr DISPID kOnTemplateSelected = 5;
constexpr int kMrOk = 1, kMrCancel = 2;
constexpr int kPreviewHeight = 520;

namespace msg {
constexpr char kSelectCaption[] = "Select a Template";
constexpr char kManageCaption[] = "Manage Templates";
constexpr char kClose[] = "&Close";
constexpr char kShowPreview[] = "Show Pre&view >>";
constexpr char kHidePreview[] = "Hide Pre&view <<";
constexpr char kCurrentRecord[] =
    "An error occurred while retrieving information about the current record:";
constexpr char kSelection[] = "An error occurred while making this selection:";
}  // namespace msg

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
  return [command = std::move(command)] { Reported(command); };
}

}  // namespace

TFormTemplates::TFormTemplates(QWidget* parent)
    : QDialog(parent ? parent : OwnerParentWidget()),
      m_rows(std::make_unique<TTemplateRows>(*this)) {
  // A new window starts with the connection up, for every manager of the library.
  MainMgr().SetbConnectionLost(false);
  setObjectName(QStringLiteral("FormTemplates"));
  setWindowTitle(QString(msg::kSelectCaption));
  setProperty("helpContext", kHelpContext);
  createControls();
  // Before the preview pane's button takes its first state, whose caption is translated
  // as it is set.
  TQDXTranslatorBase(this).TranslateForm();
  ClearCachedFilesHook = [this] { ClearCachedFiles(); };
  SaveAttachmentsHook = [this](TTemplateAttachments& attachments) {
    TTemplateAttachmentEnv env = m_rows->AttachmentEnv();
    qdx::SaveAttachments(env, attachments);
  };
  CopyTemplateAttachmentsHook = [this](WideStringView basePluginID, WideStringView newPluginID) {
    m_rows->CopyTemplateAttachments(basePluginID, newPluginID);
  };
  GetUserWordTemplatesFolderHook = [] { return qdx::GetUserWordTemplatesFolder(); };
  ApplyMainTableToDocumentHook = [this](TTemplateItem& item, WideStringView mainTable) {
    return m_commands->ApplyMainTableToDocument(item, mainTable);
  };
  NewCommand = reported([this] { actNewExecute(); });
  CopyCommand = reported([this] { actCopyExecute(); });
  EditCommand = reported([this] { actEditExecute(); });
  PropertiesCommand = reported([this] { actPropertiesExecute(); });
  DeleteCommand = reported([this] { m_commands->actDeleteExecute(); });
  ShareCommand = reported([this] { m_commands->actShareExecute(); });
  TemplateTypeCommand = [this](int outputType) {
    reported([this, outputType] { m_commands->miTemplateTypeClick(outputType); })();
  };
  m_compactSize = QSize(kClientWidth, kClientHeight);
  HidePreviewPane();
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  const bool word = wordUsable();
  m_preview->SetMergedDataEnabled(word);
  m_btnPreview->setEnabled(false);
  m_ownerScope = std::make_unique<TOwnerWindowScope>(this, u"TFormTemplates");
}

TFormTemplates::~TFormTemplates() {
  // The local copies go with the window that fetched them.
  m_preview->CloseDocument();
  try {
    ClearCachedFiles();
  } catch (const std::exception&) {
    // A copy that cannot be removed stays behind; the window still goes.
  }
}

void TFormTemplates::createControls() {
  m_actions = std::make_unique<TTemplateActions>(*this);

  m_templateTree = std::make_unique<TTemplateTree>(*this, this);
  connect(Tree(), &QTreeWidget::currentItemChanged, this, [this] { tvTemplatesChange(); });
  connect(Tree(), &QTreeWidget::itemDoubleClicked, this, [this] { tvTemplatesDblClick(); });
  connect(Tree(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position) { tvTemplatesContextMenu(position); });

  m_btnOK = NewNamedButton(QStringLiteral("&OK"), QStringLiteral("btnOK"));
  m_btnCancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("btnCancel"));
  m_btnHelp = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("btnHelp"));
  m_btnPreview = NewNamedButton(QStringLiteral("Show Pre&view >>"), QStringLiteral("btnPreview"));
  for (QPushButton* b : {m_btnOK, m_btnCancel, m_btnHelp, m_btnPreview}) {
    b->setParent(this);
    b->setAutoDefault(false);
  }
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

  m_pnlTop = NewNamed<QWidget>("pnlTop", this);
  auto* buttons = new QVBoxLayout;
  // Hidden buttons leave no gap, so Manage's Close and Help move up by themselves.
  for (QPushButton* b : {m_btnOK, m_btnCancel, m_btnHelp}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(m_btnPreview);
  auto* body = new QHBoxLayout;
  body->addWidget(Tree(), 1);
  body->addLayout(buttons);
  auto* top = new QVBoxLayout(m_pnlTop);
  top->setContentsMargins(4, 0, 4, 4);
  top->addWidget(m_actions->ToolBar());
  top->addLayout(body, 1);

  m_splitter = NewNamed<QSplitter>("splPreview", this);
  m_splitter->setOrientation(Qt::Vertical);
  m_splitter->setChildrenCollapsible(false);
  m_splitter->addWidget(m_pnlTop);
  m_preview = new TTemplatePreviewPane(*this, this);
  m_splitter->addWidget(m_preview);
  m_commands = std::make_unique<TTemplateCommands>(*this, *m_templateTree, *m_preview);
  m_handoff = std::make_unique<TTemplateHandoff>(*this, *m_templateTree);
  m_splitter->setStretchFactor(0, 0);
  m_splitter->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_splitter);
}

void TFormTemplates::SetCurrentEntityID(WideStringView id) {
  m_currentEntityID = WideString(id);
  if (TransportType != ttHTTP || id.empty()) return;
  try {
    if (auto name = m_rows->ContactName(id)) CurrentEntityName = std::move(*name);
  } catch (const std::exception& e) {
    showMessage(TranslateToWide(msg::kCurrentRecord) + u" " + ExceptionMessageText(e));
  }
}

void TFormTemplates::SetShowMailMergePreviewButton(bool value) {
  m_showMergedPreviewBox = value;
  m_preview->SetMergedDataVisible(value);
  if (value)
    m_preview->SetMergedDataEnabled(wordUsable());
  else
    m_preview->UncheckMergedData();
}

void TFormTemplates::SetAllowSelectOnly(bool value) {
  m_allowSelectOnly = value;
  m_actions->ToolBar()->setVisible(!value);
  m_btnPreview->setVisible(!value);
  Tree()->setContextMenuPolicy(value ? Qt::NoContextMenu : Qt::CustomContextMenu);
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
  MainMgr().ApplySettings(m_rows->Settings());
  PickListMgr().ApplySettings(m_rows->Settings());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct RestoreCursor {
    ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;
  BuildTemplateTree();
}

// --- Preview pane (template_preview.h) -----------------------------------------

bool TFormTemplates::PreviewShown() const {
  return m_btnPreview->property("tag").toInt() == 1;
}

void TFormTemplates::HidePreviewPane() {
  m_preview->CloseDocument();
  m_btnPreview->setProperty("tag", 0);
  m_btnPreview->setText(tx(msg::kShowPreview));
  m_preview->hide();
  resize(m_compactSize);
}

void TFormTemplates::ShowPreviewPane() {
  m_btnPreview->setProperty("tag", 1);
  m_compactSize = size();
  const int height = std::max(this->height(), kPreviewHeight);
  resize(width(), height);
  m_btnPreview->setText(tx(msg::kHidePreview));
  m_preview->show();
  const int top = height / 2 - height / 10;
  m_splitter->setSizes({top, height - top - m_splitter->handleWidth()});
  ShowTemplatePreview(SelectedTemplate());
}

void TFormTemplates::ShowTemplatePreview(TTemplateItem* item) {
  m_preview->ShowTemplate(item);
}

TFramerControl* TFormTemplates::Framer() const {
  return m_preview->Framer();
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
  const std::vector<bool> typesWere = m_actions->DisableForSelection();
  m_btnOK->setEnabled(false);
  m_btnPreview->setEnabled(false);
  if (!item) {
    m_preview->Clear();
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
  m_actions->EnableFor(*item, word, typesWere);
  ShowTemplatePreview(item);
}

void TFormTemplates::pmTemplatesPopup() {
  m_actions->PreparePopup(Tree()->currentItem());
}

void TFormTemplates::tvTemplatesContextMenu(const QPoint& position) {
  // The menu works on the node under the mouse, not on the one selected before.
  if (QTreeWidgetItem* node = Tree()->itemAt(position)) Tree()->setCurrentItem(node);
  pmTemplatesPopup();
  m_actions->Menu()->popup(Tree()->viewport()->mapToGlobal(position));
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
    TDocumentHeader header = ReadTemplateFileHeader(fileName);
    emailFormat = std::move(header.EmailFormat);
    from = std::move(header.From);
    subject = std::move(header.Subject);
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
    if (const int shortfall = m_actions->ToolBarShortfall(); shortfall > 0) {
      const int edge = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
      resize(width() + shortfall + 4 * edge, height());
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
  if (auto tables = m_rows->ReadMainTables()) MainTables = std::move(*tables);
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

void TFormTemplates::LoadAttachments(WideStringView pluginID, TTemplateAttachments& attachments) {
  TTemplateAttachmentEnv env = m_rows->AttachmentEnv();
  qdx::LoadAttachments(env, pluginID, attachments);
}

WideString TFormTemplates::GetAttachmentFile(TTemplateAttachmentItem& attachment) {
  TTemplateAttachmentEnv env = m_rows->AttachmentEnv();
  return qdx::GetAttachmentFile(env, attachment);
}

void TFormTemplates::ClearCachedFiles() {
  qdx::ClearCachedFiles(m_items, UserID);
}

void TFormTemplates::CheckSchemaCache() {
  TSchemaCacheEnv env = m_rows->SchemaCacheEnv();
  qdx::CheckSchemaCache(env);
}

bool TFormTemplates::RebuildSchema() {
  TSchemaCacheEnv env = m_rows->SchemaCacheEnv();
  return qdx::RebuildSchema(env);
}

// --- The rows (template_rows.h) ------------------------------------------------

TMMDataMgr& TFormTemplates::MainMgr() {
  return m_rows->Main();
}
TMMDataMgr& TFormTemplates::LookupMgr() {
  return m_rows->Lookup();
}
TMMDataMgr& TFormTemplates::PickListMgr() {
  return m_rows->PickList();
}
TMMDataMgr& TFormTemplates::SingleRowMgr() {
  return m_rows->SingleRow();
}
TMMDataMgr& TFormTemplates::AttachmentsMgr() {
  return m_rows->Attachments();
}
void TFormTemplates::ConfigureManagers() {
  m_rows->ConfigureManagers();
}
bool TFormTemplates::CheckConnection(TMMDataMgr& manager) {
  return m_rows->CheckConnection(manager);
}
WideString TFormTemplates::NewRecordKey(TIDType keyKind) {
  return m_rows->NewRecordKey(keyKind);
}
WideString TFormTemplates::CacheFileNameFor(WideStringView pluginID) {
  return m_rows->CacheFileNameFor(pluginID);
}
WideString TFormTemplates::CheckCacheFile(WideStringView fileName) {
  return TTemplateRows::CheckCacheFile(fileName);
}
WideString TFormTemplates::GetTemplateCacheFile(WideStringView pluginID) {
  return m_rows->GetTemplateCacheFile(pluginID);
}
bool TFormTemplates::PluginExists(int pluginType, WideStringView family,
                                  WideStringView templateType, WideStringView userID,
                                  WideStringView name) {
  return m_rows->PluginExists(pluginType, family, templateType, userID, name);
}
bool TFormTemplates::StoreNewTemplate(const TTemplatePlugInData& record) {
  return m_rows->StoreNewTemplate(record);
}
bool TFormTemplates::StoreTemplateFromBase(WideStringView basePluginID,
                                           const TTemplatePlugInData& record) {
  return m_rows->StoreTemplateFromBase(basePluginID, record);
}
void TFormTemplates::SaveTemplate(TTemplateItem& item) {
  m_rows->SaveTemplate(item);
}
void TFormTemplates::DeleteTemplate(TTemplateItem& item) {
  m_rows->DeleteTemplate(item);
}
bool TFormTemplates::ChangeTemplateType(TTemplateItem& item, WideStringView templateText) {
  return m_rows->ChangeTemplateType(item, templateText);
}
void TFormTemplates::SaveTemplateProperties(TTemplateItem& item, const TTemplateProperties& values,
                                            unsigned changes) {
  m_rows->SaveTemplateProperties(item, values, changes);
}
// --- The hand-off to the editor (template_handoff.h) -------------------------------

bool TFormTemplates::EditTemplate(TTemplateItem& item, bool* canceled) {
  return m_handoff->EditTemplate(item, canceled);
}
bool TFormTemplates::EditTemplateByPluginID(WideStringView pluginID, int mode,
                                            WideString& errorText) {
  return m_handoff->EditTemplateByPluginID(pluginID, mode, errorText);
}
bool TFormTemplates::EditDocumentByFileName(WideStringView fileName, int editMode, int outputType) {
  return m_handoff->EditDocumentByFileName(fileName, editMode, outputType);
}
bool TFormTemplates::EditDocumentByStream(enginew::IEditInfo* editInfo, int editMode,
                                          int outputType) {
  return m_handoff->EditDocumentByStream(editInfo, editMode, outputType);
}
WideString TFormTemplates::CreateNewDocument(WideStringView name, WideStringView family,
                                             WideStringView ownerID) {
  return m_handoff->CreateNewDocument(name, family, ownerID);
}
bool TFormTemplates::MergedDocument() const {
  return m_handoff->MergedDocument();
}

// --- The commands (template_commands.h) ------------------------------------------

void TFormTemplates::actNewExecute() {
  m_commands->actNewExecute();
}
void TFormTemplates::actCopyExecute() {
  m_commands->actCopyExecute();
}
void TFormTemplates::actEditExecute() {
  m_commands->actEditExecute();
}
bool TFormTemplates::CanEditPublicTemplate(WideStringView pluginID, WideStringView userID) {
  return TTemplateCommands::CanEditPublicTemplate(pluginID, userID);
}
bool TFormTemplates::RequestLeaders(TLeadersStore& leaders) {
  return m_commands->RequestLeaders(leaders);
}
void TFormTemplates::actPropertiesExecute() {
  m_commands->actPropertiesExecute();
}
// --- The tree (template_tree.h) ------------------------------------------------

QTreeWidget* TFormTemplates::Tree() const {
  return m_templateTree->Widget();
}
void TFormTemplates::BuildTemplateTree() {
  m_templateTree->Build();
}
TTemplateItem* TFormTemplates::TemplateOfNode(const QTreeWidgetItem* node) {
  return TTemplateTree::TemplateOf(node);
}
bool TFormTemplates::HideDuplicatePublicTemplates() {
  return TTemplateTree::HideDuplicatePublicTemplates();
}
TTemplateItem* TFormTemplates::SelectedTemplate() const {
  return TemplateOfNode(Tree()->currentItem());
}

}  // namespace qdx
