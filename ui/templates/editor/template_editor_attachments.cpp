// The template editor's attachments: the list in its header, the files and library
// documents added to it, and their removal and opening.
#include <QApplication>
#include <QListWidget>
#include <QVariant>
#include <cstdint>
#include <string>

#include "platform/base/unicode.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "shared/path_mgr.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/fake_window.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/editor/template_editor.h"
#include "ui/templates/library/sales_library.h"

namespace qdx {
namespace {

namespace msg = template_editor_msg;

// A longer name is cut to its first 22 characters and "...".
constexpr int kMaxCaption = 25;
constexpr int kCutCaption = 22;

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
  panel.SetCaption(tx(msg::kLibraryCaption));
  panel.SetMessageText(tx(msg::kLibraryWait));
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
