#include "host/webserver/write_claims.h"

#include <openssl/evp.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "platform/ado/ado_error.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/com/variant.h"

namespace qdx::webserver {
namespace {

constexpr auto kClaimsKept = std::chrono::hours(24);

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

void PrepareWriteClaims(const std::u16string& connectionString) {
  auto connection = ado::Connection::create();
  connection->Open(connectionString);
  connection->Execute(
      u"CREATE TABLE IF NOT EXISTS QDXWRITECLAIM (CLAIMKEY VARCHAR(100) NOT NULL "
      u"PRIMARY KEY, CLAIMED VARCHAR(24) NOT NULL)",
      nullptr, ado::adCmdText | ado::adExecuteNoRecords);
  ado::Command prune;
  prune.ActiveConnection = connection;
  prune.CommandText = u"DELETE FROM QDXWRITECLAIM WHERE CLAIMED < ?";
  bindText(prune, u"Before", utcText(std::chrono::system_clock::now() - kClaimsKept));
  prune.Execute(nullptr, nullptr, ado::adExecuteNoRecords);
  connection->Close();
}

bool ClaimWrite(ado::Connection& connection, const std::string& key) {
  ado::Command claim;
  claim.ActiveConnection = connection.shared_from_this();
  claim.CommandText = u"INSERT INTO QDXWRITECLAIM (CLAIMKEY, CLAIMED) VALUES (?, ?)";
  bindText(claim, u"Key", key);
  bindText(claim, u"Claimed", utcText(std::chrono::system_clock::now()));
  try {
    claim.Execute(nullptr, nullptr, ado::adExecuteNoRecords);
    return true;
  } catch (const ado::AdoError& e) {
    if (e.hr() != ado::DB_E_INTEGRITYVIOLATION) throw;
    // Not the items' failure: the request's rows are there already.
    connection.errors().Clear();
    return false;
  }
}

}  // namespace qdx::webserver
