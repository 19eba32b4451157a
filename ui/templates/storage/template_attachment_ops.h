// The template manager's attachment operations: reading a template's PLUGINATTACHMENT
// rows into its collection, writing the editor's changes back, producing the local
// file of an attachment (stored files from the row, sales-library files through the
// library-files transfer) and removing unchanged local copies. The window hands in
// what they need as a TTemplateAttachmentEnv. GUI thread only.
#pragma once

#include <functional>

#include "platform/base/types.h"
#include "shared/cookies.h"
#include "shared/unique_keys_transfer.h"
#include "ui/framework/data_mgr.h"
#include "ui/templates/storage/template_attachments.h"
#include "ui/templates/storage/template_error.h"

namespace qdx {

class TSalesLibraryFile;
class TTemplateItems;

namespace template_attachment_msg {
inline constexpr char kFileNotFound[] = "Error attaching file: File %s not found.";
inline constexpr char kCloseFile[] =
    "Please close the attachment file %s that you have open and click Ok.";
inline constexpr char kNotInDatabase[] = "The attachment was not found in the database.";
inline constexpr char kCreateFolder[] = "Unable to create the folder \"%s\".";
inline constexpr char kBadFileName[] = "The attachment's file name \"%s\" is not a file name.";
inline constexpr char kBadKey[] = "The attachment's key \"%s\" cannot name a folder.";
inline constexpr char kLibraryFileNotFound[] = "The Ombrex CRM Library file \"%s\" was not found.";
inline constexpr char kLibraryFileError[] =
    "An error occurred processing an Ombrex CRM Library File. %s";
inline constexpr char kCrateDirectory[] = "Unable to crate the directory %s.";
inline constexpr char kSave[] = "Unable to save %s. %s";
inline constexpr char kNoLocalPath[] =
    "The FullyQualifiedLocalPath for an Ombrex CRM Library file was not defined.";
inline constexpr char kUnexpected[] =
    "An unexpected error occurred processing Ombrex CRM Library files.";
inline constexpr char kLibraryFilesError[] =
    "An error occurred processing an Ombrex CRM Library file. %s";
}  // namespace template_attachment_msg

// What the operations need of the template manager window.
struct TTemplateAttachmentEnv {
  // The attachments manager (PLUGINATTACHMENT rows).
  TMMDataMgr* Manager = nullptr;
  WideString UserID;            // the form's user: USERID of new rows, the per-user folders
  WideString SelectedPluginID;  // the PLUGINID of a new row whose item names none
  // The window's connection check: false when the connection is lost (the window then
  // closes itself); the operation stops quietly.
  std::function<bool(TMMDataMgr&)> CheckConnection;
  // One new key of a kind; raises ETemplateError when none can be had.
  std::function<WideString(TIDType)> NewRecordKey;
  // While a merged document is edited its attachments are never stored.
  bool EditingMergedDocument = false;

  // The sales-library transfer.
  TTransportType TransportType = ttNative;
  WideString ConnectionString;
  WideString LibraryPath;
  const TCookies* Cookies = nullptr;
  // One step of the wait for an HTTP transfer (100 ms); tests shorten it.
  std::function<void()> WaitSleep;
};

// Replaces the collection's content by the template's rows: library files first,
// then stored files (with their checksums).
void LoadAttachments(TTemplateAttachmentEnv& env, WideStringView pluginID,
                     TTemplateAttachments& attachments);
// Deletes the rows of items marked Deleted (and the items) and inserts rows for items
// without a key; ETemplateError for a stored file that no longer exists, the rows
// written before it staying.
void SaveAttachments(TTemplateAttachmentEnv& env, TTemplateAttachments& attachments);
// The local file of an attachment; empty when it cannot be had (after telling the user).
WideString GetAttachmentFile(TTemplateAttachmentEnv& env, TTemplateAttachmentItem& attachment);
// The local file of a sales-library attachment; ETemplateError on failure. written,
// when given, tells whether the file is a copy this call wrote.
WideString GetLibraryAttachmentFile(TTemplateAttachmentEnv& env,
                                    TTemplateAttachmentItem& attachment, bool* written = nullptr);
// The local file a library-files answer gives: the library's own file, a copy of the
// downloaded bytes under the user's folder, or the current local copy (localRoot: where
// local copies may lie); every name it holds is kept inside its folder. ETemplateError
// otherwise.
WideString LibraryAnswerFile(const TTemplateAttachmentEnv& env, TSalesLibraryFile& file,
                             const WideString& localRoot, const WideString& webClientLibraryPath);
// Deletes the attachment's local copy when its checksum is still the stored one.
void DeleteAttachmentCopyIfUnchanged(TTemplateAttachmentItem& attachment);
// The local copies of every template: the unchanged attachment copies the window
// wrote itself and the cache files. A merged copy goes only when
// IsDisposableMergedFile allows (for the window's user).
void ClearCachedFiles(TTemplateItems& items, WideStringView userID);
// The file lies inside the temporary folder or the user's own MailMergeTempPath
// folder, links resolved; the host and page script name merged files, and nothing
// else of the user's (the mail store, the fax spool, the sample database beside
// them) may be deleted through one.
bool IsDisposableMergedFile(WideStringView fileName, WideStringView userID);

}  // namespace qdx
