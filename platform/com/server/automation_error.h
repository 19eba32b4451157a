// qdx::com::AutomationError, the one exception of the automation stand-ins' objects:
// the HRESULT their callers see (a program's own error range or a stock code) and the
// message for the error info; AutomationErrorPolicy reports it at the COM boundary.
// Plain value type; any thread.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/com/guarded.h"
#include "platform/com/hresult.h"

namespace qdx::com {

class AutomationError : public std::runtime_error {
 public:
  AutomationError(HRESULT hr, const std::string& message) : std::runtime_error(message), m_hr(hr) {}
  HRESULT hr() const { return m_hr; }

 private:
  HRESULT m_hr;
};

// An AutomationError reports its own code and text; anything else goes the stock way.
using AutomationErrorPolicy = ExceptionCodePolicy<AutomationError>;

}  // namespace qdx::com
