// The main mail-merge dialog's e-mail page: format, sender, copies and the
// attachments that go out with every message.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <functional>

#include "platform/win/message_box.h"
#include "shared/host_request.h"
#include "shared/mapi_loader.h"
#include "shared/path_mgr.h"
#include "shared/translator.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/fake_window.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mapi_address_book.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/frontend/dialog/form_mail_merge.h"
#include "ui/templates/library/sales_library.h"

namespace qdx {
namespace {

using namespace mail_merge_msg;

constexpr int kWaitWindowRaise = 32;
constexpr int kTagDiskFile = 0;
constexpr int kTagLibraryFile = 1;
constexpr char16_t kLibraryPrefix[] = u"QDX:";

// Double-clicks and the Del key of the page's edits, without a subclass per edit.
class TEditHook : public QObject {
 public:
  TEditHook(QObject* owner, std::function<bool(QObject*, QEvent*)> handler)
      : QObject(owner), m_handler(std::move(handler)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    return m_handler(watched, event) || QObject::eventFilter(watched, event);
  }

 private:
  std::function<bool(QObject*, QEvent*)> m_handler;
};

// The hourglass and the wait window while the address book or the library starts.
class TWaitScope {
 public:
  TWaitScope(TFakeWindow* wait, const char* message) : m_wait(wait) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_wait->SetMessageText(qs(TranslateToWide(message)));
    m_wait->Center(kWaitWindowRaise);
    m_wait->show();
  }
  ~TWaitScope() { Release(); }
  TWaitScope(const TWaitScope&) = delete;
  TWaitScope& operator=(const TWaitScope&) = delete;

  // Before a window the user works in: no hourglass over it.
  void Release() {
    if (!m_wait) return;
    m_wait->hide();
    QGuiApplication::restoreOverrideCursor();
    m_wait = nullptr;
  }

 private:
  TFakeWindow* m_wait;
};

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

// --- Wiring ----------------------------------------------------------------------------

void TFormMailMerge::ConnectEmailPage() {
  m_emailAttach->setProperty("tag", kTagDiskFile);
  m_emailFrom->OnButtonClick = [this](TButtonEdit*) { EditEmailFromButtonClick(); };
  m_emailCC->OnButtonClick = [this](TButtonEdit*) { EditEmailCCButtonClick(); };
  m_emailBCC->OnButtonClick = [this](TButtonEdit*) { EditEmailBCCButtonClick(); };
  m_emailAttach->OnButtonClick = [this](TButtonEdit*) { EditEmailAttachButtonClick(); };
  connect(m_emailFormatList, &QComboBox::activated, this, [this] { ComboBoxEmailFormatChange(); });

  m_attachMenu = new QMenu(this);
  m_attachMenu->setObjectName(QStringLiteral("PopupMenuAttach"));
  auto addItem = [](QMenu* menu, const char* caption, const char* name) {
    QAction* action = menu->addAction(qs(TranslateToWide(caption)));
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  connect(addItem(m_attachMenu, "Attach File...", "ITM_ATTACH_FILE"), &QAction::triggered, this,
          [this] { ITM_ATTACH_FILEClick(); });
  connect(addItem(m_attachMenu, "Attach QDX Library File...", "ITEM_ATTACH_LIBRARY_FILE"),
          &QAction::triggered, this, [this] { ITEM_ATTACH_LIBRARY_FILEClick(); });
  m_attachMenu->addSeparator();
  connect(addItem(m_attachMenu, "Clear All", "ITM_ATTACH_CLEARALL"), &QAction::triggered, this,
          [this] { ITM_ATTACH_CLEARALLClick(); });
  m_emailAttach->SetDropDownMenu(m_attachMenu);
  m_emailAttach->SetShowDropDownButton(true);

  // "Remove" acts on the edit that has the focus.
  auto removeFocused = [this] {
    if (auto* edit = dynamic_cast<TButtonEdit*>(focusWidget())) RemoveEntryAtCaret(edit);
  };
  m_recipientMenu = new QMenu(this);
  m_recipientMenu->setObjectName(QStringLiteral("PopupMenuEmail"));
  connect(addItem(m_recipientMenu, "Remove", "itmEditEmailRemove"), &QAction::triggered, this,
          removeFocused);
  auto* attachPopup = new QMenu(this);
  attachPopup->setObjectName(QStringLiteral("PopupMenuAttachRemove"));
  connect(addItem(attachPopup, "Remove", "itmAttachRemove"), &QAction::triggered, this,
          removeFocused);
  for (auto [edit, menu] :
       {std::pair{m_emailCC, m_recipientMenu}, std::pair{m_emailBCC, m_recipientMenu},
        std::pair{m_emailAttach, attachPopup}}) {
    edit->SetRMBSelect(true);
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this,
            [edit, menu](const QPoint& at) { menu->popup(edit->mapToGlobal(at)); });
  }

  auto* hook = new TEditHook(this, [this](QObject* watched, QEvent* event) {
    auto* edit = static_cast<TButtonEdit*>(watched);
    if (!edit->isEnabled()) return false;
    if (event->type() == QEvent::MouseButtonDblClick && edit != m_emailAttach) {
      edit->OnButtonClick(edit);
      return true;
    }
    if (event->type() == QEvent::KeyPress && edit != m_emailFrom &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
      RemoveEntryAtCaret(edit);
      return true;
    }
    return false;
  });
  for (TButtonEdit* edit : {m_emailFrom, m_emailCC, m_emailBCC, m_emailAttach})
    edit->installEventFilter(hook);
}

// --- Page state --------------------------------------------------------------------------

void TFormMailMerge::ShowEmailPage() {
  if (m_emailFormatList->count() > 0 && m_emailFormatList->currentIndex() < 0)
    m_emailFormatList->setCurrentIndex(0);
  m_merge->setEnabled(true);
  switch (m_emailSystem) {
    case 0:
      DisableEmailPage();
      break;
    case 1:
    case 2:
      EnableEmailPage();
      break;
    case 3:
      EnableEmailPage();
      DisableControlEditing(m_emailFrom);  // the CRM's mail client sends as the user
      break;
    default:
      break;
  }
  if (isVisible() && m_emailSubject->isEnabled()) m_emailSubject->setFocus();
}

void TFormMailMerge::EnableEmailPage() {
  EnableControlsEditing({m_emailFrom, m_emailCC, m_emailBCC, m_emailAttach}, EditMode::ReadOnly,
                        ReadOnlyLook::Plain);
  EnableControlsEditing({m_emailSubject, m_emailFormatList, m_saveCopy}, EditMode::ReadWrite,
                        ReadOnlyLook::Plain);
  m_merge->setEnabled(true);
}

void TFormMailMerge::DisableEmailPage() {
  DisableControlsEditing({m_emailFrom, m_emailCC, m_emailBCC, m_emailSubject, m_emailAttach,
                          m_emailFormatList, m_saveCopy});
  m_merge->setEnabled(false);
  if (!m_applying) WideMessageDlg(TranslateToWide(kEmailNotConfigured), mtWarning, {mbOK});
}

void TFormMailMerge::ComboBoxEmailFormatChange() {
  if (m_emailSystem == 1 || m_emailSystem == 3) {
    m_emailFormat = 1;
  } else if (m_emailSystem == 2 && m_emailFormatList->currentIndex() >= 0) {
    m_emailFormat = m_emailFormatList->currentIndex();
  }
}

// --- Sender and copies -------------------------------------------------------------------

void TFormMailMerge::EditEmailFromButtonClick() {
  m_emailFrom->setFocus();
  if (m_emailSystem == 1 || m_emailSystem == 2) ShowMAPIAddressBook(TMAPIAddressBook::kModeFrom);
}

void TFormMailMerge::EditEmailCCButtonClick() {
  m_emailCC->setFocus();
  if (m_emailSystem == 1 || m_emailSystem == 2)
    ShowMAPIAddressBook(TMAPIAddressBook::kModeCopies);
  else if (m_emailSystem == 3)
    RequestAddressBook(guiw::fieldCC);
}

void TFormMailMerge::EditEmailBCCButtonClick() {
  m_emailBCC->setFocus();
  if (m_emailSystem == 1 || m_emailSystem == 2)
    ShowMAPIAddressBook(TMAPIAddressBook::kModeCopies);
  else if (m_emailSystem == 3)
    RequestAddressBook(guiw::fieldBCC);
}

void TFormMailMerge::ShowMAPIAddressBook(int mode) {
  TWaitScope wait(m_waitWindow, kInitializingAddressBook);
  try {
    m_emailCCList.clear();
    m_emailBCCList.clear();
    TWideStringList first;
    TWideStringList second;
    if (!m_addressBook) m_addressBook = std::make_unique<TMAPIAddressBook>(qtWindowHandle(this));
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

void TFormMailMerge::RequestAddressBook(int field) {
  if (!EventSinkProvider) {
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
    const auto window = static_cast<int>(reinterpret_cast<std::intptr_t>(qtWindowHandle(this)));
    const EventAnswers answers = ExchangeParams(
        [&](DISPID id, std::vector<Variant> args) {
          ComPtr<IDispatch> sink = EventSinkProvider(u"OnRequestAddressBook");
          if (!sink) return;
          std::vector<DispArg> dispArgs;
          for (size_t i = 0; i < args.size(); ++i)
            dispArgs.push_back(i == 3 ? DispArg::variantRef(&recipients)
                                      : DispArg::of(std::move(args[i])));
          DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
        },
        guiw::kOnRequestAddressBook, {Variant(UserID), Variant(window), Variant(field), Variant()},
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

TWideStringList* TFormMailMerge::RecipientListOf(TButtonEdit* edit) {
  if (edit == m_emailCC) return &m_emailCCList;
  if (edit == m_emailBCC) return &m_emailBCCList;
  return nullptr;
}

void TFormMailMerge::RemoveEntryAtCaret(TButtonEdit* edit) {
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

void TFormMailMerge::RemoveRecipient(TButtonEdit* edit, const WideString& entry) {
  TWideStringList* list = RecipientListOf(edit);
  if (!list) {
    ShowErrorMessage(TranslateToWide(kTagNotSet));
    return;
  }
  if (auto at = std::find(list->begin(), list->end(), entry); at != list->end()) list->erase(at);
}

void TFormMailMerge::RemoveAttachment(const WideString& entry) {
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

bool TFormMailMerge::AttachFile() {
  Prompt prompt;
  prompt.kind = PromptKind::OpenFile;
  prompt.owner = qtWindowHandle(this);
  prompt.caption = TranslateToWide(kInsertFile);
  prompt.acceptLabel = prompt.caption;
  prompt.filter = TranslateToWide(kAttachFilter);
  prompt.options = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  prompt.initialFolder = m_lastAttachFolder;
  if (prompt.initialFolder.empty())
    prompt.initialFolder = TransportType() == ttHTTP ? GetWebClientAttachmentsFolder(UserID)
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

bool TFormMailMerge::AttachLibraryFiles() {
  TWaitScope wait(m_waitWindow, kGettingLibraryData);
  try {
    if (!m_salesLibrary) {
      m_salesLibrary = std::make_unique<TFormSalesLibrary>();
      m_salesLibrary->setParent(this, m_salesLibrary->windowFlags() | Qt::Dialog);
    }
    TFormSalesLibrary& library = *m_salesLibrary;
    library.SetTransportType(TransportType());
    library.SetConnectionString(ConnectionString());
    library.Cookies = Cookies;
    library.LibraryPath = LibraryPath;
    library.Password = Password;
    library.Remote = Remote.toBool();
    library.UserID = UserID;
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

void TFormMailMerge::ITM_ATTACH_FILEClick() {
  AttachFile();
  m_emailAttach->setFocus();
  m_emailAttach->SetButtonGlyphType(gtOpen);
  m_emailAttach->setProperty("tag", kTagDiskFile);
}

void TFormMailMerge::ITEM_ATTACH_LIBRARY_FILEClick() {
  AttachLibraryFiles();
  m_emailAttach->setFocus();
  m_emailAttach->SetButtonGlyphType(gtOpenQDX);
  m_emailAttach->setProperty("tag", kTagLibraryFile);
}

void TFormMailMerge::ITM_ATTACH_CLEARALLClick() {
  m_emailAttach->clear();
  m_attachments.Clear();
}

void TFormMailMerge::EditEmailAttachButtonClick() {
  if (m_emailAttach->property("tag").toInt() == kTagLibraryFile)
    AttachLibraryFiles();
  else
    AttachFile();
}

}  // namespace qdx
