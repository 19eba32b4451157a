#include "platform/com/ole_error.h"

#include "platform/base/code_page.h"
#include "platform/com/com_error.h"

namespace qdx {

EOleSysError::EOleSysError(HRESULT errorCode)
    : EOleSysError(wideToAnsi(hresultMessage(errorCode)), errorCode) {}

}  // namespace qdx
