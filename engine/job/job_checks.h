// TJobChecks: the checks that refuse a job before it touches the database or Word:
// silent-mode rules, Word instances in the way, the machine's Word and Outlook,
// values the host must set, and the values a job needs; and the sales-process rules
// applied to the document before them. The first failure raises its engine error.
// It reads the job through the engine and keeps nothing of its own, so a step makes
// one when it runs. The engine's apartment thread.
#pragma once

namespace qdx::engine {

class TJobContext;

class TJobChecks {
 public:
  explicit TJobChecks(TJobContext& engine) : m_engine(engine) {}

  void CheckSilentMode();
  void CheckWordInstances();
  void CheckSystem();
  // The job's MAPI profile: a named one must exist (when asked), none takes the default.
  void CheckMAPIProfile(bool mustExist);
  void CheckSetByHost();
  void ValidateRequiredProperties();
  void CheckAttachmentFolder();
  // The sales-process rules applied to the document before the checks.
  void ApplySalesProcessOptions();
  bool IsGroupMerge() const;

 private:
  TJobContext& m_engine;
};

}  // namespace qdx::engine
