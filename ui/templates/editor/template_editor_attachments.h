// The template editor's attachments: the list in its header, the files and library
// documents added to it, and their removal and opening. The editor hands the list a
// context and delegates to it; it never sees the editor's header. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/base/types.h"
#include "ui/framework/messages.h"
#include "ui/templates/editor/edit_info.h"
#include "ui/templates/library/desktop_open.h"
#include "ui/templates/storage/template_attachments.h"

class QListWidget;
class QListWidgetItem;
class QWidget;

namespace qdx {

class TFormSalesLibrary;

namespace template_editor_msg {
inline constexpr char kSelectAttachment[] = "Please select an attachment to delete.";
inline constexpr char kNoFileNameHandler[] =
    "The OnRequestAttachmentFileName event handler was not assigned.";
inline constexpr char kOpenError[] = "There was an error opening \"%s\". %s.";
inline constexpr const auto& kFileNotFound = ui_msg::kFileNotFound;
inline constexpr const auto& kInsertFile = ui_msg::kInsertFile;
inline constexpr char kLibraryCaption[] = " Mail Merge";
inline constexpr const auto& kLibraryWait = ui_msg::kGettingLibraryData;
}  // namespace template_editor_msg

// Whole kilobytes rounded up, then "KB" ("1KB" for 1 to 1,024 bytes); empty for -1.
WideString FormatAttachmentSize(std::int64_t size);

// The list as high as its rows: four names a line, at least one line.
void FitAttachmentList(QListWidget& list);

// What the template editor gives its attachments: the window as the owner of their
// boxes, the header's list, the edit info's state, the attachment collection (the
// caller's, or none until the editor makes its own), the library browser set up for
// the editor's session, and the editor's handlers for an attachment's file and for
// handing a file to the desktop. Made by the editor, which outlives its attachments.
struct TAttachmentsContext {
  QWidget& Form;
  QListWidget& List;
  TEditInfoState& EditInfo;
  TTemplateAttachments*& Attachments;
  std::function<void(TFormSalesLibrary&)> ConnectLibrary;
  const std::function<WideString(TTemplateAttachmentItem&)>& RequestFileName;
  const std::function<std::intptr_t(WideStringView)>& ShellOpen;
};

class TTemplateEditorAttachments {
 public:
  explicit TTemplateEditorAttachments(TAttachmentsContext context);

  // The collection shown; the editor's own when the caller gave none.
  TTemplateAttachments& Ensure();
  // A row for attachment, which stays owned by the collection.
  void AddToList(TTemplateAttachmentItem& attachment);
  // The user's file, or the documents the user picks in the library.
  void AddFile();
  void AddLibraryDocuments();
  // The selected row: marked deleted, or handed to the desktop.
  void RemoveSelected();
  void OpenSelected();

 private:
  TTemplateAttachmentItem* selected(QListWidgetItem** row = nullptr);

  TAttachmentsContext m_context;
  // What Open handed the desktop, kept while the editor lives: the opener reads later.
  TDesktopCopies m_desktopCopies;
  WideString m_lastFolder;
};

}  // namespace qdx
