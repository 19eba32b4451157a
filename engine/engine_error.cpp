#include "engine/engine_error.h"

#include <array>

#include "shared/wide_string_util.h"

namespace qdx::engine {
namespace {

using namespace enginew;

// Indexed by code - 513.
constexpr std::array<ErrorType, kLastEngineCode - kFirstEngineCode + 1> kErrorTypes{
    errHTTP,           errConnectionString, errTransportType, errEmailSystem, errUserID,
    errAttachmentPath, errLibraryPath,      errRemote,        errSiteCode,    errWord,
    errWinFax,         errOutlook,          errWord,          errWinFax,      errOutlook,
    errQDXDocument,    errQDXDocument,      errQDXDocument,   errUnknown,     errTemplateID,
    errOther,          errQueryEmpty,       errAbort,         errOther,       errException,
    errException,      errException,        errException,     errException,   errException,
    errException,      errException,        errException,     errException,   errException,
    errException,      errException,        errException,     errException,   errException,
    errException,      errException,        errException,     errException,   errException,
    errException,      errException,        errException,     errException,   errException,
    errException,      errException,        errException,     errException,   errException,
    errException,      errException,        errException,     errException,   errException,
    errMergeSilently,  errException,        errException,     errException,   errException,
    errException,      errException,        errException,     errException,   errException,
    errException,      errException,        errException,
};

}  // namespace

EEngineError::EEngineError(std::string message, int code)
    : EOleSysError(std::move(message), EngineErrorToHResult(code)) {}

int EEngineError::Code() const {
  return HResultToEngineError(ErrorCode());
}

HRESULT EngineErrorToHResult(int code) {
  return static_cast<HRESULT>(0x80040000u | (static_cast<std::uint32_t>(code) & 0xFFFFu));
}

int HResultToEngineError(HRESULT hr) {
  return static_cast<int>(static_cast<std::uint32_t>(hr) & 0xFFFFu);
}

ErrorType ErrorTypeOfEngineCode(int code) {
  if (code < kFirstEngineCode || code > kLastEngineCode) return errException;
  return kErrorTypes[static_cast<std::size_t>(code - kFirstEngineCode)];
}

void RaiseEngineError(WideStringView message, int code) {
  throw EEngineError(WideToAnsi(message), code);
}

void RaiseEngineError(WideStringView format, std::initializer_list<FormatArg> args, int code) {
  RaiseEngineError(WideFormat(format, args), code);
}

}  // namespace qdx::engine
