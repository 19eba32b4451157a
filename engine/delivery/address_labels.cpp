#include "engine/delivery/address_labels.h"

#include "engine/data/data_access.h"
#include "engine/delivery/printing.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/host_events.h"
#include "engine/job_context.h"
#include "engine/job_data.h"
#include "platform/base/unicode.h"
#include "platform/win/message_box.h"
#include "platform/win/printers.h"
#include "shared/browser_window.h"
#include "shared/report_formula.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
constexpr int kErrPrintLabels = 560;
constexpr int kErrAddressLabelsDialog = 553;
constexpr char16_t kSelectLabelPrinter[] = u"Select Label Printer";
constexpr char16_t kInsertLabelsCaption[] = u"Insert Labels";
constexpr char16_t kInsertLabels[] =
    u"Please insert \"%s\" labels into the printer tray of the printer \"%s\", and click OK.";
constexpr char16_t kLabelsFailed[] = u"The merge was successful, but printing labels was not. ";
constexpr char16_t kCreateLabelCaption[] = u"Create an Address Label?";
constexpr char16_t kCreateLabel[] = u"Do you want to create an Address label for this %s?";
}  // namespace

std::u16string LabelSelectionFormula(const TMailMergeStatusList& list,
                                     const std::u16string& mainTable) {
  const bool contact = WideCompareText(mainTable, u"CONTACT") == 0;
  std::vector<WideString> ids;
  if (list.Count() == 1) ids.push_back(AnsiToWide(list.Item(0).EntityID));
  for (int i = 0; list.Count() > 1 && i < list.Count(); ++i) {
    if (list.Item(i).Status == stDelivered) ids.push_back(AnsiToWide(list.Item(i).EntityID));
  }
  return contact ? RecordIdsFormula(u"CONTACT", u"CONTACTID", ids)
                 : RecordIdsFormula(u"LEAD", u"LEADID", ids);
}

void TAddressLabels::PrintLabels() {
  const LateBound& info = m_engine.Info();
  TMailMergeStatusList& list = m_engine.StatusList();
  if (!info.get(u"DoPrintLabels").toBool() || m_engine.OutputTo() != docw::otPrinter ||
      list.GetDeliveredCount() <= 0 ||
      m_engine.JobData()->GetAddressLabelPluginCount(m_engine) <= 0)
    return;
  const bool pluginMerge = m_engine.MergeSourceValue() == MergeSource::MergeFromPlugin;
  if ((pluginMerge || m_engine.IsSalesProcessRun()) && installedPrinters().empty()) return;
  if (m_engine.IsSalesProcessRun() && !m_engine.HTTPTransport() &&
      info.get(u"LabelPrinter").toString().empty()) {
    std::u16string printer;
    if (!TPrinting(m_engine).SelectPrinter(kSelectLabelPrinter, printer)) return;
    info.put(u"LabelPrinter", Variant(printer));
  }
  try {
    const std::u16string labelID = info.get(u"LabelID").toString();
    if (labelID.empty()) RaiseEngineError(msg::k560PrintLabelsLabelIDUndefined, kErrPrintLabels);
    std::u16string printer = info.get(u"LabelPrinter").toString();
    if (printer.empty()) printer = TPrinting::GetCurrentPrinterName();
    if (printer.empty())
      RaiseEngineError(msg::k560PrintLabelsLabelPrinterUndefined, kErrPrintLabels);
    info.put(u"LabelPrinter", Variant(printer));
    if (WideCompareText(printer, info.get(u"PrinterName").toString()) == 0) {
      // The letters' printer: its tray must be changed to labels first.
      m_engine.Progress().HideProgress();
      const std::u16string text =
          WideFormat(TranslateWide(kInsertLabels),
                     {m_engine.JobData()->GetLabelName(m_engine, labelID), printer});
      if (MessageBoxW(OwnerWindow(), text.c_str(), TranslateWide(kInsertLabelsCaption).c_str(),
                      MB_ICONINFORMATION | MB_OKCANCEL) != IDOK)
        return;
    }
    Variant report;
    m_engine.Exchange(
        enginew::kOnRequestCrystalReport,
        {Variant(labelID), Variant(u""), Variant(-1), Variant(-1),
         m_engine.JobData()->GetLabelSortFields(m_engine),
         Variant(LabelSelectionFormula(list, m_engine.JobData()->MainTableName())), report},
        event_values::CrystalReport());
  } catch (const std::exception& e) {
    m_engine.MergeLog().LogException(std::current_exception());
    for (int i = 0; i < list.Count(); ++i)
      if (list.GetStatus(i) == stDelivered) list.SetAddToIssuesGroup(i, true);
    if (m_engine.MergeSilentlyValue()) throw;
    MessageBeep(MB_ICONERROR);
    const std::u16string text = TranslateWide(kLabelsFailed) + ExceptionText(e);
    MessageBoxW(OwnerWindow(), text.c_str(), TranslateWide(msg::kErrorCaption).c_str(),
                MB_ICONERROR | MB_OK);
  }
}

void TAddressLabels::OfferAddressLabels() {
  m_engine.Progress().HideProgress();
  if (installedPrinters().empty() || !m_engine.AddressLabelsEnabledValue() ||
      m_engine.JobData()->GetAddressLabelPluginCount(m_engine) <= 0)
    return;
  const std::u16string text =
      WideFormat(TranslateWide(kCreateLabel),
                 {std::u16string(WideCompareText(m_engine.JobData()->MainTableName(), u"LEAD") == 0
                                     ? u"Lead"
                                     : u"Contact")});
  if (MessageBoxW(OwnerWindow(), text.c_str(), TranslateWide(kCreateLabelCaption).c_str(),
                  MB_ICONQUESTION | MB_YESNO) != IDYES)
    return;
  const EventAnswers answers = m_engine.Exchange(enginew::kOnRequestPrintAddressLabels, {},
                                                 event_values::PrintAddressLabels());
  JudgeOutcome(answers, kErrAddressLabelsDialog, msg::k553UnknownErrorDisplayingAddressLabels,
               msg::k553ErrorDisplayingAddressLabelsDialog, ErrorJoin::Append);
}

void TAddressLabels::CheckAddressPrompt() {
  if (m_engine.MergeSilentlyValue() || !m_engine.JobData()->ContinueAddressPrompt(m_engine)) return;
  const EventAnswers answers = m_engine.Exchange(enginew::kOnRequestSelectAddressType, {},
                                                 event_values::SelectAddressType());
  JudgeOutcome(answers, kErrInternal, msg::k536AddressSelectionPromptEncounteredUnknown,
               msg::k536AddressSelectionPromptEncounteredError, ErrorJoin::Append);
  if (answers.Canceled()) m_engine.Progress().CancelMerge();
  const int addressType = answers[u"AddressType"].toInt32();
  std::u16string selector = m_engine.AddressSelector();
  switch (addressType) {
    case 0:
      selector = u"@PRIMARY";
      break;
    case 1:
      selector = u"@MAILING";
      break;
    case 2:
      selector = answers[u"OtherAddressText"].toString();
      break;
    default:
      break;
  }
  m_engine.SetAddressChoice(addressType, std::move(selector));
}

}  // namespace qdx::engine
