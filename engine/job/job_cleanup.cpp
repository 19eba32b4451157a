// The end of a job: the log of a job that logged errors is kept (in the job's
// attachment folder, uploaded to it over HTTP, or in the user's local log folder), Word is quit
// once in the life of the engine object, and the job's own files and the merge document are put
// away. Nothing here stops the clean-up: failures become debug messages. One apartment thread.
#include "engine/job/job_cleanup.h"

#include <filesystem>

#include "engine/data/data_access.h"
#include "engine/email/email_delivery.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job/file_date_time.h"
#include "engine/job/job_files.h"
#include "engine/job_context.h"
#include "engine/registry_switches.h"
#include "engine/template/job_word.h"
#include "platform/base/atomic_file.h"
#include "platform/base/unicode.h"
#include "shared/mail_merge_attachments_transfer.h"
#include "shared/path_mgr.h"
#include "shared/transfer_util.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
namespace fs = std::filesystem;

std::u16string SystemErrorText(const std::error_code& error) {
  std::u16string text = utf8ToUtf16(error.message());
  if (text.empty() || text.back() != u'.') text += u'.';
  return text;
}

void RemoveFile(const std::u16string& name) {
  if (name.empty()) return;
  std::error_code ignored;
  fs::remove(pathFromWide(name), ignored);
}
}  // namespace

std::u16string TJobCleanup::GetJobAttachmentFolder() const {
  const TJobState& job = m_engine.Job();
  if (!job.StoreFolderName.empty()) return job.StoreFolderName;
  std::u16string folder = WideIncludeTrailingPathDelimiter(m_engine.AttachmentPathValue()) +
                          u"Mail Merge/" + m_engine.UserIDValue() + u" (" +
                          FormatFileDateTime(job.Start) + u")";
  // The store is shared by every host and server of the CRM: two jobs of one user
  // started in the same second are kept apart by the job's key, which the database
  // hands out once.
  if (!job.ID.empty()) folder += u" " + job.ID;
  return folder + u"/";
}

const FolderHandle* TJobCleanup::JobStoreFolder(std::error_code& error) {
  TJobState& job = m_engine.Job();
  error.clear();
  if (!job.StoreFolder) {
    try {
      // Made by this job: a name taken by anything already there gets a number.
      std::u16string used;
      job.StoreFolder = std::make_shared<FolderHandle>(OpenJobStoreFolder(
          m_engine.AttachmentPathValue(), GetJobAttachmentFolder(), false, used));
      job.StoreFolderName = std::move(used);
    } catch (const std::system_error& e) {
      error = e.code();
      return nullptr;
    }
  }
  return job.StoreFolder.get();
}

void TJobCleanup::TransferLogFile() {
  TJobState& job = m_engine.Job();
  m_engine.TraceEnter(u"TransferLogFile");
  if (job.Log.ErrorCount() == 0) {
    m_engine.TraceExit(u"TransferLogFile");
    return;
  }
  m_engine.Progress().BeginProgressStep(msg::kTransferringLogFile, 25, 500);
  job.Log.CloseLog();
  if (job.HTTPTransport) {
    if (!UploadLog()) MoveLogToLocalLogFolder();
  } else {
    const std::u16string name = WideExtractFileName(job.LogFileName);
    std::error_code error;
    const FolderHandle* store = JobStoreFolder(error);
    // The folder the store gave the job, once it has made it.
    const std::u16string target = GetJobAttachmentFolder() + name;
    if (store) MoveFileNoReplace(pathFromWide(job.LogFileName), *store, pathFromWide(name), error);
    if (!error) {
      job.LogFileName = target;
    } else {
      job.Log.OpenLog(job.LogFileName);
      job.Log.LogError(
          WideFormat(msg::kUnableToMoveLog, {job.LogFileName, target, SystemErrorText(error)}),
          u"TransferLogFile");
      job.Log.CloseLog();
      MoveLogToLocalLogFolder();
    }
  }
  m_engine.Progress().EndProgressStep(msg::kTransferringLogFile);
  m_engine.TraceExit(u"TransferLogFile");
}

bool TJobCleanup::UploadLog() {
  TJobState& job = m_engine.Job();
  if (!WideFileExists(job.LogFileName)) return true;
  std::vector<std::uint8_t> content;
  try {
    content = ReadFileData(job.LogFileName);
  } catch (const std::system_error&) {
    return false;
  }
  TEngineDataAccess& data = m_engine.DataAccess();
  TMailMergeAttachmentsPayload& payload = data.MailMergeAttachments();
  payload.AttachmentPath = m_engine.AttachmentPathValue();
  payload.JobID = job.ID;
  payload.LoggingErrorMessage.clear();
  payload.MailMergeAttachments.clear();
  TMailMergeAttachment& item = payload.MailMergeAttachments.Add();
  item.Data = BinaryData(std::move(content));
  item.DestinationFileName = GetJobAttachmentFolder() + WideExtractFileName(job.LogFileName);
  item.OriginalFileName = job.LogFileName;
  m_engine.Progress().CalcLongProgressInterval(-1, 0);  // the default interval
  try {
    data.TransferMailMergeAttachments();
  } catch (const EEngineError& e) {
    // The user keeps the log when the server cannot take it; a cancel still ends the job.
    if (e.Code() != kErrHTTP) throw;
    return false;
  }
  // The local copy stays in the job folder, where the clean-up deletes it.
  return payload.MailMergeAttachments.count() == 1 &&
         payload.MailMergeAttachments.GetItem(0).Copied;
}

void TJobCleanup::MoveLogToLocalLogFolder() {
  TJobState& job = m_engine.Job();
  const std::u16string target =
      GetMailMergeLogPath(m_engine.UserIDValue()) + WideExtractFileName(job.LogFileName);
  std::error_code error;
  MoveFileNoReplace(pathFromWide(job.LogFileName), pathFromWide(target), error);
  if (!error) {
    job.LogFileName = target;
    return;
  }
  job.Log.OpenLog(job.LogFileName);
  job.Log.LogError(
      WideFormat(msg::kUnableToMoveLog, {job.LogFileName, target, SystemErrorText(error)}),
      u"TransferLogFile");
  job.Log.CloseLog();
}

void TJobCleanup::CleanUpFiles() {
  TJobState& job = m_engine.Job();
  m_engine.TraceEnter(u"CleanUpFiles");
  const bool preview = job.Source == MergeSource::MergePreview;
  try {
    if (m_engine.CleanUpFiles()) {
      // Only this job's files: other jobs of the user may still need theirs, so the
      // cache folder is never emptied wholesale.
      for (const std::u16string& file : job.TempFiles) RemoveFile(file);
      const bool onlyDataSource = ReadRegistryBool(u"OnlyCreateDataSource", false);
      if (!onlyDataSource) {
        if (!m_engine.WordCleanedUp()) TJobWord(m_engine).CleanUpWord();
        RemoveFile(job.TemplateFile);
        RemoveFile(job.DataSourceFile);
      }
      if (!preview) {
        const bool fax = job.Info && m_engine.OutputTo() == docw::otFax;
        const bool attachments = job.Info && m_engine.Info().get(u"DoAttachments").toBool();
        // Combined documents are shared by their recipients: each is removed once, below.
        for (int i = 0; i < job.StatusList.Count() && !job.CombinedOutput; ++i) {
          const TMailMergeStatusList& list = job.StatusList;
          // The fax programs spool their own copy when a fax is handed over: the one in
          // the user's fax folder serves no one once the job ends.
          if (fax) RemoveFile(list.GetFaxFileName(i));
          if (list.GetMoved(i)) continue;
          if (fax ? attachments : !list.GetTransferFailed(i)) RemoveFile(list.GetMergedFileName(i));
        }
        for (const std::u16string& file : job.CombinedFiles) RemoveFile(file);
        TEmailDelivery(m_engine).DeleteEmailBodyFiles();
      }
      if (job.OpenedLog) {
        const bool dropLog = job.EngineError == kErrCanceled || job.EngineError == kErrWordRunning;
        const bool failedRecipients = job.StatusList.GetIssuesCount() > 0 && !onlyDataSource;
        if (dropLog) {
          if (job.Log.IsOpen()) job.Log.CloseLog();
          RemoveFile(job.LogFileName);
        } else if (!failedRecipients) {
          if (job.Log.IsOpen()) {
            if (job.Log.ErrorCount() == 0) {
              job.Log.CloseLog();
              RemoveFile(job.LogFileName);
            }
          } else if (!job.Folder.empty() && WideExtractFilePath(job.LogFileName) == job.Folder) {
            RemoveFile(job.LogFileName);
          }
        }
      }
      if (job.FolderHold) job.FolderHold->release();
      if (!job.Folder.empty() && !preview) WideRemoveDir(job.Folder);
    }
  } catch (const std::exception& e) {
    m_engine.DebugMessage(utf8ToUtf16(e.what()), u"CleanUpFiles");
  }
  // What the job keeps in its folder (with the clean-up off, or a letter it could not
  // deliver) is the user's: the folder is no killed job's to remove.
  if (job.FolderHold) job.FolderHold->release();
  CloseMergeDocument();
  job.TempFiles.clear();
  m_engine.TraceExit(u"CleanUpFiles");
}

void TJobCleanup::CloseMergeDocument() {
  TJobState& job = m_engine.Job();
  if (!job.Document) return;
  try {
    const std::u16string fileName =
        LateBound(Variant(static_cast<IDispatch*>(job.Document.get()))).get(u"FileName").toString();
    if (!m_engine.CleanUpFiles()) {
      VARIANT_BOOL committed = VARIANT_FALSE;
      job.Document->Commit(&committed);
    }
    job.Document->Close();
    if (m_engine.CleanUpFiles()) {
      RemoveFile(fileName);
    } else if (!job.ID.empty() && !fileName.empty()) {
      const fs::path renamed =
          pathFromWide(fileName).parent_path() / pathFromWide(job.ID + u".qmd");
      std::error_code error;
      MoveFileNoReplace(pathFromWide(fileName), renamed, error);
      if (!error && !job.Folder.empty())
        MoveFileNoReplace(renamed, pathFromWide(job.Folder + job.ID + u".qmd"), error);
      if (error) m_engine.DebugMessage(utf8ToUtf16(error.message()), u"CleanUpFiles");
    }
  } catch (const std::exception& e) {
    m_engine.DebugMessage(utf8ToUtf16(e.what()), u"CleanUpFiles");
  }
  job.Document.reset();
  job.Info.reset();
}

}  // namespace qdx::engine
