#include "ui/templates/editor/template_editor.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/win/message.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "shared/path_mgr.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/fake_window.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/framer_control.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/framework/word_outlook_checks.h"
#include "ui/templates/editor/field_commands.h"
#include "ui/templates/fields/field_menu.h"
#include "ui/templates/fields/main_table_check.h"
#include "ui/templates/library/sales_library.h"

static void initEditorGlyphs() {
  Q_INIT_RESOURCE(glyphs);
}

namespace qdx {
namespace {

namespace msg = template_editor_msg;

constexpr int kHelpNoType = 843;
constexpr int kHelpEmail = 864;
constexpr int kHelpFax = 863;
constexpr int kHelpLetter = 865;
constexpr int kPrintView = 3;  // wdPrintView
// The framer's file commands: New, Open, Close, Save, Save As, Print, Page Setup,
// Properties. The editor saves through its own buttons.
constexpr int kDisabledFileCommands[] = {0, 1, 2, 4};
constexpr int kEnabledFileCommands[] = {3, 5, 6, 7};
constexpr int kMaxCaption = 25;
constexpr int kCutCaption = 22;
constexpr int kRowsPerLine = 4;
constexpr int kLineHeight = 22;

QToolButton* newButton(QToolBar* bar, const char* name, const char* caption, const char* hint) {
  auto* button = new QToolButton(bar);
  button->setObjectName(QLatin1String(name));
  button->setText(QString(caption));
  if (hint) button->setToolTip(QString(hint));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->addWidget(button);
  return button;
}

QAction* newCheckItem(QMenu* menu, const char* name, const char* caption, bool checked) {
  QAction* item = menu->addAction(QString(caption));
  item->setObjectName(QLatin1String(name));
  item->setCheckable(true);
  item->setChecked(checked);
  return item;
}

std::intptr_t desktopOpen(WideStringView file) {
  return WideShellExecute(nullptr, u"open", file, u"", u"", SW_SHOWNORMAL);
}

// The row of an attachment: its name (cut to fit) and its size.
WideString attachmentCaption(const TTemplateAttachmentItem& attachment) {
  WideString caption;
  switch (attachment.AttachmentType_) {
    case atLibraryAttachment:
      caption = u"QDX:" + attachment.FileName;
      break;
    case atTempAttachment:
      caption = u"TEMP:" + WideExtractFileName(attachment.FileName);
      break;
    default:
      caption = WideExtractFileName(attachment.FileName);
      break;
  }
  if (caption.size() > kMaxCaption) caption = caption.substr(0, kCutCaption) + u"...";
  return caption + u" (" + FormatAttachmentSize(attachment.FileSize) + u") ";
}

}  // namespace

WideString FormatAttachmentSize(std::int64_t size) {
  if (size == -1) return {};
  if (size < 0) return u"0 KB";
  const std::int64_t kilobytes = size / 1024 + (size % 1024 == 0 ? 0 : 1);
  return utf8ToUtf16(std::to_string(kilobytes)) + u"KB";
}

// --- Construction ---------------------------------------------------------------

TTemplateEditor::TTemplateEditor() : ShellOpen(desktopOpen) {
  initEditorGlyphs();
  setObjectName(QStringLiteral("TemplateEditor"));
  setWindowTitle(QStringLiteral("Template Editor"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setProperty("helpContext", kHelpNoType);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  buildMenuToolbar();
  buildHeader();
  buildWordToolbar();
  layout->addWidget(m_menuBar);
  layout->addWidget(m_header);
  layout->addWidget(m_wordBar);
  m_panel = new QWidget(this);
  m_panel->setObjectName(QStringLiteral("Panel1"));
  auto* panelLayout = new QVBoxLayout(m_panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_panel, 1);

  m_framer = std::make_unique<TFramerControl>();
  m_framerWidget = m_framer->Widget(m_panel);
  m_framerWidget->setObjectName(QStringLiteral("fcWordTemplate"));
  panelLayout->addWidget(m_framerWidget);
  // The window's own caption names what is edited; the framer's bar would repeat it.
  m_framer->SetTitlebar(false);
  for (const int command : kDisabledFileCommands) m_framer->EnableCommand(command, 0);
  for (const int command : kEnabledFileCommands) m_framer->EnableCommand(command, 1);

  TQDXTranslatorBase(this).TranslateForm();
  if (const QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    setGeometry(20, 20, area.width() - 28, area.height() - 28);
  }
  updateSeparators();
}

TTemplateEditor::~TTemplateEditor() {
  // The menu's dialog and the framer's document go before the window they live in.
  m_fieldMenus.reset();
  try {
    if (m_framer && m_framer->ActiveDocument()) m_framer->CloseDocument();
  } catch (const std::exception&) {
    // Going away: a document the framer cannot close goes with its Word.
  }
}

void TTemplateEditor::buildMenuToolbar() {
  m_menuBar = new QToolBar(QStringLiteral("Mail Merge Toolbar"), this);
  m_menuBar->setObjectName(QStringLiteral("twMailMergeMenu"));
  m_cmdInsertQdxField = newButton(m_menuBar, "cmdInsertQdxField", "Insert QDX Field ",
                                  "Insert Ombrex CRM Merge Field");
  m_cmdInsertQdxField->setPopupMode(QToolButton::InstantPopup);
  m_separators.emplace_back(nullptr, m_menuBar->addSeparator());
  m_cmdAddAttachment = newButton(m_menuBar, "cmdAddAttachment", "", "Insert File");
  m_cmdAddAttachment->setIcon(QIcon(QStringLiteral(":/glyphs/open.xpm")));
  m_cmdAddAttachment->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_cmdAddQDXAttachment =
      newButton(m_menuBar, "cmdAddQDXAttachment", "", "Insert Ombrex CRM Library File");
  m_cmdAddQDXAttachment->setIcon(QIcon(QStringLiteral(":/glyphs/openqdx.xpm")));
  m_cmdAddQDXAttachment->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_separators.emplace_back(nullptr, m_menuBar->addSeparator());
  m_cmdSaveAndClose = newButton(m_menuBar, "cmdSaveAndClose", "Save and Close ", nullptr);
  m_cmdSave = newButton(m_menuBar, "cmdSave", "", "Save");
  m_cmdSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  m_cmdSave->setToolButtonStyle(Qt::ToolButtonIconOnly);
  m_separators.emplace_back(nullptr, m_menuBar->addSeparator());
  m_cmdShow = newButton(m_menuBar, "cmdShow", "Show ", nullptr);
  auto* show = new QMenu(m_cmdShow);
  show->setObjectName(QStringLiteral("mnuShow"));
  m_mniFrom = newCheckItem(show, "mniFrom", "From:", false);
  m_mniFrom->setVisible(false);
  m_mniTo = newCheckItem(show, "mniTo", "To:", true);
  m_mniSubject = newCheckItem(show, "mniSubject", "Subject:", true);
  m_mniAttachments = newCheckItem(show, "mniAttachments", "Attachments:", true);
  for (QAction* item : {m_mniFrom, m_mniTo, m_mniSubject, m_mniAttachments})
    connect(item, &QAction::toggled, this, [this] { ArrangeHeader(); });
  m_cmdShow->setMenu(show);
  m_cmdShow->setPopupMode(QToolButton::InstantPopup);
  m_separators.emplace_back(nullptr, m_menuBar->addSeparator());
  m_cbTextType = new QComboBox(m_menuBar);
  m_cbTextType->setObjectName(QStringLiteral("cbTextType"));
  m_cbTextType->setToolTip(QStringLiteral("Message Format"));
  FillEmailFormats(*m_cbTextType);
  m_cbTextType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_menuBar->addWidget(m_cbTextType);
  m_separators.emplace_back(nullptr, m_menuBar->addSeparator());
  m_cmdPreview = newButton(m_menuBar, "cmdPreview", "Preview....", "Preview Merged Template");
  m_cmdPreview->setEnabled(false);
  m_cmdQDXMailMerge =
      newButton(m_menuBar, "cmdQDXMailMerge", "QDX Mail Merge ",
                "Launch Mail Merge Using Current Template (Saves And Closes Template)");
  m_cmdQDXMailMerge->setEnabled(false);
  m_separators.emplace_back(nullptr, m_menuBar->addSeparator());
  m_cmdHelp = newButton(m_menuBar, "cmdHelp", "", nullptr);
  m_cmdHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
  m_cmdHelp->setToolButtonStyle(Qt::ToolButtonIconOnly);

  // The button each separator follows (the format box for the fifth).
  QToolButton* before[] = {
      m_cmdInsertQdxField, m_cmdAddQDXAttachment, m_cmdSave, m_cmdShow, nullptr, m_cmdQDXMailMerge};
  for (std::size_t i = 0; i < m_separators.size(); ++i) {
    QWidget* button = before[i] ? static_cast<QWidget*>(before[i]) : m_cbTextType;
    for (QAction* action : m_menuBar->actions())
      if (m_menuBar->widgetForAction(action) == button) m_separators[i].first = action;
  }

  connect(m_cmdSave, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdSaveClick(); }); });
  connect(m_cmdSaveAndClose, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdSaveAndCloseClick(); }); });
  connect(m_cmdQDXMailMerge, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdQDXMailMergeClick(); }); });
  connect(m_cmdPreview, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdPreviewClick(); }); });
  connect(m_cmdAddAttachment, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdAddAttachmentClick(); }); });
  connect(m_cmdAddQDXAttachment, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdAddQDXAttachmentClick(); }); });
  connect(m_cmdHelp, &QToolButton::clicked, this,
          [this] { ShowHelpFor(this, property("helpContext").toInt()); });
}

void TTemplateEditor::buildHeader() {
  m_header = new QToolBar(QStringLiteral("Attachments Toolbar"), this);
  m_header->setObjectName(QStringLiteral("twAttachments"));
  auto* rows = new QWidget(m_header);
  auto* grid = new QGridLayout(rows);
  grid->setContentsMargins(4, 2, 20, 2);
  grid->setVerticalSpacing(2);
  auto label = [&](const char* name, const char* caption) {
    auto* l = new QLabel(QString(caption), rows);
    l->setObjectName(QLatin1String(name));
    return l;
  };
  auto edit = [&](const char* name) {
    auto* e = new QLineEdit(rows);
    e->setObjectName(QLatin1String(name));
    return e;
  };
  m_lbFrom = label("lbFrom", "From:");
  m_edFrom = edit("edFrom");
  m_cmdFrom = new QToolButton(rows);
  m_cmdFrom->setObjectName(QStringLiteral("cmdFrom"));
  m_cmdFrom->setIcon(QIcon(QStringLiteral(":/glyphs/wab.xpm")));
  m_lbTo = label("lbTo", "To:");
  m_edTo = edit("edTo");
  m_edTo->setText(QStringLiteral("<CONTACT_EMAIL>"));
  m_edTo->setEnabled(false);
  m_lbSubject = label("lbSubject", "Subject:");
  m_edSubject = edit("edSubject");
  m_lbAttachments = label("lbAttachments", "Attachment(s):");
  m_lvAttachments = new QListWidget(rows);
  m_lvAttachments->setObjectName(QStringLiteral("lvAttachments"));
  m_lvAttachments->setViewMode(QListView::ListMode);
  m_lvAttachments->setFlow(QListView::LeftToRight);
  m_lvAttachments->setWrapping(true);
  m_lvAttachments->setResizeMode(QListView::Adjust);
  m_lvAttachments->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* remove = new QAction(QStringLiteral("Remove"), m_lvAttachments);
  remove->setObjectName(QStringLiteral("Delete1"));
  auto* open = new QAction(QStringLiteral("Open"), m_lvAttachments);
  open->setObjectName(QStringLiteral("Open1"));
  m_lvAttachments->addAction(open);
  m_lvAttachments->addAction(remove);
  m_lvAttachments->installEventFilter(this);
  connect(remove, &QAction::triggered, this, [this] { runCommand([this] { Delete1Click(); }); });
  connect(open, &QAction::triggered, this, [this] { runCommand([this] { Open1Click(); }); });
  connect(m_lvAttachments, &QListWidget::itemDoubleClicked, this,
          [this] { runCommand([this] { Open1Click(); }); });

  grid->addWidget(m_lbFrom, 0, 0);
  grid->addWidget(m_edFrom, 0, 1);
  grid->addWidget(m_cmdFrom, 0, 2);
  grid->addWidget(m_lbTo, 1, 0);
  grid->addWidget(m_edTo, 1, 1, 1, 2);
  grid->addWidget(m_lbSubject, 2, 0);
  grid->addWidget(m_edSubject, 2, 1, 1, 2);
  grid->addWidget(m_lbAttachments, 3, 0, Qt::AlignTop);
  grid->addWidget(m_lvAttachments, 3, 1, 1, 2);
  grid->setColumnStretch(1, 1);
  m_header->addWidget(rows);
  m_header->setVisible(false);
  updateListHeight();
  connect(m_cmdFrom, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdFromClick(); }); });
}

void TTemplateEditor::buildWordToolbar() {
  m_wordBar = new QToolBar(QStringLiteral("Special Toolbar"), this);
  m_wordBar->setObjectName(QStringLiteral("twWord"));
  m_cmdWordMenu = newButton(m_wordBar, "cmdWordMenu", "Show Word Menu", nullptr);
  m_btnInsertSpecial = newButton(m_wordBar, "BTN_INSERTSPECIAL", "Insert Special Field", nullptr);
  m_btnEditFields = newButton(m_wordBar, "BTN_EDITFIELDS", "Edit Fields", nullptr);
  m_btnEmailOptions = newButton(m_wordBar, "BTN_EMAILOPTIONS", "E-mail Options", nullptr);
  m_btnEmailOptions->setEnabled(false);
  connect(m_cmdWordMenu, &QToolButton::clicked, this,
          [this] { runCommand([this] { cmdWordMenuClick(); }); });
  auto* special = new QMenu(m_btnInsertSpecial);
  special->setObjectName(QStringLiteral("PopupMenuSpecialField"));
  FillSpecialFieldMenu(*special, [this](TSpecialField field) {
    runCommand([this, field] {
      RunFieldEditorCommand(Document(), this, m_fieldEditor, m_mainTable, field);
    });
  });
  m_btnInsertSpecial->setMenu(special);
  m_btnInsertSpecial->setPopupMode(QToolButton::InstantPopup);
  connect(m_btnEditFields, &QToolButton::clicked, this,
          [this] { runCommand([this] { BTN_EDITFIELDSClick(); }); });
  connect(m_btnEmailOptions, &QToolButton::clicked, this,
          [this] { runCommand([this] { BTN_EMAILOPTIONSClick(); }); });
}

// --- Inputs ---------------------------------------------------------------------

void TTemplateEditor::setShowChecks(bool from, bool to, bool subject, bool attachments) {
  const QSignalBlocker blockFrom(m_mniFrom), blockTo(m_mniTo), blockSubject(m_mniSubject),
      blockAttachments(m_mniAttachments);
  m_mniFrom->setChecked(from);
  m_mniTo->setChecked(to);
  m_mniSubject->setChecked(subject);
  m_mniAttachments->setChecked(attachments);
}

void TTemplateEditor::SetOutputType(int type) {
  m_outputType = type;
  const bool merge = static_cast<bool>(OnMerge);
  const bool preview = static_cast<bool>(OnPreview);
  m_cmdInsertQdxField->setEnabled(true);
  m_cmdQDXMailMerge->setEnabled(merge);
  m_cmdPreview->setEnabled(preview);
  switch (type) {
    case 0:
      setProperty("helpContext", kHelpEmail);
      setWindowTitle(tx("E-mail Editor"));
      setShowChecks(false, true, true, true);
      m_header->setVisible(true);
      m_cbTextType->setEnabled(true);
      // A button's visibility on a tool bar is that of its action.
      for (QAction* action : m_wordBar->actions())
        if (m_wordBar->widgetForAction(action) == m_btnEmailOptions)
          m_btnEmailOptions->setEnabled(action->isVisible());
      m_cmdShow->setEnabled(m_editMode != idtEditAfter);
      m_cmdAddAttachment->setEnabled(true);
      m_cmdAddQDXAttachment->setEnabled(true);
      m_lbSubject->setText(tx("Subject:"));
      break;
    case 1:
      setProperty("helpContext", kHelpFax);
      setWindowTitle(tx("Fax Editor"));
      setShowChecks(false, false, true, false);
      m_header->setVisible(true);
      m_cbTextType->setEnabled(false);
      m_cmdShow->setEnabled(false);
      m_cmdAddAttachment->setEnabled(false);
      m_cmdAddQDXAttachment->setEnabled(false);
      m_lbSubject->setText(tx("FAX Subject:"));
      break;
    case 2:
      setProperty("helpContext", kHelpLetter);
      setWindowTitle(tx("Letter Editor"));
      setShowChecks(false, false, false, false);
      m_header->setVisible(false);
      m_cbTextType->setEnabled(false);
      m_cmdShow->setEnabled(false);
      m_cmdAddAttachment->setEnabled(false);
      m_cmdAddQDXAttachment->setEnabled(false);
      break;
    default:
      break;
  }
  if (type == 0 || type == 1) {
    setUpdatesEnabled(false);
    ArrangeHeader();
    setUpdatesEnabled(true);
  }
}

void TTemplateEditor::SetEditMode(int mode) {
  m_editMode = mode;
  if (mode == idtEditBefore) {
    setWindowTitle(tx("Edit Template"));
    m_cmdInsertQdxField->setEnabled(true);
    m_btnEditFields->setEnabled(true);
    m_btnInsertSpecial->setEnabled(true);
    m_cmdQDXMailMerge->setEnabled(false);
    m_cmdPreview->setEnabled(false);
  } else if (mode == idtEditAfter) {
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_cmdInsertQdxField, m_cmdQDXMailMerge, m_cmdPreview,
                                         m_cbTextType, m_btnEditFields, m_btnInsertSpecial})
      control->setEnabled(false);
    m_btnEmailOptions->setEnabled(m_outputType == 0);
  }
}

void TTemplateEditor::SetEmailSystem(int system) {
  m_emailSystem = system;
  m_mniFrom->setVisible(system == 1 || system == 2);
}

void TTemplateEditor::SetMainTable(WideStringView table) {
  if (table.empty()) return;
  m_mainTable = WideString(table);
  if (!m_fieldMenus) {
    m_fieldMenus = std::make_unique<TFieldMenus>(this, NewDataMgr());
    m_fieldMenus->UserID = UserID;
    m_fieldMenus->cmdInsertQdxField = m_cmdInsertQdxField;
    m_fieldMenus->OnToRowText = [this](const WideString& text) { m_edTo->setText(qs(text)); };
  }
  m_fieldMenus->Document = Document();
  m_fieldMenus->SetMainTable(table);
}

WideString TTemplateEditor::MainTable() const {
  return m_mainTable;
}

TTemplateAttachments& TTemplateEditor::EnsureAttachments() {
  if (!Attachments) {
    if (!m_editInfo.OwnAttachments)
      m_editInfo.OwnAttachments = std::make_unique<TTemplateAttachments>();
    Attachments = m_editInfo.OwnAttachments.get();
  }
  return *Attachments;
}

std::shared_ptr<TMMDataMgr> TTemplateEditor::NewDataMgr() const {
  auto manager = std::make_shared<TMMDataMgr>();
  // No attachment folder: the editor's attachments are the template manager's.
  manager->ApplySettings({TransportType, ConnectionString, Cookies, UserID, UserName, Password,
                          WideString(), LibraryPath, BaseKeyCode, SiteCode, Remote});
  return manager;
}

ComPtr<IDispatch> TTemplateEditor::Document() {
  return m_framer ? m_framer->ActiveDocument() : ComPtr<IDispatch>();
}

// --- Showing and opening --------------------------------------------------------

int TTemplateEditor::ShowModal() {
  ArrangeHeader();
  updateSeparators();
  SelectEmailFormat(*m_cbTextType, kEmailFormatHTML);
  // An opening error ends the run before the window shows, as it reaches the caller.
  OpenTemplate();
  return ShowModalFix(*this);
}

void TTemplateEditor::OpenTemplate() {
  const WideString fileName = DocumentFileName;
  if (fileName.empty() || !WideFileExists(fileName)) return;
  try {
    for (;;) {
      try {
        m_framer->OpenDocument(Variant(fileName));
      } catch (const std::exception& E) {
        setResult(mrCancel);
        throw ETemplateEditorError(
            TranslateWide(utf8ToUtf16(msg::kErrorOpening) + ExceptionMessageText(E)) + fileName);
      }
      if (const ComPtr<IDispatch> document = Document()) {
        LateBound(document)
            .object(u"ActiveWindow")
            .object(u"View")
            .put(u"Type", Variant(kPrintView));
        if (m_fieldMenus) m_fieldMenus->Document = document;
        readDocumentHeader();
        m_lvAttachments->clear();
        // A removal not yet stored stays removed when the document comes back.
        if (Attachments)
          for (int i = 0; i < Attachments->Count(); ++i)
            if (!Attachments->GetItem(i).Deleted) AddAttachmentToList(Attachments->GetItem(i));
        return;
      }
      // Try again only after a Word that stood in the way was let go: with Word free
      // the same open would fail the same way for ever.
      bool wordWindowVisible = false;
      if (IsWordInUse(wordWindowVisible) && EnsureWordIsFree()) continue;
      setResult(mrCancel);
      throw ETemplateEditorError(TranslateToWide(msg::kErrorOpening) + fileName);
    }
  } catch (const std::exception& E) {
    const WideString text =
        TranslateToWide(msg::kOpenAndDisplay) + fileName + u" " + ExceptionMessageText(E);
    MessageBoxW(IsWindow(qtWindowHandle(this)) ? qtWindowHandle(this) : nullptr, text.c_str(),
                TranslateToWide("Error").c_str(), MB_OK | MB_ICONERROR);
    throw;
  }
}

void TTemplateEditor::ArrangeHeader() {
  setUpdatesEnabled(false);
  const std::pair<QAction*, std::vector<QWidget*>> rows[] = {
      {m_mniFrom, {m_lbFrom, m_edFrom, m_cmdFrom}},
      {m_mniTo, {m_lbTo, m_edTo}},
      {m_mniSubject, {m_lbSubject, m_edSubject}},
      {m_mniAttachments, {m_lbAttachments, m_lvAttachments}},
  };
  for (const auto& [item, controls] : rows)
    for (QWidget* control : controls) control->setVisible(item->isChecked());
  updateListHeight();
  m_header->adjustSize();
  setUpdatesEnabled(true);
}

void TTemplateEditor::updateSeparators() {
  for (const auto& [button, separator] : m_separators)
    if (button && separator) separator->setVisible(button->isVisible());
}

void TTemplateEditor::updateListHeight() {
  const int lines = std::max(1, (m_lvAttachments->count() + kRowsPerLine - 1) / kRowsPerLine);
  m_lvAttachments->setFixedHeight(lines * kLineHeight + 2 * m_lvAttachments->frameWidth() + 4);
}

// --- Saving and closing ---------------------------------------------------------

void TTemplateEditor::runCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

bool TTemplateEditor::MergeFieldsMatchMainTable() {
  return ::qdx::MergeFieldsMatchMainTable(Document().get(), m_mainTable,
                                          [this] { return NewDataMgr(); });
}

bool TTemplateEditor::validate() {
  if (MergeFieldsMatchMainTable()) return true;
  WideMessageDlg(TranslateToWide(msg::kFieldsNotRelated), mtError, {mbOK});
  return false;
}

void TTemplateEditor::closeInsertFieldDialog() {
  if (!m_fieldMenus || !m_fieldMenus->InsertFieldDialog()) return;
  try {
    m_fieldMenus->FreeInsertFieldDialog();
  } catch (const std::exception& E) {
    const WideString text = TranslateToWide(msg::kCloseInsertDialog) + ExceptionMessageText(E);
    MessageBoxW(nullptr, text.c_str(), u"", MB_OK);
  }
}

void TTemplateEditor::cmdSaveClick() {
  if (!validate()) return;
  writeDocumentHeader();
  m_framer->SaveDocument();
  if (!OnSave) return;
  closeInsertFieldDialog();
  m_framer->CloseDocument();
  try {
    OnSave();
  } catch (...) {
    OpenTemplate();
    throw;
  }
  OpenTemplate();
}

void TTemplateEditor::cmdSaveAndCloseClick() {
  if (!validate()) return;
  // Closing after this save asks nothing: the changes are being kept.
  const int editMode = m_editMode;
  m_editMode = idtEditAfter;
  done(mrOk);
  // A save that did not land left the window open: closing it later asks again.
  if (result() == mrNone) m_editMode = editMode;
}

void TTemplateEditor::cmdQDXMailMergeClick() {
  m_mergeRequested = true;
  done(mrAbort);
}

void TTemplateEditor::cmdPreviewClick() {
  if (!OnPreview) return;
  closeInsertFieldDialog();
  if (Document()) writeMainTableProperty();
  m_framer->SaveDocument();
  m_framer->CloseDocument();
  try {
    OnPreview(*this);
  } catch (...) {
    OpenTemplate();
    throw;
  }
  OpenTemplate();
}

void TTemplateEditor::cmdWordMenuClick() {
  const HWND handle = qtWindowHandle(m_framerWidget);
  if (IsWindow(handle)) PostMessageW(handle, kShowWordMenuMessage, 0, 0);
}

void TTemplateEditor::done(int result) {
  if (m_closing) {
    QDialog::done(result);
    return;
  }
  bool close = false;
  try {
    close = closeQuery(result);
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
  if (!close) {
    setResult(mrNone);
    return;
  }
  m_closing = true;
  QDialog::done(result);
  m_closing = false;
}

bool TTemplateEditor::closeQuery(int& result) {
  if (!m_mergeRequested && m_editMode != idtEditAfter) {
    switch (WideMessageDlg(TranslateToWide(msg::kSaveChanges), mtConfirmation,
                           {mbYes, mbNo, mbCancel})) {
      case mrYes:
        break;
      case mrNo:
        if (Document()) m_framer->CloseDocument();
        result = mrCancel;
        return true;
      default:
        return false;
    }
  }
  if (!validate()) return false;
  writeDocumentHeader();
  m_framer->SaveDocument();
  closeInsertFieldDialog();
  m_framer->CloseDocument();
  try {
    if (OnSave) OnSave();
  } catch (...) {
    // A save that did not land keeps the window open on the user's edit.
    OpenTemplate();
    throw;
  }
  result = m_mergeRequested ? mrAbort : mrOk;
  return true;
}

void TTemplateEditor::keyPressEvent(QKeyEvent* event) {
  // Esc belongs to the document being edited, not to closing the window.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  TQdxDialog::keyPressEvent(event);
}

bool TTemplateEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_lvAttachments && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    runCommand([this] { Delete1Click(); });
    return true;
  }
  return TQdxDialog::eventFilter(watched, event);
}

// --- Header properties ----------------------------------------------------------

void TTemplateEditor::readDocumentHeader() {
  const ComPtr<IDispatch> document = Document();
  const TDocumentHeader header = ReadDocumentHeader(document.get());
  SelectEmailFormat(*m_cbTextType, header.EmailFormat);
  m_edFrom->setText(qs(header.From));
  if (!header.From.empty()) {
    m_mniFrom->setChecked(true);
    ArrangeHeader();
  }
  m_edSubject->setText(qs(header.Subject));
  if (m_mainTable.empty() && !header.MainTable.empty()) SetMainTable(header.MainTable);
}

void TTemplateEditor::writeDocumentHeader() {
  const ComPtr<IDispatch> document = Document();
  if (!document) return;
  WriteDocumentHeader(document.get(), ws(m_edFrom->text()), ws(m_edSubject->text()),
                      SelectedEmailFormat(*m_cbTextType), m_mainTable);
}

void TTemplateEditor::writeMainTableProperty() {
  WriteMainTableProperty(Document().get(), m_mainTable);
}

void TTemplateEditor::BTN_EMAILOPTIONSClick() {
  const ComPtr<IDispatch> document = Document();
  if (!document) return;
  if (EditEmailOptions(document.get(), m_emailOptions, m_editMode, m_emailSystem, this))
    m_editInfo.EmailOptionsChanged = true;
}

void TTemplateEditor::BTN_EDITFIELDSClick() {
  RunFieldEditorCommand(Document(), this, m_fieldEditor, m_mainTable);
}

void TTemplateEditor::cmdFromClick() {
  WideString from;
  if (ChooseSender(qtWindowHandle(this), from)) m_edFrom->setText(qs(from));
}

// --- Edit infos -----------------------------------------------------------------

void TTemplateEditor::LoadEditInfo(enginew::IEditInfo* info) {
  TEditInfoEditor editor;
  editor.Framer = m_framer.get();
  editor.Attachments = Attachments;
  editor.AddAttachmentToList = [this](TTemplateAttachmentItem& item) { AddAttachmentToList(item); };
  editor.SetFrom = [this](const WideString& from) {
    m_edFrom->setText(qs(from));
    if (!from.empty()) {
      m_mniFrom->setChecked(true);
      ArrangeHeader();
    }
  };
  editor.SetSubject = [this](const WideString& subject) { m_edSubject->setText(qs(subject)); };
  editor.SetMainTable = [this](const WideString& table) { SetMainTable(table); };
  ::qdx::LoadEditInfo(info, m_editInfo, editor);
  Attachments = editor.Attachments;
  if (m_fieldMenus) m_fieldMenus->Document = Document();
}

void TTemplateEditor::SaveEditInfo(enginew::IEditInfo* info) {
  ::qdx::SaveEditInfo(info, m_editInfo, Attachments, m_emailOptions, ws(m_edFrom->text()),
                      ws(m_edSubject->text()));
}

// --- Attachments ----------------------------------------------------------------

void TTemplateEditor::AddAttachmentToList(TTemplateAttachmentItem& attachment) {
  auto* row = new QListWidgetItem(qs(attachmentCaption(attachment)), m_lvAttachments);
  row->setIcon(WideSHGetFileInfo(attachment.FileName));
  row->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(&attachment)));
  updateListHeight();
}

TTemplateAttachmentItem* TTemplateEditor::selectedAttachment(QListWidgetItem** row) {
  QListWidgetItem* current = m_lvAttachments->currentItem();
  if (!current || !current->isSelected()) return nullptr;
  if (row) *row = current;
  return static_cast<TTemplateAttachmentItem*>(current->data(Qt::UserRole).value<void*>());
}

void TTemplateEditor::cmdAddAttachmentClick() {
  Prompt prompt;
  prompt.kind = PromptKind::OpenFile;
  prompt.owner = qtWindowHandle(this);
  prompt.filter = utf8ToUtf16(kAttachmentFileFilter);
  prompt.initialFolder = m_lastFolder.empty() ? GetSystemPathW(u"PersonalData") : m_lastFolder;
  prompt.options = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  prompt.caption = TranslateToWide(msg::kInsertFile);
  prompt.acceptLabel = prompt.caption;
  const WideString file = promptForFile(prompt);
  if (file.empty()) return;
  TTemplateAttachmentItem& item = EnsureAttachments().Add();
  item.TempFileName = file;
  item.FileName = file;
  item.Deleted = false;
  item.AttachmentType_ = m_editInfo.Loaded ? atTempAttachment : atRegularAttachment;
  m_editInfo.AttachmentsChanged = true;
  m_lastFolder = WideExtractFilePath(file);
  item.FileSize = static_cast<std::int32_t>(WideFileSize(file));
  AddAttachmentToList(item);
}

void TTemplateEditor::cmdAddQDXAttachmentClick() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool waiting = true;
  struct Restore {
    bool& waiting;
    ~Restore() {
      if (waiting) QApplication::restoreOverrideCursor();
    }
  } restore{waiting};
  TFakeWindow panel(this);
  panel.SetCaption(qs(TranslateToWide(msg::kLibraryCaption)));
  panel.SetMessageText(qs(TranslateToWide(msg::kLibraryWait)));
  panel.move(101, 216);
  panel.show();
  TFormSalesLibrary browser;
  browser.SetTransportType(TransportType);
  browser.SetConnectionString(ConnectionString);
  browser.Cookies = Cookies;
  browser.LibraryPath = LibraryPath;
  browser.Password = Password;
  browser.Remote = Remote;
  browser.UserID = UserID;
  panel.hide();
  QApplication::restoreOverrideCursor();
  waiting = false;
  if (ShowModalFix(browser) != mrOk) return;
  for (int i = 0; i < browser.SelectedDocuments.Count(); ++i) {
    const TLibraryDocItem& document = browser.SelectedDocuments.GetItem(i);
    TTemplateAttachmentItem& item = EnsureAttachments().Add();
    item.FileName = document.FileName;
    item.DisplayName = document.FileName;
    item.FileSize = document.FileSize;
    item.Deleted = false;
    item.AttachmentType_ = atLibraryAttachment;
    item.FileID = document.FileID;
    item.FullPath = browser.Directories.GetFullPath(document.DirID);
    if (m_editInfo.Loaded) m_editInfo.AttachmentsChanged = true;
    AddAttachmentToList(item);
  }
}

void TTemplateEditor::Delete1Click() {
  QListWidgetItem* row = nullptr;
  TTemplateAttachmentItem* item = selectedAttachment(&row);
  if (!item) {
    WideMessageDlg(TranslateToWide(msg::kSelectAttachment), mtError, {mbOK});
    return;
  }
  item->Deleted = true;
  if (m_editInfo.Loaded) m_editInfo.AttachmentsChanged = true;
  delete row;
  updateListHeight();
}

void TTemplateEditor::Open1Click() {
  TTemplateAttachmentItem* item = selectedAttachment();
  if (!item) return;
  if (!OnRequestAttachmentFileName) {
    WideMessageDlg(TranslateToWide(msg::kNoFileNameHandler), mtError, {mbOK});
    return;
  }
  const WideString file = OnRequestAttachmentFileName(*item);
  if (file.empty() || !WideFileExists(file)) {
    WideMessageDlg(TranslateFmtToWide(msg::kFileNotFound, {file}), mtError, {mbOK});
    return;
  }
  // The file comes from the database or the library: what the desktop would run
  // rather than show is not handed to it.
  if (IsProgramFile(file)) {
    WideMessageDlg(TranslateFmtToWide(sales_library_msg::kProgramFile, {file}), mtError, {mbOK});
    return;
  }
  const std::intptr_t result = ShellOpen(file);
  if (result > 32) return;
  WideString reason = ShellExecuteErrorText(result);
  // The format adds its own full stop.
  if (!reason.empty() && reason.back() == u'.') reason.pop_back();
  WideMessageDlg(TranslateFmtToWide(msg::kOpenError, {file, reason}), mtError, {mbOK});
}

}  // namespace qdx
