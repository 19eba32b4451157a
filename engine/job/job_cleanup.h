// TJobCleanup: the end of a job: the log of a job that logged errors is kept (in
// the job's attachment folder, uploaded to it over HTTP, or the user's local log
// folder), and the job's own files and the merge document are put away. Nothing
// here stops the clean-up: failures become debug messages. It reads the job through
// the engine and keeps nothing of its own, so a step makes one when it runs. The
// engine's apartment thread.
#pragma once

#include <string>
#include <system_error>

namespace qdx {
class FolderHandle;
}

namespace qdx::engine {

class TJobContext;

class TJobCleanup {
 public:
  explicit TJobCleanup(TJobContext& engine) : m_engine(engine) {}

  // The job's folder in the attachment store: "Mail Merge/", the user, the start
  // time in parentheses and the job's key (when it has one yet), with a trailing '/';
  // once the store gave the job its folder, that folder's name (where the name was
  // taken, with a number).
  std::u16string GetJobAttachmentFolder() const;
  // That folder, natively written: made by this job on first use, below the shared
  // store and without following a link (where another's folder, a file or a link is
  // already under its name, under the first free "NAME (n)"), then held open for the
  // rest of the job. Null, with the reason in error, when it cannot be made.
  const FolderHandle* JobStoreFolder(std::error_code& error);
  void TransferLogFile();
  // Never throws.
  void CleanUpFiles();
  // Closes the job's merge document; its file is deleted, or with CleanUpFiles off
  // kept under the job id in the job folder. Never throws.
  void CloseMergeDocument();

 private:
  // False when the server could not take the log: an HTTP error, an unreadable log
  // or an answer that it was not copied.
  bool UploadLog();
  void MoveLogToLocalLogFolder();

  TJobContext& m_engine;
};

}  // namespace qdx::engine
