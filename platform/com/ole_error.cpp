#include "platform/com/ole_error.h"

#include "platform/base/code_page.h"
#include "platform/com/com_error.h"

namespace qdx {

EOleSysError::EOleSysError(HRESULT errorCode)
    : EOleSysError(wideToAnsi(hresultMessage(errorCode)), errorCode) {}

EOleException::EOleException(std::u16string description, HRESULT errorCode, std::u16string source,
                             std::u16string helpFile, int helpContext)
    : EOleSysError(wideToAnsi(description), errorCode),
      m_description(std::move(description)),
      m_source(std::move(source)),
      m_helpFile(std::move(helpFile)),
      m_helpContext(helpContext) {}

}  // namespace qdx
