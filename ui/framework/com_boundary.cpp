#include "ui/framework/com_boundary.h"

#include "platform/base/code_page.h"
#include "platform/com/com_error.h"
#include "platform/com/ole_error.h"

namespace qdx {

HRESULT SafeCallException(std::u16string_view source, REFIID iid) noexcept {
  try {
    throw;
  } catch (const EOleSysError& e) {
    // The platform's handleException does not know the OLE system error's code.
    const HRESULT code = e.ErrorCode() < 0 ? e.ErrorCode() : E_UNEXPECTED;
    return reportError(code, ansiToWide(e.message()), source, iid);
  } catch (...) {
    return handleException(source, iid, E_UNEXPECTED);
  }
}

HRESULT EntryPointFailure() noexcept {
  handleException({}, GUID_NULL, E_FAIL);
  return E_FAIL;
}

}  // namespace qdx
