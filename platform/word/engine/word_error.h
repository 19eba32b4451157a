// The one exception of the Word stand-in's engine: an HRESULT in Word's own range
// (0x800A0000 plus Word's error number) and a message for the automation error
// that the server hands back. Plain value type; any thread.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/com/hresult.h"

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

class WordError : public std::runtime_error {
 public:
  WordError(HRESULT hr, const std::string& message) : std::runtime_error(message), m_hr(hr) {}
  HRESULT hr() const { return m_hr; }

 private:
  HRESULT m_hr;
};

}  // namespace qdx::word
