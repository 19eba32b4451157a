// The recipient checks that talk to the user and the host: the count check of an
// e-mail or fax job before it runs, and the ad hoc group of the failed recipients
// after it. The engine's thread.
#pragma once

#include <filesystem>

#include "engine/data/recipient_selection.h"

namespace qdx::engine {

class TJobContext;
class TEngineDataAccess;

// Runs the two count queries in one request and judges them; when some recipients
// lack the address the user is asked (unless silent) and No requests the cancel.
// In debug mode the two count queries are saved in debugFolder.
void ValidateCountData(TJobContext& engine, TEngineDataAccess& data,
                       const TRecipientSelection& selection, bool mergeSilently,
                       const std::filesystem::path& debugFolder = {});

struct TFailedGroupRequest {
  bool Canceled = false;
  int IssuesCount = 0;
  WideString EntityIDs;  // sorted, each id once, comma text
  WideString MainTable;
  WideString LayoutID;
  bool MergeSilently = false;
};
// Asks the host for the group of failed recipients; issuesGroupName is named on the
// first call and kept by the caller.
void CreateFailedMergeGroup(TJobContext& engine, const TFailedGroupRequest& request,
                            WideString& issuesGroupName);

}  // namespace qdx::engine
