// The windows of qdxhost: the `gui` commands and the session and question windows of
// merge --gui. They are built into a library of their own (kHostGuiLibrary, beside
// the platform library), loaded the first time a window is asked for, so that a job
// without windows never loads Qt's widgets and what they pull in. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "host/client/engine_answers.h"
#include "host/client/engine_login.h"

namespace qdx::host {

inline constexpr char kHostGuiLibrary[] = "libqdxhostgui.so";

// merge --gui's windows: the session's host window, shown before the job starts (the
// libraries look for it when they load), and the windows that answer the engine.
class MergeWindowSession {
 public:
  virtual ~MergeWindowSession() = default;
  // The windows that answer the engine's questions and show its progress, signed in
  // as the job's engine is.
  virtual std::unique_ptr<EngineWindows> engineWindows(const EngineLogin& login) = 0;
};

// The session of merge --gui, with its --screenshot and --press (empty when not
// given). It holds no database: its windows reach the CRM as the job's login says.
// Throws what the session throws, or ComError naming the library when it cannot be
// loaded.
std::unique_ptr<MergeWindowSession> OpenMergeWindows(const std::string& screenshot,
                                                     const std::string& press);

// The library's entry points, with C linkage so that they are found by name.
// `qdxhost gui ARGS`, returning the exit status.
using RunGuiCommandFn = int (*)(const std::string* args, std::size_t count);
inline constexpr char kRunGuiCommandEntry[] = "QdxHostRunGuiCommand";
// The session OpenMergeWindows gives, owned by the caller.
using OpenMergeWindowsFn = MergeWindowSession* (*)(const std::string* screenshot,
                                                   const std::string* press);
inline constexpr char kOpenMergeWindowsEntry[] = "QdxHostOpenMergeWindows";

}  // namespace qdx::host
