#include "ui/templates/editor/template_editor_attachments.h"

#include <QApplication>
#include <QListWidget>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/base/unicode.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "platform/win/qt_window.h"
#include "shared/path_mgr.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/fake_window.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/library/sales_library.h"

namespace qdx {
namespace {

namespace msg = template_editor_msg;

// A longer name is cut to its first 22 characters and "...".
constexpr int kMaxCaption = 25;
constexpr int kCutCaption = 22;
// The list's height: four names a line, at least one line.
constexpr int kRowsPerLine = 4;
constexpr int kLineHeight = 22;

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

void FitAttachmentList(QListWidget& list) {
  const int lines = std::max(1, (list.count() + kRowsPerLine - 1) / kRowsPerLine);
  list.setFixedHeight(lines * kLineHeight + 2 * list.frameWidth() + 4);
}

TTemplateEditorAttachments::TTemplateEditorAttachments(TAttachmentsContext context)
    : m_context(std::move(context)) {}

TTemplateAttachments& TTemplateEditorAttachments::Ensure() {
  TTemplateAttachments*& attachments = m_context.Attachments;
  if (!attachments) {
    if (!m_context.EditInfo.OwnAttachments)
      m_context.EditInfo.OwnAttachments = std::make_unique<TTemplateAttachments>();
    attachments = m_context.EditInfo.OwnAttachments.get();
  }
  return *attachments;
}

void TTemplateEditorAttachments::AddToList(TTemplateAttachmentItem& attachment) {
  auto* row = new QListWidgetItem(qs(attachmentCaption(attachment)), &m_context.List);
  row->setIcon(WideSHGetFileInfo(attachment.FileName));
  row->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(&attachment)));
  FitAttachmentList(m_context.List);
}

TTemplateAttachmentItem* TTemplateEditorAttachments::selected(QListWidgetItem** row) {
  QListWidgetItem* current = m_context.List.currentItem();
  if (!current || !current->isSelected()) return nullptr;
  if (row) *row = current;
  return static_cast<TTemplateAttachmentItem*>(current->data(Qt::UserRole).value<void*>());
}

void TTemplateEditorAttachments::AddFile() {
  Prompt prompt;
  prompt.kind = PromptKind::OpenFile;
  prompt.owner = qtWindowHandle(&m_context.Form);
  prompt.filter = utf8ToUtf16(kAttachmentFileFilter);
  prompt.initialFolder = m_lastFolder.empty() ? GetSystemPathW(u"PersonalData") : m_lastFolder;
  prompt.options = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  prompt.caption = TranslateToWide(msg::kInsertFile);
  prompt.acceptLabel = prompt.caption;
  const WideString file = promptForFile(prompt);
  if (file.empty()) return;
  TTemplateAttachmentItem& item = Ensure().Add();
  item.TempFileName = file;
  item.FileName = file;
  item.Deleted = false;
  item.AttachmentType_ = m_context.EditInfo.Loaded ? atTempAttachment : atRegularAttachment;
  m_context.EditInfo.AttachmentsChanged = true;
  m_lastFolder = WideExtractFilePath(file);
  item.FileSize = static_cast<std::int32_t>(WideFileSize(file));
  AddToList(item);
}

void TTemplateEditorAttachments::AddLibraryDocuments() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool waiting = true;
  struct Restore {
    bool& waiting;
    ~Restore() {
      if (waiting) QApplication::restoreOverrideCursor();
    }
  } restore{waiting};
  TFakeWindow panel(&m_context.Form);
  panel.SetCaption(tx(msg::kLibraryCaption));
  panel.SetMessageText(tx(msg::kLibraryWait));
  panel.move(101, 216);
  panel.show();
  TFormSalesLibrary browser;
  m_context.ConnectLibrary(browser);
  panel.hide();
  QApplication::restoreOverrideCursor();
  waiting = false;
  if (ShowModalFix(browser) != mrOk) return;
  for (int i = 0; i < browser.SelectedDocuments.Count(); ++i) {
    const TLibraryDocItem& document = browser.SelectedDocuments.GetItem(i);
    TTemplateAttachmentItem& item = Ensure().Add();
    item.FileName = document.FileName;
    item.DisplayName = document.FileName;
    item.FileSize = document.FileSize;
    item.Deleted = false;
    item.AttachmentType_ = atLibraryAttachment;
    item.FileID = document.FileID;
    item.FullPath = browser.Directories.GetFullPath(document.DirID);
    if (m_context.EditInfo.Loaded) m_context.EditInfo.AttachmentsChanged = true;
    AddToList(item);
  }
}

void TTemplateEditorAttachments::RemoveSelected() {
  QListWidgetItem* row = nullptr;
  TTemplateAttachmentItem* item = selected(&row);
  if (!item) {
    WideMessageDlg(TranslateToWide(msg::kSelectAttachment), mtError, {mbOK});
    return;
  }
  item->Deleted = true;
  if (m_context.EditInfo.Loaded) m_context.EditInfo.AttachmentsChanged = true;
  delete row;
  FitAttachmentList(m_context.List);
}

void TTemplateEditorAttachments::OpenSelected() {
  TTemplateAttachmentItem* item = selected();
  if (!item) return;
  if (!m_context.RequestFileName) {
    WideMessageDlg(TranslateToWide(msg::kNoFileNameHandler), mtError, {mbOK});
    return;
  }
  const WideString file = m_context.RequestFileName(*item);
  if (file.empty() || !WideFileExists(file)) {
    WideMessageDlg(TranslateFmtToWide(msg::kFileNotFound, {file}), mtError, {mbOK});
    return;
  }
  // The file comes from the database or the library: what the desktop would run
  // rather than show is not handed to it, and what is handed is a copy of what was
  // checked (the library folder is shared).
  WideString copy;
  if (const WideString refusal = m_desktopCopies.Prepare(file, copy); !refusal.empty()) {
    WideMessageDlg(refusal, mtError, {mbOK});
    return;
  }
  const std::intptr_t result = m_context.ShellOpen(copy);
  if (result > 32) return;
  WideString reason = ShellExecuteErrorText(result);
  // The format adds its own full stop.
  if (!reason.empty() && reason.back() == u'.') reason.pop_back();
  WideMessageDlg(TranslateFmtToWide(msg::kOpenError, {file, reason}), mtError, {mbOK});
}

}  // namespace qdx
