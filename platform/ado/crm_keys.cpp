#include "platform/ado/crm_keys.h"

#include <utility>

#include "platform/ado/ado_error.h"
#include "platform/ado/sql_names.h"

namespace qdx::ado {
namespace {

constexpr int kCounterDigits = 7;
constexpr std::int64_t kCounterLimit = 78364164096LL;  // 36^7

// Tables whose first letter would make their keys look like another table's. Lead
// keys begin with Q, as the client tells a lead's id from a contact's.
constexpr std::pair<const char*, const char*> kPrefixes[] = {
    {"ACTIVITY", "V"},    {"ADDRESS", "D"},      {"ATTACHMENT", "X"},  {"CONTACT_LEADSOURCE", "W"},
    {"LEAD", "Q"},        {"LEAD_ADDRESS", "E"}, {"LIBRARYDOCS", "B"}, {"LIBRARYDIRS", "R"},
    {"OPPORTUNITY", "O"}, {"PICKLIST", "K"},     {"PLUGIN", "P"},      {"PRODUCT", "U"},
    {"QDXBUNDLE", "Z"},
};

}  // namespace

std::string quoteName(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos)
    raise(E_INVALIDARG, "Invalid object name.");
  std::string q = "\"";
  for (char c : name) {
    q += c;
    if (c == '"') q += '"';
  }
  return q + "\"";
}

const char* keyTableDefinition() {
  return "CREATE TABLE IF NOT EXISTS SITEKEYS (KEYTYPE VARCHAR(32) NOT NULL PRIMARY KEY, "
         "KEYPREFIX CHAR(1) NOT NULL, SITECODE CHAR(4) NOT NULL, NEXTVALUE BIGINT NOT NULL)";
}

std::string keyPrefixFor(std::string_view table) {
  for (const auto& [name, prefix] : kPrefixes)
    if (table == name) return prefix;
  if (!table.empty() && table[0] >= 'A' && table[0] <= 'Z') return std::string(1, table[0]);
  return "Q";  // key types without a table
}

std::span<const std::pair<const char*, const char*>> keyPrefixExceptions() {
  return kPrefixes;
}

int keyCounterDigits() {
  return kCounterDigits;
}

std::string defaultSiteCode() {
  return "QDX1";
}

std::int64_t maxKeyCounter() {
  return kCounterLimit;
}

std::string formatKey(std::string_view prefix, std::string_view site, std::int64_t counter) {
  static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string tail(kCounterDigits, '0');
  for (int i = kCounterDigits - 1; i >= 0 && counter > 0; --i, counter /= 36)
    tail[static_cast<size_t>(i)] = digits[counter % 36];
  return std::string(prefix) + std::string(site) + tail;
}

}  // namespace qdx::ado
