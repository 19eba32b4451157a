#include "shared/wide_exception.h"

#include "platform/base/code_page.h"

namespace qdx {

EWideException::EWideException(WideString message)
    : Exception(wideToAnsi(message)), m_wideMessage(std::move(message)) {}

EWideException::EWideException(WideStringView format, std::initializer_list<FormatArg> args)
    : EWideException(WideFormat(format, args)) {}

}  // namespace qdx
