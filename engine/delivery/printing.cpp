// Delivery to the printer: the host's printer choice for sales-process runs, then
// each merged document (one per recipient, or one per block of recipients when
// Word combined them) opened in the job's Word, set to the job's printer without
// touching the system's default, and printed in the foreground. A missing file
// fails only its recipients. One apartment thread.
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/host/host_events.h"
#include "engine/mail_merge_engine.h"
#include "platform/base/unicode.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
constexpr int kErrPrinterInformation = 539;
constexpr char16_t kSelectDocumentPrinter[] = u"Select Document Printer";
constexpr char16_t kPrintingCombined[] = u"Printing combined document %d of %d...";
constexpr char16_t kPrintingDocument[] = u"Printing document %d of %d...";
constexpr char16_t kBeginPrinting[] = u"Begin printing %s.";
constexpr char16_t kEndPrinting[] = u"End printing %s.";
constexpr char16_t kNotPrinted[] =
    u"The document \"%s\" could not be printed for \"%s (%s)\" because it could not be found.";
// The job checks refuse Word before version 14, so merged documents always open in
// the format of Word 10 and later.
constexpr int kMergedDocumentFormat = 1;
}  // namespace

bool TMailMergeEngine::SelectPrinter(std::u16string_view caption, std::u16string& printer) {
  HideProgress();
  const EventAnswers answers = Exchange(
      enginew::kOnSelectPrinter, {Variant(std::u16string(caption))}, event_values::SelectPrinter());
  if (!answers.Succeeded() && answers.Canceled()) {
    RequestCancel(CancelPrompt::Confirm);
    return false;
  }
  JudgeOutcome(answers, kErrPrinterInformation, msg::k539UnknownErrorGettingPrinterInformation,
               msg::k539ErrorGettingPrinterInformation, ErrorJoin::Append);
  printer = answers[u"Printer"].toString();
  return true;
}

void TMailMergeEngine::SendDocumentsToPrinter() {
  if (OutputTo() != docw::otPrinter) return;
  TraceEnter(u"SendDocumentsToPrinter");
  if (IsSalesProcessRun()) {
    std::u16string printer;
    if (!SelectPrinter(kSelectDocumentPrinter, printer)) {
      TraceExit(u"SendDocumentsToPrinter");
      return;
    }
    Info().put(u"PrinterName", Variant(printer));
  }
  const int total = m_job->StatusList.Count() - m_job->StatusList.GetSkippedCount();
  if (m_job->CombinedOutput) {
    const int count = static_cast<int>(m_job->CombinedFiles.size());
    const int block = count == 1 ? total : m_job->ContactsPerDocument;
    int entry = 0;
    for (int k = 0; k < count; ++k) {
      CheckCanceled();
      const std::u16string& file = m_job->CombinedFiles[k];
      const bool found = WideFileExists(file);
      if (found) PrintMergedFile(file, WideFormat(kPrintingCombined, {k + 1, count}), 2000);
      // The last block takes whatever is left.
      for (int left = k + 1 == count ? total : block; left > 0 && entry < m_job->StatusList.Count();
           ++entry) {
        if (m_job->StatusList.GetSkip(entry)) continue;
        if (found)
          m_job->StatusList.SetDelivered(entry);
        else
          FailPrinting(entry, file);
        --left;
      }
    }
  } else {
    int n = 0;
    for (int i = 0; i < m_job->StatusList.Count(); ++i) {
      if (m_job->StatusList.GetSkip(i)) continue;
      ++n;
      CheckCanceled();
      const std::u16string file = m_job->StatusList.GetMergedFileName(i);
      if (!file.empty() && WideFileExists(file)) {
        PrintMergedFile(file, WideFormat(kPrintingDocument, {n, total}), 500);
        m_job->StatusList.SetDelivered(i);
      } else {
        FailPrinting(i, file);
      }
    }
  }
  TraceExit(u"SendDocumentsToPrinter");
}

void TMailMergeEngine::PrintMergedFile(const std::u16string& file, const std::u16string& step,
                                       int interval) {
  const LateBound document = OpenDocument(file, kMergedDocumentFormat);
  // An empty name leaves Word's current printer; the choice never becomes the
  // system's default.
  m_job->Word->object(u"WordBasic")
      .call(u"FilePrintSetup", {},
            {{u"Printer", Variant(Info().get(u"PrinterName").toString())},
             {u"DoNotSetAsSysDefault", Variant(1)}});
  BeginProgressStep(step, 0, interval);
  DebugMessage(WideFormat(kBeginPrinting, {file}));
  PrintDocument(document);
  DebugMessage(WideFormat(kEndPrinting, {file}));
  EndProgressStep(step);
  document.call(u"Close", {Variant(false)});
}

void TMailMergeEngine::PrintDocument(const LateBound& document) {
  std::vector<NamedArg> args{
      {u"Background", Variant(false)},
      {u"Copies", Variant(std::max(1, ReadRegistryInteger(u"PrintCopies", 1)))}};
  // Without the value Word's own collation applies.
  if (RegistryValueExists(u"PrintCollate"))
    args.push_back({u"Collate", Variant(ReadRegistryBool(u"PrintCollate", false))});
  document.call(u"PrintOut", {}, args);
}

LateBound TMailMergeEngine::OpenDocument(const std::u16string& fileName, int format) {
  const LateBound document(
      m_job->Word->object(u"Documents")
          .object(u"Open",
                  {Variant(fileName), Variant(false), Variant(false), Variant(false), Variant(u""),
                   Variant(u""), Variant(false), Variant(u""), Variant(u""), Variant(format)}));
  try {
    m_job->Word->object(u"Options").put(u"PrintBackground", Variant(false));
  } catch (const ComError&) {
    // Printing in the foreground is only a preference.
  }
  return document;
}

void TMailMergeEngine::FailPrinting(int entry, const std::u16string& file) {
  TMailMergeStatus& status = m_job->StatusList.Item(entry);
  status.AddToIssuesGroup = true;
  m_job->StatusList.SetStatusAndReason(entry, stFailed, rsDeliveryFailed);
  LogError(WideFormat(kNotPrinted, {file, WideTrim(status.FirstName + u" " + status.LastName),
                                    AnsiToWide(status.EntityID)}),
           u"SendDocumentsViaPrinter", enginew::errOther);
}

}  // namespace qdx::engine
