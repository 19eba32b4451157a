// FormatFileDateTime: the date and time in names of files and folders, in the order
// of the user's short date format, with "-" and "." so that it is a valid file name
// ("mm-dd-yyyy hh.nn.ss AMPM" by default). Any thread.
#pragma once

#include "platform/base/types.h"
#include "platform/com/variant.h"

namespace qdx::engine {

WideString FormatFileDateTime(DATE moment);

}  // namespace qdx::engine
