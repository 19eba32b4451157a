// The bodies of an e-mail job: each recipient's merged document saved again by Word
// as plain text or as HTML in the job folder, for the transport to send, and
// deleted with the job's files. One apartment thread.
#include <filesystem>

#include "engine/email/email_delivery.h"
#include "engine/job_context.h"
#include "engine/template/job_word.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "shared/path_mgr.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
namespace fs = std::filesystem;

constexpr char16_t kToPlainText[] = u"Converting %s to plain text...";
constexpr char16_t kToHTML[] = u"Converting %s to HTML...";
// Word's save formats.
constexpr int wdFormatText = 2;
constexpr int wdFormatFilteredHTML = 10;

enum class BodyFormat { PlainText, HTML };

}  // namespace

void TEmailDelivery::TransformDocuments() {
  if (m_engine.OutputTo() != docw::otEmail) return;
  std::optional<BodyFormat> format;
  switch (m_engine.EmailSystemValue()) {
    case enginew::emailExchange:
    case enginew::emailQuendrel:
      format = BodyFormat::PlainText;
      break;
    case enginew::emailOutlook: {
      const int emailFormat = m_engine.Info().get(u"EmailFormat").toInt32();
      if (emailFormat == 0) format = BodyFormat::HTML;
      if (emailFormat == 1) format = BodyFormat::PlainText;
      break;
    }
    default:
      break;
  }
  if (!format) return;
  TJobState& job = m_engine.Job();
  m_engine.TraceEnter(u"TransformDocuments");
  const bool html = *format == BodyFormat::HTML;
  TJobWord word(m_engine);
  word.CloseActiveDocument();
  const int count = job.StatusList.Count();
  const std::u16string noun =
      count - job.StatusList.GetSkippedCount() < 2 ? u"document" : u"documents";
  const std::u16string text = WideFormat(html ? kToHTML : kToPlainText, {noun});
  m_engine.Progress().SetProgressMax(count);
  try {
    for (int i = 0; i < count; ++i) {
      // Only the HTML conversion may be cancelled between documents.
      if (html) m_engine.Progress().CheckCanceled();
      m_engine.Progress().HandleProgress(text, i + 1, 500, BeforeStep::KeepLongProgress,
                                         AfterStep::NoLongProgress);
      TStatusEdit entry = job.StatusList.Edit(i);
      if (entry->Skip) continue;
      const LateBound document = word.OpenDocument(entry->MergedFileName, kMergedDocumentFormat);
      const std::u16string body = job.Folder + NewGUIDText() + (html ? u".htm" : u".txt");
      if (html) {
        document.call(u"SaveAs", {Variant(body), Variant(wdFormatFilteredHTML)},
                      {{u"AddToRecentFiles", Variant(false)}});
        entry->HTMLFileName = body;
      } else {
        document.call(u"SaveAs", {Variant(body), Variant(wdFormatText)},
                      {{u"AddToRecentFiles", Variant(false)},
                       {u"Encoding", Variant(1200)},
                       {u"InsertLineBreaks", Variant(false)},
                       {u"AllowSubstitutions", Variant(false)},
                       {u"LineEnding", Variant(0)},
                       {u"AddBiDiMarks", Variant(true)}});
        entry->TextFileName = body;
      }
      word.CloseActiveDocument();
    }
  } catch (...) {
    m_engine.Progress().SetProgressMax(100);
    throw;
  }
  m_engine.Progress().SetProgressMax(100);
  m_engine.TraceExit(u"TransformDocuments");
}

void TEmailDelivery::DeleteEmailBodyFiles() {
  const TMailMergeStatusList& list = m_engine.StatusList();
  for (int i = 0; i < list.Count(); ++i) {
    const TMailMergeStatus::WideText html = list.GetHTMLFileName(i);
    if (!html.empty()) {
      WideDeleteFile(html);
      // Word keeps an HTML page's pictures in a folder beside it.
      std::error_code ignored;
      fs::remove_all(pathFromWide(WideChangeFileExt(html, u"") + u"_files"), ignored);
    }
    const TMailMergeStatus::WideText text = list.GetTextFileName(i);
    if (!text.empty()) WideDeleteFile(text);
  }
}

}  // namespace qdx::engine
