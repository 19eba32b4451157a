// The CRM's primary keys, as the key procedure qdx_DBIDs hands them out: twelve
// characters, a table letter, the four-character site code and a seven-digit
// base-36 counter ("CQDX10000001"). The counters live in the table SITEKEYS,
// one row per table. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace qdx::ado {

// CREATE TABLE IF NOT EXISTS for SITEKEYS.
const char* keyTableDefinition();
// The letter that starts the keys of a table (upper-case table name).
std::string keyPrefixFor(std::string_view table);
// The tables whose keys do not start with the table's first letter, and their letters.
std::span<const std::pair<const char*, const char*>> keyPrefixExceptions();
// The site code used when SITEKEYS has no row "*" naming one.
std::string defaultSiteCode();
std::int64_t maxKeyCounter();
// The counter's number of base-36 digits in a key.
int keyCounterDigits();
std::string formatKey(std::string_view prefix, std::string_view site, std::int64_t counter);

}  // namespace qdx::ado
