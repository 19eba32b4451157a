// The OLE exceptions of the platform's run time: EOleError for a call that cannot be
// made, EOleSysError for a failed HRESULT, EOleException for an error the called
// object described (DISP_E_EXCEPTION with its EXCEPINFO). Messages are ANSI, as for
// every platform exception. Plain values; any thread.
#pragma once

#include <string>

#include "platform/base/exception.h"
#include "platform/com/hresult.h"

namespace qdx {

class EOleError : public Exception {
 public:
  using Exception::Exception;
};

class EOleSysError : public EOleError {
 public:
  EOleSysError(std::string message, HRESULT errorCode)
      : EOleError(std::move(message)), m_errorCode(errorCode) {}
  // The platform's text for the HRESULT as the message.
  explicit EOleSysError(HRESULT errorCode);
  HRESULT ErrorCode() const { return m_errorCode; }

 private:
  HRESULT m_errorCode;
};

class EOleException : public EOleSysError {
 public:
  EOleException(std::string message, HRESULT errorCode, std::u16string source,
                std::u16string helpFile, int helpContext)
      : EOleSysError(std::move(message), errorCode),
        m_source(std::move(source)),
        m_helpFile(std::move(helpFile)),
        m_helpContext(helpContext) {}
  const std::u16string& Source() const { return m_source; }
  const std::u16string& HelpFile() const { return m_helpFile; }
  int HelpContext() const { return m_helpContext; }

 private:
  std::u16string m_source;
  std::u16string m_helpFile;
  int m_helpContext;
};

}  // namespace qdx
