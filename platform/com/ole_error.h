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

// The object's description is kept wide beside the ANSI message: an object names
// documents and people in any script.
class EOleException : public EOleSysError {
 public:
  EOleException(std::u16string description, HRESULT errorCode, std::u16string source,
                std::u16string helpFile, int helpContext);
  const std::u16string& Description() const { return m_description; }
  const std::u16string& Source() const { return m_source; }
  const std::u16string& HelpFile() const { return m_helpFile; }
  int HelpContext() const { return m_helpContext; }

 private:
  std::u16string m_description;
  std::u16string m_source;
  std::u16string m_helpFile;
  int m_helpContext;
};

}  // namespace qdx
