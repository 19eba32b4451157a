// The end of a job: the log of a job that logged errors is kept (in the job's
// attachment folder, or the user's local log folder), Word is quit once in the
// life of the engine object, and the job's own files and the merge document are
// put away. Nothing here stops the clean-up: failures become debug messages. One
// apartment thread.
#include <filesystem>

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job/file_date_time.h"
#include "engine/job/job_files.h"
#include "engine/mail_merge_engine.h"
#include "platform/base/unicode.h"
#include "shared/path_mgr.h"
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

std::u16string TMailMergeEngine::GetJobAttachmentFolder() const {
  return WideIncludeTrailingPathDelimiter(m_attachmentPath) + u"Mail Merge/" + m_userID + u" (" +
         FormatFileDateTime(m_job->Start) + u")/";
}

void TMailMergeEngine::TransferLogFile() {
  TraceEnter(u"TransferLogFile");
  if (m_job->Log.ErrorCount() == 0) {
    TraceExit(u"TransferLogFile");
    return;
  }
  BeginProgressStep(msg::kTransferringLogFile, 25, 500);
  m_job->Log.CloseLog();
  if (m_job->HTTPTransport) {
    // The upload of the log to the web server is not built: the log stays with the
    // user, as after a failed upload.
    MoveLogToLocalLogFolder();
  } else {
    const std::u16string folder = GetJobAttachmentFolder();
    const std::u16string target = folder + WideExtractFileName(m_job->LogFileName);
    std::error_code error;
    fs::create_directories(pathFromWide(folder), error);
    if (!error) MoveFileNoReplace(pathFromWide(m_job->LogFileName), pathFromWide(target), error);
    if (!error) {
      m_job->LogFileName = target;
    } else {
      m_job->Log.OpenLog(m_job->LogFileName);
      m_job->Log.LogError(
          WideFormat(msg::kUnableToMoveLog, {m_job->LogFileName, target, SystemErrorText(error)}),
          u"TransferLogFile");
      m_job->Log.CloseLog();
      MoveLogToLocalLogFolder();
    }
  }
  EndProgressStep(msg::kTransferringLogFile);
  TraceExit(u"TransferLogFile");
}

void TMailMergeEngine::MoveLogToLocalLogFolder() {
  const std::u16string target =
      GetMailMergeLogPath(m_userID) + WideExtractFileName(m_job->LogFileName);
  std::error_code error;
  MoveFileNoReplace(pathFromWide(m_job->LogFileName), pathFromWide(target), error);
  if (!error) {
    m_job->LogFileName = target;
    return;
  }
  m_job->Log.OpenLog(m_job->LogFileName);
  m_job->Log.LogError(
      WideFormat(msg::kUnableToMoveLog, {m_job->LogFileName, target, SystemErrorText(error)}),
      u"TransferLogFile");
  m_job->Log.CloseLog();
}

bool TMailMergeEngine::IsKeptWordIdle() const {
  // Outlook's own editor is not part of this platform: no Word is kept for it.
  return false;
}

void TMailMergeEngine::CleanUpWord() {
  if (m_wordCleanedUp || (!m_quitWord && !IsKeptWordIdle())) return;
  TraceEnter(u"CleanUpWord");
  m_wordCleanedUp = true;
  if (m_job->Word) {
    try {
      DebugMessage(u"Attempting to Quit Word");
      try {
        CloseActiveDocument();
      } catch (const ComError&) {
        // Quitting closes it all the same.
      }
      m_job->Word->call(u"Quit", {Variant(0)});
    } catch (const ComError& e) {
      DebugMessage(u"Word cleanup error: " + e.description(), u"CleanUpWord");
    }
    m_job->WordDocument.reset();
    m_job->Word.reset();
  }
  TraceExit(u"CleanUpWord");
}

void TMailMergeEngine::DeleteEmailBodyFiles() {
  for (int i = 0; i < m_job->StatusList.Count(); ++i) {
    const TMailMergeStatus& status = m_job->StatusList.Item(i);
    RemoveFile(status.HTMLFileName);
    if (!status.HTMLFileName.empty()) {
      // Word keeps an HTML page's pictures in a folder beside it.
      std::error_code ignored;
      fs::remove_all(pathFromWide(WideChangeFileExt(status.HTMLFileName, u"") + u"_files"),
                     ignored);
    }
    RemoveFile(status.TextFileName);
  }
}

void TMailMergeEngine::CleanUpFiles() {
  TraceEnter(u"CleanUpFiles");
  const bool preview = m_job->Source == MergeSource::MergePreview;
  try {
    if (m_cleanUpFiles) {
      // Only this job's files: other jobs of the user may still need theirs, so the
      // cache folder is never emptied wholesale.
      for (const std::u16string& file : m_job->TempFiles) RemoveFile(file);
      const bool onlyDataSource = ReadRegistryBool(u"OnlyCreateDataSource", false);
      if (!onlyDataSource) {
        if (!m_wordCleanedUp) CleanUpWord();
        RemoveFile(m_job->TemplateFile);
        RemoveFile(m_job->DataSourceFile);
      }
      if (!preview) {
        const bool fax = m_job->Info && OutputTo() == docw::otFax;
        const bool attachments = m_job->Info && Info().get(u"DoAttachments").toBool();
        std::vector<std::u16string> done;
        for (int i = 0; i < m_job->StatusList.Count(); ++i) {
          const TMailMergeStatus& status = m_job->StatusList.Item(i);
          if (fax ? attachments : !status.TransferFailed) RemoveFile(status.MergedFileName);
        }
        for (const std::u16string& file : m_job->CombinedFiles) RemoveFile(file);
        DeleteEmailBodyFiles();
      }
      if (m_job->OpenedLog) {
        const bool dropLog =
            m_job->EngineError == kErrCanceled || m_job->EngineError == kErrWordRunning;
        const bool failedRecipients = m_job->StatusList.GetIssuesCount() > 0 && !onlyDataSource;
        if (dropLog) {
          if (m_job->Log.IsOpen()) m_job->Log.CloseLog();
          RemoveFile(m_job->LogFileName);
        } else if (!failedRecipients) {
          if (m_job->Log.IsOpen()) {
            if (m_job->Log.ErrorCount() == 0) {
              m_job->Log.CloseLog();
              RemoveFile(m_job->LogFileName);
            }
          } else if (!m_job->Folder.empty() &&
                     WideExtractFilePath(m_job->LogFileName) == m_job->Folder) {
            RemoveFile(m_job->LogFileName);
          }
        }
      }
      if (!m_job->Folder.empty() && !preview) WideRemoveDir(m_job->Folder);
    }
  } catch (const std::exception& e) {
    DebugMessage(utf8ToUtf16(e.what()), u"CleanUpFiles");
  }
  CloseMergeDocument();
  m_job->TempFiles.clear();
  TraceExit(u"CleanUpFiles");
}

void TMailMergeEngine::CloseMergeDocument() {
  if (!m_job->Document) return;
  try {
    const std::u16string fileName =
        LateBound(Variant(static_cast<IDispatch*>(m_job->Document.get())))
            .get(u"FileName")
            .toString();
    if (!m_cleanUpFiles) {
      VARIANT_BOOL committed = VARIANT_FALSE;
      m_job->Document->Commit(&committed);
    }
    m_job->Document->Close();
    if (m_cleanUpFiles) {
      RemoveFile(fileName);
    } else if (!m_job->ID.empty() && !fileName.empty()) {
      const fs::path renamed =
          pathFromWide(fileName).parent_path() / pathFromWide(m_job->ID + u".qmd");
      std::error_code error;
      MoveFileNoReplace(pathFromWide(fileName), renamed, error);
      if (!error && !m_job->Folder.empty())
        MoveFileNoReplace(renamed, pathFromWide(m_job->Folder + m_job->ID + u".qmd"), error);
      if (error) DebugMessage(utf8ToUtf16(error.message()), u"CleanUpFiles");
    }
  } catch (const std::exception& e) {
    DebugMessage(utf8ToUtf16(e.what()), u"CleanUpFiles");
  }
  m_job->Document.reset();
  m_job->Info.reset();
}

}  // namespace qdx::engine
