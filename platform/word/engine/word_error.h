// The Word stand-in's error codes: HRESULTs in Word's own range (0x800A0000 plus
// Word's error number), thrown by its engine as com::AutomationError with a message
// for the automation error that the server hands back.
#pragma once

#include "platform/com/hresult.h"
#include "platform/com/server/automation_error.h"

namespace qdx::word {

// Word's error numbers, as automation errors in the FACILITY_CONTROL range.
constexpr HRESULT wordHResult(unsigned number) {
  return MAKE_HRESULT(1, 10, number);
}

namespace err {
constexpr HRESULT kCommandFailed = wordHResult(4198);
constexpr HRESULT kNoDocument = wordHResult(4248);
constexpr HRESULT kNotAvailable = wordHResult(4605);
constexpr HRESULT kBadFile = wordHResult(5121);
constexpr HRESULT kFileNotFound = wordHResult(5174);
constexpr HRESULT kBadFormat = wordHResult(5792);
constexpr HRESULT kNoSuchMember = wordHResult(5941);
constexpr HRESULT kDataSource = wordHResult(5922);
constexpr HRESULT kBadArgument = wordHResult(5843);
constexpr HRESULT kCannotSave = wordHResult(5096);
}  // namespace err

}  // namespace qdx::word
