#include "engine/job_state.h"

#include "engine/template/special_fields.h"

namespace qdx::engine {

// Out of line: the special fields are complete only here.
TJobState::TJobState() = default;
TJobState::~TJobState() = default;

}  // namespace qdx::engine
