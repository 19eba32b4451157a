// The host's answers to the merge engine's events, shared by qdxhost merge and the
// main dialog's merges under qdxhost gui mailmerge: data requests are answered with
// SQL over the sample database, the windows' questions (when there are windows) by
// the user, every other question with success.
#pragma once

#include <optional>
#include <string_view>

#include "host/client/gui_questions.h"
#include "platform/com/event_sink.h"

namespace qdx::host {

// The windows a job's questions and progress show in (merge --gui, the main dialog's
// merges), reached through this interface: they live in the host's window library
// (host_gui.h), which a silent job never loads.
class EngineWindows {
 public:
  virtual ~EngineWindows() = default;
  // The answer of an event the windows handle (an empty list for one without a bag);
  // nothing for any other event.
  virtual std::optional<BagAnswers> answer(const DispatchEvent& event) = 0;
};

// Only plain ids reach the SQL the host builds: letters and digits.
bool IsPlainId(std::u16string_view id);

// The answer to one engine event; windows may be null (a silent job). verbose
// prints the engine's debug output.
HRESULT AnswerEngineEvent(const DispatchEvent& event, bool verbose, EngineWindows* windows);

}  // namespace qdx::host
