// ETemplateError: the template manager's exception, raised by its storage and
// attachment operations. Wide, so that a file name in its message stays intact.
#pragma once

#include "shared/wide_exception.h"

namespace qdx {

class ETemplateError : public EWideException {
 public:
  using EWideException::EWideException;
};

}  // namespace qdx
