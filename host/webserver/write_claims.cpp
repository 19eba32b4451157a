#include "host/webserver/write_claims.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "platform/ado/ado_error.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "platform/com/variant.h"
#include "shared/transfer.h"

namespace qdx::webserver {
namespace {

constexpr auto kClaimsKept = std::chrono::hours(24);

constexpr char kKeyOfAnotherBody[] =
    "The request's Idempotency-Key came before with another request. A retry sends its "
    "request again unchanged; a new request needs a key of its own.";

// UTC as sortable text: the claims' time goes into both databases the same way.
std::string utcText(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

void bindText(ado::Command& command, const char16_t* name, const std::string& value) {
  const std::u16string wide(value.begin(), value.end());  // ASCII
  command.parameters().Append(command.CreateParameter(
      name, ado::adVarWChar, ado::adParamInput, static_cast<long>(wide.size()), Variant(wide)));
}

// Whether the claims table is there with every column a claim writes.
bool hasClaimColumns(ado::Connection& connection) {
  try {
    connection.Execute(u"SELECT CLAIMKEY, BODYDIGEST, CLAIMED FROM QDXWRITECLAIM WHERE 1 = 2");
    return true;
  } catch (const ado::AdoError&) {
    connection.errors().Clear();
    return false;
  }
}

// Inserts a claim; false when a committed one holds its key.
bool insertClaim(ado::Connection& connection, const std::string& claimKey,
                 const std::string& digest) {
  ado::Command claim;
  claim.ActiveConnection = connection.shared_from_this();
  claim.CommandText = u"INSERT INTO QDXWRITECLAIM (CLAIMKEY, BODYDIGEST, CLAIMED) VALUES (?, ?, ?)";
  bindText(claim, u"Key", claimKey);
  bindText(claim, u"Digest", digest);
  bindText(claim, u"Claimed", utcText(std::chrono::system_clock::now()));
  try {
    claim.Execute(nullptr, nullptr, ado::adExecuteNoRecords);
    return true;
  } catch (const ado::AdoError& e) {
    if (e.hr() != ado::DB_E_INTEGRITYVIOLATION) throw;
    // Not the items' failure: the claim is there already.
    connection.errors().Clear();
    return false;
  }
}

// The body digest a claim was made for; empty when it names none.
std::string claimedDigest(ado::Connection& connection, const std::string& claimKey) {
  ado::Command query;
  query.ActiveConnection = connection.shared_from_this();
  query.CommandText = u"SELECT BODYDIGEST FROM QDXWRITECLAIM WHERE CLAIMKEY = ?";
  bindText(query, u"Key", claimKey);
  const ado::RecordsetPtr rows = query.Execute();
  if (!rows || rows->atEOF()) return {};
  const Variant value = rows->field(0L).Value();
  return value.vt == VT_NULL ? std::string() : utf16ToUtf8(value.toString());
}

}  // namespace

std::string RequestDigest(std::string_view method, const std::vector<std::uint8_t>& component) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const char separator = '\0';
  if (!context || !EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) ||
      !EVP_DigestUpdate(context.get(), method.data(), method.size()) ||
      !EVP_DigestUpdate(context.get(), &separator, 1) ||
      !EVP_DigestUpdate(context.get(), component.data(), component.size()) ||
      !EVP_DigestFinal_ex(context.get(), digest, &length))
    throw std::runtime_error("The request's digest could not be made.");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xF];
  }
  return text;
}

bool UsableRequestKey(std::string_view key) {
  if (key.size() < 16 || key.size() > 64) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

void PrepareWriteClaims(const std::u16string& connectionString) {
  auto connection = ado::Connection::create();
  connection->Open(connectionString);
  // Servers started together on a new database create the table together, and all
  // but one may be refused for the name the first one took (PostgreSQL reports it as
  // a duplicate key); a table that then has the claims' columns is what each wanted.
  // The same for the body's digest, added to a table made before claims kept it.
  const auto ensure = [&connection](const char16_t* statement) {
    try {
      connection->Execute(statement, nullptr, ado::adCmdText | ado::adExecuteNoRecords);
    } catch (const ado::AdoError&) {
      connection->errors().Clear();
      if (!hasClaimColumns(*connection)) throw;
    }
  };
  ensure(
      u"CREATE TABLE IF NOT EXISTS QDXWRITECLAIM (CLAIMKEY VARCHAR(100) NOT NULL "
      u"PRIMARY KEY, BODYDIGEST VARCHAR(64), CLAIMED VARCHAR(24) NOT NULL)");
  if (!hasClaimColumns(*connection))
    ensure(u"ALTER TABLE QDXWRITECLAIM ADD COLUMN BODYDIGEST VARCHAR(64)");
  ado::Command prune;
  prune.ActiveConnection = connection;
  prune.CommandText = u"DELETE FROM QDXWRITECLAIM WHERE CLAIMED < ?";
  bindText(prune, u"Before", utcText(std::chrono::system_clock::now() - kClaimsKept));
  prune.Execute(nullptr, nullptr, ado::adExecuteNoRecords);
  connection->Close();
}

bool ClaimWrite(ado::Connection& connection, const std::string& key, const std::string& digest,
                int index) {
  // The request's own claim: the first of its transactions to commit leaves it, and
  // every later one of that key meets it, whichever item it holds.
  if (!insertClaim(connection, key, digest) && claimedDigest(connection, key) != digest)
    throw ETransferError(kKeyOfAnotherBody);
  return insertClaim(connection, key + ":" + std::to_string(index), digest);
}

}  // namespace qdx::webserver
