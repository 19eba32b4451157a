// The library windows of qdxhost merge --gui: the engine's progress events drive one
// ProgressDlg, its address-type question is answered from SelectAddressType, its
// printer question from SelectPrinter, its group question from the sample groups and
// its edit requests from the merged-documents window and the template editor.
// RunDialogMerge runs the engine on a merge document the main dialog handed over.
// The engine's thread, which is the main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/client/engine_answers.h"
#include "host/client/gui_merged_docs.h"
#include "host/client/gui_questions.h"
#include "host/client/gui_session.h"
#include "platform/com/event_connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/variant.h"

namespace qdx::host {

// Runs MailMergeEngine.Merge on the dialog's document, its questions and progress
// shown by the library's windows; prints the errors and where the files went. True
// when the engine reports success.
bool RunDialogMerge(GuiSession& session, const Variant& document, const EngineLogin& login);

// Answers the dialog's OnMergePreview through the engine's MergePreview, its
// questions meanwhile shown by the library's windows.
void RunDialogPreview(GuiSession& session, const DispatchEvent& event, const EngineLogin& login);

// The windows of one job, signed in as login says; the host's own answers (a group's
// query) come from login's database, or through its server when it names none.
class GuiMergeWindows final : public EngineWindows {
 public:
  GuiMergeWindows(GuiSession& session, EngineLogin login);
  GuiMergeWindows(const GuiMergeWindows&) = delete;
  GuiMergeWindows& operator=(const GuiMergeWindows&) = delete;

  std::optional<BagAnswers> answer(const DispatchEvent& event) override;

 private:
  void showProgress(const std::vector<Variant>& args);
  BagAnswers groupInfo(const std::vector<Variant>& args);

  GuiSession& m_session;
  EngineLogin m_login;
  std::optional<LateBound> m_progress;
  ComPtr<EventSink> m_progressSink;
  EventConnection m_progressEvents;
};

}  // namespace qdx::host
