#include "host/client/engine_login.h"

#include <initializer_list>

#include "platform/ado/provider.h"
#include "platform/base/case_map.h"
#include "platform/com/variant.h"

namespace qdx::host {

std::u16string describeSignIn(const EngineLogin& login) {
  std::u16string where;
  if (login.transportType == 0) {
    where = u"Web server " + login.connection;
  } else {
    const auto props = ado::ConnectionProperties::parse(login.connection);
    // The provider's own names of each part, in the order it reads them.
    const auto part = [&props](std::initializer_list<const char16_t*> names) {
      for (const char16_t* name : names)
        if (props.has(name)) return props.get(name);
      return std::u16string();
    };
    if (SameText(props.get(u"Provider"), u"PostgreSQL")) {
      const std::u16string host = part({u"Host", u"Server"}), port = part({u"Port"});
      where = u"PostgreSQL database " + part({u"Database", u"Initial Catalog"}) + u" on " +
              (host.empty() ? u"the local server" : host) + (port.empty() ? u"" : u":" + port);
    } else {
      where = u"Database " + props.get(u"Data Source");
    }
  }
  return where + u", signed in as " + login.user;
}

void signIn(const LateBound& window, const EngineLogin& login) {
  window.put(u"TransportType", Variant(login.transportType));
  window.put(u"ConnectionString", Variant(login.connection));
  window.put(u"UserID", Variant(login.user));
  if (!login.cookieName.empty())
    window.call(u"AddCookie", {Variant(login.cookieName), Variant(login.cookieValue)});
}

}  // namespace qdx::host
