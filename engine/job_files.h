// File moves and copies of a job that never replace a file already at the target:
// a merged document or a log must not overwrite another one. Any thread.
#pragma once

#include <filesystem>
#include <system_error>

namespace qdx::engine {

// Fails with errc::file_exists when the target exists; moves across file systems
// by copying and removing the source.
void MoveFileNoReplace(const std::filesystem::path& source, const std::filesystem::path& target,
                       std::error_code& error);
// Fails with errc::file_exists when the target exists.
void CopyFileNoReplace(const std::filesystem::path& source, const std::filesystem::path& target,
                       std::error_code& error);

}  // namespace qdx::engine
