// The host's answers to the merge engine's events, shared by qdxhost merge and the
// main dialog's merges under qdxhost gui mailmerge: data requests are answered with
// SQL over the sample database, the windows' questions (when there are windows) by
// the user, every other question with success.
#pragma once

#include <string_view>

#include "host/client/gui_merge.h"
#include "platform/com/event_sink.h"

namespace qdx::host {

// Only plain ids reach the SQL the host builds: letters and digits.
bool IsPlainId(std::u16string_view id);

// The answer to one engine event; windows may be null (a silent job). verbose
// prints the engine's debug output.
HRESULT AnswerEngineEvent(const DispatchEvent& event, bool verbose, GuiMergeWindows* windows);

}  // namespace qdx::host
