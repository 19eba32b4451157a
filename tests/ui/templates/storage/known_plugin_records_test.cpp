// Known plug-in records: the SELECT texts, the content hash, reading rows, the
// removal of copies and the display texts, over a small PLUGIN table; the group
// list of the sample database over both transports; the security-code list.
#include "ui/templates/storage/known_plugin_records.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/ado/ado_query.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "tests/common/test_support.h"
#include "tests/ui/templates/templates_fixture.h"

namespace qdx {
namespace {

using test::Transport;

// --- The SELECT -------------------------------------------------------------------

constexpr char16_t kSelect[] =
    u"SELECT P.PLUGINID, P.NAME, P.FAMILY, P.TYPE, P.USERID, P.CREATEDATE, P.LOCKED,\r\n"
    u"P.LOCKEDID, P.VERSION, P.SYSTEM, P.ISPUBLIC, P.DESCRIPTION, P.DATACODE,\r\n"
    u"P.BASEDON, P.TEMPLATE, P.AUTHOR, P.COMPANY, P.COMPANYVERSION, P.BASEDONCOMPANY,\r\n"
    u"P.BASEDONCOMPANYVERSION, P.RELEASED, P.DEV, P.READONLY, P.INSTALLATIONDATE,\r\n"
    u"P.RELEASEDDATE, P.DISPLAYNAME, P.MODIFYDATE, P.MODIFYUSER, P.CREATEUSER,\r\n"
    u"S.SECCODEDESC, S.SECCODETYPE\r\n"
    u"FROM PLUGIN P LEFT OUTER JOIN SECCODE S ON P.USERID = S.SECCODEID\r\n";
constexpr char16_t kOrder[] = u"ORDER BY P.NAME, P.FAMILY, P.DEV DESC\r\n";

TEST(KnownPluginPrepareLoad, BuildsTheSelectForEveryKindOfLoad) {
  const std::vector<WideString> groups = {u"ACCOUNT", u"O'Brien"};
  const std::vector<WideString> codes = {u"CONTACT"};
  const std::vector<WideString> none;
  struct Case {
    const char* name;
    TKnownPluginLoadType kind;
    const std::vector<WideString>* families;
    const std::vector<WideString>* dataCodes;
    bool oracle;
    const char* owner;
    std::u16string where;
    std::vector<WideString> values;
  };
  const Case cases[] = {
      {"all, no lists", ltAll, nullptr, &none, false, "", u"WHERE (P.TYPE = 8)", {}},
      {"families with a quote and data codes",
       ltAll,
       &groups,
       &codes,
       false,
       "",
       u"WHERE (UPPER(P.FAMILY) = UPPER(?)\r\nOR UPPER(P.FAMILY) = UPPER(?)\r\n)"
       u" AND (P.TYPE = 8) AND (UPPER(P.DATACODE) = UPPER(?)\r\n)",
       {u"ACCOUNT", u"O'Brien", u"CONTACT"}},
      {"base",
       ltBaseOnly,
       nullptr,
       nullptr,
       false,
       "",
       u"WHERE (P.TYPE = 8) AND ((P.BASEDON IS NULL) OR (P.BASEDON = '') OR (P.BASEDON = 'X') OR "
       u"(P.BASEDON = 'STANDARD'))",
       {}},
      {"base, Oracle",
       ltBaseOnly,
       nullptr,
       nullptr,
       true,
       "",
       u"WHERE (P.TYPE = 8) AND ((P.BASEDON IS NULL) OR (P.BASEDON = 'X') OR (P.BASEDON = "
       u"'STANDARD'))",
       {}},
      {"custom",
       ltCustomOnly,
       nullptr,
       nullptr,
       false,
       "",
       u"WHERE (P.TYPE = 8) AND ((P.BASEDON IS NOT NULL) AND (P.BASEDON <> '') AND (P.BASEDON <> "
       u"'X') AND (P.BASEDON <> 'STANDARD'))",
       {}},
      {"custom, Oracle",
       ltCustomOnly,
       nullptr,
       nullptr,
       true,
       "",
       u"WHERE (P.TYPE = 8) AND ((P.BASEDON IS NOT NULL) AND (P.BASEDON <> 'X') AND (P.BASEDON <> "
       u"'STANDARD'))",
       {}},
      {"owner, trimmed and bound",
       ltOwnerOnly,
       nullptr,
       nullptr,
       false,
       "  U'1 ",
       u"WHERE (P.TYPE = 8) AND (P.USERID = ?)",
       {u"U'1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMailMergeKnownPluginHelper helper;
    int oracleAsked = 0;
    helper.OnGetIsOracle = [&](void*, bool& oracle) {
      ++oracleAsked;
      oracle = c.oracle;
    };
    TKnownPluginRecords records;
    records.SetHelper(&helper);
    EXPECT_EQ(helper.Records, &records);
    TKnownPluginLoadContract contract;
    const WideString sql =
        records.PrepareLoad(ptGroup, contract, c.kind, c.families, c.dataCodes, true, c.owner);
    EXPECT_EQ(sql, kSelect + c.where + u"\r\n" + kOrder);
    EXPECT_EQ(contract.Values, c.values);
    EXPECT_EQ(oracleAsked, c.kind == ltBaseOnly || c.kind == ltCustomOnly ? 1 : 0);
    EXPECT_EQ(contract.PluginType, ptGroup);
    EXPECT_EQ(contract.LoadKind, c.kind);
    EXPECT_EQ(contract.Families, c.families);
    EXPECT_TRUE(contract.RemoveDuplicates);
  }
}

TEST(KnownPluginPrepareLoad, RefusesWhatCannotBeLoaded) {
  TKnownPluginRecords records;
  TKnownPluginLoadContract contract;
  TADOQuery query;
  try {
    records.PrepareLoad(ptGroup, contract, ltAll, nullptr, nullptr, true, "");
    FAIL();
  } catch (const EKnownPluginLoadError& e) {
    EXPECT_EQ(e.message(), "The Helper has not been defined.");
  }
  try {
    records.Load(query, contract);
    FAIL();
  } catch (const EKnownPluginLoadError& e) {
    EXPECT_EQ(e.message(), "The Helper has not been defined.");
  }
  TMailMergeKnownPluginHelper helper;
  records.SetHelper(&helper);
  try {
    records.PrepareLoad(ptGroup, contract, ltOwnerOnly, nullptr, nullptr, true, "  ");
    FAIL();
  } catch (const EKnownPluginLoadError& e) {
    EXPECT_EQ(e.message(),
              "The load type is defined as ltOwnerOnly but the OwnerId has not been defined.");
  }
  // An event the load needs and nobody assigned.
  try {
    records.PrepareLoad(ptGroup, contract, ltBaseOnly, nullptr, nullptr, true, "");
    FAIL();
  } catch (const EKnownPluginLoadError& e) {
    EXPECT_EQ(e.message(), "The OnGetIsOracle event has not been assigned.");
  }
}

TEST(KnownPluginSimpleHash, SumsTheElfHashesOfFamilyNameAndType) {
  // By hand: h("A") = 41; h("AB") = 410 + 42 = 452; h("8") = 38; 41 + 452 + 38 = 4CB.
  EXPECT_EQ(KnownPluginSimpleHash(u"a", u"ab", 8), "000004CB");
  // h("CONTACT"): the seventh step gives 48438584, whose top four bits 4 fold in as
  // 40 and are cleared: 084385C4. h("ALL CONTACTS") = 0858BC13.
  EXPECT_EQ(KnownPluginSimpleHash(u"Contact", u"All Contacts", 8), "109C420F");
  EXPECT_EQ(KnownPluginSimpleHash(u"CONTACT", u"all contacts", 8), "109C420F");
  // Upper-cased beyond ASCII, then hashed as UTF-8.
  EXPECT_EQ(KnownPluginSimpleHash(u"ünï", u"ä", 8), "00CD27AB");
  EXPECT_EQ(KnownPluginSimpleHash(u"", u"", 0), "00000030");
}

// --- Loading rows -----------------------------------------------------------------

struct Row {
  std::string id{};
  std::string name = "Group";
  std::string family = "Contact";
  int type = 8;
  std::string owner = "U1";
  std::string basedOn{};
  std::string dev = "F";
  std::string released = "F";
  double modified = 45000;
  std::string company{};
  std::string companyVersion{};
  std::string dataCode{};
  std::string displayName{};
  std::string description{};
  std::string lockedId{};
};

class KnownPluginLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = test::makeTempDir("plugins");
    const auto file = m_folder / "p.db";
    std::ofstream(file).close();
    m_connection = ado::Connection::create();
    m_connection->Open(u"Provider=SQLite;Data Source=" + wideFromPath(file));
    m_connection->Execute(
        u"CREATE TABLE PLUGIN (PLUGINID CHAR(12), NAME VARCHAR(64), FAMILY VARCHAR(64), TYPE "
        u"INTEGER, USERID CHAR(12), CREATEDATE DATETIME, LOCKED CHAR(1), LOCKEDID CHAR(12), "
        u"VERSION "
        u"VARCHAR(16), SYSTEM CHAR(1), ISPUBLIC CHAR(1), DESCRIPTION VARCHAR(255), DATACODE "
        u"VARCHAR(255), BASEDON CHAR(12), TEMPLATE CHAR(1), AUTHOR VARCHAR(64), COMPANY "
        u"VARCHAR(64), COMPANYVERSION VARCHAR(16), BASEDONCOMPANY VARCHAR(64), "
        u"BASEDONCOMPANYVERSION VARCHAR(16), RELEASED CHAR(1), DEV CHAR(1), READONLY CHAR(1), "
        u"INSTALLATIONDATE DATETIME, RELEASEDDATE DATETIME, DISPLAYNAME VARCHAR(64), MODIFYDATE "
        u"DATETIME, MODIFYUSER CHAR(12), CREATEUSER CHAR(12))");
    m_connection->Execute(
        u"CREATE TABLE SECCODE (SECCODEID CHAR(12), SECCODEDESC VARCHAR(64), SECCODETYPE CHAR(1))");
    m_helper.OnGetCurrentUserId = [](void*, std::string& id) { id = "U1"; };
    m_helper.OnGetCurrentUserDefaultSecCodeId = [](void*, std::string& id) { id = "D1"; };
    m_helper.OnGetIsOracle = [](void*, bool& oracle) { oracle = false; };
    m_helper.OnGetOwnerName = [this](void*, const std::string& id, char& type, WideString& name) {
      const auto it = m_owners.find(id);
      if (it == m_owners.end()) return;
      type = it->second.first;
      name = it->second.second;
    };
    m_records.SetHelper(&m_helper);
  }

  void add(const Row& r) {
    auto text = [](const std::string& s) {
      return s.empty() ? std::u16string(u"NULL") : u"'" + utf8ToUtf16(s) + u"'";
    };
    m_connection->Execute(
        u"INSERT INTO PLUGIN (PLUGINID, NAME, FAMILY, TYPE, USERID, BASEDON, DEV, RELEASED, "
        u"MODIFYDATE, COMPANY, COMPANYVERSION, DATACODE, DISPLAYNAME, DESCRIPTION, LOCKEDID, "
        u"VERSION) VALUES (" +
        text(r.id) + u", " + text(r.name) + u", " + text(r.family) + u", " +
        utf8ToUtf16(std::to_string(r.type)) + u", " + text(r.owner) + u", " + text(r.basedOn) +
        u", " + text(r.dev) + u", " + text(r.released) + u", " +
        utf8ToUtf16(std::to_string(r.modified)) + u", " + text(r.company) + u", " +
        text(r.companyVersion) + u", " + text(r.dataCode) + u", " + text(r.displayName) + u", " +
        text(r.description) + u", " + text(r.lockedId) + u", '1.0')");
  }

  void load(bool removeDuplicates, TPlugInType type = ptGroup) {
    TKnownPluginLoadContract contract;
    const WideString sql =
        m_records.PrepareLoad(type, contract, ltAll, nullptr, nullptr, removeDuplicates, "");
    TADOQuery query;
    query.Connection = m_connection;
    query.SQL = {sql};
    query.Open();
    m_records.Load(query, contract);
  }

  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (int i = 0; i < m_records.Count(); ++i) out.push_back(m_records.GetItem(i).PluginId);
    return out;
  }
  const TKnownPluginRecord& item(const std::string& id) const {
    for (int i = 0; i < m_records.Count(); ++i)
      if (m_records.GetItem(i).PluginId == id) return m_records.GetItem(i);
    throw std::runtime_error("no record " + id);
  }

  std::filesystem::path m_folder;
  ado::ConnectionPtr m_connection;
  TMailMergeKnownPluginHelper m_helper;
  TKnownPluginRecords m_records;
  std::map<std::string, std::pair<char, WideString>> m_owners;
};

TEST_F(KnownPluginLoad, ReadsRowsOwnersAndNames) {
  add({.id = " P1 ", .name = "", .type = 36, .owner = "S1"});
  add({.id = "P2", .type = 37});
  add({.id = "P4", .name = "Shown", .owner = "NOSEC", .displayName = "Display"});
  add({.id = "P5", .name = "Odd", .owner = "NOSEC2"});
  add({.id = "P6", .name = "", .owner = "SYST00000001", .description = "Described"});
  m_connection->Execute(u"INSERT INTO SECCODE VALUES ('S1', ' ,Hughes, Lee, ', 'U')");
  m_owners["NOSEC"] = {'G', u"Team West"};
  m_owners["NOSEC2"] = {'Q', u"Nobody"};
  // A type beyond the last is not read, the last is.
  load(false, static_cast<TPlugInType>(37));
  EXPECT_EQ(m_records.Count(), 0);
  load(false, ptDashPage);
  ASSERT_EQ(ids(), std::vector<std::string>{"P1"});
  const TKnownPluginRecord& p1 = item("P1");
  EXPECT_EQ(p1.PluginType, ptDashPage);
  EXPECT_EQ(p1.OwnerName, u"Hughes, Lee");  // one comma off each end, the inner one kept
  EXPECT_EQ(p1.OwnerType, "U");
  EXPECT_EQ(p1.PrettyName, u"<No name>");
  EXPECT_EQ(p1.Version, 1);
  EXPECT_EQ(p1.Hash, "P1");  // copies kept: known by id

  load(false);
  EXPECT_EQ(m_records.Count(), 3);
  EXPECT_EQ(item("P4").OwnerName, u"Team West");
  EXPECT_EQ(item("P4").OwnerType, "G");
  EXPECT_EQ(item("P4").PrettyName, u"Display");
  EXPECT_EQ(item("P4").SimpleHash, KnownPluginSimpleHash(u"Contact", u"Shown", 8));
  EXPECT_EQ(item("P5").OwnerName, u"");  // a letter outside D, G, S, U, X
  EXPECT_EQ(item("P6").PrettyName, u"Described");
  EXPECT_EQ(item("P6").Ownership, poPublic);
}

TEST_F(KnownPluginLoad, OwnershipFollowsTheUserAndHisDefaultCode) {
  add({.id = "A", .name = "A", .owner = "SYST00000002"});
  add({.id = "B", .name = "B", .owner = "u1"});
  add({.id = "C", .name = "C", .owner = "D1"});
  add({.id = "D", .name = "D", .owner = "X9"});
  load(true);
  EXPECT_EQ(item("A").Ownership, poPublic);
  EXPECT_EQ(item("B").Ownership, poCurrentUser);
  EXPECT_EQ(item("C").Ownership, poDefaultSecCodeId);
  EXPECT_EQ(item("D").Ownership, poOther);
}

TEST_F(KnownPluginLoad, CopiesAreRemovedKeepingThePreferredOne) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    bool removeDuplicates;
    TPlugInType type;
    std::vector<std::string> kept;  // in the final order
  };
  const Case cases[] = {
      {"two base rows: the Dev row wins",
       {{.id = "B1", .family = "Labels", .type = 19},
        {.id = "B2", .family = "Labels", .type = 19, .dev = "T"}},
       true,
       ptCRWReports,
       {"B2"}},
      {"two base rows kept when copies stay",
       {{.id = "B1", .type = 19}, {.id = "B2", .type = 19, .dev = "T"}},
       false,
       ptCRWReports,
       {"B2", "B1"}},
      {"then the higher version of the same company",
       {{.id = "B1", .type = 19, .company = "Acme", .companyVersion = "1.5"},
        {.id = "B2", .type = 19, .company = "ACME", .companyVersion = "2.25"}},
       true,
       ptCRWReports,
       {"B2"}},
      {"then the released, then the later, then the user's own",
       {{.id = "B1", .type = 19, .owner = "X9", .modified = 45001},
        {.id = "B2", .type = 19, .owner = "U1", .modified = 45001},
        {.id = "B3", .type = 19, .released = "T", .modified = 44000}},
       true,
       ptCRWReports,
       {"B3"}},
      {"equal copies: the lower id, whatever the row order",
       {{.id = "Z2", .type = 19}, {.id = "Z1", .type = 19}},
       true,
       ptCRWReports,
       {"Z1"}},
      {"three custom copies with one base and one hash: one stays",
       {{.id = "C3", .basedOn = "BASE", .modified = 44000},
        {.id = "C1", .basedOn = "BASE", .modified = 45002},
        {.id = "C2", .basedOn = "BASE", .modified = 45001}},
       true,
       ptGroup,
       {"C1"}},
      {"two custom copies of one base, whatever their names",
       {{.id = "C1", .name = "Mine", .basedOn = "BASE", .modified = 45001},
        {.id = "C2", .name = "Another", .basedOn = "BASE"}},
       true,
       ptGroup,
       {"C2"}},
      {"a custom copy with the base's family, name and content hash",
       {{.id = "G1", .dataCode = "CONTACT"},
        {.id = "G2", .basedOn = "G1", .modified = 45100, .dataCode = "CONTACT"}},
       true,
       ptGroup,
       {"G1"}},
      {"a group and its copy known by their data code",
       {{.id = "G1", .dataCode = "G1"},
        {.id = "G2", .name = "Renamed", .basedOn = "G1", .dataCode = "g1"},
        {.id = "G3", .name = "Renamed", .basedOn = "G1", .modified = 44000, .dataCode = "G1"}},
       true,
       ptGroup,
       {"G1", "G2"}},
      {"different families stay apart",
       {{.id = "F1", .family = "Account"}, {.id = "F2", .family = "Contact"}},
       true,
       ptGroup,
       {"F1", "F2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    for (const Row& r : c.rows) add(r);
    load(c.removeDuplicates, c.type);
    EXPECT_EQ(ids(), c.kept);
    for (int i = 0; i < m_records.Count(); ++i) {
      EXPECT_FALSE(m_records.GetItem(i).IsConflict);
      EXPECT_FALSE(m_records.GetItem(i).IsDuplicate);
    }
  }
}

TEST_F(KnownPluginLoad, GroupHashesComeFromTheirDataCode) {
  add({.id = "G1", .dataCode = "G1"});
  add({.id = "G2", .name = "Other", .basedOn = "G1", .dataCode = "G1"});
  add({.id = "G3", .name = "Third", .dataCode = "CONTACT"});
  load(false);
  // Kept apart (copies stay), so the hashes are the ids.
  EXPECT_EQ(item("G2").Hash, "G2");
  SetUp();
  add({.id = "G1", .dataCode = "G1"});
  add({.id = "G3", .name = "Third", .dataCode = "CONTACT"});
  load(true);
  EXPECT_EQ(item("G1").Hash, "G1");
  EXPECT_EQ(item("G3").Hash, item("G3").SimpleHash);
}

TEST_F(KnownPluginLoad, ExtendedDisplayNameNamesOwnersLockersAndVersions) {
  struct Case {
    const char* name;
    Row record;
    std::vector<Row> others;
    std::u16string expected;
  };
  const Case cases[] = {
      {"1: the user's own, not locked", {.id = "R", .owner = "U1", .lockedId = "U1"}, {}, u"Group"},
      {"2: public without a copy", {.id = "R", .owner = "SYST00000001"}, {}, u"Group"},
      {"2: public with a copy",
       {.id = "R", .owner = "SYST00000001", .modified = 45001},
       {{.id = "K", .name = "Group", .family = "Account"}, {.id = "K2", .basedOn = "R"}},
       u"Group (Everyone)"},
      {"3: locked by its owner, with a copy of another version",
       {.id = "R", .owner = "L1", .companyVersion = "2", .lockedId = "L1"},
       {{.id = "K", .owner = "U1", .basedOn = "R", .companyVersion = "1"}},
       u"Group (Locker, Liz, ver. 2.0000)"},
      {"3: locked by another than its owner, alone",
       {.id = "R", .owner = "O1", .lockedId = "L1"},
       {},
       u"Group"},
      {"3: locked by another than its owner, with children",
       {.id = "R", .owner = "O1", .lockedId = "L1"},
       {{.id = "K", .name = "Child", .owner = "U1", .basedOn = "R"}},
       u"Group (from: Locker, Liz, to: Owner, One)"},
      {"4: another's, alone", {.id = "R", .owner = "O1"}, {}, u"Group"},
      {"4: another's, with a copy of the same version",
       {.id = "R", .owner = "O1", .modified = 45001},
       {{.id = "K", .owner = "U1", .lockedId = "U1"}},
       u"Group (Owner, One)"},
      {"4: another's, with a copy of another version",
       {.id = "R", .owner = "O1", .modified = 45001, .companyVersion = "1.5"},
       {{.id = "K", .owner = "U1", .companyVersion = "1.25"}},
       u"Group (Owner, One, ver. 1.5000)"},
      {"5: the user's own, locked by another, with a copy",
       {.id = "R", .owner = "U1", .modified = 45001, .lockedId = "L1"},
       {{.id = "K", .owner = "O1"}},
       u"Group (Locker, Liz)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    m_owners["L1"] = {'U', u"Locker, Liz"};
    m_connection->Execute(u"INSERT INTO SECCODE VALUES ('O1', 'Owner, One', 'U')");
    m_connection->Execute(u"INSERT INTO SECCODE VALUES ('L1', 'Locker, Liz', 'U')");
    m_connection->Execute(u"INSERT INTO SECCODE VALUES ('SYST00000001', 'Everyone', 'G')");
    add(c.record);
    for (const Row& r : c.others) add(r);
    // Copies stay, so that the other record is there to be named.
    load(false);
    EXPECT_EQ(item("R").ExtendedDisplayName, c.expected);
  }
}

// --- The sample database ------------------------------------------------------------

class SampleGroups : public test::TemplatesData {};

TEST_F(SampleGroups, TheMailMergeGroupListIsTheSameOverBothTransports) {
  const std::vector<WideString> families = {u"ACCOUNT", u"CONTACT", u"OPPORTUNITY"};
  std::vector<std::vector<std::u16string>> lists;
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(transport == Transport::Native ? "native" : "HTTP");
    TMailMergeKnownPluginHelper helper;
    helper.OnGetCurrentUserId = [](void*, std::string& id) { id = "UQDX10000001"; };
    helper.OnGetCurrentUserDefaultSecCodeId = [](void*, std::string& id) { id = "SYST00000002"; };
    helper.OnGetOwnerName = [](void*, const std::string& id, char& type, WideString& name) {
      if (id == "ADMIN") {
        type = 'U';
        name = u"Administrator";
      }
    };
    TKnownPluginRecords records;
    records.SetHelper(&helper);
    TKnownPluginLoadContract contract;
    TADOQuery query;
    query.SQL = {
        records.PrepareLoad(ptGroup, contract, ltAll, &families, nullptr, true, std::string())};
    const TBoundValues bound(query, contract.Values);
    runQuery(query, transport);
    records.Load(query, contract);
    std::vector<std::u16string> list;
    for (int i = 0; i < records.Count(); ++i)
      list.push_back(records.GetItem(i).ExtendedDisplayName + u" | " +
                     utf8ToUtf16(records.GetItem(i).PluginId));
    lists.push_back(list);
    // Each group once: the older copy of "All Contacts" and the custom copy of
    // "Texas Contacts" are gone; two users' private groups of one name both stay.
    std::vector<std::u16string> names;
    for (int i = 0; i < records.Count(); ++i) names.push_back(records.GetItem(i).Name);
    EXPECT_EQ(names, (std::vector<std::u16string>{
                         u"All Accounts", u"All Contacts", u"Contacts Without E-mail",
                         u"Do Not Solicit", u"My Accounts' Contacts", u"My Accounts' Contacts",
                         u"Open Opportunities", u"Texas Contacts"}));
    EXPECT_EQ(utf8ToUtf16(records.GetItem(1).PluginId),
              scalar(u"SELECT MIN(PLUGINID) FROM PLUGIN WHERE NAME = "
                     u"'All Contacts'"));
  }
  EXPECT_EQ(lists[0], lists[1]);
  EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM PLUGIN WHERE TYPE = 8 AND NAME IN ('All Contacts', "
                   u"'Texas Contacts')"),
            u"4");
}

// --- Security codes ------------------------------------------------------------------

TEST(SecCodes, FindMergeAndSort) {
  TSecCodes codes;
  TSecCode& a = codes.Add();
  a.Value = "SYST00000001";
  a.Description = u"everyone";
  TSecCode& b = codes.Add();
  b.Value = "F00000000001";
  b.Description = u"Zeta";
  EXPECT_EQ(codes.FindByValue("syst00000001"), &codes.GetItem(0));
  EXPECT_EQ(codes.FindByValue(""), nullptr);
  EXPECT_EQ(codes.FindByValue("NONE"), nullptr);

  TSecCodes other;
  other.Add().Value = "f00000000001";  // already there, in another case
  TSecCode& c = other.Add();
  c.Value = "G1";
  c.Description = u"Alpha";
  c.Type_ = stTeam;
  codes.Merge(other);
  codes.Merge(other);
  ASSERT_EQ(codes.Count(), 3);
  EXPECT_EQ(codes.GetItem(2).Type_, stTeam);
  codes.SortByDescription();
  EXPECT_EQ(codes.GetItem(0).Value, "G1");
  EXPECT_EQ(codes.GetItem(1).Value, "SYST00000001");
  EXPECT_EQ(codes.GetItem(2).Value, "F00000000001");
}

}  // namespace
}  // namespace qdx
