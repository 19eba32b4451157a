#include "engine/job_context.h"

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "shared/path_mgr.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

const LateBound& TJobContext::Info() const {
  if (!Job().Info) RaiseEngineError(msg::k528OmbrexCRMDocumentInvalid, 528);
  return *Job().Info;
}

int TJobContext::OutputTo() const {
  return Info().get(u"OutputTo").toInt32();
}

bool TJobContext::IsSalesProcessRun() const {
  return Info().get(u"RunAs").toInt32() == docw::raSalesProcess;
}

bool TJobContext::SalesProcessNeedsPrompt() const {
  if (!IsSalesProcessRun()) return false;
  const LateBound& info = Info();
  if (info.get(u"EditAfter").toBool() || info.get(u"PromptFollowUpActivity").toBool() ||
      info.get(u"PromptHistory").toBool())
    return true;
  // Scheduling an activity needs a prompt only where no e-mail editor asks for it.
  return info.get(u"PromptScheduleActivity").toBool() && OutputTo() != docw::otEmail;
}

std::u16string TJobContext::DebugFolder() const {
  return DebugMode() ? GetMailMergeDebugPath(Job().DebugUserID) : std::u16string();
}

TEngineDataAccess& TJobContext::DataAccess() {
  TEngineDataAccess* data = JobData() ? JobData()->DataAccess() : nullptr;
  if (!data) RaiseNotAvailable(u"Access to the CRM database");
  return *data;
}

std::optional<LateBound> TJobContext::FindEditInfo(const std::string& entityID) const {
  enginew::IEditInfos* infos = EditInfos();
  if (!infos) return std::nullopt;
  const Variant found =
      LateBound(ComPtr<IDispatch>(infos)).get(u"IndexOf", {Variant(AnsiToWide(entityID))});
  if ((found.vt != VT_DISPATCH && found.vt != VT_UNKNOWN) || !found.punkVal) return std::nullopt;
  return LateBound(found);
}

void RaiseNotAvailable(std::u16string_view what) {
  RaiseEngineError(msg::kStepNotAvailable, {std::u16string(what)}, kErrInternal);
}

}  // namespace qdx::engine
