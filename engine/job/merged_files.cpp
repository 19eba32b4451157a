// Merged documents as files: their final names (template, recipient and the moment
// of naming; unique within the job even after the characters a file name cannot
// hold are replaced), file delivery, and the transfer into the user's file folder,
// which never replaces a file already there. One apartment thread.
#include <filesystem>
#include <map>
#include <set>

#include "engine/delivery/fax_delivery.h"
#include "engine/delivery/printing.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job/file_date_time.h"
#include "engine/job/job_files.h"
#include "engine/job/merged_file_names.h"
#include "engine/mail_merge_engine.h"
#include "platform/base/date_text.h"
#include "platform/base/unicode.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
namespace fs = std::filesystem;

bool IsBlank(char16_t c) {
  return c == u' ' || c < 0x20;
}

struct CaseInsensitiveLess {
  bool operator()(const std::u16string& a, const std::u16string& b) const {
    return WideCompareText(a, b) < 0;
  }
};
}  // namespace

std::u16string GetValidFileNameToken(std::u16string_view text, std::u16string_view fallback) {
  if (fallback.empty())
    RaiseEngineError(msg::k536DefaultValueProvidedGetValidFileNameToken, kErrInternal);
  std::u16string token(text);
  for (char16_t& c : token) {
    if (std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos) c = u' ';
  }
  std::size_t first = 0;
  while (first < token.size() && IsBlank(token[first])) ++first;
  std::size_t last = token.size();
  while (last > first && IsBlank(token[last - 1])) --last;
  token = token.substr(first, last - first);
  return token.empty() ? std::u16string(fallback) : token;
}

std::vector<std::u16string> UniqueRecipientTokens(const std::vector<RecipientName>& names) {
  std::set<std::u16string, CaseInsensitiveLess> used;
  std::map<std::u16string, int, CaseInsensitiveLess> duplicates;
  std::vector<std::u16string> tokens;
  tokens.reserve(names.size());
  for (const RecipientName& recipient : names) {
    // Names compare after sanitising: "A/B" and "A:B" are one file name.
    const std::u16string token = GetValidFileNameToken(
        recipient.name, msg::kDefaultContactToken + AnsiToWide(std::to_string(recipient.position)));
    if (used.insert(token).second) {
      tokens.push_back(token);
      continue;
    }
    int& count = duplicates[token];
    std::u16string candidate;
    do {
      candidate = token + AnsiToWide(std::to_string(++count + 1));
    } while (!used.insert(candidate).second);
    tokens.push_back(candidate);
  }
  return tokens;
}

std::u16string DocumentDescription(const std::u16string& templateName,
                                   const std::u16string& regarding) {
  std::u16string name = templateName;
  if (WideTrim(name).empty()) name = msg::kDefaultDocumentToken;
  return regarding.empty() ? name : name + u" (" + regarding + u")";
}

void TMailMergeEngine::NameMergedDocuments() {
  TraceEnter(u"NameMergedDocuments");
  const std::u16string templateName = Info().get(u"TemplatePluginName").toString();
  const std::u16string templateToken =
      GetValidFileNameToken(templateName, msg::kDefaultDocumentToken);
  std::vector<RecipientName> names;
  std::vector<int> entries;
  for (int i = 0; i < m_job->StatusList.Count(); ++i) {
    const TMailMergeStatus& status = m_job->StatusList.Item(i);
    if (status.MergedFileName.empty()) continue;
    names.push_back(
        {WideTrim(status.FirstName + u" " + status.LastName), static_cast<std::size_t>(i)});
    entries.push_back(i);
  }
  const std::vector<std::u16string> tokens = UniqueRecipientTokens(names);
  const std::u16string folder = GetJobAttachmentFolder();
  for (std::size_t k = 0; k < entries.size(); ++k) {
    TMailMergeStatus& status = m_job->StatusList.Item(entries[k]);
    status.Description = DocumentDescription(templateName, status.Regarding);
    status.FileName = folder + templateToken + u" (" + tokens[k] + u") " +
                      FormatFileDateTime(nowAsDate()) + u".doc";
  }
  TraceExit(u"NameMergedDocuments");
}

void TMailMergeEngine::DeliverDocuments() {
  TraceEnter(u"DeliverDocuments");
  switch (OutputTo()) {
    case docw::otFile:
      for (int i = 0; i < m_job->StatusList.Count(); ++i)
        if (!m_job->StatusList.GetSkip(i)) m_job->StatusList.SetDelivered(i);
      break;
    case docw::otPrinter:
      TPrinting(*this).SendDocumentsToPrinter();
      break;
    case docw::otEmail:
      SendDocumentsViaEmail();
      break;
    case docw::otFax:
      // Word lets go of the merged files before a fax program reads them.
      CleanUpWord();
      m_fax->SendDocumentsViaFax(*this, *m_jobData, docw::otFax);
      break;
    default:
      break;
  }
  TraceExit(u"DeliverDocuments");
}

void TMailMergeEngine::TransferMergedFiles() {
  const LateBound& info = Info();
  const bool attachments = info.get(u"DoAttachments").toBool();
  const bool fileOutput = OutputTo() == docw::otFile;
  if ((!attachments && !fileOutput) || m_job->StatusList.GetDeliveredCount() == 0) return;
  TraceEnter(u"TransferMergedFiles");
  if (m_job->Source == MergeSource::MergeFromPlugin) {
    // A template run leaves its documents where Word wrote them.
    info.put(u"FileDirectory", Variant(m_job->Folder));
  } else if (fileOutput) {
    const std::u16string directory =
        WideIncludeTrailingPathDelimiter(info.get(u"FileDirectory").toString());
    if (!WideForceDirectories(directory))
      LogError(WideFormat(msg::kDirectoryNotCreated, {directory}), u"TransferMergedFiles",
               enginew::errOther);
    const std::u16string verb = attachments ? u"Copying" : u"Moving";
    const std::u16string lowerVerb = attachments ? u"copying" : u"moving";
    auto transfer = [&](const std::u16string& source, const std::u16string& target) {
      std::error_code error;
      if (attachments)
        CopyFileNoReplace(pathFromWide(source), pathFromWide(target), error);
      else
        MoveFileNoReplace(pathFromWide(source), pathFromWide(target), error);
      if (!error) return true;
      std::u16string reason = utf8ToUtf16(error.message());
      if (reason.empty() || reason.back() != u'.') reason += u'.';
      m_job->Log.LogError(WideFormat(msg::kTransferError, {lowerVerb, source, target, reason}),
                          u"TransferMergedFiles");
      m_job->CopyError = true;
      LogError(WideFormat(msg::kTransferErrorLogged, {lowerVerb, source, target}),
               u"TransferMergedFiles", enginew::errOther);
      return false;
    };
    try {
      if (m_job->CombinedOutput) {
        const int count = static_cast<int>(m_job->CombinedFiles.size());
        SetProgressMax(count);
        const std::u16string templateToken = GetValidFileNameToken(
            info.get(u"TemplatePluginName").toString(), msg::kDefaultDocumentToken);
        int entry = 0;
        const int notSkipped = m_job->StatusList.Count() - m_job->StatusList.GetSkippedCount();
        const int block = count == 1 ? notSkipped : m_job->ContactsPerDocument;
        for (int k = 0; k < count; ++k) {
          CheckCanceled();
          HandleProgress(WideFormat(msg::kCombinedToFileDirectory, {verb, k + 1, count}), k + 1,
                         500, BeforeStep::KeepLongProgress, AfterStep::NoLongProgress);
          const std::u16string target =
              directory + templateToken + u" (" + AnsiToWide(std::to_string(k + 1)) + u" of " +
              AnsiToWide(std::to_string(count)) + u") " + FormatFileDateTime(nowAsDate()) + u".doc";
          const bool ok = transfer(m_job->CombinedFiles[k], target);
          for (int left = block; left > 0 && entry < m_job->StatusList.Count(); ++entry) {
            if (m_job->StatusList.Item(entry).Skip) continue;
            m_job->StatusList.Item(entry).TransferFailed = !ok;
            --left;
          }
        }
      } else {
        const int total = m_job->StatusList.GetDeliveredCount();
        SetProgressMax(total);
        int done = 0;
        for (int i = 0; i < m_job->StatusList.Count(); ++i) {
          TMailMergeStatus& status = m_job->StatusList.Item(i);
          CheckCanceled();
          if (status.Status != stDelivered) continue;
          ++done;
          HandleProgress(WideFormat(msg::kToFileDirectory, {verb, done, total}), done, 500,
                         BeforeStep::KeepLongProgress, AfterStep::NoLongProgress);
          status.TransferFailed =
              !transfer(status.MergedFileName, directory + WideExtractFileName(status.FileName));
        }
      }
    } catch (...) {
      SetProgressMax(100);
      throw;
    }
    SetProgressMax(100);
  }
  TraceExit(u"TransferMergedFiles");
}

}  // namespace qdx::engine
