// EEngineError: how an engine step reports a problem that ends the job. The
// HRESULT is 0x80040000 with the engine code (513 to 585) in its low 16 bits; the
// code also chooses the ErrorType under which the job's failure is listed. Plain
// values; any thread.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/base/format.h"
#include "platform/base/types.h"
#include "platform/com/ole_error.h"
#include "typelibs/qdxmmenginew.h"

namespace qdx::engine {

inline constexpr int kFirstEngineCode = 513;
inline constexpr int kLastEngineCode = 585;
// Codes a few steps test for by name.
inline constexpr int kErrHTTP = 513;
inline constexpr int kErrCanceled = 535;
inline constexpr int kErrInternal = 536;
inline constexpr int kErrInitialize = 569;
inline constexpr int kErrMergeSilently = 573;
inline constexpr int kErrWordRunning = 581;

class EEngineError : public EOleSysError {
 public:
  // message: ANSI; the help context is always 0.
  EEngineError(std::string message, int code);
  int Code() const;
};

HRESULT EngineErrorToHResult(int code);
int HResultToEngineError(HRESULT hr);

// The ErrorType listed for an engine code; errException outside 513 to 585.
enginew::ErrorType ErrorTypeOfEngineCode(int code);

// Raises EEngineError with the message converted to the ANSI code page.
[[noreturn]] void RaiseEngineError(WideStringView message, int code);
// The same, with "%s" and "%d" of the message filled from args.
[[noreturn]] void RaiseEngineError(WideStringView format, std::initializer_list<FormatArg> args,
                                   int code);

}  // namespace qdx::engine
