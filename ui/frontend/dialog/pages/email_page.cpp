#include "ui/frontend/dialog/pages/email_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <climits>

#include "platform/win/message_box.h"
#include "platform/win/qt_window.h"
#include "shared/host_request.h"
#include "shared/mapi_loader.h"
#include "shared/path_mgr.h"
#include "shared/translator.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mail_merge_ui_options.h"
#include "ui/framework/mapi_address_book.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/frontend/dialog/mail_merge_messages.h"
#include "ui/frontend/dialog/merge_choices.h"
#include "ui/frontend/dialog/pages/page_context.h"
#include "ui/templates/library/sales_library.h"

namespace qdx {
namespace {

using namespace mail_merge_msg;

constexpr int kTagDiskFile = 0;
constexpr int kTagLibraryFile = 1;
constexpr char16_t kLibraryPrefix[] = u"QDX:";

TWideStringList linesOf(const WideString& text) {
  TWideStringList lines;
  SplitToStrings(text, lines, u';', true);
  std::erase(lines, WideString());
  return lines;
}

WideString joinedLines(const TWideStringList& lines) {
  WideString text;
  for (const WideString& line : lines) text += line + u"\r\n";
  return text;
}

// A removed entry leaves no stray separator behind.
WideString tidyEntries(WideStringView text) {
  WideString tidy = WideTrim(text);
  if (!tidy.empty() && tidy.back() == u';') tidy = WideTrim(tidy.substr(0, tidy.size() - 1));
  if (!tidy.empty() && tidy.front() == u';') tidy = WideTrim(tidy.substr(1));
  return tidy;
}

bool startsWithText(WideStringView text, WideStringView prefix) {
  return text.size() >= prefix.size() &&
         WideCompareText(text.substr(0, prefix.size()), prefix) == 0;
}

std::int32_t clampedSize(std::int64_t size) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(size, 0, INT32_MAX));
}

}  // namespace

std::pair<int, int> EntryAroundCaret(WideStringView text, int caret) {
  const size_t at = static_cast<size_t>(std::clamp(caret, 0, static_cast<int>(text.size())));
  const size_t before = at == 0 ? WideStringView::npos : text.rfind(u';', at - 1);
  const size_t start = before == WideStringView::npos ? 0 : before + 1;
  const size_t next = text.find(u';', start);
  const size_t end = next == WideStringView::npos ? text.size() : next + 1;
  return {static_cast<int>(start), static_cast<int>(end - start)};
}

WideString AttachmentEntryText(const TTemplateAttachmentItem& item) {
  const WideString name =
      item.DisplayName.empty() ? WideExtractFileName(item.FileName) : item.DisplayName;
  const WideString prefix = item.AttachmentType_ == atLibraryAttachment ? kLibraryPrefix : u"";
  return prefix + name + u" (" + FormatFileSize(item.FileSize) + u")";
}

// --- Building ---------------------------------------------------------------------------

TEmailPage::TEmailPage(TPageContext& context) : m_context(context) {
  Build();
  Connect();
}

TEmailPage::~TEmailPage() = default;

void TEmailPage::Build() {
  setObjectName(QStringLiteral("TabSheetEmail"));
  auto* layout = new QGridLayout(this);
  m_emailFrom = NewButtonEdit("EditEmailFrom", gtEmail);
  m_emailCC = NewButtonEdit("EditEmailCC", gtEmail);
  m_emailBCC = NewButtonEdit("EditEmailBCC", gtEmail);
  m_emailSubject = NewEdit("EditEmailSubject");
  m_emailAttach = NewButtonEdit("EditEmailAttach", gtOpen);
  // The addresses and attachments are chosen through their buttons and menus.
  for (TButtonEdit* edit : {m_emailFrom, m_emailCC, m_emailBCC, m_emailAttach})
    edit->setReadOnly(true);
  m_emailFormatList = NewNamed<QComboBox>("ComboBoxEmailFormat");
  m_emailFormatList->addItems(
      {QStringLiteral("HTML"), QStringLiteral("Plain Text"), QStringLiteral("Rich Text")});
  m_saveCopy = NewCheckBox("CheckBoxSaveCopy", QStringLiteral("Save copy in \"Sent Items\""));
  m_saveCopy->setChecked(true);
  int row = 0;
  for (auto [caption, control] : {std::pair{"From:", static_cast<QWidget*>(m_emailFrom)},
                                  std::pair{"CC:", static_cast<QWidget*>(m_emailCC)},
                                  std::pair{"BCC:", static_cast<QWidget*>(m_emailBCC)},
                                  std::pair{"Subject:", static_cast<QWidget*>(m_emailSubject)},
                                  std::pair{"Attach:", static_cast<QWidget*>(m_emailAttach)},
                                  std::pair{"Format:", static_cast<QWidget*>(m_emailFormatList)}}) {
    layout->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
    layout->addWidget(control, row++, 1);
  }
  layout->addWidget(m_saveCopy, row, 1);
}

void TEmailPage::Connect() {
  m_emailAttach->setProperty("tag", kTagDiskFile);
  m_emailFrom->OnButtonClick = [this](TButtonEdit*) { EditEmailFromButtonClick(); };
  m_emailCC->OnButtonClick = [this](TButtonEdit*) { EditEmailCCButtonClick(); };
  m_emailBCC->OnButtonClick = [this](TButtonEdit*) { EditEmailBCCButtonClick(); };
  m_emailAttach->OnButtonClick = [this](TButtonEdit*) { EditEmailAttachButtonClick(); };
  connect(m_emailFormatList, &QComboBox::activated, this, [this] { ComboBoxEmailFormatChange(); });

  m_attachMenu = NewNamed<QMenu>("PopupMenuAttach", this);
  connect(NewMenuItem(m_attachMenu, "ITM_ATTACH_FILE", QStringLiteral("Attach File...")),
          &QAction::triggered, this, [this] { ITM_ATTACH_FILEClick(); });
  connect(NewMenuItem(m_attachMenu, "ITEM_ATTACH_LIBRARY_FILE",
                      QStringLiteral("Attach QDX Library File...")),
          &QAction::triggered, this, [this] { ITEM_ATTACH_LIBRARY_FILEClick(); });
  m_attachMenu->addSeparator();
  connect(NewMenuItem(m_attachMenu, "ITM_ATTACH_CLEARALL", QStringLiteral("Clear All")),
          &QAction::triggered, this, [this] { ITM_ATTACH_CLEARALLClick(); });
  m_emailAttach->SetDropDownMenu(m_attachMenu);
  m_emailAttach->SetShowDropDownButton(true);

  // "Remove" acts on the edit that has the focus.
  auto removeFocused = [this] {
    if (auto* edit = dynamic_cast<TButtonEdit*>(m_context.Form.focusWidget()))
      RemoveEntryAtCaret(edit);
  };
  m_recipientMenu = NewNamed<QMenu>("PopupMenuEmail", this);
  connect(NewMenuItem(m_recipientMenu, "itmEditEmailRemove", QStringLiteral("Remove")),
          &QAction::triggered, this, removeFocused);
  auto* attachPopup = NewNamed<QMenu>("PopupMenuAttachRemove", this);
  connect(NewMenuItem(attachPopup, "itmAttachRemove", QStringLiteral("Remove")),
          &QAction::triggered, this, removeFocused);
  for (auto [edit, menu] :
       {std::pair{m_emailCC, m_recipientMenu}, std::pair{m_emailBCC, m_recipientMenu},
        std::pair{m_emailAttach, attachPopup}}) {
    edit->SetRMBSelect(true);
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this,
            [edit, menu](const QPoint& at) { menu->popup(edit->mapToGlobal(at)); });
  }

  for (TButtonEdit* edit : {m_emailFrom, m_emailCC, m_emailBCC, m_emailAttach})
    edit->installEventFilter(this);
}

// Double-clicks and the Del key of the page's edits.
bool TEmailPage::eventFilter(QObject* watched, QEvent* event) {
  auto* edit = dynamic_cast<TButtonEdit*>(watched);
  if (!edit || !edit->isEnabled()) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonDblClick && edit != m_emailAttach) {
    edit->OnButtonClick(edit);
    return true;
  }
  if (event->type() == QEvent::KeyPress && edit != m_emailFrom &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    RemoveEntryAtCaret(edit);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// --- Page state --------------------------------------------------------------------------

void TEmailPage::SetEmailSystem(int system) {
  m_emailFormatList->clear();
  m_emailSystem = system;
  if (system == 1 || system == 3) {
    m_emailFormatList->addItem(tx("Plain Text"));
    m_emailFormat = 1;
  } else if (system == 2) {
    if (GetOutlookMajorVersion() >= 9 && IsOutlookInstalled()) {
      m_emailFormatList->addItem(tx("HTML"));
      m_emailFormatList->addItem(tx("Plain Text"));
      m_emailFormat = 0;
    } else {
      m_emailSystem = 0;
    }
  }
  if (m_emailFormatList->count() > 0) m_emailFormatList->setCurrentIndex(0);
}

void TEmailPage::Reset() {
  m_emailFrom->setText(qs(m_context.Session.UserName));
  m_emailFrom->setModified(false);
}

void TEmailPage::LoadOptions(const TMailMergeUIOptions& options) {
  m_saveCopy->setChecked(options.GetEmailSaveCopy());
}

void TEmailPage::SaveOptions(TMailMergeUIOptions& options) const {
  options.SetEmailSaveCopy(m_saveCopy->isChecked());
}

void TEmailPage::ApplyTemplate(const WideString& from, const WideString& subject,
                               const WideString& emailFormat) {
  m_emailSubject->setText(qs(subject));
  m_emailSubject->setModified(true);
  if (!from.empty()) {
    m_emailFrom->setText(qs(from));
    m_emailFrom->setModified(true);
  }
  // Only the list's choice follows the template; the stored format code stays.
  const int format = WideUpperCase(emailFormat) == u"HTML" ? 0 : 1;
  if (format < m_emailFormatList->count()) m_emailFormatList->setCurrentIndex(format);
  ShowAttachmentList();
}

void TEmailPage::Gather(TMergeChoices& c) const {
  c.EmailClient = m_emailSystem;
  for (int i = 0; i < m_attachments.Count(); ++i) {
    const TTemplateAttachmentItem& item = m_attachments.GetItem(i);
    if (item.Deleted) continue;
    c.Attachments.push_back({static_cast<int>(item.AttachmentType_), item.FileID, item.FileName,
                             item.FullPath, item.PLUGINATTACHID});
  }
  c.EmailBCC = ws(m_emailBCC->text());
  c.EmailCC = ws(m_emailCC->text());
  c.EmailFormat = m_emailFormat;
  c.EmailFrom = ws(m_emailFrom->text());
  c.EmailFromModified = m_emailFrom->isModified();
  c.EmailSaveCopy = m_saveCopy->isChecked();
  c.EmailSubject = ws(m_emailSubject->text());
}

void TEmailPage::ShowPage() {
  if (m_emailFormatList->count() > 0 && m_emailFormatList->currentIndex() < 0)
    m_emailFormatList->setCurrentIndex(0);
  m_context.Merge.setEnabled(true);
  switch (m_emailSystem) {
    case 0:
      DisablePage();
      break;
    case 1:
    case 2:
      EnablePage();
      break;
    case 3:
      EnablePage();
      DisableControlEditing(m_emailFrom);  // the CRM's mail client sends as the user
      break;
    default:
      break;
  }
  if (m_context.Form.isVisible() && m_emailSubject->isEnabled()) m_emailSubject->setFocus();
}

void TEmailPage::EnablePage() {
  EnableControlsEditing({m_emailFrom, m_emailCC, m_emailBCC, m_emailAttach}, EditMode::ReadOnly,
                        ReadOnlyLook::Plain);
  EnableControlsEditing({m_emailSubject, m_emailFormatList, m_saveCopy}, EditMode::ReadWrite,
                        ReadOnlyLook::Plain);
  m_context.Merge.setEnabled(true);
}

void TEmailPage::DisablePage() {
  DisableControlsEditing({m_emailFrom, m_emailCC, m_emailBCC, m_emailSubject, m_emailAttach,
                          m_emailFormatList, m_saveCopy});
  m_context.Merge.setEnabled(false);
  if (!m_context.Applying) WideMessageDlg(TranslateToWide(kEmailNotConfigured), mtWarning, {mbOK});
}

void TEmailPage::ComboBoxEmailFormatChange() {
  if (m_emailSystem == 1 || m_emailSystem == 3) {
    m_emailFormat = 1;
  } else if (m_emailSystem == 2 && m_emailFormatList->currentIndex() >= 0) {
    m_emailFormat = m_emailFormatList->currentIndex();
  }
}

// --- Sender and copies -------------------------------------------------------------------

void TEmailPage::EditEmailFromButtonClick() {
  m_emailFrom->setFocus();
  if (m_emailSystem == 1 || m_emailSystem == 2) ShowMAPIAddressBook(TMAPIAddressBook::kModeFrom);
}

void TEmailPage::EditEmailCCButtonClick() {
  m_emailCC->setFocus();
  if (m_emailSystem == 1 || m_emailSystem == 2)
    ShowMAPIAddressBook(TMAPIAddressBook::kModeCopies);
  else if (m_emailSystem == 3)
    RequestAddressBook(guiw::fieldCC);
}

void TEmailPage::EditEmailBCCButtonClick() {
  m_emailBCC->setFocus();
  if (m_emailSystem == 1 || m_emailSystem == 2)
    ShowMAPIAddressBook(TMAPIAddressBook::kModeCopies);
  else if (m_emailSystem == 3)
    RequestAddressBook(guiw::fieldBCC);
}

void TEmailPage::ShowMAPIAddressBook(int mode) {
  TWaitScope wait(m_context.Wait, kInitializingAddressBook);
  try {
    m_emailCCList.clear();
    m_emailBCCList.clear();
    TWideStringList first;
    TWideStringList second;
    if (!m_addressBook)
      m_addressBook = std::make_unique<TMAPIAddressBook>(qtWindowHandle(&m_context.Form));
    if (!m_addressBook->Connected()) m_addressBook->Connect();
    wait.Release();
    bool canceled = false;
    if (mode == TMAPIAddressBook::kModeCopies) {
      m_emailCCList = linesOf(ws(m_emailCC->text()));
      m_emailBCCList = linesOf(ws(m_emailBCC->text()));
      if (m_addressBook->ShowAddressBook(first, m_emailCCList, m_emailBCCList, mode, canceled) &&
          !canceled) {
        m_emailCC->setText(qs(RecipientsToText(joinedLines(m_emailCCList))));
        m_emailBCC->setText(qs(RecipientsToText(joinedLines(m_emailBCCList))));
      }
      return;
    }
    if (m_addressBook->ShowAddressBook(first, second, m_emailCCList, mode, canceled) && !canceled) {
      m_emailFrom->setText(qs(RecipientsToText(joinedLines(first))));
      m_emailFrom->setModified(true);  // so that the hand-off writes the sender
    }
  } catch (const std::exception& E) {
    wait.Release();
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

void TEmailPage::RequestAddressBook(int field) {
  if (!m_context.Session.EventSinkProvider) {
    ShowErrorMessage(TranslateToWide(kAddressBookDisconnected));
    return;
  }
  TButtonEdit* edit = field == guiw::fieldCC ? m_emailCC : m_emailBCC;
  try {
    // The host reads and answers a quoted, comma-separated list.
    const WideString text = ws(edit->text());
    Variant recipients;
    if (!text.empty())
      recipients = Variant(u"\"" + WideStringReplace(text, u";", u"\",\"", rfReplaceAll) + u"\"");
    const auto window =
        static_cast<int>(reinterpret_cast<std::intptr_t>(qtWindowHandle(&m_context.Form)));
    const EventAnswers answers = ExchangeParams(
        [&](DISPID id, std::vector<Variant> args) {
          ComPtr<IDispatch> sink = m_context.Session.EventSinkProvider(u"OnRequestAddressBook");
          if (!sink) return;
          std::vector<DispArg> dispArgs;
          for (size_t i = 0; i < args.size(); ++i)
            dispArgs.push_back(i == 3 ? DispArg::variantRef(&recipients)
                                      : DispArg::of(std::move(args[i])));
          DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
        },
        guiw::kOnRequestAddressBook,
        {Variant(m_context.Session.UserID), Variant(window), Variant(field), Variant()},
        WithOutcome({}));
    if (answers.Succeeded()) {
      Variant chosen;
      if (recipients.vt != VT_EMPTY && recipients.vt != VT_NULL) chosen = recipients;
      const WideString answer = chosen.vt == VT_EMPTY ? WideString() : chosen.toString();
      edit->setText(
          qs(WideRemoveChars(WideStringReplace(answer, u"\",\"", u";", rfReplaceAll), u"\"")));
      return;
    }
    const WideString error = answers.Text(u"Error");
    ShowErrorMessage(error.empty() ? TranslateToWide(kAddressBookUnknownError)
                                   : TranslateWide(error));
  } catch (const std::exception& E) {
    ShowErrorMessage(ExceptionMessageText(E));
  }
}

// --- Removal -----------------------------------------------------------------------------

TWideStringList* TEmailPage::RecipientListOf(TButtonEdit* edit) {
  if (edit == m_emailCC) return &m_emailCCList;
  if (edit == m_emailBCC) return &m_emailBCCList;
  return nullptr;
}

void TEmailPage::RemoveEntryAtCaret(TButtonEdit* edit) {
  WideString text = ws(edit->text());
  const auto [start, length] = EntryAroundCaret(text, edit->cursorPosition());
  WideString entry = WideTrim(WideStringView(text).substr(start, length));
  if (const size_t semicolon = entry.find(u';'); semicolon != WideString::npos)
    entry.erase(semicolon, 1);
  entry = WideTrim(entry);
  if (edit == m_emailAttach)
    RemoveAttachment(entry);
  else
    RemoveRecipient(edit, entry);
  text.erase(static_cast<size_t>(start), static_cast<size_t>(length));
  edit->setText(qs(tidyEntries(text)));
  edit->setModified(true);
}

void TEmailPage::RemoveRecipient(TButtonEdit* edit, const WideString& entry) {
  TWideStringList* list = RecipientListOf(edit);
  if (!list) {
    ShowErrorMessage(TranslateToWide(kTagNotSet));
    return;
  }
  if (auto at = std::find(list->begin(), list->end(), entry); at != list->end()) list->erase(at);
}

void TEmailPage::RemoveAttachment(const WideString& entry) {
  // Template attachments show without their size, the attach commands' with it: an
  // entry matches either way, and a "QDX:" entry only a library file.
  const bool library = startsWithText(entry, kLibraryPrefix);
  for (int i = 0; i < m_attachments.Count(); ++i) {
    const TTemplateAttachmentItem& item = m_attachments.GetItem(i);
    if ((item.AttachmentType_ == atLibraryAttachment) != library) continue;
    const WideString full = AttachmentEntryText(item);
    const WideString bare = full.substr(0, full.rfind(u" ("));
    if (WideCompareText(entry, full) == 0 || WideCompareText(entry, bare) == 0) {
      m_attachments.Delete(i);
      return;
    }
  }
}

// --- Attachments -------------------------------------------------------------------------

bool TEmailPage::AttachFile() {
  Prompt prompt;
  prompt.kind = PromptKind::OpenFile;
  prompt.owner = qtWindowHandle(&m_context.Form);
  prompt.caption = TranslateToWide(kInsertFile);
  prompt.acceptLabel = prompt.caption;
  prompt.filter = TranslateToWide(kAttachFilter);
  prompt.options = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  prompt.initialFolder = m_lastAttachFolder;
  if (prompt.initialFolder.empty())
    prompt.initialFolder = m_context.Session.TransportType() == ttHTTP
                               ? GetWebClientAttachmentsFolder(m_context.Session.UserID)
                               : GetSystemPathW(u"PersonalData");
  const WideString file = promptForFile(prompt);
  if (file.empty()) return false;
  m_lastAttachFolder = WideExtractFileDir(file);
  const WideString name = WideExtractFileName(file);
  const std::int64_t size = WideFileSize(file);
  WideString text = ws(m_emailAttach->text());
  if (!text.empty()) text += u"; ";
  m_emailAttach->setText(qs(text + name + u" (" + FormatFileSize(size) + u")"));
  TTemplateAttachmentItem& item = m_attachments.Add();
  item.FileName = file;
  item.DisplayName = name;
  item.Deleted = false;
  item.AttachmentType_ = atTempAttachment;
  item.FileSize = clampedSize(size);
  return true;
}

bool TEmailPage::AttachLibraryFiles() {
  TWaitScope wait(m_context.Wait, kGettingLibraryData);
  try {
    if (!m_salesLibrary) {
      m_salesLibrary = std::make_unique<TFormSalesLibrary>();
      m_salesLibrary->setParent(&m_context.Form, m_salesLibrary->windowFlags() | Qt::Dialog);
    }
    TFormSalesLibrary& library = *m_salesLibrary;
    library.SetTransportType(m_context.Session.TransportType());
    library.SetConnectionString(m_context.Session.ConnectionString());
    library.Cookies = m_context.Session.Cookies;
    library.LibraryPath = m_context.Session.LibraryPath;
    library.Password = m_context.Session.Password;
    library.Remote = m_context.Session.Remote.toBool();
    library.UserID = m_context.Session.UserID;
    wait.Release();
    if (ShowModalFix(library) != mrOk) return false;
    WideString text = ws(m_emailAttach->text());
    if (!text.empty() && text.back() == u';') text.pop_back();
    for (int i = 0; i < library.SelectedDocuments.Count(); ++i) {
      const TLibraryDocItem& document = library.SelectedDocuments.GetItem(i);
      text += u"; " + WideString(kLibraryPrefix) + document.FileName + u" (" +
              FormatFileSize(document.FileSize) + u")";
      TTemplateAttachmentItem& item = m_attachments.Add();
      item.FileName = document.FileName;
      item.DisplayName = document.FileName;
      item.FileSize = document.FileSize;
      item.Deleted = false;
      item.AttachmentType_ = atLibraryAttachment;
      item.FileID = document.FileID;
      item.FullPath = library.Directories.GetFullPath(document.DirID);
      if (!item.FullPath.empty()) item.FullPath = WideIncludeTrailingPathDelimiter(item.FullPath);
    }
    m_emailAttach->setText(qs(tidyEntries(text)));
    return true;
  } catch (const std::exception& E) {
    wait.Release();
    ShowErrorMessage(ExceptionMessageText(E));
    return false;
  }
}

void TEmailPage::ITM_ATTACH_FILEClick() {
  AttachFile();
  m_emailAttach->setFocus();
  m_emailAttach->SetButtonGlyphType(gtOpen);
  m_emailAttach->setProperty("tag", kTagDiskFile);
}

void TEmailPage::ITEM_ATTACH_LIBRARY_FILEClick() {
  AttachLibraryFiles();
  m_emailAttach->setFocus();
  m_emailAttach->SetButtonGlyphType(gtOpenQDX);
  m_emailAttach->setProperty("tag", kTagLibraryFile);
}

void TEmailPage::ITM_ATTACH_CLEARALLClick() {
  m_emailAttach->clear();
  m_attachments.Clear();
}

void TEmailPage::EditEmailAttachButtonClick() {
  if (m_emailAttach->property("tag").toInt() == kTagLibraryFile)
    AttachLibraryFiles();
  else
    AttachFile();
}

// --- The template's attachments ---------------------------------------------------------

void TEmailPage::CopyTemplateAttachments(const TTemplateAttachments& source) {
  m_attachments.Clear();
  for (int i = 0; i < source.Count(); ++i) {
    const TTemplateAttachmentItem& from = source.GetItem(i);
    TTemplateAttachmentItem& item = m_attachments.Add();
    item.FileName = from.FileName;
    item.DisplayName = from.DisplayName;
    item.PLUGINATTACHID = from.PLUGINATTACHID;
    item.Deleted = false;
    if (from.AttachmentType_ == atRegularAttachment) {
      item.AttachmentType_ = atRegularAttachment;
      item.FileSize = from.FileSize;
    } else if (from.AttachmentType_ == atLibraryAttachment) {
      item.AttachmentType_ = atLibraryAttachment;
      item.FileID = from.FileID;
      item.FullPath = from.FullPath;
    }
  }
}

void TEmailPage::ShowAttachmentList() {
  WideString list;
  for (int i = 0; i < m_attachments.Count(); ++i) {
    const TTemplateAttachmentItem& item = m_attachments.GetItem(i);
    // A merged document's temporary file has no entry of its own.
    if (item.AttachmentType_ == atTempAttachment) continue;
    // The entry without its size, as the attachments edit removes it again.
    const WideString entry = AttachmentEntryText(item);
    if (!list.empty()) list += u"; ";
    list += entry.substr(0, entry.rfind(u" ("));
  }
  m_emailAttach->setText(qs(list));
  m_emailAttach->setModified(true);
}

}  // namespace qdx
