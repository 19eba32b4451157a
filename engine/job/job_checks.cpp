#include "engine/job/job_checks.h"

#include <filesystem>

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job_context.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "shared/mapi_loader.h"
#include "shared/mapi_profiles.h"
#include "shared/terminal_services.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "shared/word_install.h"
#include "shared/word_watch_dog.h"

namespace qdx::engine {

namespace {
namespace fs = std::filesystem;

std::u16string Text(const LateBound& info, std::u16string_view name) {
  return info.get(name).toString();
}
bool Flag(const LateBound& info, std::u16string_view name) {
  return info.get(name).toBool();
}
LONG Number(const LateBound& info, std::u16string_view name) {
  return info.get(name).toInt32();
}

bool IsFolder(const std::u16string& path) {
  std::error_code ignored;
  return !path.empty() && fs::is_directory(pathFromWide(path), ignored);
}

// A Word application registered as running, and whether its window is visible.
struct RunningWord {
  bool running = false;
  bool visible = false;
};

RunningWord FindRunningWord() {
  RunningWord found;
  CLSID clsid{};
  if (FAILED(CLSIDFromProgID(u"Word.Application", &clsid))) return found;
  ComPtr<IUnknown> word;
  if (FAILED(GetActiveObject(clsid, nullptr, word.put())) || !word) return found;
  found.running = true;
  try {
    ComPtr<IDispatch> dispatch;
    if (SUCCEEDED(word->QueryInterface(IID_IDispatch, dispatch.putVoid())))
      found.visible = LateBound(dispatch).get(u"Visible").toBool();
  } catch (const ComError&) {
    // A Word that does not answer is taken as one without a visible window.
  }
  return found;
}
}  // namespace

void TJobChecks::CheckSilentMode() {
  if (m_engine.Job().Source != MergeSource::Merge &&
      m_engine.Job().Source != MergeSource::MergeFromFile)
    return;
  if (!m_engine.MergeSilentlyValue()) return;
  const LateBound& info = m_engine.Info();
  if (Flag(info, u"EditAfter"))
    RaiseEngineError(msg::k573EditAfterOptionCannotTrueMergeSilently, kErrMergeSilently);
  if (Flag(info, u"EditBefore"))
    RaiseEngineError(msg::k573EditBeforeOptionCannotTrueMergeSilently, kErrMergeSilently);
  if (Flag(info, u"DoPrintLabels") && Number(info, u"OutputTo") == docw::otPrinter)
    RaiseEngineError(msg::k573DoPrintLabelsOptionCannotTrueMergeSilently, kErrMergeSilently);
  const LONG runAs = Number(info, u"RunAs");
  if (runAs == docw::raProposal || runAs == docw::raSalesProcess)
    RaiseEngineError(msg::k573RunAsOptionCannotRaProposalRaSalesProcess, kErrMergeSilently);
}

void TJobChecks::CheckWordInstances() {
  const int count = TWordWatchDog::GetWordProcessCount();
  m_engine.DebugMessage(msg::kWordInstanceCount + AnsiToWide(std::to_string(count)));
  if (count > 1 && !IsRemoteSession())
    RaiseEngineError(TranslateWide(msg::k581InstancesMicrosoftWordRunningOne), {count},
                     kErrWordRunning);
  if (m_engine.Job().Source != MergeSource::Merge &&
      m_engine.Job().Source != MergeSource::MergeFromFile)
    return;
  // The process list does not see every Word (the stand-in runs in-process), so a
  // Word registered as running counts as well.
  const RunningWord word = FindRunningWord();
  if (word.running) {
    RaiseEngineError(word.visible ? msg::k581CannotProceedUntilMicrosoftWord
                                  : msg::k581CannotProceedUntilMicrosoftWord2,
                     kErrWordRunning);
  }
}

void TJobChecks::CheckSystem() {
  m_engine.TraceEnter(u"CheckSystem");
  if (!IsWordInstalled())
    RaiseEngineError(msg::k522MicrosoftWordInstalledInstalledIncorrectly, 522);
  if (GetWordMajorVersion() < 14 || IsOffice64Bit())
    RaiseEngineError(msg::k522Word32BitVersionRequired, 522);
  const LateBound& info = m_engine.Info();
  if (Number(info, u"OutputTo") == docw::otEmail &&
      Number(info, u"EmailClient") == docw::emailOutlook) {
    if (m_engine.Job().Source != MergeSource::MergePreview) {
      if (!IsOutlookInstalled())
        RaiseEngineError(msg::k524MicrosoftOutlookInstalledInstalledIncorrectly, 524);
      if (GetOutlookMajorVersion() < 9)
        RaiseEngineError(msg::k524VersionMicrosoftOutlookInstalledUnsupported, 524);
    }
    CheckMAPIProfile(m_engine.Job().Source != MergeSource::MergePreview);
  }
  if (Number(info, u"MergeWith") == docw::withExtEntityName) {
    info.put(u"MergeWith", Variant(static_cast<int>(docw::withCurrentEntity)));
    info.put(u"ExtEntityName", Variant(u""));
  }
  m_engine.TraceExit(u"CheckSystem");
}

void TJobChecks::CheckMAPIProfile(bool mustExist) {
  const LateBound& info = m_engine.Info();
  const TMAPIProfiles profiles;
  const std::u16string name = info.get(u"MAPIProfileName").toString();
  if (name.empty()) {
    if (profiles.DefaultIndex() >= 0)
      info.put(u"MAPIProfileName", Variant(AnsiToWide(profiles.GetName(profiles.DefaultIndex()))));
    return;
  }
  if (!mustExist) return;
  for (const std::string& profile : profiles.Names)
    if (WideCompareText(AnsiToWide(profile), name) == 0) return;
  RaiseEngineError(msg::k558MAPIProfileFoundComputer, {name}, 558);
}

void TJobChecks::CheckSetByHost() {
  TJobState& job = m_engine.Job();
  const bool plugin = job.Source == MergeSource::MergeFromPlugin;
  const bool preview = job.Source == MergeSource::MergePreview;
  if (!plugin && !preview) return;
  if (preview) job.MergedFileNameResult.clear();
  const LateBound& info = m_engine.Info();
  auto require = [&](WORD bit, const char16_t* message, int code) {
    if (!(m_engine.HostSetMask() & bit)) RaiseEngineError(message, code);
  };
  if (plugin) {
    require(hsAttachmentPath, msg::k518AttachmentPath, 518);
    if (Flag(info, u"Remote")) require(hsBaseKeyCode, msg::k520BaseKeyCodeRequiredRemotes, 520);
  }
  require(hsConnectionString, msg::k514ConnectionString, 514);
  if (plugin) {
    if (Number(info, u"OutputTo") == docw::otEmail)
      require(hsEmailSystem, msg::k516EmailClient, 516);
    require(hsLibraryPath, msg::k519LibraryPath, 519);
    require(hsSiteCode, msg::k521SiteCode, 521);
  }
  require(hsTransportType, msg::k515TransportType, 515);
  require(hsUserID, msg::k517UserID, 517);
}

void TJobChecks::ValidateRequiredProperties() {
  m_engine.TraceEnter(u"ValidateRequiredProperties");
  const LateBound& info = m_engine.Info();
  if (Text(info, u"BaseTable").empty()) RaiseEngineError(msg::k583BaseTableDefined, 583);
  const bool preview = m_engine.Job().Source == MergeSource::MergePreview;
  const LONG outputTo = Number(info, u"OutputTo");
  const bool docRemote = Flag(info, u"Remote");
  if (!preview) {
    if (m_engine.AttachmentPathValue().empty())
      RaiseEngineError(msg::k518AttachmentPathDefined, 518);
    if (m_engine.BaseKeyCodeValue().empty() && docRemote)
      RaiseEngineError(msg::k520BaseKeyCodeDefinedBaseKeyCodeRequiredRemotes, 520);
  }
  if (m_engine.ConnectionStringValue().empty())
    RaiseEngineError(msg::k514ConnectionStringDefined, 514);
  if (!preview) {
    if (outputTo == docw::otEmail && m_engine.EmailSystemValue() == enginew::emailNone)
      RaiseEngineError(msg::k516EmailClientDefined, 516);
    if (outputTo == docw::otFile && m_engine.Job().Source != MergeSource::MergeFromPlugin) {
      const std::u16string folder = Text(info, u"FileDirectory");
      if (folder.empty()) RaiseEngineError(msg::k551FileDirectoryDefined, 551);
      if (!IsFolder(folder)) RaiseEngineError(msg::k551FileDirectoryCouldFound, {folder}, 551);
    }
    if (m_engine.LibraryPathValue().empty()) RaiseEngineError(msg::k519LibraryPathDefined, 519);
    if (Flag(info, u"MultiCurrency") && WideTrim(Text(info, u"BaseCurrencySymbol")).empty())
      RaiseEngineError(msg::k577BaseCurrencySymbolValueDefinedDefinedMultiCurrency, 577);
    if (m_engine.IsSalesProcessRun() && Text(info, u"OpportunityID").empty())
      RaiseEngineError(msg::k580OpportunityIDValueDefinedDefinedSales, 580);
    if (!m_engine.RemoteValue() && !m_engine.BaseKeyCodeValue().empty())
      RaiseEngineError(msg::k520BaseKeyCodeDefinedButRemoteFalse, 520);
    if (m_engine.SiteCodeValue().empty()) RaiseEngineError(msg::k521SiteCodeDefined, 521);
  }
  if (m_engine.TransportTypeValue() == enginew::transUndefined)
    RaiseEngineError(msg::k515TransportTypeDefined, 515);
  if (m_engine.UserIDValue().empty()) RaiseEngineError(msg::k517UserIDDefined, 517);
  if (!preview && outputTo == docw::otPrinter && Text(info, u"PrinterName").empty() &&
      !m_engine.IsSalesProcessRun())
    RaiseEngineError(msg::k543OuputTypePrinterButPrinter, 543);
  m_engine.TraceExit(u"ValidateRequiredProperties");
}

void TJobChecks::CheckAttachmentFolder() {
  if (m_engine.TransportTypeValue() == enginew::transHTTP ||
      !Flag(m_engine.Info(), u"DoAttachments"))
    return;
  if (!IsFolder(m_engine.AttachmentPathValue()))
    RaiseEngineError(msg::k518AttachmentPathCouldFound, {m_engine.AttachmentPathValue()}, 518);
}

// ---- sales-process rules ----------------------------------------------------------------

bool TJobChecks::IsGroupMerge() const {
  const LONG with = Number(m_engine.Info(), u"MergeWith");
  return with == docw::withCurrentGroup || with == docw::withSpecificGroup;
}

void TJobChecks::ApplySalesProcessOptions() {
  TJobState& job = m_engine.Job();
  job.HistoryAllowed = true;
  job.ActivitiesAllowed = true;
  job.SalesProcessEmail = false;
  if (!m_engine.IsSalesProcessRun()) return;
  const LateBound& info = m_engine.Info();
  const bool email = Number(info, u"OutputTo") == docw::otEmail;
  auto put = [&](const char16_t* name, bool value) { info.put(name, Variant(value)); };
  if (Flag(info, u"EditAfter")) {
    put(u"DoAttachments", !email);
    put(u"DoHistory", !email);
    put(u"PromptHistory", true);
    put(u"PromptScheduleActivity", false);
    put(u"PromptFollowUpActivity", false);
    if (email) put(u"EditAfter", false);
    job.HistoryAllowed = job.ActivitiesAllowed = false;
    job.SalesProcessEmail = email;
    return;
  }
  if (Flag(info, u"PromptHistory")) {
    put(u"DoHistory", !email);
    put(u"DoAttachments", !email);
    job.HistoryAllowed = job.ActivitiesAllowed = false;
    job.SalesProcessEmail = email;
  }
  if (Flag(info, u"PromptFollowUpActivity") && !Flag(info, u"PromptHistory"))
    job.ActivitiesAllowed = false;
}

}  // namespace qdx::engine
