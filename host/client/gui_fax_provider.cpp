#include "host/client/gui_fax_provider.h"

#include <exception>
#include <stdexcept>

#include "host/client/host_command.h"
#include "platform/base/unicode.h"
#include "platform/com/guid.h"
#include "platform/com/runtime.h"
#include "typelibs/qdxfaxw.h"

namespace qdx::host {

std::u16string checkedFaxProvider(const std::string& text, const char* option) {
  const std::optional<GUID> id = parseGuid(text);
  if (!id)
    throw UsageError{std::string(option) + " is a class id such as " +
                     utf16ToUtf8(guidToString(faxw::CLSID_FaxProvider))};
  const std::u16string provider = guidToString(*id);
  // A window would only fail on it later, over an error box, and a stored one would
  // greet every later merge of the user with that box.
  try {
    createInstance<faxw::IFaxProvider>(*id, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER);
  } catch (const std::exception&) {
    throw std::runtime_error("no fax provider is registered with the class id " +
                             utf16ToUtf8(provider));
  }
  return provider;
}

}  // namespace qdx::host
