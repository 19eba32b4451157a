// The steps of TMergedFiles. One apartment thread.
#include "engine/job/merged_files.h"

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "engine/data/data_access.h"
#include "engine/delivery/fax_delivery.h"
#include "engine/delivery/printing.h"
#include "engine/email/email_delivery.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job/file_date_time.h"
#include "engine/job/job_cleanup.h"
#include "engine/job/job_files.h"
#include "engine/job/merged_file_names.h"
#include "engine/job_context.h"
#include "engine/template/job_word.h"
#include "platform/base/atomic_file.h"
#include "platform/base/date_text.h"
#include "platform/base/unicode.h"
#include "platform/win/placed_file_notice.h"
#include "shared/file_security.h"
#include "shared/mail_merge_attachments_transfer.h"
#include "shared/transfer_util.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
namespace fs = std::filesystem;

// Paths of names in a folder: the letters of a job share their folders, whose text
// is converted once and again only when another folder comes (compared by its text).
class FolderPaths {
 public:
  fs::path operator()(std::u16string_view folder, std::u16string_view name) {
    if (folder.size() != m_folder.size() ||
        std::memcmp(folder.data(), m_folder.data(), folder.size() * sizeof(char16_t)) != 0) {
      m_folder = folder;
      m_folderUtf8 = utf16ToUtf8(folder);
    }
    std::string path = m_folderUtf8;
    path += utf16ToUtf8(name);
    return fs::path(std::move(path));
  }

 private:
  std::u16string m_folder;
  std::string m_folderUtf8;
};
}  // namespace

void TMergedFiles::NameMergedDocuments() {
  TJobState& job = m_engine.Job();
  m_engine.TraceEnter(u"NameMergedDocuments");
  const std::u16string templateName = m_engine.Info().get(u"TemplatePluginName").toString();
  const std::u16string templateToken =
      GetValidFileNameToken(templateName, msg::kDefaultDocumentToken);
  // Named one at a time: no list of every recipient's name or token is made.
  TRecipientTokens tokens;
  const TStatusPath::Text folder = TJobCleanup(m_engine).GetJobAttachmentFolder();
  // Recipients of one regarding share one description.
  TMailMergeStatus::WideText regarding, description = DocumentDescription(templateName, u"");
  // The four texts read and the two set, each alone: the entry's others stay unread.
  TMailMergeStatusList& list = job.StatusList;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.GetMergedFileName(i).empty()) continue;
    const std::u16string token = tokens.Next(
        WideTrim(list.GetFirstName(i) + u" " + list.GetLastName(i)), static_cast<std::size_t>(i));
    TMailMergeStatus::WideText entryRegarding = list.GetRegarding(i);
    if (entryRegarding != regarding.view()) {
      regarding = std::move(entryRegarding);
      description = DocumentDescription(templateName, regarding);
    }
    list.SetDescription(i, description);
    list.SetFileName(i, TStatusPath(folder, templateToken + u" (" + token + u") " +
                                                FormatFileDateTime(nowAsDate()) + u".doc"));
  }
  m_engine.TraceExit(u"NameMergedDocuments");
}

void TMergedFiles::DeliverDocuments() {
  TJobState& job = m_engine.Job();
  m_engine.TraceEnter(u"DeliverDocuments");
  switch (m_engine.OutputTo()) {
    case docw::otFile:
      for (int i = 0; i < job.StatusList.Count(); ++i)
        if (!job.StatusList.GetSkip(i)) job.StatusList.SetDelivered(i);
      break;
    case docw::otPrinter:
      TPrinting(m_engine).SendDocumentsToPrinter();
      break;
    case docw::otEmail:
      TEmailDelivery(m_engine).SendDocumentsViaEmail();
      break;
    case docw::otFax:
      // Word lets go of the merged files before a fax program reads them.
      TJobWord(m_engine).CleanUpWord();
      m_engine.Fax()->SendDocumentsViaFax(m_engine, *m_engine.JobData(), docw::otFax);
      break;
    default:
      break;
  }
  m_engine.TraceExit(u"DeliverDocuments");
}

void TMergedFiles::FailLetter(int entry) {
  // A letter that is not in the folder was not delivered: it gets no CRM rows and
  // the job reports it with the other failed recipients.
  TMailMergeStatusList& list = m_engine.Job().StatusList;
  list.SetTransferFailed(entry, true);
  list.SetAddToIssuesGroup(entry, true);
  list.SetStatusAndReason(entry, stFailed, rsDeliveryFailed);
}

void TMergedFiles::FailLettersNotStored(const std::map<int, fs::path>& copies) {
  TMailMergeStatusList& list = m_engine.Job().StatusList;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.GetStatus(i) != stDelivered || !list.GetTransferFailed(i)) continue;
    // The merged file stays in the job folder, which the store's error names.
    if (const auto copy = copies.find(i); copy != copies.end()) {
      std::error_code ignored;
      fs::remove(copy->second, ignored);
    }
    FailLetter(i);
  }
}

void TMergedFiles::TransferMergedFiles() {
  TJobState& job = m_engine.Job();
  const LateBound& info = m_engine.Info();
  const bool attachments = info.get(u"DoAttachments").toBool();
  const bool fileOutput = m_engine.OutputTo() == docw::otFile;
  if ((!attachments && !fileOutput) || job.StatusList.GetDeliveredCount() == 0) return;
  m_engine.TraceEnter(u"TransferMergedFiles");
  // Each entry's copy in the file folder, while the store may still refuse it.
  std::map<int, fs::path> copies;
  if (job.Source == MergeSource::MergeFromPlugin) {
    // A template run leaves its documents where Word wrote them.
    info.put(u"FileDirectory", Variant(job.Folder));
  } else if (fileOutput) {
    const std::u16string directory =
        WideIncludeTrailingPathDelimiter(info.get(u"FileDirectory").toString());
    if (!WideForceDirectories(directory))
      m_engine.LogError(WideFormat(msg::kDirectoryNotCreated, {directory}), u"TransferMergedFiles",
                        enginew::errOther);
    const std::u16string verb = attachments ? u"Copying" : u"Moving";
    const std::u16string lowerVerb = attachments ? u"copying" : u"moving";
    // The texts of the two paths are made only for a report of a failure.
    // cutEnd: where the part of the name that may be shortened ends; nameLimit: the
    // folder's longest name, where asked already.
    auto transfer = [&](const fs::path& from, const fs::path& to, std::size_t cutEnd,
                        const auto& source, const auto& target, fs::path* placed = nullptr,
                        std::size_t nameLimit = 0) {
      // A letter of the same name already in the folder (another job's) is kept:
      // this one takes a free name beside it.
      std::error_code error;
      const fs::path at = placeUnderFreeName(
          to,
          [&](const fs::path& to, std::error_code& e) {
            if (attachments)
              CopyFileNoReplace(from, to, e);
            else
              MoveFileNoReplace(from, to, e);
          },
          error, cutEnd, nameLimit);
      if (!error) {
        notePlacedFile(at);
        if (placed) *placed = at;
        return true;
      }
      ReportTransferError(lowerVerb, source, target, error);
      return false;
    };
    try {
      if (job.CombinedOutput) {
        const int count = static_cast<int>(job.CombinedFiles.size());
        m_engine.Progress().SetProgressMax(count);
        const std::u16string templateName = info.get(u"TemplatePluginName").toString();
        int entry = 0;
        const int notSkipped = job.StatusList.Count() - job.StatusList.GetSkippedCount();
        const int block = count == 1 ? notSkipped : job.ContactsPerDocument;
        const std::size_t templateTokenBytes =
            utf16ToUtf8(GetValidFileNameToken(templateName, msg::kDefaultDocumentToken)).size();
        for (int k = 0; k < count; ++k) {
          m_engine.Progress().CheckCanceled();
          m_engine.Progress().HandleProgress(
              WideFormat(msg::kCombinedToFileDirectory, {verb, k + 1, count}), k + 1, 500,
              BeforeStep::KeepLongProgress, AfterStep::NoLongProgress);
          const std::u16string target = directory + CombinedDocumentName(templateName, k, count) +
                                        u" " + FormatFileDateTime(nowAsDate()) + u".doc";
          // A long name loses the end of the template's part: the count and the time stay.
          const bool ok = transfer(pathFromWide(job.CombinedFiles[k]), pathFromWide(target),
                                   templateTokenBytes, job.CombinedFiles[k], target);
          // A moved file has left the job folder: the clean-up has nothing to remove.
          if (ok && !attachments) job.CombinedFiles[k].clear();
          for (int left = block; left > 0 && entry < job.StatusList.Count(); ++entry) {
            if (job.StatusList.Item(entry).Skip) continue;
            if (!ok) FailLetter(entry);
            --left;
          }
        }
      } else {
        const int total = job.StatusList.GetDeliveredCount();
        m_engine.Progress().SetProgressMax(total);
        // The two files and the flags only: the entries' other texts stay unread.
        TMailMergeStatusList& list = job.StatusList;
        FolderPaths sources, targets;
        const TStatusPath::Text directoryText(directory);
        // Its file system's limit, asked once for the letters: a folder made anew on
        // another file system meanwhile refuses a name too long for it, which fails
        // that letter as any refusal does.
        const std::size_t nameLimit = longestFileNameIn(pathFromWide(directory));
        int done = 0;
        for (int i = 0; i < list.Count(); ++i) {
          m_engine.Progress().CheckCanceled();
          if (list.GetStatus(i) != stDelivered) continue;
          ++done;
          m_engine.Progress().HandleProgress(WideFormat(msg::kToFileDirectory, {verb, done, total}),
                                             done, 500, BeforeStep::KeepLongProgress,
                                             AfterStep::NoLongProgress);
          // By its two whole paths: the rename looks each up once, in the folders they
          // name then, so a folder the host moves or makes anew between letters (it
          // runs at every progress report) needs no check of its own.
          const TStatusPath source = list.GetMergedFileName(i);
          const TStatusPath::Text name = list.GetFileName(i).Name();
          fs::path placed;
          const fs::path to = targets(directory, name.view());
          if (!transfer(sources(source.Folder().view(), source.Name().view()), to,
                        ShortenableNameEnd(to), source, TStatusPath(directoryText, name), &placed,
                        nameLimit))
            FailLetter(i);
          else if (!attachments)
            list.SetMoved(i, true);
          else
            copies.emplace(i, std::move(placed));
        }
      }
    } catch (...) {
      m_engine.Progress().SetProgressMax(100);
      throw;
    }
    m_engine.Progress().SetProgressMax(100);
  }
  if (attachments) {
    if (job.HTTPTransport)
      UploadToAttachmentStore();
    else
      CopyToAttachmentStore();
    // A combined document holds the letters of other recipients too: like a printed
    // one it stays delivered, and its recipients' rows say what is not attached.
    if (fileOutput && !job.CombinedOutput) FailLettersNotStored(copies);
  }
  m_engine.TraceExit(u"TransferMergedFiles");
}

void TMergedFiles::ReportTransferError(const std::u16string& lowerVerb,
                                       const std::u16string& source, const std::u16string& target,
                                       const std::error_code& error) {
  TJobState& job = m_engine.Job();
  std::u16string reason = utf8ToUtf16(error.message());
  if (reason.empty() || reason.back() != u'.') reason += u'.';
  job.Log.LogError(WideFormat(msg::kTransferError, {lowerVerb, source, target, reason}),
                   u"TransferMergedFiles");
  job.CopyError = true;
  m_engine.LogError(WideFormat(msg::kTransferErrorLogged, {lowerVerb, source, target}),
                    u"TransferMergedFiles", enginew::errOther);
}

void TMergedFiles::CopyToAttachmentStore() {
  TJobState& job = m_engine.Job();
  TJobCleanup cleanup(m_engine);
  // Made by this job, below the shared store and without following a link: another's
  // folder or a link planted under its name takes no letter (the job's folder takes the
  // next free name), and where none can be made each copy reports why.
  std::error_code folderError;
  const FolderHandle* store = cleanup.JobStoreFolder(folderError);
  const std::u16string folder = cleanup.GetJobAttachmentFolder();
  const TStatusPath::Text folderText(folder);
  if (!store)
    m_engine.LogError(WideFormat(msg::kDirectoryNotCreated, {folder}), u"TransferMergedFiles",
                      enginew::errOther);
  std::unique_ptr<TFileSecurity> security;
  try {
    if (store) security = std::make_unique<TFileSecurity>(folder);
  } catch (const EFileSecurityError&) {
    // The copies then keep the security a new file gets.
  }
  const int total = job.StatusList.GetDeliveredCount();
  m_engine.Progress().SetProgressMax(total);
  try {
    int done = 0;
    for (int i = 0; i < job.StatusList.Count(); ++i) {
      TStatusEdit status = job.StatusList.Edit(i);
      m_engine.Progress().CheckCanceled();
      if (status->Status != stDelivered) continue;
      ++done;
      m_engine.Progress().HandleProgress(WideFormat(msg::kCopyingToAttachmentPath, {done, total}),
                                         done, 500, BeforeStep::KeepLongProgress,
                                         AfterStep::NoLongProgress);
      // The store is shared: a name already taken there (by a file no row of this job
      // names) is kept, and the copy takes a new one, which its row then names.
      std::error_code error = folderError;
      fs::path stored;
      if (store) {
        const fs::path source = pathFromWide(status->MergedFileName.str());
        const fs::path name = pathFromWide(status->FileName.Name().view());
        stored = placeUnderFreeName(
            *store, name,
            [&](const fs::path& name, std::error_code& e) {
              CopyFileNoReplace(source, *store, name, e);
            },
            error, ShortenableNameEnd(name));
      }
      if (error) {
        status->TransferFailed = true;
        ReportTransferError(u"copying", status->MergedFileName, status->FileName, error);
        continue;
      }
      const std::u16string storedName = wideFromPath(stored);
      if (!(status->FileName.Name().view() == storedName) ||
          status->FileName.Folder().view() != folderText.view())
        status->FileName = TStatusPath(folderText, storedName);
      try {
        if (security) security->ApplyDefaultSecurityTo(status->FileName);
      } catch (const EFileSecurityError&) {
        // The document is in place; its security is the folder's business.
      }
    }
  } catch (...) {
    m_engine.Progress().SetProgressMax(100);
    throw;
  }
  m_engine.Progress().SetProgressMax(100);
}

namespace {
// Whether folder is one the server made in place of the folder asked ("ASKED/") where
// that name was taken: "ASKED (n)/" or "ASKED {GUID}/".
bool IsFreeFolderOf(std::u16string_view folder, std::u16string_view asked) {
  if (!asked.ends_with(u'/') || !folder.ends_with(u'/')) return false;
  return isFreeFolderNameOf(utf16ToUtf8(folder.substr(0, folder.size() - 1)),
                            utf16ToUtf8(asked.substr(0, asked.size() - 1)));
}
}  // namespace

void TMergedFiles::TakeStoredName(const std::u16string& mergedFile, const std::u16string& stored) {
  const int entry = m_engine.Job().StatusList.IndexOfMergedFileName(mergedFile);
  if (entry < 0) return;
  TStatusEdit status = m_engine.Job().StatusList.Edit(entry);
  if (status->FileName == stored) return;
  // Only another name in the job's own folder, or in the folder the server made in
  // its place ("FOLDER (n)/", "FOLDER {GUID}/"): the server chose it because the name
  // was taken; anything else is not the store's answer to this upload.
  const TStatusPath answered(stored);
  const std::u16string_view folder = answered.Folder().view();
  const std::u16string_view asked = status->FileName.Folder().view();
  if (answered.Name().empty()) return;
  if (folder != asked) {
    if (!IsFreeFolderOf(folder, asked)) return;
    m_engine.Job().StoreFolderName = std::u16string(folder);
  }
  status->FileName = answered;
}

void TMergedFiles::UploadToAttachmentStore() {
  TJobState& job = m_engine.Job();
  TEngineDataAccess& data = m_engine.DataAccess();
  TMailMergeAttachmentsPayload& payload = data.MailMergeAttachments();
  payload.AttachmentPath = m_engine.AttachmentPathValue();
  payload.JobID = job.ID;
  payload.UserID = m_engine.UserIDValue();
  payload.LoggingErrorMessage.clear();
  payload.MailMergeAttachments.clear();
  long long fileSize = -1;
  for (int i = 0; i < job.StatusList.Count(); ++i) {
    TStatusEdit status = job.StatusList.Edit(i);
    if (status->Status != stDelivered) continue;
    TMailMergeAttachment& item = payload.MailMergeAttachments.Add();
    item.AccountID = status->AccountID;
    item.AttachID = status->AttachmentID;
    item.Description = status->Description;
    item.DestinationFileName = status->FileName;
    item.OriginalFileName = status->MergedFileName;
    // A file that cannot be sent fails its recipient; its item still goes, empty.
    if (!WideFileExists(item.OriginalFileName)) {
      m_engine.LogError(WideFormat(msg::k571FileCouldFound, {item.OriginalFileName}),
                        u"TransferMergedFiles", enginew::errOther);
      status->TransferFailed = true;
      job.CopyError = true;
      continue;
    }
    try {
      item.Data = BinaryData(ReadFileData(item.OriginalFileName));
      if (fileSize < 0) fileSize = static_cast<long long>(item.Data.size());
    } catch (const std::exception&) {
      job.Log.LogException(std::current_exception());
      job.Log.LogError(WideFormat(msg::kFileNotTransferred, {item.OriginalFileName}),
                       u"TransferMergedFiles");
      status->TransferFailed = true;
      job.CopyError = true;
    }
  }
  const int count = payload.MailMergeAttachments.count();
  if (count == 0) return;
  m_engine.Progress().CalcLongProgressInterval(fileSize, count);
  data.TransferMailMergeAttachments();
  if (!payload.LoggingErrorMessage.empty()) {
    std::u16string text = payload.LoggingErrorMessage;
    if (text.back() != u'.') text += u'.';
    m_engine.LogError(WideFormat(msg::kAttachmentsLoggingError, {text}), u"TransferMergedFiles",
                      enginew::errOther);
  }
  for (int k = 0; k < payload.MailMergeAttachments.count(); ++k) {
    const TMailMergeAttachment& item = payload.MailMergeAttachments.GetItem(k);
    if (item.Copied) {
      TakeStoredName(item.OriginalFileName, item.DestinationFileName);
      continue;
    }
    const int entry = job.StatusList.IndexOfMergedFileName(item.OriginalFileName);
    if (entry >= 0) job.StatusList.SetTransferFailed(entry, true);
    job.CopyError = true;
    std::u16string reason = item.ErrorMessage;
    if (!reason.empty() && reason.back() != u'.') reason += u'.';
    m_engine.LogError(
        reason.empty()
            ? WideFormat(msg::kUnknownTransferError, {item.OriginalFileName})
            : WideFormat(msg::kFileNotTransferredReason, {item.OriginalFileName, reason}),
        u"TransferMergedFiles", enginew::errOther);
  }
}

}  // namespace qdx::engine
