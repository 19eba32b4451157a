// The start-up table of QDXMMGUIW: every unit that starts when the library loads, in
// order, and stops in the reverse order when it unloads. Later units put their steps
// (their class factories among them) in their place in this one table.
#pragma once

#include <span>

#include "platform/base/types.h"
#include "ui/framework/library_startup.h"

namespace qdx {

std::span<const TStartupStep> GuiwStartupSteps();
// The library's start-up, run by the first export called.
TLibraryStartup& GuiwLibrary();
// The window message registered at start-up ("Quendrel.WM_USER_STARTWALKING").
UINT GuiwStartWalkingMessage();

}  // namespace qdx
