// TJobAttachments: the attachment steps of a merge job. Before the merge, an e-mail
// job's merge document gets the template's stored attachments (its own files and
// its sales-library files) and the files the caller handed over; after the merge
// every attachment of the document, or of the edit infos, becomes a local file in
// the engine's downloaded list, which delivery attaches to each message. Files
// named by the database or the server are written only inside their folder. One
// apartment thread, the engine's; the HTTP library transfer is waited for there.
#pragma once

#include <functional>
#include <string>

#include "platform/base/types.h"
#include "platform/com/late_bound.h"

namespace qdx {
class TSalesLibraryFile;
}

namespace qdx::engine {

class TJobContext;
class TEngineDataAccess;
class TQueuedAttachments;

// What the steps work with.
struct TJobAttachmentsInput {
  // Trace, progress, cancel, the job's temporary files and the downloaded list.
  TJobContext* Engine = nullptr;
  // The job's data components; asked for only by the steps that fetch files.
  std::function<TEngineDataAccess&()> Data;
  ComPtr<IDispatch> Document;  // the merge document
  // Read by name, so any collection that answers Count and Item serves: the
  // attachments of MergeFromPluginEx (each with AttachmentType, FileID, FileName,
  // FullPath, PluginAttachID) and the edit infos (each with Attachments).
  ComPtr<IDispatch> PluginAttachments;
  ComPtr<IDispatch> EditInfos;
  TQueuedAttachments* Queued = nullptr;
  bool FromPlugin = false;  // started by MergeFromPlugin or MergeFromPluginEx
  bool Http = false;
  WideString LibraryPath;
  WideString UserID;
};

class TJobAttachments {
 public:
  explicit TJobAttachments(TJobAttachmentsInput input);

  // E-mail output: the document's attachment list rebuilt from the template's rows
  // and the caller's files, unless a document of its own keeps its list.
  void GetAttachmentsFromPlugin();
  // The five steps below, in order.
  void DownloadAttachments();
  void QueueAttachments();
  // Native transport: 519 when library files are queued and the folder is missing.
  void CheckLibraryPath();
  // E-mail output: the caller's files and the template's own files.
  void DownloadRegularAttachments();
  // E-mail output: the sales-library files, in place or through the transfer.
  void DownloadSalesLibraryFiles();
  // EditAfter: each edit info's attachment names its local file.
  void UpdateEditInfosAttachments();

 private:
  const LateBound& Info() const { return m_info; }
  int OutputTo() const;
  // A delivered library file written under root; its downloaded entry.
  void SaveLibraryFile(TSalesLibraryFile& file, const WideString& root);

  TJobAttachmentsInput m_in;
  LateBound m_document;
  LateBound m_info;
};

}  // namespace qdx::engine
