// Told of each document a job placed in the folder its user named for its output (the
// path it took), on the thread that placed it. A host that runs jobs in its own process
// lists its job's documents by it, whatever else writes beside them. Any thread.
#pragma once

#include <filesystem>
#include <functional>

namespace qdx {

using PlacedFileNotice = std::function<void(const std::filesystem::path& placed)>;
// Null clears it.
void setPlacedFileNotice(PlacedFileNotice notice);
// Tells the notice, when one is set, of a document placed.
void notePlacedFile(const std::filesystem::path& placed);

}  // namespace qdx
