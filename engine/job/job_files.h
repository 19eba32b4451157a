// File moves and copies of a job that never replace a file already at the target:
// a merged document or a log must not overwrite another one; and the job's own
// folder, which no other job shares. Any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <system_error>

#include "platform/base/date_time.h"
#include "platform/win/files.h"  // CopyFileNoReplace, MoveFileNoReplace

namespace qdx::engine {

// Creates, with its parents, the folder folderAt(now) and answers that moment. The
// name shows the time to the second, so a folder already there belongs to another
// job of the same second (still running, or keeping a log it could not move): the
// new job waits for the next second rather than share it. Sets error when no folder
// could be made.
DATE CreateFolderNamedByTime(const std::function<std::filesystem::path(DATE)>& folderAt,
                             std::error_code& error);

}  // namespace qdx::engine
