#include "ui/templates/editor/template_editor.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/win/message.h"
#include "platform/win/message_box.h"
#include "platform/win/qt_window.h"
#include "platform/win/window.h"
#include "shared/form_translator.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/framer_control.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/framework/word_outlook_checks.h"
#include "ui/templates/editor/field_commands.h"
#include "ui/templates/editor/template_editor_bars.h"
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

std::intptr_t desktopOpen(WideStringView file) {
  return WideShellExecute(nullptr, u"open", file, u"", u"", SW_SHOWNORMAL);
}

}  // namespace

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
  m_bars = std::make_unique<TTemplateEditorBars>(*this);
  // The library browser works in the editor's session.
  const auto connectLibrary = [this](TFormSalesLibrary& browser) {
    browser.SetTransportType(TransportType);
    browser.SetConnectionString(ConnectionString);
    browser.Cookies = Cookies;
    browser.LibraryPath = LibraryPath;
    browser.Password = Password;
    browser.Remote = Remote;
    browser.UserID = UserID;
  };
  m_attachments = std::make_unique<TTemplateEditorAttachments>(
      TAttachmentsContext{*this, *m_bars->lvAttachments, m_editInfo, Attachments, connectLibrary,
                          OnRequestAttachmentFileName, ShellOpen});
  connectCommands();
  layout->addWidget(m_bars->menuBar);
  layout->addWidget(m_bars->header);
  layout->addWidget(m_bars->wordBar);
  m_panel = NewNamed<QWidget>("Panel1", this);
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
  m_bars->UpdateSeparators();
}

void TTemplateEditor::connectCommands() {
  const TTemplateEditorBars& bars = *m_bars;
  const auto command = [this](QToolButton* button, void (TTemplateEditor::*handler)()) {
    connect(button, &QToolButton::clicked, this,
            [this, handler] { Reported([this, handler] { (this->*handler)(); }); });
  };
  command(bars.cmdSave, &TTemplateEditor::cmdSaveClick);
  command(bars.cmdSaveAndClose, &TTemplateEditor::cmdSaveAndCloseClick);
  command(bars.cmdQDXMailMerge, &TTemplateEditor::cmdQDXMailMergeClick);
  command(bars.cmdPreview, &TTemplateEditor::cmdPreviewClick);
  command(bars.cmdAddAttachment, &TTemplateEditor::cmdAddAttachmentClick);
  command(bars.cmdAddQDXAttachment, &TTemplateEditor::cmdAddQDXAttachmentClick);
  connect(bars.cmdHelp, &QToolButton::clicked, this,
          [this] { ShowHelpFor(this, property("helpContext").toInt()); });

  bars.lvAttachments->installEventFilter(this);
  connect(bars.removeAttachment, &QAction::triggered, this,
          [this] { Reported([this] { Delete1Click(); }); });
  connect(bars.openAttachment, &QAction::triggered, this,
          [this] { Reported([this] { Open1Click(); }); });
  connect(bars.lvAttachments, &QListWidget::itemDoubleClicked, this,
          [this] { Reported([this] { Open1Click(); }); });
  command(bars.cmdFrom, &TTemplateEditor::cmdFromClick);

  command(bars.cmdWordMenu, &TTemplateEditor::cmdWordMenuClick);
  FillSpecialFieldMenu(*bars.specialFields, [this](TSpecialField field) {
    Reported([this, field] {
      RunFieldEditorCommand(Document(), this, m_fieldEditor, m_mainTable, field);
    });
  });
  command(bars.btnEditFields, &TTemplateEditor::BTN_EDITFIELDSClick);
  command(bars.btnEmailOptions, &TTemplateEditor::BTN_EMAILOPTIONSClick);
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
// --- Inputs ---------------------------------------------------------------------

void TTemplateEditor::SetOutputType(int type) {
  m_outputType = type;
  const bool merge = static_cast<bool>(OnMerge);
  const bool preview = static_cast<bool>(OnPreview);
  m_bars->cmdInsertQdxField->setEnabled(true);
  m_bars->cmdQDXMailMerge->setEnabled(merge);
  m_bars->cmdPreview->setEnabled(preview);
  switch (type) {
    case 0:
      setProperty("helpContext", kHelpEmail);
      setWindowTitle(tx("E-mail Editor"));
      m_bars->SetShowChecks(false, true, true, true);
      m_bars->header->setVisible(true);
      m_bars->cbTextType->setEnabled(true);
      // A button's visibility on a tool bar is that of its action.
      for (QAction* action : m_bars->wordBar->actions())
        if (m_bars->wordBar->widgetForAction(action) == m_bars->btnEmailOptions)
          m_bars->btnEmailOptions->setEnabled(action->isVisible());
      m_bars->cmdShow->setEnabled(m_editMode != idtEditAfter);
      m_bars->cmdAddAttachment->setEnabled(true);
      m_bars->cmdAddQDXAttachment->setEnabled(true);
      m_bars->lbSubject->setText(tx("Subject:"));
      break;
    case 1:
      setProperty("helpContext", kHelpFax);
      setWindowTitle(tx("Fax Editor"));
      m_bars->SetShowChecks(false, false, true, false);
      m_bars->header->setVisible(true);
      m_bars->cbTextType->setEnabled(false);
      m_bars->cmdShow->setEnabled(false);
      m_bars->cmdAddAttachment->setEnabled(false);
      m_bars->cmdAddQDXAttachment->setEnabled(false);
      m_bars->lbSubject->setText(tx("FAX Subject:"));
      break;
    case 2:
      setProperty("helpContext", kHelpLetter);
      setWindowTitle(tx("Letter Editor"));
      m_bars->SetShowChecks(false, false, false, false);
      m_bars->header->setVisible(false);
      m_bars->cbTextType->setEnabled(false);
      m_bars->cmdShow->setEnabled(false);
      m_bars->cmdAddAttachment->setEnabled(false);
      m_bars->cmdAddQDXAttachment->setEnabled(false);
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
    m_bars->cmdInsertQdxField->setEnabled(true);
    m_bars->btnEditFields->setEnabled(true);
    m_bars->btnInsertSpecial->setEnabled(true);
    m_bars->cmdQDXMailMerge->setEnabled(false);
    m_bars->cmdPreview->setEnabled(false);
  } else if (mode == idtEditAfter) {
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_bars->cmdInsertQdxField, m_bars->cmdQDXMailMerge, m_bars->cmdPreview,
             m_bars->cbTextType, m_bars->btnEditFields, m_bars->btnInsertSpecial})
      control->setEnabled(false);
    m_bars->btnEmailOptions->setEnabled(m_outputType == 0);
  }
}

void TTemplateEditor::SetEmailSystem(int system) {
  m_emailSystem = system;
  m_bars->mniFrom->setVisible(system == 1 || system == 2);
}

void TTemplateEditor::SetMainTable(WideStringView table) {
  if (table.empty()) return;
  m_mainTable = WideString(table);
  if (!m_fieldMenus) {
    m_fieldMenus = std::make_unique<TFieldMenus>(this, NewDataMgr());
    m_fieldMenus->UserID = UserID;
    m_fieldMenus->cmdInsertQdxField = m_bars->cmdInsertQdxField;
    m_fieldMenus->OnToRowText = [this](const WideString& text) { m_bars->edTo->setText(qs(text)); };
  }
  m_fieldMenus->Document = Document();
  m_fieldMenus->SetMainTable(table);
}

WideString TTemplateEditor::MainTable() const {
  return m_mainTable;
}

TTemplateAttachments& TTemplateEditor::EnsureAttachments() {
  return m_attachments->Ensure();
}

std::shared_ptr<TMMDataMgr> TTemplateEditor::NewDataMgr() const {
  // No attachment folder: the editor's attachments are the template manager's.
  return TDataMgrSettings{TransportType, ConnectionString, Cookies,      UserID,
                          UserName,      Password,         WideString(), LibraryPath,
                          BaseKeyCode,   SiteCode,         Remote}
      .NewDataMgr();
}

ComPtr<IDispatch> TTemplateEditor::Document() {
  return m_framer ? m_framer->ActiveDocument() : ComPtr<IDispatch>();
}

// --- Showing and opening --------------------------------------------------------

int TTemplateEditor::ShowModal() {
  ArrangeHeader();
  m_bars->UpdateSeparators();
  SelectEmailFormat(*m_bars->cbTextType, kEmailFormatHTML);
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
        m_bars->lvAttachments->clear();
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

// --- Saving and closing ---------------------------------------------------------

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
    m_saveRefused = true;
    OpenTemplate();
    throw;
  }
  m_saveRefused = false;
  OpenTemplate();
}

void TTemplateEditor::cmdSaveAndCloseClick() {
  if (!validate()) return;
  // Closing after this save asks nothing: the changes are being kept.
  const int editMode = m_editMode;
  m_editMode = idtEditAfter;
  m_savingAndClosing = true;
  done(mrOk);
  m_savingAndClosing = false;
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
  if (m_saveRefused && !m_savingAndClosing) {
    // Keeping the editor open is the default: the changes are only in this window.
    const HWND window = qtWindowHandle(this);
    if (MessageDlgCentered(window, true, mrNo, 0, {mbYes, mbNo}, mtConfirmation,
                           TranslateToWide(msg::kDiscardUnsaved),
                           TranslateToWide("Confirm")) != mrYes)
      return false;
    if (Document()) m_framer->CloseDocument();
    result = mrCancel;
    return true;
  }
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
    m_saveRefused = true;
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
  if (watched == m_bars->lvAttachments && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    Reported([this] { Delete1Click(); });
    return true;
  }
  return TQdxDialog::eventFilter(watched, event);
}

// --- Header properties ----------------------------------------------------------

void TTemplateEditor::readDocumentHeader() {
  const ComPtr<IDispatch> document = Document();
  const TDocumentHeader header = ReadDocumentHeader(document.get());
  SelectEmailFormat(*m_bars->cbTextType, header.EmailFormat);
  m_bars->edFrom->setText(qs(header.From));
  if (!header.From.empty()) {
    m_bars->mniFrom->setChecked(true);
    ArrangeHeader();
  }
  m_bars->edSubject->setText(qs(header.Subject));
  if (m_mainTable.empty() && !header.MainTable.empty()) SetMainTable(header.MainTable);
}

void TTemplateEditor::writeDocumentHeader() {
  const ComPtr<IDispatch> document = Document();
  if (!document) return;
  WriteDocumentHeader(document.get(), ws(m_bars->edFrom->text()), ws(m_bars->edSubject->text()),
                      SelectedEmailFormat(*m_bars->cbTextType), m_mainTable);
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
  if (ChooseSender(qtWindowHandle(this), from)) m_bars->edFrom->setText(qs(from));
}

// --- Edit infos -----------------------------------------------------------------

void TTemplateEditor::LoadEditInfo(enginew::IEditInfo* info) {
  TEditInfoEditor editor;
  editor.Framer = m_framer.get();
  editor.Attachments = Attachments;
  editor.AddAttachmentToList = [this](TTemplateAttachmentItem& item) { AddAttachmentToList(item); };
  editor.SetFrom = [this](const WideString& from) {
    m_bars->edFrom->setText(qs(from));
    if (!from.empty()) {
      m_bars->mniFrom->setChecked(true);
      ArrangeHeader();
    }
  };
  editor.SetSubject = [this](const WideString& subject) {
    m_bars->edSubject->setText(qs(subject));
  };
  editor.SetMainTable = [this](const WideString& table) { SetMainTable(table); };
  ::qdx::LoadEditInfo(info, m_editInfo, editor);
  Attachments = editor.Attachments;
  if (m_fieldMenus) m_fieldMenus->Document = Document();
}

void TTemplateEditor::SaveEditInfo(enginew::IEditInfo* info) {
  ::qdx::SaveEditInfo(info, m_editInfo, Attachments, m_emailOptions, ws(m_bars->edFrom->text()),
                      ws(m_bars->edSubject->text()));
}

// --- Header ---------------------------------------------------------------------

void TTemplateEditor::ArrangeHeader() {
  m_bars->ArrangeHeader();
}

// --- Attachments ----------------------------------------------------------------

void TTemplateEditor::AddAttachmentToList(TTemplateAttachmentItem& attachment) {
  m_attachments->AddToList(attachment);
}

void TTemplateEditor::cmdAddAttachmentClick() {
  m_attachments->AddFile();
}

void TTemplateEditor::cmdAddQDXAttachmentClick() {
  m_attachments->AddLibraryDocuments();
}

void TTemplateEditor::Delete1Click() {
  m_attachments->RemoveSelected();
}

void TTemplateEditor::Open1Click() {
  m_attachments->OpenSelected();
}

}  // namespace qdx
