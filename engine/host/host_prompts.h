// The host prompts of a job around its delivery: the fax options before a fax is
// sent, the completion of a fax or a letter in the CRM afterwards, and the
// follow-up activity of a sales-process run. Each is one event whose bag the
// host answers; the engine writes the answers into the merge document or acts on
// them. THostPrompts decides when the job makes each prompt; it reads the job
// through the engine and keeps nothing of its own, so a step makes one when it
// runs. Engine apartment thread.
#pragma once

#include <functional>
#include <string>

#include "engine/mail_merge_status.h"
#include "platform/com/late_bound.h"
#include "typelibs/qdxmmenginew.h"

namespace qdx::engine {

class TJobContext;

// What the prompts read of the running job.
struct TPromptJob {
  const LateBound& info;  // the merge document's MailMergeInformation
  const TMailMergeStatusList& statusList;
  std::u16string mainTable;
  std::u16string ticketID;
  std::u16string userID;
  enginew::MergeMode mode = enginew::mmLetter;
  bool silent = false;
  std::u16string faxProvider;  // braced class id
  // Rewrites the regarding text of the job's records.
  std::function<void(const std::u16string&)> updateRegarding;
};

// The fax options: the answers go into the document's fax settings. Raises 526,
// or 535 when the host cancelled. Returns the host's "Message" answer.
std::u16string RequestFaxOptions(TJobContext& engine, const TPromptJob& job);
// The completion event of a fax (notes: the fax options' message) or a letter;
// never raises for the host's answer, only shows its failure.
void RequestCompletion(TJobContext& engine, const TPromptJob& job, const std::u16string& notes);
// The follow-up activity of the document's ScheduleFollowUpType; nothing at all
// for a type without an activity. Never raises for the host's answer.
void RequestScheduleFollowUp(TJobContext& engine, const TPromptJob& job);

class THostPrompts {
 public:
  explicit THostPrompts(TJobContext& engine) : m_engine(engine) {}

  // The fax options before a fax is sent, the completion of a fax or letter and the
  // follow-up activity of a sales-process run, each when the job calls for it.
  void FaxOptionsPrompt();
  void CompletionPrompt();
  void FollowUpPrompt();

 private:
  TPromptJob PromptJob();

  TJobContext& m_engine;
};

}  // namespace qdx::engine
