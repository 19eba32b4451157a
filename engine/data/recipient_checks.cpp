#include "engine/data/recipient_checks.h"

#include "engine/data/data_access.h"
#include "engine/engine_messages.h"
#include "engine/host_events.h"
#include "engine/job_context.h"
#include "platform/ado/ado_query.h"
#include "platform/base/date_text.h"
#include "platform/base/format.h"
#include "platform/base/locale_settings.h"
#include "platform/win/message_box.h"
#include "shared/browser_window.h"
#include "shared/data_binder.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

WideString textOf(const Variant& value) {
  return value.vt == VT_EMPTY || value.vt == VT_NULL ? WideString() : value.toString();
}

}  // namespace

void ValidateCountData(TJobContext& engine, TEngineDataAccess& data,
                       const TRecipientSelection& selection, bool mergeSilently,
                       const std::filesystem::path& debugFolder) {
  if (selection.MergeSource == msMergePreview) return;
  if (selection.OutputTo != otEmail && selection.OutputTo != otFax) return;
  engine.TraceEnter(u"ValidateCountData");
  engine.TraceEnter(u"GetValidateCountSQL");
  const TCountSQL sql = GetValidateCountSQL(selection);
  engine.TraceExit(u"GetValidateCountSQL");
  SaveDebugText(engine, debugFolder, u"Total Count SQL.txt", AnsiToWide(sql.Total));
  SaveDebugText(engine, debugFolder, u"Missing Count SQL.txt", AnsiToWide(sql.Missing));
  const bool group =
      selection.MergeWith == withCurrentGroup || selection.MergeWith == withSpecificGroup;
  long long missing = 0;
  long long total = 0;
  try {
    TDataIslands& islands =
        data.GetDataEx({{AnsiToWide(sql.Missing), {}}, {AnsiToWide(sql.Total), {}}}, group, 0);
    auto read = [&](int i) {
      return static_cast<long long>(
          islands.GetItem(i).Query->Recordset()->field(u"THE_COUNT").Value().toInt32());
    };
    missing = read(0);
    total = read(1);
  } catch (...) {
    data.FreeQueries();
    throw;
  }
  data.FreeQueries();
  const WideString question = JudgeCounts(missing, total, selection.OutputTo);
  if (!question.empty() && !mergeSilently) {
    engine.Progress().HideProgress();
    const int answer =
        MessageBoxW(OwnerWindow(), TranslateWide(question).c_str(),
                    TranslateWide(msg::kCancelCaption).c_str(), MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) engine.Progress().RequestCancel(CancelPrompt::NoPrompt);
  }
  engine.TraceExit(u"ValidateCountData");
}

void CreateFailedMergeGroup(TJobContext& engine, const TFailedGroupRequest& request,
                            WideString& issuesGroupName) {
  if (request.Canceled || request.IssuesCount == 0) return;
  if (issuesGroupName.empty()) {
    issuesGroupName = GetIssuesGroupName(nowAsDate(), *currentFormatSettings());
    TMailMergeLog& log = engine.MergeLog();
    if (!log.IsOpen() && !engine.LogFileName().empty()) log.OpenLog(engine.LogFileName());
    if (log.IsOpen())
      log.LogMessage(WideFormat(msg::kIssuesGroupCreated, {request.IssuesCount, issuesGroupName}));
  }
  const EventAnswers answers =
      engine.Exchange(enginew::kOnRequestCreateAdHocGroup,
                      {Variant(request.EntityIDs), Variant(issuesGroupName),
                       Variant(request.MainTable), Variant(request.LayoutID)},
                      event_values::CreateAdHocGroup());
  // Only a group the host actually created can be shown: an empty or missing id means
  // it made none, whatever it left in the bag.
  const WideString groupID = textOf(answers[u"GroupID"]);
  if (groupID.empty() || request.MergeSilently) return;
  const WideString question = WideFormat(TranslateWide(msg::kIssuesGroupViewQuestion),
                                         {request.IssuesCount, issuesGroupName});
  if (MessageBoxW(OwnerWindow(), question.c_str(), TranslateWide(msg::kErrorCaption).c_str(),
                  MB_YESNO | MB_ICONERROR) != IDYES)
    return;
  const EventAnswers viewed =
      engine.Exchange(enginew::kOnRequestViewGroup, {Variant(groupID)}, event_values::ViewGroup());
  if (viewed.Succeeded()) return;
  MessageBeep(MB_ICONERROR);
  const WideString error = textOf(viewed[u"Error"]);
  WideString text = error.empty()
                        ? WideFormat(TranslateWide(msg::kViewGroupFailed), {groupID})
                        : WideFormat(TranslateWide(msg::kViewGroupFailedWith), {groupID, error});
  if (!text.empty() && text.back() != u'.') text += u'.';
  MessageBoxW(OwnerWindow(), text.c_str(), TranslateWide(msg::kErrorCaption).c_str(),
              MB_OK | MB_ICONERROR);
}

}  // namespace qdx::engine
