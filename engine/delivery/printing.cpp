#include "engine/delivery/printing.h"

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/host_events.h"
#include "engine/job/merged_file_names.h"
#include "engine/job_context.h"
#include "engine/registry_switches.h"
#include "engine/template/job_word.h"
#include "platform/base/private_folder.h"
#include "platform/base/unicode.h"
#include "platform/win/files.h"
#include "platform/win/printers.h"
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
}  // namespace

bool TPrinting::SelectPrinter(std::u16string_view caption, std::u16string& printer) {
  m_engine.Progress().HideProgress();
  const EventAnswers answers = m_engine.Exchange(
      enginew::kOnSelectPrinter, {Variant(std::u16string(caption))}, event_values::SelectPrinter());
  if (!answers.Succeeded() && answers.Canceled()) {
    m_engine.Progress().RequestCancel(CancelPrompt::Confirm);
    return false;
  }
  JudgeOutcome(answers, kErrPrinterInformation, msg::k539UnknownErrorGettingPrinterInformation,
               msg::k539ErrorGettingPrinterInformation, ErrorJoin::Append);
  printer = answers[u"Printer"].toString();
  return true;
}

std::u16string TPrinting::GetCurrentPrinterName() {
  return defaultPrinterName();
}

void TPrinting::SendDocumentsToPrinter() {
  if (m_engine.OutputTo() != docw::otPrinter) return;
  m_engine.TraceEnter(u"SendDocumentsToPrinter");
  if (m_engine.IsSalesProcessRun()) {
    std::u16string printer;
    if (!SelectPrinter(kSelectDocumentPrinter, printer)) {
      m_engine.TraceExit(u"SendDocumentsToPrinter");
      return;
    }
    m_engine.Info().put(u"PrinterName", Variant(printer));
  }
  TMailMergeStatusList& list = m_engine.StatusList();
  const int total = list.Count() - list.GetSkippedCount();
  if (m_engine.CombinedOutput()) {
    const std::vector<std::u16string>& files = m_engine.CombinedFiles();
    const int count = static_cast<int>(files.size());
    const int block = count == 1 ? total : m_engine.ContactsPerDocument();
    int entry = 0;
    for (int k = 0; k < count; ++k) {
      m_engine.Progress().CheckCanceled();
      const std::u16string& file = files[k];
      const bool found = WideFileExists(file);
      if (found)
        PrintMergedFile(
            file,
            CombinedDocumentName(m_engine.Info().get(u"TemplatePluginName").toString(), k, count) +
                u".doc",
            WideFormat(kPrintingCombined, {k + 1, count}), 2000);
      // The last block takes whatever is left.
      for (int left = k + 1 == count ? total : block; left > 0 && entry < list.Count(); ++entry) {
        if (list.GetSkip(entry)) continue;
        if (found)
          list.SetDelivered(entry);
        else
          FailPrinting(entry, file);
        --left;
      }
    }
  } else {
    int n = 0;
    for (int i = 0; i < list.Count(); ++i) {
      if (list.GetSkip(i)) continue;
      ++n;
      m_engine.Progress().CheckCanceled();
      const std::u16string file = list.GetMergedFileName(i);
      if (!file.empty() && WideFileExists(file)) {
        PrintMergedFile(file, std::u16string(list.GetFileName(i).Name().view()),
                        WideFormat(kPrintingDocument, {n, total}), 500);
        list.SetDelivered(i);
      } else {
        FailPrinting(i, file);
      }
    }
  }
  m_engine.TraceExit(u"SendDocumentsToPrinter");
}

void TPrinting::PrintMergedFile(const std::u16string& file, const std::u16string& letter,
                                const std::u16string& step, int interval) {
  // A print job bears its document's name, and a merged document has a temporary
  // one: the letter is printed from a link, in a private folder beside it, that
  // bears the letter's own name. Where no link can be made it prints as it is.
  const std::filesystem::path merged = pathFromWide(file);
  std::unique_ptr<TPrivateFolder> folder;  // gone, with the link, when printing ends
  std::filesystem::path named = merged;
  if (!letter.empty()) {
    try {
      folder = std::make_unique<TPrivateFolder>(merged.parent_path(), "Print ");
      named = folder->path() / pathFromWide(letter).filename();
      std::error_code linked;
      std::filesystem::create_hard_link(merged, named, linked);
      if (linked) std::filesystem::copy_file(merged, named);
    } catch (const std::exception&) {
      named = merged;
    }
  }
  PrintNamedFile(named == merged ? file : wideFromPath(named), step, interval);
}

void TPrinting::PrintNamedFile(const std::u16string& file, const std::u16string& step,
                               int interval) {
  const LateBound document = TJobWord(m_engine).OpenDocument(file, kMergedDocumentFormat);
  // An empty name leaves Word's current printer; the choice never becomes the
  // system's default.
  m_engine.WordApplication()
      .object(u"WordBasic")
      .call(u"FilePrintSetup", {},
            {{u"Printer", Variant(m_engine.Info().get(u"PrinterName").toString())},
             {u"DoNotSetAsSysDefault", Variant(1)}});
  m_engine.Progress().BeginProgressStep(step, 0, interval);
  m_engine.DebugMessage(WideFormat(kBeginPrinting, {file}));
  PrintDocument(document);
  m_engine.DebugMessage(WideFormat(kEndPrinting, {file}));
  m_engine.Progress().EndProgressStep(step);
  document.call(u"Close", {Variant(false)});
}

void TPrinting::PrintDocument(const LateBound& document) {
  std::vector<NamedArg> args{
      {u"Background", Variant(false)},
      {u"Copies", Variant(std::max(1, ReadRegistryInteger(u"PrintCopies", 1)))}};
  // Without the value Word's own collation applies.
  if (RegistryValueExists(u"PrintCollate"))
    args.push_back({u"Collate", Variant(ReadRegistryBool(u"PrintCollate", false))});
  document.call(u"PrintOut", {}, args);
}

void TPrinting::FailPrinting(int entry, const std::u16string& file) {
  TMailMergeStatusList& list = m_engine.StatusList();
  TStatusEdit status = list.Edit(entry);
  status->AddToIssuesGroup = true;
  list.SetStatusAndReason(entry, stFailed, rsDeliveryFailed);
  m_engine.LogError(
      WideFormat(kNotPrinted, {file, WideTrim(status->FirstName + u" " + status->LastName),
                               AnsiToWide(status->EntityID)}),
      u"SendDocumentsViaPrinter", enginew::errOther);
}

}  // namespace qdx::engine
