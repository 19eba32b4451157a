// The provider-name request of the GetRecords method: the engine learns the kind of
// the CRM database from the provider's name alone, so the server answers that name
// and never the native connection string, whose other parts are credentials.
#pragma once

#include "shared/database_kind.h"

namespace qdx {
class TADOCommand;
namespace ado {
class Connection;
}
}  // namespace qdx

namespace qdx::webserver {

bool IsProviderNameRequest(const TADOCommand& command);
// Turns the request into a query of one row and one column PROVIDER holding the
// name, bound as a parameter; no row when the database names no provider.
void PrepareProviderNameAnswer(TADOCommand& command, ado::Connection& connection);

}  // namespace qdx::webserver
