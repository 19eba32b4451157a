#include "host/client/engine_login.h"

#include "platform/com/variant.h"

namespace qdx::host {

void signIn(const LateBound& window, const EngineLogin& login) {
  window.put(u"TransportType", Variant(login.transportType));
  window.put(u"ConnectionString", Variant(login.connection));
  window.put(u"UserID", Variant(login.user));
  if (!login.cookieName.empty())
    window.call(u"AddCookie", {Variant(login.cookieName), Variant(login.cookieValue)});
}

}  // namespace qdx::host
