// The sample data generator. Everything comes from one seeded generator and a fixed
// base date, so a given seed and size always give the same database. Rows go in
// through prepared statements inside one transaction.
#include "host/crmdb/crm_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "host/crmdb/pg_schema.h"
#include "host/crmdb/sample_library.h"
#include "host/crmdb/sample_menus.h"
#include "host/crmdb/sample_schema.h"
#include "host/crmdb/sample_templates.h"
#include "platform/ado/ado_error.h"
#include "platform/ado/crm_keys.h"
#include "platform/ado/db_value.h"
#include "platform/ado/provider.h"
#include "platform/base/case_map.h"
#include "platform/base/environment_secret.h"
#include "platform/base/root.h"
#include "platform/base/unicode.h"
#include "shared/scrambler.h"

namespace qdx::crmdb {
namespace {

constexpr long kMaxContacts = 2000000;
constexpr double kBaseDate = 45306.375;  // 2024-01-15 09:00, the sample data's "now"

// Bytes stored as a BLOB, not as text.
struct Blob {
  std::string bytes;
};
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : m_state(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  long below(long n) { return static_cast<long>(next() % static_cast<std::uint64_t>(n)); }
  bool oneIn(long n) { return below(n) == 0; }
  template <size_t N>
  const char* pick(const char* const (&items)[N]) {
    return items[below(static_cast<long>(N))];
  }

 private:
  std::uint64_t m_state;
};

// Where the generator's rows go: a statement run as it is, and one row of a table
// with its values in column order.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void exec(const char* sql) = 0;
  virtual void insert(const char* table, std::initializer_list<Value> values) = 0;
};

class Db final : public Sink {
 public:
  explicit Db(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      fail("open");
    exec("PRAGMA journal_mode = OFF");  // a new file: on failure it is removed anyway
    exec("PRAGMA synchronous = OFF");
  }
  ~Db() override {
    for (auto& [sql, s] : m_stmts) sqlite3_finalize(s);
    sqlite3_close(m_db);
  }
  void exec(const char* sql) override {
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      throw CrmDbError("The sample database could not be built: " + msg);
    }
  }
  // INSERT INTO table VALUES (...) with the values bound in column order.
  void insert(const char* table, std::initializer_list<Value> values) override {
    sqlite3_stmt*& s = m_stmts[table];
    if (!s) {
      std::string sql = std::string("INSERT INTO ") + table + " VALUES (";
      for (size_t i = 0; i < values.size(); ++i) sql += i ? ", ?" : "?";
      if (sqlite3_prepare_v3(m_db, (sql + ")").c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s,
                             nullptr) != SQLITE_OK)
        fail(table);
    }
    int i = 1;
    for (const Value& v : values) {
      if (std::holds_alternative<std::int64_t>(v))
        sqlite3_bind_int64(s, i, std::get<std::int64_t>(v));
      else if (std::holds_alternative<double>(v))
        sqlite3_bind_double(s, i, std::get<double>(v));
      else if (std::holds_alternative<std::string>(v)) {
        const std::string& t = std::get<std::string>(v);
        sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      } else if (std::holds_alternative<Blob>(v)) {
        const std::string& b = std::get<Blob>(v).bytes;
        sqlite3_bind_blob(s, i, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
      } else
        sqlite3_bind_null(s, i);
      ++i;
    }
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) fail(table);
  }

 private:
  [[noreturn]] void fail(const std::string& what) {
    throw CrmDbError("The sample database could not be built (" + what +
                     "): " + sqlite3_errmsg(m_db));
  }
  sqlite3* m_db = nullptr;
  std::map<std::string, sqlite3_stmt*> m_stmts;
};

// A server database reached through the data-access layer, in one transaction.
class ServerDb final : public Sink {
 public:
  explicit ServerDb(const ado::ConnectionProperties& props) : m_session(ado::openSession(props)) {}
  ado::Session& session() { return *m_session; }
  void exec(const char* sql) override { m_session->execute(sql, {}); }
  void insert(const char* table, std::initializer_list<Value> values) override {
    std::string& sql = m_inserts[table];
    if (sql.empty()) {
      sql = std::string("INSERT INTO ") + table + " VALUES (";
      for (size_t i = 0; i < values.size(); ++i) sql += i ? ", ?" : "?";
      sql += ")";
    }
    std::vector<ado::BoundValue> bound;
    for (const Value& v : values) {
      ado::BoundValue b;
      if (std::holds_alternative<std::int64_t>(v))
        b.value = std::get<std::int64_t>(v);
      else if (std::holds_alternative<double>(v))
        b.value = std::get<double>(v);
      else if (std::holds_alternative<std::string>(v))
        b.value = std::get<std::string>(v);
      else if (std::holds_alternative<Blob>(v)) {
        const std::string& bytes = std::get<Blob>(v).bytes;
        b.value = ado::DbBytes(bytes.begin(), bytes.end());
      }
      bound.push_back(std::move(b));
    }
    m_session->execute(sql, bound);
  }

 private:
  std::unique_ptr<ado::Session> m_session;
  std::map<std::string, std::string> m_inserts;
};

// Keys as the key procedure makes them; the counters are stored at the end.
class Keys {
 public:
  std::string next(const std::string& table) {
    return ado::formatKey(ado::keyPrefixFor(table), ado::defaultSiteCode(), ++m_used[table]);
  }
  void store(Sink& db) {
    db.exec(ado::keyTableDefinition());
    for (const auto& [table, used] : m_used)
      db.insert("SITEKEYS",
                {table, ado::keyPrefixFor(table), ado::defaultSiteCode(), std::int64_t{used + 1}});
  }

 private:
  std::map<std::string, std::int64_t> m_used;
};

std::string date(double d) {
  return ado::formatDbDate(d);
}
// The upper-case columns (ACCOUNT_UC, LASTNAME_UC) as the CRM writes them: one
// character at a time, so "Weiß" is "WEIß", the rule the lookup dialog folds by.
std::string upper(const std::string& s) {
  return utf16ToUtf8(toUpper(utf8ToUtf16(s)));
}
Value orNull(const std::string& s) {
  return s.empty() ? Value() : Value(s);
}
std::string tf(bool b) {
  return b ? "T" : "F";
}

constexpr const char* kFirstNames[] = {
    "Ann",  "Ben",  "Chloé", "David", "Emma",  "Farid", "Grace", "Hugo", "Ines", "Jack",
    "Kara", "Liam", "Mona",  "Noah",  "Olga",  "Paul",  "Quinn", "Rosa", "Sven", "Tara",
    "Umar", "Vera", "Will",  "Xena",  "Yusuf", "Zoë",   "Marta", "José", "Li",   "Aoife"};
constexpr const char* kLastNames[] = {
    "Abbot", "Baker",  "Cole",     "Dunn",   "Evans",  "Fischer", "García",  "Hughes",
    "Ito",   "Jones",  "Kowalski", "Lopez",  "Müller", "Nguyen",  "O'Brien", "Patel",
    "Quist", "Rossi",  "Smith",    "Tanaka", "Ueda",   "Vargas",  "Walsh",   "Xu",
    "Young", "Zimmer", "Novak",    "Berg",   "Costa",  "Dubois"};
constexpr const char* kCompanyWords[] = {"Acme",      "Blue",   "Summit",  "River",  "Granite",
                                         "Northwind", "Harbor", "Apex",    "Cedar",  "Maple",
                                         "Silver",    "Orbit",  "Prairie", "Beacon", "Falcon"};
constexpr const char* kCompanyKinds[] = {"Industries", "Logistics", "Foods",  "Systems", "Partners",
                                         "Health",     "Labs",      "Energy", "Retail",  "Media"};
constexpr const char* kStreets[] = {"Main St", "Oak Ave",  "Elm St",   "Park Rd",   "Lake Dr",
                                    "Hill St", "Pine Ave", "River Rd", "Church St", "Market St"};
struct City {
  const char* city;
  const char* state;
  const char* zip;
};
constexpr City kCities[] = {{"Austin", "TX", "78701"},   {"Dallas", "TX", "75201"},
                            {"Denver", "CO", "80202"},   {"Seattle", "WA", "98101"},
                            {"Boston", "MA", "02108"},   {"Chicago", "IL", "60601"},
                            {"Phoenix", "AZ", "85004"},  {"Atlanta", "GA", "30303"},
                            {"Portland", "OR", "97204"}, {"Miami", "FL", "33130"}};
constexpr const char* kTitles[] = {"Buyer",          "Manager",  "Director", "CFO",
                                   "Office Manager", "Engineer", "Owner",    ""};
constexpr const char* kDepartments[] = {"Sales", "Purchasing", "Finance", "Operations", ""};

// How the dialogs look up an account or an opportunity and count its contacts.
constexpr const char* kAccountEntity = R"(<externalentity>
<table dbname="ACCOUNT" displayname="Account" />
<showlookup>true</showlookup>
<lookupsql><![CDATA[SELECT A1.ACCOUNTID, A1.ACCOUNT, A1.TYPE, A1.INDUSTRY, A1.MAINPHONE FROM ACCOUNT A1 WHERE A1.ACCOUNT_UC %s '%s' ORDER BY A1.ACCOUNT]]></lookupsql>
<entityidsql><![CDATA[SELECT A1.CONTACTID FROM CONTACT A1 WHERE A1.ACCOUNTID = '%s']]></entityidsql>
<lookupcolumns>
<lookupcolumn dbname="ACCOUNT" displayname="Account" format="" />
<lookupcolumn dbname="TYPE" displayname="Type" format="" />
<lookupcolumn dbname="INDUSTRY" displayname="Industry" format="" />
<lookupcolumn dbname="MAINPHONE" displayname="Main Phone" format="" />
</lookupcolumns>
<lookupcaption>Account Lookup</lookupcaption>
<lookupsearchfield dbname="ACCOUNT" displayname="Account" />
<extentitynamefield dbname="ACCOUNT" displayname="Account" />
<extentityidfield dbname="ACCOUNTID" />
<entitycountinfo>
<fromsql><![CDATA[ACCOUNT A1 INNER JOIN CONTACT A2 ON (A1.ACCOUNTID = A2.ACCOUNTID)]]></fromsql>
<id>A1.ACCOUNTID</id>
<entitytablealias>A2</entitytablealias>
<email>EMAIL</email>
<donotemail>DONOTEMAIL</donotemail>
<fax>FAX</fax>
<donotfax>DONOTFAX</donotfax>
<donotsolicit>DONOTSOLICIT</donotsolicit>
<donotmail>DONOTMAIL</donotmail>
</entitycountinfo>
<detailentitysql><![CDATA[SELECT A1.ACCOUNT, A1.TYPE, A1.INDUSTRY FROM ACCOUNT A1 WHERE A1.ACCOUNTID = '%s']]></detailentitysql>
<gridentitysql><![CDATA[SELECT A1.CONTACTID, A1.LASTNAME, A1.FIRSTNAME FROM CONTACT A1 WHERE A1.ACCOUNTID = '%s']]></gridentitysql>
</externalentity>)";
constexpr const char* kOpportunityEntity = R"(<externalentity>
<table dbname="OPPORTUNITY" displayname="Opportunity" />
<showlookup>true</showlookup>
<lookupsql><![CDATA[SELECT A1.OPPORTUNITYID, A1.DESCRIPTION, A1.STATUS, A1.SALESPOTENTIAL FROM OPPORTUNITY A1 WHERE UPPER(A1.DESCRIPTION) %s '%s' ORDER BY A1.DESCRIPTION]]></lookupsql>
<entityidsql><![CDATA[SELECT A1.CONTACTID FROM OPPORTUNITY_CONTACT A1 WHERE A1.OPPORTUNITYID = '%s']]></entityidsql>
<lookupcolumns>
<lookupcolumn dbname="DESCRIPTION" displayname="Opportunity" format="" />
<lookupcolumn dbname="STATUS" displayname="Status" format="" />
<lookupcolumn dbname="SALESPOTENTIAL" displayname="Potential" format="currency" />
</lookupcolumns>
<lookupcaption>Opportunity Lookup</lookupcaption>
<lookupsearchfield dbname="DESCRIPTION" displayname="Opportunity" />
<extentitynamefield dbname="DESCRIPTION" displayname="Opportunity" />
<extentityidfield dbname="OPPORTUNITYID" />
<entitycountinfo>
<fromsql><![CDATA[OPPORTUNITY_CONTACT A1 INNER JOIN CONTACT A2 ON (A1.CONTACTID = A2.CONTACTID)]]></fromsql>
<id>A1.OPPORTUNITYID</id>
<entitytablealias>A2</entitytablealias>
<email>EMAIL</email>
<donotemail>DONOTEMAIL</donotemail>
<fax>FAX</fax>
<donotfax>DONOTFAX</donotfax>
<donotsolicit>DONOTSOLICIT</donotsolicit>
<donotmail>DONOTMAIL</donotmail>
</entitycountinfo>
<detailentitysql><![CDATA[SELECT A1.DESCRIPTION, A1.STATUS FROM OPPORTUNITY A1 WHERE A1.OPPORTUNITYID = '%s']]></detailentitysql>
<gridentitysql><![CDATA[SELECT A2.CONTACTID, A2.LASTNAME, A2.FIRSTNAME FROM OPPORTUNITY_CONTACT A1 INNER JOIN CONTACT A2 ON (A1.CONTACTID = A2.CONTACTID) WHERE A1.OPPORTUNITYID = '%s']]></gridentitysql>
</externalentity>)";

struct User {
  const char* id;
  const char* first;
  const char* last;
  const char* title;
  const char* type;
};
constexpr User kUsers[] = {{"ADMIN", "Admin", "Administrator", "Administrator", "A"},
                           {"UQDX10000001", "Lee", "Hughes", "Account Manager", "N"},
                           {"UQDX10000002", "Pat", "Moreno", "Sales Representative", "N"},
                           {"UQDX10000003", "Sam", "Okafor", "Sales Manager", "M"}};

class Generator {
 public:
  Generator(Sink& db, const SampleOptions& o, std::string connInfo)
      : m_db(db), m_rnd(o.seed), m_contacts(o.contacts), m_connInfo(std::move(connInfo)) {}

  void run() {
    securityAndUsers();
    accountsContactsAndAddresses();
    leads();
    productsAndOpportunities();
    pickLists();
    mainTables();
    groups();
    templates();
    groupCopies();
    privateGroupsAndLabelLayouts();
    library();
    templateLibraryAttachments();
    schema();
    options();
    templateTreeRows();
    m_keys.store(m_db);
  }

 private:
  // The ADDRESS row's two flags: the entity's primary address, its mailing address.
  struct AddressUse {
    bool primary = false;
    bool mailing = false;
  };

  std::string address(const std::string& entity, const char* description, AddressUse use) {
    const std::string id = m_keys.next("ADDRESS");
    const City& c = kCities[m_rnd.below(std::size(kCities))];
    m_db.insert(
        "ADDRESS",
        {id, entity, description, description,
         std::to_string(1 + m_rnd.below(9000)) + " " + m_rnd.pick(kStreets),
         m_rnd.oneIn(4) ? Value("Suite " + std::to_string(100 + m_rnd.below(800))) : Value(),
         Value(), Value(), c.city, c.state, c.zip, Value(), "USA", tf(use.primary),
         tf(use.mailing)});
    return id;
  }

  void securityAndUsers() {
    m_db.insert("SECCODE", {kEveryoneSecCode, "Everyone", "S"});
    m_db.insert("SECCODE", {"SYST00000002", "Sales", "D"});
    m_db.insert("SECCODE", {"SYST00000003", "Midwest", "G"});
    long n = 0;
    for (const User& u : kUsers) {
      const std::string code = ado::formatKey("F", ado::defaultSiteCode(), ++n);
      const std::string name = std::string(u.first) + " " + u.last;
      m_db.insert("SECCODE", {code, std::string(u.last) + ", " + u.first, "U"});
      m_db.insert("SECRIGHTS", {kEveryoneSecCode, u.id});
      m_db.insert("SECRIGHTS", {code, u.id});
      if (n > 1) m_db.insert("SECRIGHTS", {"SYST00000002", u.id});
      if (n == 2 || n == 4) m_db.insert("SECRIGHTS", {"SYST00000003", u.id});
      const std::string addr = address(u.id, "Office", {.primary = true, .mailing = true});
      const std::string mail = upper(u.first).substr(0, 1) + std::string(u.last) + "@example.com";
      m_db.insert("USERINFO",
                  {u.id, name, std::string(u.last) + ", " + u.first, u.first, u.last, u.title,
                   "Quendrel Sample Co.", "Sales", "North America", mail,
                   "555-010" + std::to_string(n), "555-020" + std::to_string(n), Value(), addr});
      m_db.insert("USERSECURITY", {u.id, code, u.type});
      m_userIds.push_back(u.id);
    }
  }

  void accountsContactsAndAddresses() {
    const long accounts = std::max<long>(10, m_contacts / 5);
    for (long a = 0; a < accounts; ++a) {
      const std::string id = m_keys.next("ACCOUNT");
      std::string name = std::string(m_rnd.pick(kCompanyWords)) + " " + m_rnd.pick(kCompanyKinds);
      if (a >= 150) name += " " + std::to_string(a);  // names stay unique
      const std::string addr = address(id, "Office", {.primary = true, .mailing = true});
      m_db.insert("ACCOUNT", {id, name, upper(name), "Customer", m_rnd.pick(kCompanyKinds),
                              "555-1" + std::to_string(100 + a % 900), Value(), "www.example.com",
                              addr, manager(), kEveryoneSecCode, date(kBaseDate - 400 + a % 300),
                              "ADMIN", date(kBaseDate - 30), "ADMIN"});
      m_accounts.push_back({id, name});
    }
    for (long i = 0; i < m_contacts; ++i) {
      const auto& [accountId, accountName] = m_accounts[static_cast<size_t>(i) % m_accounts.size()];
      const std::string id = m_keys.next("CONTACT");
      const std::string first = m_rnd.pick(kFirstNames), last = m_rnd.pick(kLastNames);
      std::string email;
      if (!m_rnd.oneIn(12)) {  // some contacts have no e-mail address
        std::string local = std::string(1, first[0]) + last;
        for (auto& c : local)
          if (c == '\'' || static_cast<unsigned char>(c) >= 0x80) c = 'x';
        email = local + std::to_string(i) + "@example.com";
      }
      const bool secondAddress = m_rnd.oneIn(5);
      const std::string primary =
          address(id, "Office", {.primary = true, .mailing = !secondAddress});
      if (secondAddress) address(id, "Mailing", {.primary = false, .mailing = true});
      m_db.insert("CONTACT",
                  {id,
                   accountId,
                   accountName,
                   Value(),
                   first,
                   last,
                   upper(last),
                   m_rnd.pick(kTitles),
                   m_rnd.pick(kDepartments),
                   orNull(email),
                   Value(),
                   Value(),
                   "555-2" + std::to_string(1000 + i % 9000),
                   m_rnd.oneIn(3) ? Value("555-3" + std::to_string(1000 + i % 9000)) : Value(),
                   Value(),
                   m_rnd.oneIn(2) ? Value("555-4" + std::to_string(1000 + i % 9000)) : Value(),
                   tf(m_rnd.oneIn(20)),
                   tf(m_rnd.oneIn(25)),
                   tf(m_rnd.oneIn(30)),
                   tf(m_rnd.oneIn(30)),
                   "F",
                   primary,
                   manager(),
                   kEveryoneSecCode,
                   date(kBaseDate - 300 + i % 250),
                   "ADMIN",
                   date(kBaseDate - 10),
                   "ADMIN"});
      if (m_contactIds.size() < 5000) m_contactIds.push_back(id);
    }
  }

  void leads() {
    const long leads = std::max<long>(5, m_contacts / 4);
    for (long i = 0; i < leads; ++i) {
      const std::string id = m_keys.next("LEAD");
      const std::string addr = m_keys.next("LEAD_ADDRESS");
      const City& c = kCities[m_rnd.below(std::size(kCities))];
      m_db.insert(
          "LEAD_ADDRESS",
          {addr, id, "Office", std::to_string(1 + m_rnd.below(9000)) + " " + m_rnd.pick(kStreets),
           Value(), Value(), Value(), c.city, c.state, c.zip, Value(), "USA", "T", "T"});
      const std::string first = m_rnd.pick(kFirstNames), last = m_rnd.pick(kLastNames);
      m_db.insert("LEAD",
                  {id,
                   std::string(m_rnd.pick(kCompanyWords)) + " " + m_rnd.pick(kCompanyKinds),
                   first,
                   last,
                   upper(last),
                   m_rnd.pick(kTitles),
                   m_rnd.oneIn(10) ? Value() : Value("lead" + std::to_string(i) + "@example.org"),
                   "555-5" + std::to_string(1000 + i % 9000),
                   Value(),
                   m_rnd.oneIn(2) ? Value("555-6" + std::to_string(1000 + i % 9000)) : Value(),
                   tf(m_rnd.oneIn(20)),
                   "F",
                   "F",
                   "F",
                   addr,
                   manager(),
                   kEveryoneSecCode,
                   date(kBaseDate - 50),
                   "ADMIN",
                   date(kBaseDate - 5),
                   "ADMIN"});
    }
  }

  void productsAndOpportunities() {
    const char* products[] = {"Widget",       "Gadget",       "Sprocket",     "Gizmo",
                              "Support Plan", "Training Day", "Installation", "License Seat",
                              "Upgrade Kit",  "Spare Parts"};
    std::vector<std::pair<std::string, double>> catalog;
    for (size_t p = 0; p < std::size(products); ++p) {
      const std::string id = m_keys.next("PRODUCT");
      const double price = 25.0 * static_cast<double>(1 + p * 3);
      m_db.insert("PRODUCT", {id, products[p], std::string(products[p]) + " (sample)",
                              "SKU-" + std::to_string(1000 + p), p < 4 ? "Hardware" : "Services",
                              price, "Available"});
      catalog.push_back({id, price});
    }
    m_db.insert("EXCHANGERATE", {"USD", "US Dollar", 1.0});
    m_db.insert("EXCHANGERATE", {"EUR", "Euro", 0.92});
    m_db.insert("EXCHANGERATE", {"GBP", "Pound Sterling", 0.79});
    const char* statuses[] = {"Open", "Open", "Open", "Closed - Won", "Closed - Lost"};
    const char* currencies[] = {"USD", "USD", "EUR", "GBP"};
    const double rates[] = {1.0, 1.0, 0.92, 0.79};
    const size_t opportunities = std::max<size_t>(5, m_accounts.size() / 2);
    for (size_t o = 0; o < opportunities; ++o) {
      const size_t account = o % m_accounts.size();
      const std::string id = m_keys.next("OPPORTUNITY");
      const long cur = m_rnd.below(4);
      m_db.insert(
          "OPPORTUNITY",
          {id, m_accounts[account].first,
           m_accounts[account].second + " - Phase " + std::to_string(1 + o % 3),
           m_rnd.pick(statuses), "1-Prospect", 1000.0 * static_cast<double>(1 + m_rnd.below(50)),
           std::int64_t{10 * (1 + m_rnd.below(9))},
           date(kBaseDate + 30 + static_cast<double>(o % 90)), currencies[cur], rates[cur],
           manager(), kEveryoneSecCode, date(kBaseDate - 60), "ADMIN", date(kBaseDate - 2),
           "ADMIN"});
      // The account's contacts are every n-th contact, n being the account count.
      const long people = 1 + m_rnd.below(3);
      for (long k = 0; k < people; ++k) {
        const size_t c = account + static_cast<size_t>(k) * m_accounts.size();
        if (c >= m_contactIds.size()) break;
        m_db.insert("OPPORTUNITY_CONTACT", {m_keys.next("OPPORTUNITY_CONTACT"), id, m_contactIds[c],
                                            k == 0 ? "Decision Maker" : "Influencer", tf(k == 0)});
      }
      const long lines = 1 + m_rnd.below(3);
      for (long l = 0; l < lines; ++l) {
        const auto& [productId, price] =
            catalog[static_cast<size_t>(m_rnd.below(static_cast<long>(catalog.size())))];
        const double quantity = static_cast<double>(1 + m_rnd.below(20));
        const double discount = m_rnd.oneIn(3) ? 0.1 : 0.0;
        const double calc = price * (1 - discount);
        m_db.insert("OPPORTUNITY_PRODUCT",
                    {m_keys.next("OPPORTUNITY_PRODUCT"), id, productId, std::int64_t{l + 1}, price,
                     discount, quantity, calc * quantity, calc});
      }
    }
  }

  // A list of ADMIN's items; returns the list's id.
  std::string pickList(const char* name, std::initializer_list<const char*> items) {
    const std::string listId = m_keys.next("PICKLIST");
    m_db.insert("PICKLIST",
                {listId, "PICKLISTLIST", Value(), name, Value(), std::int64_t{-1}, "ADMIN"});
    long n = 0;
    for (const char* item : items)
      m_db.insert("PICKLIST", {m_keys.next("PICKLIST"), listId, std::to_string(++n), item, item,
                               std::int64_t{n == 1 ? 0 : -1}, "ADMIN"});
    return listId;
  }
  // An item a user added to a list for himself.
  void userPickListItem(const std::string& listId, const char* id, const char* item,
                        const char* user) {
    m_db.insert("PICKLIST",
                {m_keys.next("PICKLIST"), listId, id, item, item, std::int64_t{-1}, user});
  }

  void pickLists() {
    pickList("Template Types", {"Letter", "Fax", "E-mail", "Memo"});
    pickList("Title", {"Buyer", "Director", "Manager", "Owner"});
    pickList("Address Description", {"Office", "Mailing", "Shipping", "Billing", "Home"});
    pickList("Address Description (Contact)", {"Office", "Mailing", "Shipping", "Billing", "Home"});
    pickList("History Category", {"Mail Merge", "Correspondence", "Campaign"});
    // The lists of the history and follow-up activities.
    pickList("Meeting Category Codes", {"Customer Visit", "Internal", "Presentation", "Training"});
    const std::string regarding =
        pickList("Meeting Regarding", {"Contract Review", "Demo", "Kick-off", "Quarterly Review"});
    userPickListItem(regarding, "U1", "Budget Planning", kSampleUserId);
    userPickListItem(regarding, "U2", "Site Survey", "UQDX10000002");
    pickList("Meeting Result Codes", {"Attended", "Cancelled", "Postponed", "Rescheduled"});
    pickList("Priorities", {"High", "Medium", "Low"});
    pickList("Phone Call Category Codes", {"Follow-up", "Inquiry", "Prospecting", "Support"});
    pickList("Phone Call Regarding", {"Pricing", "Product Question", "Renewal", "Service Issue"});
    pickList("Phone Call Result Codes",
             {"Left Message", "No Answer", "Spoke With", "Wrong Number"});
    pickList("To Do Category Codes", {"Administration", "Mailing", "Preparation", "Research"});
    pickList("To Do Regarding", {"Mail Merge", "Proposal", "Quote", "Send Literature"});
    pickList("To Do Result Codes", {"Complete", "Deferred", "Not Needed", "Partially Done"});
  }

  void mainTables() {
    struct Field {
      const char* name;
      const char* table;
      const char* path;
    };
    const Field contactFields[] = {
        {"CONTACTID", "CONTACT", "CONTACT:CONTACTID"},
        {"ACCOUNTID", "CONTACT", "CONTACT:ACCOUNTID"},
        {"ACCOUNT", "CONTACT", "CONTACT:ACCOUNT"},
        {"FIRSTNAME", "CONTACT", "CONTACT:FIRSTNAME"},
        {"LASTNAME", "CONTACT", "CONTACT:LASTNAME"},
        {"TITLE", "CONTACT", "CONTACT:TITLE"},
        {"EMAIL", "CONTACT", "CONTACT:EMAIL"},
        {"FAX", "CONTACT", "CONTACT:FAX"},
        {"WORKPHONE", "CONTACT", "CONTACT:WORKPHONE"},
        {"DONOTSOLICIT", "CONTACT", "CONTACT:DONOTSOLICIT"},
        {"DONOTEMAIL", "CONTACT", "CONTACT:DONOTEMAIL"},
        {"DONOTMAIL", "CONTACT", "CONTACT:DONOTMAIL"},
        {"DONOTFAX", "CONTACT", "CONTACT:DONOTFAX"},
        {"SECCODEID", "CONTACT", "CONTACT:SECCODEID"},
        {"ADDRESSID", "ADDRESS", "CONTACT:CONTACTID=ENTITYID.ADDRESS!ADDRESSID"},
        {"ENTITYID", "ADDRESS", "CONTACT:CONTACTID=ENTITYID.ADDRESS!ENTITYID"},
        {"ADDRESS1", "ADDRESS", "CONTACT:CONTACTID=ENTITYID.ADDRESS!ADDRESS1"},
        {"CITY", "ADDRESS", "CONTACT:CONTACTID=ENTITYID.ADDRESS!CITY"},
        {"STATE", "ADDRESS", "CONTACT:CONTACTID=ENTITYID.ADDRESS!STATE"},
        {"POSTALCODE", "ADDRESS", "CONTACT:CONTACTID=ENTITYID.ADDRESS!POSTALCODE"}};
    const std::string contactTable = m_keys.next("MM_MAINTABLE");
    m_db.insert("MM_MAINTABLE", {contactTable, "Contacts", "Contact", "CONTACT", "CONTACTID",
                                 "ADDRESS", "ENTITYID", Value(), "T"});
    std::map<std::string, std::string> contactFieldIds;
    for (const Field& f : contactFields) {
      const std::string id = m_keys.next("MM_MAINTABLE_FIELD");
      contactFieldIds[std::string(f.table) + "." + f.name] = id;
      m_db.insert("MM_MAINTABLE_FIELD",
                  {id, contactTable, f.path, f.name, tf(std::strcmp(f.name, "CONTACTID") == 0),
                   f.table, Value()});
    }
    const std::string leadTable = m_keys.next("MM_MAINTABLE");
    m_db.insert("MM_MAINTABLE", {leadTable, "Leads", "Lead", "LEAD", "LEADID", "LEAD_ADDRESS",
                                 "LEADID", Value(), "F"});
    // Each lead field stands for the CONTACT field of the same role.
    const Field leadFields[] = {{"LEADID", "LEAD", "CONTACT.CONTACTID"},
                                {"COMPANY", "LEAD", "CONTACT.ACCOUNT"},
                                {"FIRSTNAME", "LEAD", "CONTACT.FIRSTNAME"},
                                {"LASTNAME", "LEAD", "CONTACT.LASTNAME"},
                                {"TITLE", "LEAD", "CONTACT.TITLE"},
                                {"EMAIL", "LEAD", "CONTACT.EMAIL"},
                                {"FAX", "LEAD", "CONTACT.FAX"},
                                {"WORKPHONE", "LEAD", "CONTACT.WORKPHONE"},
                                {"DONOTSOLICIT", "LEAD", "CONTACT.DONOTSOLICIT"},
                                {"DONOTEMAIL", "LEAD", "CONTACT.DONOTEMAIL"},
                                {"DONOTMAIL", "LEAD", "CONTACT.DONOTMAIL"},
                                {"DONOTFAX", "LEAD", "CONTACT.DONOTFAX"},
                                {"SECCODEID", "LEAD", "CONTACT.SECCODEID"},
                                {"LEAD_ADDRESSID", "LEAD_ADDRESS", "ADDRESS.ADDRESSID"},
                                {"LEADID", "LEAD_ADDRESS", "ADDRESS.ENTITYID"},
                                {"ADDRESS1", "LEAD_ADDRESS", "ADDRESS.ADDRESS1"},
                                {"CITY", "LEAD_ADDRESS", "ADDRESS.CITY"},
                                {"STATE", "LEAD_ADDRESS", "ADDRESS.STATE"},
                                {"POSTALCODE", "LEAD_ADDRESS", "ADDRESS.POSTALCODE"}};
    for (const Field& f : leadFields) {
      const std::string path =
          std::string(f.table == std::string("LEAD") ? "LEAD:"
                                                     : "LEAD:LEADID=LEADID.LEAD_ADDRESS!") +
          f.name;
      m_db.insert("MM_MAINTABLE_FIELD", {m_keys.next("MM_MAINTABLE_FIELD"), leadTable, path, f.name,
                                         tf(std::strcmp(f.path, "CONTACT.CONTACTID") == 0), f.table,
                                         contactFieldIds[f.path]});
    }
    m_db.insert("MM_MAINTABLE_REL", {m_keys.next("MM_MAINTABLE_REL"), contactTable, "ACCOUNT",
                                     "Account", kAccountEntity, "T"});
    m_db.insert("MM_MAINTABLE_REL", {m_keys.next("MM_MAINTABLE_REL"), contactTable, "OPPORTUNITY",
                                     "Opportunity", kOpportunityEntity, "T"});
  }

  // One PLUGIN row; what a row leaves out is NULL.
  struct PluginRow {
    std::string id{}, name{}, family{};
    int type = 0;
    std::string owner = "ADMIN";
    double modified = kBaseDate - 100;
    std::string description{};
    Value basedOn{};
    std::string isTemplate = "F";  // TEMPLATE: the output type of a merge template
    std::string dev = "F";
    std::string dataCode{};
    Value data{};
  };

  void plugin(const PluginRow& p) {
    m_db.insert("PLUGIN", {p.id,
                           p.name,
                           orNull(p.family),
                           std::int64_t{p.type},
                           p.owner,
                           date(kBaseDate - 100),
                           date(p.modified),
                           "F",
                           Value(),
                           std::int64_t{1},
                           "F",
                           "T",
                           p.description,
                           p.basedOn,
                           p.isTemplate,
                           "Admin",
                           Value(),
                           Value(),
                           Value(),
                           "F",
                           p.dev,
                           "F",
                           Value(),
                           Value(),
                           p.dataCode,
                           p.data,
                           Value(),
                           Value(),
                           Value(),
                           Value()});
  }

  std::string group(const char* name, const char* family, int type, int groupFamily,
                    const char* mainTable, const char* select, const char* from, const char* where,
                    const char* orderBy) {
    const std::string id = m_keys.next("PLUGIN");
    plugin({.id = id,
            .name = name,
            .family = family,
            .type = type,
            .description = std::string(name) + " (sample group)",
            .dataCode = mainTable});
    m_db.insert("QDX_GROUPDEF", {id, std::int64_t{groupFamily}, mainTable, select, from,
                                 orNull(where), orNull(orderBy), Value(), Value()});
    return id;
  }

  void groups() {
    m_allContacts = group("All Contacts", "Contact", 8, 0, "CONTACT", "A1.CONTACTID", "CONTACT A1",
                          "", "A1.LASTNAME");
    m_texasContacts =
        group("Texas Contacts", "Contact", 8, 0, "CONTACT", "A1.CONTACTID",
              "CONTACT A1 {oj LEFT OUTER JOIN ADDRESS A2 ON (A1.ADDRESSID = A2.ADDRESSID)}",
              "A2.STATE = 'TX'", "A1.LASTNAME");
    group("Do Not Solicit", "Contact", 8, 0, "CONTACT", "A1.CONTACTID", "CONTACT A1",
          "A1.DONOTSOLICIT = 'T'", "");
    group("Contacts Without E-mail", "Contact", 8, 0, "CONTACT", "A1.CONTACTID", "CONTACT A1",
          "A1.EMAIL IS NULL", "");
    group("All Accounts", "Account", 8, 1, "ACCOUNT", "A1.ACCOUNTID", "ACCOUNT A1", "",
          "A1.ACCOUNT");
    group("Open Opportunities", "Opportunity", 8, 2, "OPPORTUNITY", "A1.OPPORTUNITYID",
          "OPPORTUNITY A1", "A1.STATUS = 'Open'", "");
    group("All Leads", "Lead", 23, 0, "LEAD", "A1.LEADID", "LEAD A1", "", "A1.LASTNAME");
  }

  // Merge templates (plug-in type 25) whose main table is the contact's, and the
  // table names their fields use.
  void templates() {
    const char* tables[][2] = {{"ACCOUNT", "Account"},         {"ADDRESS", "Address"},
                               {"CONTACT", "Contact"},         {"LEAD", "Lead"},
                               {"OPPORTUNITY", "Opportunity"}, {"USERINFO", "User"}};
    for (const auto& t : tables) m_db.insert("RESYNCTABLEDEFS", {t[0], t[1]});
    for (const SampleTemplate& t : sampleTemplates()) {
      const std::string id = m_keys.next("PLUGIN");
      plugin({.id = id,
              .name = t.name,
              .family = t.family,
              .type = 25,
              .description = t.name + " (sample template)",
              .isTemplate = t.outputType,
              .dataCode = "CONTACT",
              .data = Blob{t.bytes}});
      m_templateIds[t.name] = id;
      if (!t.attachmentName.empty())
        m_db.insert(
            "PLUGINATTACHMENT",
            {m_keys.next("PLUGINATTACHMENT"), id, "ADMIN", std::int64_t{0}, date(kBaseDate - 90),
             Value(), t.attachmentName, static_cast<std::int64_t>(t.attachmentBytes.size()),
             date(kBaseDate - 95), Blob{t.attachmentBytes}, std::int64_t{t.attachmentCRC32}});
    }
  }

  // The schema file the merge-field dialogs read, as the host stored it.
  void schema() {
    plugin({.id = kSchemaPluginId,
            .name = kSchemaFileName,
            .family = "System",
            .type = 0,
            .description = "The CRM database schema for mail merge fields",
            .data = Blob{sampleSchemaXml()}});
    // No rebuild is requested.
    m_db.exec("UPDATE PLUGIN SET DATACODE = NULL WHERE PLUGINID = 'XMLSCHEMA'");
  }

  // The account e-mail also carries the first sales-library document; its bytes stay
  // in the library.
  void templateLibraryAttachments() {
    const SampleLibraryFile& file = sampleLibraryFiles().front();
    m_db.insert("PLUGINATTACHMENT",
                {m_keys.next("PLUGINATTACHMENT"), m_templateIds.at("Account E-mail"), "ADMIN",
                 std::int64_t{1}, date(kBaseDate - 90), m_libraryFileIds.at(file.name), file.name,
                 static_cast<std::int64_t>(file.content.size()), Value(), Value(), Value()});
  }

  // Copies the CRM keeps beside the groups: an older copy of "All Contacts" and a
  // user's custom copy of "Texas Contacts", both with the same definition. The lists
  // show each group once.
  void groupCopies() {
    const auto copy = [&](const std::string& of, PluginRow row) {
      row.id = m_keys.next("PLUGIN");
      plugin(row);
      m_db.exec(("INSERT INTO QDX_GROUPDEF SELECT '" + row.id +
                 "', FAMILY, MAINTABLE, SELECTSQL, FROMSQL, WHERESQL, ORDERBYSQL, PARAMETERS, "
                 "LAYOUTS FROM QDX_GROUPDEF WHERE PLUGINID = '" +
                 of + "'")
                    .c_str());
    };
    copy(m_allContacts, {.name = "All Contacts",
                         .family = "Contact",
                         .type = 8,
                         .modified = kBaseDate - 300,
                         .description = "All Contacts (older copy)",
                         .dataCode = "CONTACT"});
    copy(m_texasContacts, {.name = "Texas Contacts",
                           .family = "Contact",
                           .type = 8,
                           .owner = "SYST00000003",
                           .description = "Texas Contacts (custom copy)",
                           .basedOn = m_texasContacts,
                           .dataCode = "CONTACT"});
  }

  // Two users' private groups of one name, and the label layouts (reports of the family
  // 'Labels') for contacts and leads. A private group names itself in its data code, its
  // identity, so both stay listed and the lists tell them apart by their owners.
  void privateGroupsAndLabelLayouts() {
    for (const char* owner : {kSampleUserId, "UQDX10000002"}) {
      const std::string id = m_keys.next("PLUGIN");
      plugin({.id = id,
              .name = "My Accounts' Contacts",
              .family = "Contact",
              .type = 8,
              .owner = owner,
              .description = "Contacts of the accounts I manage (private group)",
              .dataCode = id});
      m_db.insert(
          "QDX_GROUPDEF",
          {id, std::int64_t{0}, "CONTACT", "A1.CONTACTID",
           "CONTACT A1 INNER JOIN ACCOUNT A2 ON (A1.ACCOUNTID = A2.ACCOUNTID)",
           std::string("A2.ACCOUNTMANAGERID = '") + owner + "'", "A1.LASTNAME", Value(), Value()});
    }
    struct Layout {
      const char* name;
      const char* dataCode;
      const char* owner;
    };
    const Layout layouts[] = {{"Address Labels (3 x 10)", "CONTACT", kEveryoneSecCode},
                              {"Large Address Labels (2 x 7)", "CONTACT", kEveryoneSecCode},
                              {"Shipping Labels (2 x 5)", "CONTACT", kSampleUserId},
                              {"Lead Address Labels (3 x 10)", "LEAD", kEveryoneSecCode}};
    for (const Layout& l : layouts)
      plugin({.id = m_keys.next("PLUGIN"),
              .name = l.name,
              .family = "Labels",
              .type = 19,
              .owner = l.owner,
              .description = std::string(l.name) + " (sample label layout)",
              .dataCode = l.dataCode});
  }

  // Templates for the template tree, made last so that every earlier row keeps its
  // key: public ones of the system's, a department's, a team's and a user's security
  // code (two of them copies of one base that is gone), private ones of a user, a
  // family only in a different case, one without a family and one in no pick list.
  void templateTreeRows() {
    const std::vector<SampleTemplate>& samples = sampleTemplates();
    const std::string userCode = ado::formatKey("F", ado::defaultSiteCode(), 2);
    struct Row {
      const char* name;
      const char* family;  // nullptr: NULL
      const char* owner;
      const char* outputType;
      const char* dataCode;
      const char* basedOn;  // nullptr: NULL
      int sample;           // whose bytes
    };
    const Row rows[] = {
        {"Welcome Letter", "Letter", kEveryoneSecCode, "LETTER", "CONTACT", nullptr, 0},
        {"Monthly Newsletter", "E-mail", kEveryoneSecCode, "EMAIL", "", nullptr, 1},
        {"Price Quote", "fax", "SYST00000002", "FAX", "CONTACT", kGoneBaseTemplate, 2},
        {"Price Quote", "Fax", "SYST00000003", "FAX", "CONTACT", kGoneBaseTemplate, 2},
        {"Regional Update", nullptr, "SYST00000003", "LETTER", "lead", nullptr, 0},
        {"Lead Introduction", "E-mail", userCode.c_str(), "EMAIL", "LEAD", nullptr, 1},
        {"My Thank You", "Letter", kSampleUserId, "LETTER", "CONTACT", nullptr, 0},
        {"My Proposal", "Proposal", kSampleUserId, "FAX", "Lead", nullptr, 2},
    };
    double modified = kBaseDate - 50;
    for (const Row& r : rows)
      plugin({.id = m_keys.next("PLUGIN"),
              .name = r.name,
              .family = r.family ? r.family : "",
              .type = 25,
              .owner = r.owner,
              .modified = modified += 1,
              .description = std::string(r.name) + " (sample template)",
              .basedOn = r.basedOn ? Value(r.basedOn) : Value(),
              .isTemplate = r.outputType,
              .dataCode = r.dataCode,
              .data = Blob{samples[static_cast<size_t>(r.sample)].bytes}});
  }

  // The sales library: its folders and the documents of sampleLibraryFiles().
  void library() {
    std::map<std::string, std::string> ids;  // FULLPATH -> DIRID
    for (const SampleLibraryFolder& f : sampleLibraryFolders()) {
      const std::string id = m_keys.next("LIBRARYDIRS");
      const std::string parent = f.fullPath.empty() ? "0" : ids.at(f.parentPath);
      m_db.insert("LIBRARYDIRS", {id, parent, f.name, f.fullPath, "T"});
      ids[f.fullPath] = id;
    }
    for (const SampleLibraryFile& f : sampleLibraryFiles())
      m_db.insert("LIBRARYDOCS",
                  {m_libraryFileIds[f.name] = m_keys.next("LIBRARYDOCS"), ids.at(f.folder), f.name,
                   f.description, f.abstract, date(kBaseDate - 200), date(kBaseDate - 20),
                   f.expires ? Value(date(f.expireDate)) : Value(), tf(f.expires),
                   static_cast<std::int64_t>(f.content.size()), f.status, std::int64_t{f.flags}});
  }

  void options() {
    const char* defaults[] = {
        "DefaultLetterTemplate",     "DefaultLetterTemplateID",     "DefaultFaxTemplate",
        "DefaultFaxTemplateID",      "DefaultMemoTemplate",         "DefaultMemoTemplateID",
        "DefaultLeadLetterTemplate", "DefaultLeadLetterTemplateID", "DefaultLeadFaxTemplate",
        "DefaultLeadFaxTemplateID",  "DefaultLeadMemoTemplate",     "DefaultLeadMemoTemplateID"};
    for (const char* d : defaults) m_db.insert("USEROPTIONDEF", {d, "General", baseTemplate(d)});
    // The sample user starts his letters from the account letter.
    m_db.insert("USEROPTIONS",
                {m_keys.next("USEROPTIONS"), kSampleUserId, "DefaultLetterTemplateID", "General",
                 m_templateIds.at("Account Letter"), "F"});
    // The default insert-field menus per main table (DEFVALUE is a text column).
    for (const SampleFieldMenu& menu : sampleFieldMenus())
      m_db.insert("USEROPTIONDEF", {"QDXDBMenus" + menu.mainTable, "MailMerge", menu.xml});
    m_db.insert("QDX_SETTINGS", {"SiteName", "Quendrel sample database"});
    // The native connection information comes back scrambled, as the engine expects it.
    m_db.insert("QDX_SETTINGS",
                {"NativeConnInfo", scrambleWithSeed(m_connInfo, defaultScramblerKey(),
                                                    static_cast<unsigned char>(m_rnd.below(256)))});
  }

  // The base template an option names by default: the contact templates' for
  // contacts; leads have none of their own, so their options stay empty.
  Value baseTemplate(std::string_view option) {
    const std::pair<const char*, const char*> bases[] = {
        {"Letter", "Contact Letter"}, {"Fax", "Contact Fax"}, {"Memo", "Contact E-mail"}};
    if (option.find("Lead") != std::string_view::npos) return Value();
    for (const auto& [kind, name] : bases) {
      if (option != std::string("Default") + kind + "Template" &&
          option != std::string("Default") + kind + "TemplateID")
        continue;
      if (option.ends_with("ID")) return m_templateIds.at(name);
      return std::string(name);
    }
    return Value();
  }

  std::string manager() { return m_userIds[1 + static_cast<size_t>(m_rnd.below(3))]; }

  Sink& m_db;
  Random m_rnd;
  long m_contacts;
  std::string m_connInfo;
  Keys m_keys;
  std::vector<std::string> m_userIds;
  std::string m_allContacts;
  std::string m_texasContacts;
  std::vector<std::pair<std::string, std::string>> m_accounts;
  std::vector<std::string> m_contactIds;
  std::map<std::string, std::string> m_templateIds;     // NAME -> PLUGINID
  std::map<std::string, std::string> m_libraryFileIds;  // FILENAME -> FILEID
};

}  // namespace

std::u16string connectionStringFor(const std::filesystem::path& file) {
  return u"Provider=SQLite;Data Source=" + utf8ToUtf16(file.string());
}

std::filesystem::path defaultDatabaseFile() {
  return platformPath(PlatformDir::Data, "crm", CreateFolder::IfMissing) / "crm.db";
}

std::filesystem::path sampleLibraryFolderFor(const std::filesystem::path& databaseFile) {
  const std::filesystem::path file = databaseFile.empty() ? defaultDatabaseFile() : databaseFile;
  return std::filesystem::absolute(file).parent_path() / "library";
}

std::filesystem::path sampleAttachmentFolderFor(const std::filesystem::path& databaseFile) {
  return sampleLibraryFolderFor(databaseFile).parent_path() / "attachments";
}

std::u16string takeConnectionString(const char* variable) {
  return utf8ToUtf16(takeEnvironmentSecret(variable));
}

void loadSampleDatabase(std::u16string_view connectionString, const SampleOptions& options) {
  if (options.contacts < 0 || options.contacts > kMaxContacts)
    throw CrmDbError("The number of contacts must be between 0 and " +
                     std::to_string(kMaxContacts) + ".");
  const auto props = ado::ConnectionProperties::parse(connectionString);
  if (UpperCase(utf16ToUtf8(props.get(u"Provider"))) != "POSTGRESQL")
    throw CrmDbError("Only a PostgreSQL database is loaded through a connection string.");
  // What the native connection information tells the engine: the server and the
  // database, never the password.
  std::u16string connInfo = u"Provider=PostgreSQL";
  for (const char16_t* key : {u"Host", u"Port", u"Database", u"User ID"})
    if (props.has(key)) connInfo += u";" + std::u16string(key) + u"=" + props.get(key);
  try {
    ServerDb db(props);
    if (!db.session().tableNames().empty())
      throw CrmDbError("The database already holds tables; the sample goes into an empty one.");
    db.session().beginTransaction();
    for (const std::string& statement : postgresSchemaStatements()) db.exec(statement.c_str());
    for (const std::string& statement : postgresProcedureStatements()) db.exec(statement.c_str());
    Generator(db, options, utf16ToUtf8(connInfo)).run();
    db.session().commitTransaction();
  } catch (const ado::AdoError& e) {
    throw CrmDbError("The sample database could not be built: " + utf16ToUtf8(e.description()));
  }
}

void createSampleDatabase(const std::filesystem::path& file, const SampleOptions& options) {
  if (options.contacts < 0 || options.contacts > kMaxContacts)
    throw CrmDbError("The number of contacts must be between 0 and " +
                     std::to_string(kMaxContacts) + ".");
  std::error_code ec;
  // The link itself, not what it points at: only a plain file is ever replaced.
  const auto existing = std::filesystem::symlink_status(file, ec);
  if (std::filesystem::exists(existing)) {
    if (!options.replace) throw CrmDbError("The file " + file.string() + " already exists.");
    if (!std::filesystem::is_regular_file(existing))
      throw CrmDbError(file.string() + " is not a regular file and is not replaced.");
    std::filesystem::remove(file, ec);
    if (ec)
      throw CrmDbError("The file " + file.string() + " could not be replaced: " + ec.message());
  }
  // Owner-only from the start: the database holds people's data.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    throw CrmDbError("The file " + file.string() +
                     " could not be created: " + std::strerror(errno));
  ::close(fd);
  try {
    Db db(file);
    db.exec("BEGIN");
    db.exec(schemaSql());
    Generator(db, options, utf16ToUtf8(connectionStringFor(std::filesystem::absolute(file)))).run();
    db.exec("COMMIT");
  } catch (...) {
    std::filesystem::remove(file, ec);
    throw;
  }
}

}  // namespace qdx::crmdb
