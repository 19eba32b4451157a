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
         FormatFileDateTime(m_jobStart) + u")/";
}

void TMailMergeEngine::TransferLogFile() {
  TraceEnter(u"TransferLogFile");
  if (m_log.ErrorCount() == 0) {
    TraceExit(u"TransferLogFile");
    return;
  }
  BeginProgressStep(msg::kTransferringLogFile, 25, 500);
  m_log.CloseLog();
  if (m_httpTransport) {
    // The upload of the log to the web server is not built: the log stays with the
    // user, as after a failed upload.
    MoveLogToLocalLogFolder();
  } else {
    const std::u16string folder = GetJobAttachmentFolder();
    const std::u16string target = folder + WideExtractFileName(m_logFileName);
    std::error_code error;
    fs::create_directories(pathFromWide(folder), error);
    if (!error) MoveFileNoReplace(pathFromWide(m_logFileName), pathFromWide(target), error);
    if (!error) {
      m_logFileName = target;
    } else {
      m_log.OpenLog(m_logFileName);
      m_log.LogError(
          WideFormat(msg::kUnableToMoveLog, {m_logFileName, target, SystemErrorText(error)}),
          u"TransferLogFile");
      m_log.CloseLog();
      MoveLogToLocalLogFolder();
    }
  }
  EndProgressStep(msg::kTransferringLogFile);
  TraceExit(u"TransferLogFile");
}

void TMailMergeEngine::MoveLogToLocalLogFolder() {
  const std::u16string target = GetMailMergeLogPath(m_userID) + WideExtractFileName(m_logFileName);
  std::error_code error;
  MoveFileNoReplace(pathFromWide(m_logFileName), pathFromWide(target), error);
  if (!error) {
    m_logFileName = target;
    return;
  }
  m_log.OpenLog(m_logFileName);
  m_log.LogError(WideFormat(msg::kUnableToMoveLog, {m_logFileName, target, SystemErrorText(error)}),
                 u"TransferLogFile");
  m_log.CloseLog();
}

bool TMailMergeEngine::IsKeptWordIdle() const {
  // Outlook's own editor is not part of this platform: no Word is kept for it.
  return false;
}

void TMailMergeEngine::CleanUpWord() {
  if (m_wordCleanedUp || (!m_quitWord && !IsKeptWordIdle())) return;
  TraceEnter(u"CleanUpWord");
  m_wordCleanedUp = true;
  if (m_word) {
    try {
      DebugMessage(u"Attempting to Quit Word");
      try {
        CloseActiveDocument();
      } catch (const ComError&) {
        // Quitting closes it all the same.
      }
      m_word->call(u"Quit", {Variant(0)});
    } catch (const ComError& e) {
      DebugMessage(u"Word cleanup error: " + e.description(), u"CleanUpWord");
    }
    m_wordDocument.reset();
    m_word.reset();
  }
  TraceExit(u"CleanUpWord");
}

void TMailMergeEngine::DeleteEmailBodyFiles() {
  for (int i = 0; i < m_statusList.Count(); ++i) {
    const TMailMergeStatus& status = m_statusList.Item(i);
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
  const bool preview = m_mergeSource == MergeSource::MergePreview;
  try {
    if (m_cleanUpFiles) {
      // Only this job's files: other jobs of the user may still need theirs, so the
      // cache folder is never emptied wholesale.
      for (const std::u16string& file : m_tempFiles) RemoveFile(file);
      const bool onlyDataSource = ReadRegistryBool(u"OnlyCreateDataSource", false);
      if (!onlyDataSource) {
        if (!m_wordCleanedUp) CleanUpWord();
        RemoveFile(m_templateFile);
        RemoveFile(m_dataSourceFile);
      }
      if (!preview) {
        const bool fax = m_info && OutputTo() == docw::otFax;
        const bool attachments = m_info && Info().get(u"DoAttachments").toBool();
        std::vector<std::u16string> done;
        for (int i = 0; i < m_statusList.Count(); ++i) {
          const TMailMergeStatus& status = m_statusList.Item(i);
          if (fax ? attachments : !status.TransferFailed) RemoveFile(status.MergedFileName);
        }
        for (const std::u16string& file : m_combinedFiles) RemoveFile(file);
        DeleteEmailBodyFiles();
      }
      if (m_jobOpenedLog) {
        const bool dropLog =
            m_jobEngineError == kErrCanceled || m_jobEngineError == kErrWordRunning;
        const bool failedRecipients = m_statusList.GetIssuesCount() > 0 && !onlyDataSource;
        if (dropLog) {
          if (m_log.IsOpen()) m_log.CloseLog();
          RemoveFile(m_logFileName);
        } else if (!failedRecipients) {
          if (m_log.IsOpen()) {
            if (m_log.ErrorCount() == 0) {
              m_log.CloseLog();
              RemoveFile(m_logFileName);
            }
          } else if (!m_jobFolder.empty() && WideExtractFilePath(m_logFileName) == m_jobFolder) {
            RemoveFile(m_logFileName);
          }
        }
      }
      if (!m_jobFolder.empty() && !preview) WideRemoveDir(m_jobFolder);
    }
  } catch (const std::exception& e) {
    DebugMessage(utf8ToUtf16(e.what()), u"CleanUpFiles");
  }
  CloseMergeDocument();
  m_tempFiles.clear();
  TraceExit(u"CleanUpFiles");
}

void TMailMergeEngine::CloseMergeDocument() {
  if (!m_document) return;
  try {
    const std::u16string fileName =
        LateBound(Variant(static_cast<IDispatch*>(m_document.get()))).get(u"FileName").toString();
    if (!m_cleanUpFiles) {
      VARIANT_BOOL committed = VARIANT_FALSE;
      m_document->Commit(&committed);
    }
    m_document->Close();
    if (m_cleanUpFiles) {
      RemoveFile(fileName);
    } else if (!m_jobID.empty() && !fileName.empty()) {
      const fs::path renamed =
          pathFromWide(fileName).parent_path() / pathFromWide(m_jobID + u".qmd");
      std::error_code error;
      MoveFileNoReplace(pathFromWide(fileName), renamed, error);
      if (!error && !m_jobFolder.empty())
        MoveFileNoReplace(renamed, pathFromWide(m_jobFolder + m_jobID + u".qmd"), error);
      if (error) DebugMessage(utf8ToUtf16(error.message()), u"CleanUpFiles");
    }
  } catch (const std::exception& e) {
    DebugMessage(utf8ToUtf16(e.what()), u"CleanUpFiles");
  }
  m_document.reset();
  m_info.reset();
}

}  // namespace qdx::engine
