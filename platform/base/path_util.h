// Path containment: whether a path names something inside a folder, after both
// are made absolute and their symbolic links resolved, so that ".." steps and
// links cannot lead out. Pure functions over the file system; any thread.
#pragma once

#include <filesystem>

namespace qdx {

// True when path is folder itself or lies below it; false for an empty folder or
// path, or when either cannot be resolved.
bool isPathInside(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace qdx
