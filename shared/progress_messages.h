// The window messages between the engine's progress reports and the progress window
// of the user-interface library, and the class name by which the engine finds that
// window among the top-level windows. Constants only; any thread.
#pragma once

#include "platform/base/types.h"

namespace qdx {

// Posted to the engine's progress-handler window: cancel the running job.
inline constexpr UINT kMsgCancelMerge = 0x8004;
// Sent to the progress window whenever the engine shows progress.
inline constexpr UINT kMsgShowProgress = 0x8005;
// Sent to the progress window by the engine's long-progress thread, once per interval.
inline constexpr UINT kMsgLongProgress = 0x8006;
inline constexpr char16_t kProgressFormClass[] = u"TFormProgress";

}  // namespace qdx
