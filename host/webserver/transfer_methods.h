// The server methods of the transfer families: each reads the request into the
// family's HTTP class, runs the work with the family's native class against the CRM
// database and answers with the HTTP class, results filled in. One call per request
// thread; nothing is shared between calls.
#pragma once

#include <map>
#include <string>

#include "host/webserver/mail_merge_server.h"

namespace qdx::webserver {

// Adds the methods by their upper-cased suffix ("?METHOD=GETNEWIDS", "/ATTACHMENTS").
void AddTransferMethods(std::map<std::string, MethodHandler>& methods);

}  // namespace qdx::webserver
