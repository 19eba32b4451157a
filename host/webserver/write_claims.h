// Write requests that are safe to send again. A request whose answer was lost (its
// server died, the balancer gave up waiting) is sent again, to the same server or
// another over the same database, byte for byte. Each transaction of a write claims
// its items first, under the request's digest, in a table of the database itself:
// the servers keep nothing, so the claim must be where every server sees it and
// must commit or vanish with the rows it stands for. A second run of the request
// finds the claim committed and answers as the first did without writing again; one
// that arrives while the first still runs waits for it on the claim's key. Claims are
// kept a day. Any thread; each call uses the connection it is given or one of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qdx::ado {
class Connection;
}

namespace qdx::webserver {

// The fingerprint of a request: SHA-256 (hex) of its method and its component.
std::string RequestDigest(std::string_view method, const std::vector<std::uint8_t>& component);

// Opens the database, creates the claims table when it lacks it and drops the claims
// older than a day: at the start, and now and then while serving. Throws what opening
// or writing the database throws: a server that cannot do this cannot serve writes.
void PrepareWriteClaims(const std::u16string& connectionString);

// Claims key inside connection's transaction: false when a committed claim holds it.
bool ClaimWrite(ado::Connection& connection, const std::string& key);

}  // namespace qdx::webserver
