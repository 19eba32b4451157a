// HRESULT and the status codes live in the platform base, so that layers below COM
// (the registry, files) report in them too; COM code keeps including this name.
#pragma once

#include "platform/base/status.h"
