// The bodies of an e-mail job: each recipient's merged document saved again by Word
// as plain text or as HTML in the job folder, for the transport to send. One
// apartment thread.
#include "engine/mail_merge_engine.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "shared/path_mgr.h"

namespace qdx::engine {

namespace {

constexpr char16_t kToPlainText[] = u"Converting %s to plain text...";
constexpr char16_t kToHTML[] = u"Converting %s to HTML...";
// Word's save formats.
constexpr int wdFormatText = 2;
constexpr int wdFormatFilteredHTML = 10;

enum class BodyFormat { PlainText, HTML };

}  // namespace

void TMailMergeEngine::TransformDocuments() {
  if (OutputTo() != docw::otEmail) return;
  std::optional<BodyFormat> format;
  switch (m_emailSystem) {
    case enginew::emailExchange:
    case enginew::emailQuendrel:
      format = BodyFormat::PlainText;
      break;
    case enginew::emailOutlook: {
      const int emailFormat = Info().get(u"EmailFormat").toInt32();
      if (emailFormat == 0) format = BodyFormat::HTML;
      if (emailFormat == 1) format = BodyFormat::PlainText;
      break;
    }
    default:
      break;
  }
  if (!format) return;
  TraceEnter(u"TransformDocuments");
  const bool html = *format == BodyFormat::HTML;
  CloseActiveDocument();
  const int count = m_job->StatusList.Count();
  const std::u16string noun =
      count - m_job->StatusList.GetSkippedCount() < 2 ? u"document" : u"documents";
  const std::u16string text = WideFormat(html ? kToHTML : kToPlainText, {noun});
  SetProgressMax(count);
  try {
    for (int i = 0; i < count; ++i) {
      // Only the HTML conversion may be cancelled between documents.
      if (html) CheckCanceled();
      HandleProgress(text, i + 1, 500, BeforeStep::KeepLongProgress, AfterStep::NoLongProgress);
      TMailMergeStatus& entry = m_job->StatusList.Item(i);
      if (entry.Skip) continue;
      const LateBound document = OpenDocument(entry.MergedFileName, kMergedDocumentFormat);
      const std::u16string body = m_job->Folder + NewGUIDText() + (html ? u".htm" : u".txt");
      if (html) {
        document.call(u"SaveAs", {Variant(body), Variant(wdFormatFilteredHTML)},
                      {{u"AddToRecentFiles", Variant(false)}});
        entry.HTMLFileName = body;
      } else {
        document.call(u"SaveAs", {Variant(body), Variant(wdFormatText)},
                      {{u"AddToRecentFiles", Variant(false)},
                       {u"Encoding", Variant(1200)},
                       {u"InsertLineBreaks", Variant(false)},
                       {u"AllowSubstitutions", Variant(false)},
                       {u"LineEnding", Variant(0)},
                       {u"AddBiDiMarks", Variant(true)}});
        entry.TextFileName = body;
      }
      CloseActiveDocument();
    }
  } catch (...) {
    SetProgressMax(100);
    throw;
  }
  SetProgressMax(100);
  TraceExit(u"TransformDocuments");
}

}  // namespace qdx::engine
