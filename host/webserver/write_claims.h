// Write requests that are safe to send again. A request whose answer was lost (its
// server died, the balancer gave up waiting) is sent again, to the same server or
// another over the same database, byte for byte, its key too: the client makes a key
// for each request and sends it again only with that request's retries. Each
// transaction of a keyed write claims its items first, under the request's key, in a
// table of the database itself: the servers keep nothing, so the claim must be where
// every server sees it and must commit or vanish with the rows it stands for. A retry
// finds the claim committed and answers as the first run did without writing again;
// one that arrives while the first still runs waits for it on the claim's key. The
// claim keeps the digest of the request's body, so that a request under a key taken
// by another body is refused rather than taken for its retry. A request without a key
// (a client older than the keys) claims nothing and is written as it comes: a body
// alone cannot tell a retry from a new action that happens to send the same bytes.
// Claims are kept a day. Any thread; each call uses the connection it is given or one
// of its own.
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

// Whether a request's key can be claimed under: 16 to 64 letters, digits, '-' and '_'.
bool UsableRequestKey(std::string_view key);

// Opens the database, creates the claims table when it lacks it (several servers may
// do so at once) and drops the claims older than a day: at the start, and now and
// then while serving. Throws what opening or writing the database throws: a server
// that cannot do this cannot serve writes.
void PrepareWriteClaims(const std::u16string& connectionString);

// Claims the transaction index of the request key, whose body has digest, inside
// connection's transaction: false when a committed claim holds it already. Throws
// ETransferError when the key was claimed for another body.
bool ClaimWrite(ado::Connection& connection, const std::string& key, const std::string& digest,
                int index);

}  // namespace qdx::webserver
