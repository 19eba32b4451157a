// The engine's data access over both transports against the sample CRM database:
// the recipients of every kind of selection counted by the engine's own count
// queries, new keys, the database type from the provider name alone, and the
// refusals (bad transport type, cancel while waiting).
#include "engine/data/data_access.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/data/group_requests.h"
#include "engine/data/main_table_steps.h"
#include "engine/data/recipient_checks.h"
#include "engine/data/recipient_selection.h"
#include "engine/engine_error.h"
#include "engine/job/crm_job_data.h"
#include "host/crmdb/crm_database.h"
#include "platform/ado/ado_query.h"
#include "platform/ado/connection.h"
#include "platform/base/case_map.h"
#include "platform/com/late_bound.h"
#include "shared/data_binder.h"
#include "shared/group_info.h"
#include "shared/main_table_fields.h"
#include "shared/scrambler.h"
#include "shared/transfer.h"
#include "shared/unique_keys_transfer.h"
#include "shared/wide_string_util.h"
#include "tests/common/raw_http_server.h"
#include "tests/engine/transport_fixture.h"

namespace qdx::engine {
namespace {

using test::Transport;

class DataAccessTest : public test::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    crmdb::SampleOptions options;
    options.contacts = 40;
    createDatabase("engine-data", options);
    connectData();
  }

  // A value or count read straight from the database.
  std::u16string scalar(const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(databaseConnection());
    return connection->Execute(sql)->field(0L).Value().toString();
  }

  // Missing and total counts as the engine's count queries give them.
  std::pair<long long, long long> counts(const TRecipientSelection& selection) {
    const TCountSQL sql = GetValidateCountSQL(selection);
    TDataIslands& islands =
        data->GetDataEx({{AnsiToWide(sql.Missing), {}}, {AnsiToWide(sql.Total), {}}}, false, 0);
    EXPECT_EQ(islands.count(), 2);
    auto read = [&](int i) {
      return static_cast<long long>(
          islands.GetItem(i).Query->Recordset()->field(u"THE_COUNT").Value().toInt32());
    };
    const std::pair<long long, long long> result{read(0), read(1)};
    data->FreeQueries();
    return result;
  }
};

TEST_P(DataAccessTest, EverySelectionKindCountsItsRecipients) {
  const std::u16string noEmail = u"(EMAIL IS NULL OR EMAIL = '')";
  const std::u16string account =
      scalar(u"SELECT ACCOUNTID FROM CONTACT GROUP BY ACCOUNTID ORDER BY COUNT(*) DESC LIMIT 1");
  const std::u16string opportunity = scalar(
      u"SELECT OPPORTUNITYID FROM OPPORTUNITY_CONTACT GROUP BY OPPORTUNITYID ORDER BY COUNT(*) "
      u"DESC LIMIT 1");
  const std::u16string contact = scalar(u"SELECT MIN(CONTACTID) FROM CONTACT");
  const std::u16string lead = scalar(u"SELECT MIN(LEADID) FROM LEAD");
  // One recipient of the account without an address, so both counts are tested.
  execute(
      u"UPDATE CONTACT SET EMAIL = '' WHERE CONTACTID = (SELECT MIN(CONTACTID) FROM CONTACT "
      u"WHERE ACCOUNTID = '" +
      account + u"')");

  TGroupInfo group;
  group.SelectSQL = u"A1.CONTACTID";
  group.FromSQL = u"CONTACT A1";
  group.WhereSQL = u"A1.ACCOUNTID = '" + account + u"'";

  struct Case {
    const char* name;
    int mergeWith;
    const char16_t* baseTable;
    std::u16string where;  // the recipients, straight from the database
  } cases[] = {
      {"current contact", withCurrentEntity, u"CONTACT", u"CONTACTID = '" + contact + u"'"},
      {"current lead", withCurrentEntity, u"LEAD", u"LEADID = '" + lead + u"'"},
      {"group", withSpecificGroup, u"CONTACT", u"ACCOUNTID = '" + account + u"'"},
      {"account", withAccount, u"CONTACT", u"ACCOUNTID = '" + account + u"'"},
      {"opportunity", withOpportunity, u"CONTACT",
       u"CONTACTID IN (SELECT CONTACTID FROM OPPORTUNITY_CONTACT WHERE OPPORTUNITYID = '" +
           opportunity + u"')"},
      {"id list", withEntityIDs, u"CONTACT",
       u"CONTACTID IN (SELECT CONTACTID FROM CONTACT ORDER BY CONTACTID LIMIT 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRecipientSelection s;
    s.MergeWith = c.mergeWith;
    s.BaseTable = c.baseTable;
    s.OutputTo = otEmail;
    s.DatabaseType = dbOther;
    s.EmailFieldName = u"EMAIL";
    s.CurrentEntityID = SameText(c.baseTable, u"LEAD") ? lead : contact;
    s.GroupID = u"G1";
    s.Group = &group;
    s.AccountID = account;
    s.OpportunityID = opportunity;
    s.EntityIDs = scalar(
        u"SELECT GROUP_CONCAT(CONTACTID, ',') FROM (SELECT CONTACTID FROM "
        u"CONTACT ORDER BY CONTACTID LIMIT 3)");
    const std::u16string table = SameText(c.baseTable, u"LEAD") ? u"LEAD" : u"CONTACT";
    const long long total =
        std::stoll(utf16ToUtf8(scalar(u"SELECT COUNT(*) FROM " + table + u" WHERE " + c.where)));
    const long long missing = std::stoll(utf16ToUtf8(
        scalar(u"SELECT COUNT(*) FROM " + table + u" WHERE " + c.where + u" AND " + noEmail)));
    ASSERT_GT(total, 0);
    EXPECT_EQ(counts(s), std::make_pair(missing, total));
  }
}

TEST_P(DataAccessTest, CountCheckRefusesOrAsks) {
  const std::u16string ids = scalar(
      u"SELECT GROUP_CONCAT(CONTACTID, ',') FROM (SELECT CONTACTID FROM CONTACT ORDER BY "
      u"CONTACTID LIMIT 3)");
  const std::u16string first = ids.substr(0, ids.find(u','));
  execute(u"UPDATE CONTACT SET EMAIL = NULL WHERE CONTACTID = '" + first + u"'");
  execute(
      u"UPDATE CONTACT SET EMAIL = 'x@example.com' WHERE CONTACTID IN (SELECT CONTACTID FROM "
      u"CONTACT ORDER BY CONTACTID LIMIT 3) AND CONTACTID <> '" +
      first + u"'");
  TRecipientSelection s;
  s.MergeWith = withEntityIDs;
  s.BaseTable = u"CONTACT";
  s.OutputTo = otEmail;
  s.DatabaseType = dbOther;
  s.EmailFieldName = u"EMAIL";
  s.EntityIDs = first;
  try {
    ValidateCountData(*engine, *data, s, false);
    ADD_FAILURE() << "a contact without an address must be refused";
  } catch (const EEngineError& e) {
    EXPECT_EQ(e.Code(), 563);
  }
  s.EntityIDs = ids;
  prompt_script::pushAnswer(IDNO);
  ValidateCountData(*engine, *data, s, false);
  const auto prompts = prompt_script::recorded();
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts.back().text,
            u"Approximately 33.33% of the e-mail addresses are missing. Do you wish to continue?");
  EXPECT_TRUE(engine->Progress().IsCanceled());
}

TEST_P(DataAccessTest, JobKeysComeOneAtATime) {
  auto keys = data->GetKeys(kkJobID, 1);
  ASSERT_EQ(keys->count(), 1);
  EXPECT_FALSE(keys->GetItem(0).Key.empty());
  auto history = data->GetKeys(kkHistory, 3);
  EXPECT_EQ(history->count(), 3);
}

TEST_P(DataAccessTest, InitialDataWithACurrencySymbolHoldingAQuote) {
  // The symbol is bound: a quote in it is data, not the end of a literal.
  execute(
      u"INSERT INTO EXCHANGERATE (CURRENCYCODE, DESCRIPTION, RATE) VALUES ('X''Y', 'odd', "
      u"1.5)");
  data->UserID = utf8ToUtf16(crmdb::kSampleUserId);
  data->GetInitialData(true, u"X'Y");
  EXPECT_FALSE(data->JobID().empty());
  EXPECT_EQ(data->UserDetail(u"USERNAME"),
            scalar(u"SELECT USERNAME FROM USERINFO WHERE USERID = '" + data->UserID + u"'"));
  EXPECT_EQ(data->BaseExchangeRate(), 1.5L);
  data->GetInitialData(true, u"' OR '1'='1");
  EXPECT_EQ(data->BaseExchangeRate(), 0.0L);
}

TEST_P(DataAccessTest, DatabaseTypeFromTheProviderNameOnly) {
  EXPECT_EQ(data->GetDatabaseType(), dbOther);
  const std::string info = "Provider=OraOLEDB.Oracle;User ID=crm;Password=s3cret;Data Source=crmdb";
  execute(u"UPDATE QDX_SETTINGS SET VALUE = '" +
          AnsiToWide(scrambleWithSeed(info, defaultScramblerKey(), 7)) +
          u"' WHERE NAME = 'NativeConnInfo'");
  EXPECT_EQ(data->GetDatabaseType(), dbOracle);
  // Values in quotes may hold ';', and names ':'.
  for (const std::string& quoted :
       {std::string("Provider=OraOLEDB.Oracle;Password=\"se;cret\";Data Source=crmdb"),
        std::string("Password='a;b';Provider=OraOLEDB.Oracle;Extended Properties:x=1")}) {
    SCOPED_TRACE(quoted);
    execute(u"UPDATE QDX_SETTINGS SET VALUE = '" +
            AnsiToWide(scrambleWithSeed(quoted, defaultScramblerKey(), 7)) +
            u"' WHERE NAME = 'NativeConnInfo'");
    EXPECT_EQ(data->GetDatabaseType(), dbOracle);
  }
  if (GetParam() == Transport::Http) {
    // The server answers the provider's name and nothing else of the string.
    auto query = data->GetData(u"call qdx_GetProviderName", true, false, kProviderNameTag);
    EXPECT_EQ(query->Recordset()->field(0L).Value().toString(), u"OraOLEDB.Oracle");
  }
  execute(u"DELETE FROM QDX_SETTINGS WHERE NAME = 'NativeConnInfo'");
  try {
    data->GetDatabaseType();
    ADD_FAILURE() << "no provider must be refused";
  } catch (const EEngineError& e) {
    EXPECT_EQ(e.Code(), 574);
    EXPECT_STREQ(e.what(), "There was an error determining the database type.");
  }
}

TEST_P(DataAccessTest, CancelStopsTheWaitAndQuietReadsEndQuiet) {
  auto query = data->GetData(u"SELECT COUNT(*) FROM CONTACT", true, false, 0);
  EXPECT_FALSE(data->QuietRead());
  engine->Progress().RequestCancel(CancelPrompt::NoPrompt);
  if (GetParam() == Transport::Http) {
    try {
      data->GetData(u"SELECT COUNT(*) FROM CONTACT", false, false, 0);
      ADD_FAILURE() << "a cancelled wait must stop";
    } catch (const EEngineError& e) {
      EXPECT_EQ(e.Code(), 535);
    }
  }
  EXPECT_EQ(data->GetDataEx({}, false, 0).count(), 0);
}

TEST_P(DataAccessTest, SocketsAndUndefinedTransportsAreRefused) {
  TEngineDataAccess other(*engine);
  for (const int type : {transSockets, transUndefined}) {
    try {
      other.CreateDataComponents(type);
      ADD_FAILURE() << type;
    } catch (const EEngineError& e) {
      EXPECT_EQ(e.Code(), 515);
    }
    EXPECT_FALSE(other.HasComponents());
  }
  other.CleanUpDataComponents();
}

TEST_P(DataAccessTest, ReadDataStepsTheRowsGetDataHolds) {
  const std::u16string sql = u"SELECT CONTACTID, LASTNAME FROM CONTACT ORDER BY CONTACTID";
  const auto rows = [](TADOQuery& query) {
    std::vector<std::u16string> out;
    for (ado::Recordset& rs = *query.Recordset(); !rs.atEOF(); rs.MoveNext())
      out.push_back(rs.field(0L).Value().toString() + u"|" + rs.field(1L).Value().toString());
    return out;
  };
  auto held = data->GetData(sql, false, false, 0);
  auto stepped = data->ReadData(sql, false);
  // Over the native transport the rows are not held, so there is no count.
  EXPECT_EQ(stepped->Recordset()->RecordCount(), GetParam() == Transport::Native ? -1 : 40);
  const std::vector<std::u16string> expected = rows(*held);
  EXPECT_EQ(expected.size(), 40u);
  EXPECT_EQ(rows(*stepped), expected);
}

// A read the job shows (the account managers') is one progress step, as GetData's
// reads are; the fill's own reads stay silent over the native transport.
TEST_P(DataAccessTest, ReadDataShowsItsProgressStepOnlyWhenAsked) {
  const std::u16string sql = u"SELECT CONTACTID FROM CONTACT";
  const auto steps = [&](const std::function<void()>& read) {
    host->events.clear();
    read();
    int found = 0;
    for (const test::FiredEvent& event : host->events)
      if (event.id == enginew::kOnShowProgress)
        for (const Variant& arg : event.args)
          if (arg.vt == VT_BSTR && arg.toString().find(u"Getting data...") != std::u16string::npos)
            ++found;
    return found;
  };
  const int held = steps([&] { data->GetData(sql, false, false, 0); });
  EXPECT_GT(held, 0);
  EXPECT_EQ(steps([&] { data->ReadData(sql, false, true); }), held);
  EXPECT_EQ(steps([&] { data->ReadData(sql, false); }), GetParam() == Transport::Native ? 0 : held);
}

TEST_P(DataAccessTest, GroupSQLFromTheHostInTheDatabaseDialect) {
  host->answer = [](DISPID id, enginew::IParams* bag) {
    if (id != enginew::kOnRequestGroupInfoEx) return S_OK;
    test::SetParam(bag, u"Family", Variant(1));
    test::SetParam(bag, u"SelectSQL", Variant(u"A1.CONTACTID"));
    test::SetParam(bag, u"FromSQL",
                   Variant(u"{oj CONTACT A1 LEFT OUTER JOIN ACCOUNT A2 ON (A1.ACCOUNTID = "
                           u"A2.ACCOUNTID) } "));
    test::SetParam(bag, u"OrderBySQL", Variant(u"A1.LASTNAME"));
    test::SetParam(bag, u"Parameters", Variant(u"|P1|Smith|1||CONTACT|LASTNAME||"));
    test::SetParam(bag, u"Success", Variant(true));
    return S_OK;
  };
  TGroupInfo group;
  GetGroupSQL(*engine, *data, group, u"G1");
  EXPECT_EQ(group.GroupID, u"G1");
  EXPECT_EQ(group.Family, 1);
  EXPECT_EQ(group.FromSQL,
            u"CONTACT A1 LEFT OUTER JOIN ACCOUNT A2 ON (A1.ACCOUNTID = A2.ACCOUNTID)");
  ASSERT_EQ(group.Parameters().Count(), 1);
  // Sized from the column the parameter names.
  EXPECT_GT(group.Parameters().GetItem(0).FieldSize, 0);
  EXPECT_EQ(GetCrystalOrderBySQL(*engine, u"G1"), u"A1.LASTNAME");

  data->SetDatabaseType();
  EXPECT_EQ(data->DatabaseType(), dbOther);

  // Refusals: a missing id, a host that leaves the bag alone, one that explains.
  const auto code = [&](const std::function<void()>& call) {
    try {
      call();
    } catch (const EEngineError& e) {
      return std::pair<int, std::string>(e.Code(), e.what());
    }
    return std::pair<int, std::string>(0, "");
  };
  EXPECT_EQ(code([&] { GetGroupSQL(*engine, *data, group, u""); }).first, 539);
  host->answer = nullptr;
  EXPECT_EQ(code([&] { GetGroupSQL(*engine, *data, group, u"G1"); }),
            (std::pair<int, std::string>(539, "There was an unknown error getting group info.")));
  host->answer = [](DISPID, enginew::IParams* bag) {
    test::SetParam(bag, u"Error", Variant(u"no such group"));
    return S_OK;
  };
  EXPECT_EQ(
      code([&] { GetCrystalOrderBySQL(*engine, u"G1"); }),
      (std::pair<int, std::string>(539, "There was an error getting group info. no such group")));
}

// The template's main table becomes the job's, in the merge document too, whatever
// the host wrote there.
TEST_P(DataAccessTest, MainTableAndPreviewEntity) {
  test::RegisterServersOnce({"QDXDocW.so"});
  ComPtr<IDispatch> document;
  ASSERT_EQ(CoCreateInstance(docw::CLSID_QDXDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             document.putVoid()),
            S_OK);
  ASSERT_TRUE(LateBound(document)
                  .call(u"CreateNew", {Variant(wideFromPath(m_folder / "job.qmd"))})
                  .toBool());
  const LateBound info(LateBound(document).get(u"MailMergeInformation"));
  const std::u16string plugin = scalar(u"SELECT MIN(PLUGINID) FROM PLUGIN");
  info.put(u"TemplatePluginID", Variant(plugin));
  const std::vector<std::pair<std::u16string, std::u16string>> codes{
      {u"  ", u"CONTACT"}, {u" LEAD ", u"LEAD"}, {u"CONTACT", u"CONTACT"}};
  for (const auto& [code, table] : codes) {
    SCOPED_TRACE(utf16ToUtf8(code));
    execute(u"UPDATE PLUGIN SET DATACODE = '" + code + u"' WHERE PLUGINID = '" + plugin + u"'");
    info.put(u"BaseTable", Variant(table == u"LEAD" ? u"CONTACT" : u"LEAD"));
    EXPECT_EQ(DetermineMainTableName(*engine, *data, info), table);
    EXPECT_EQ(info.get(u"BaseTable").toString(), table);
  }
  // A template that is not there changes nothing.
  info.put(u"BaseTable", Variant(u"LEAD"));
  info.put(u"TemplatePluginID", Variant(u"x' OR '1'='1"));
  try {
    DetermineMainTableName(*engine, *data, info);
    ADD_FAILURE() << "an unknown template must be refused";
  } catch (const EEngineError& e) {
    EXPECT_EQ(e.Code(), 532);
  }
  EXPECT_EQ(info.get(u"BaseTable").toString(), u"LEAD");

  LoadMainTableFields(*engine, *data, u"LEAD", u"LEAD", {});
  EXPECT_EQ(MainTableFields().TargetMainTableName(), u"LEAD");
  const std::u16string firstLead = scalar(u"SELECT LEADID FROM LEAD LIMIT 1");
  const std::u16string lead = scalar(u"SELECT MAX(LEADID) FROM LEAD");
  // A lead keeps its id; a contact's id cannot preview a lead template.
  EXPECT_EQ(GetPreviewEntity(*engine, *data, MainTableFields(), u"LEAD", lead), lead);
  EXPECT_EQ(GetPreviewEntity(*engine, *data, MainTableFields(), u"LEAD", u"c123"), firstLead);
  try {
    LoadMainTableFields(*engine, *data, u"CONTACT", u"OPPORTUNITY", {});
    ADD_FAILURE() << "an unmapped main table must be refused";
  } catch (const EEngineError& e) {
    EXPECT_EQ(e.Code(), 582);
    EXPECT_STREQ(e.what(), "The template's main table \"OPPORTUNITY\" is not supported.");
  }
}

TEST_P(DataAccessTest, LabelReportsCountPerTableAndUserAndQuotesTheirValues) {
  // Only the reports below count: the sample's own layouts go first.
  execute(u"DELETE FROM PLUGIN WHERE FAMILY = 'Labels'");
  execute(
      u"INSERT INTO PLUGIN (PLUGINID, NAME, FAMILY, DATACODE, USERID) VALUES "
      u"('PLBL00000001', 'Avery 5160', 'Labels', 'CONTACT', 'SYST00000001'), "
      u"('PLBL00000002', 'Mine', 'Labels', 'CONTACT', 'U1'), "
      u"('PLBL00000003', 'Theirs', 'Labels', 'CONTACT', 'U2'), "
      u"('PLBL00000004', 'Leads', 'Labels', 'LEAD', 'U1'), "
      u"('PLBL00000005', 'Letter', 'Letters', 'CONTACT', 'U1'), "
      u"('PLBL0000000''', 'Quoted', 'Labels', 'CONTACT', 'U1')");
  auto count = [&](const std::u16string& table, const std::u16string& user) {
    const TBoundQuery labels = LabelCountQuery(table, user);
    auto query = data->GetData(labels.SQL, false, labels.Values);
    return query->Recordset()->field(0L).Value().toInt32();
  };
  EXPECT_EQ(count(u"contact", u"U1"), 3);
  EXPECT_EQ(count(u"CONTACT", u"U2"), 2);
  EXPECT_EQ(count(u"LEAD", u"U1"), 1);
  // Quotes in the values stay values.
  EXPECT_EQ(count(u"CONTACT' OR '1'='1", u"U1"), 0);
  EXPECT_EQ(count(u"CONTACT", u"U1') OR ('1'='1"), 1);
  auto name = [&](const std::u16string& id) {
    const TBoundQuery label = LabelNameQuery(id);
    auto query = data->GetData(label.SQL, false, label.Values);
    const ado::RecordsetPtr rs = query->Recordset();
    return rs->atEOF() ? std::u16string(u"(none)") : rs->field(0L).Value().toString();
  };
  EXPECT_EQ(name(u"PLBL00000001"), u"Avery 5160");
  EXPECT_EQ(name(u"PLBL0000000'"), u"Quoted");
  EXPECT_EQ(name(u"x' OR '1'='1"), u"(none)");
}

// Whether a job asks which of a contact's addresses to merge to: by the template's
// address fields, the main table, how the job picks its records and how many
// addresses its one record has.
TEST_P(DataAccessTest, TheAddressPromptIsForManyContactsOrOneWithSeveralAddresses) {
  test::RegisterServersOnce({"QDXDocW.so"});
  const Variant document = test::NewMergeDocument(m_folder / "job.qmd");
  engine->Job().Info =
      std::make_unique<LateBound>(LateBound(document).get(u"MailMergeInformation"));
  const std::u16string single = scalar(
      u"SELECT ENTITYID FROM ADDRESS WHERE ENTITYID IN (SELECT CONTACTID FROM CONTACT) "
      u"GROUP BY ENTITYID HAVING COUNT(*) = 1 ORDER BY ENTITYID LIMIT 1");
  const std::u16string twice = scalar(
      u"SELECT ENTITYID FROM ADDRESS WHERE ENTITYID IN (SELECT CONTACTID FROM CONTACT) "
      u"GROUP BY ENTITYID HAVING COUNT(*) = 1 ORDER BY ENTITYID DESC LIMIT 1");
  ASSERT_NE(single, twice);
  execute(
      u"INSERT INTO ADDRESS (ADDRESSID, ENTITYID, DESCRIPTION, CITY) VALUES "
      u"('QADDRTEST001', '" +
      twice + u"', 'Summer house', 'Austin')");
  // The template's items: a main-table field and `count` fields of the address table.
  const auto addressFields = [](int count) {
    static const char16_t* const kFields[] = {u"CITY", u"STATE", u"POSTALCODE", u"COUNTY"};
    TMergeFieldItems items;
    items.AddRequiredItem(u"CONTACT", u"LASTNAME", btMainTable, u"CONTACT:LASTNAME");
    for (int i = 0; i < count; ++i)
      items.AddRequiredItem(u"ADDRESS", kFields[i], btAddressTable,
                            std::u16string(u"CONTACT:CONTACTID=ENTITYID.ADDRESS!") + kFields[i]);
    return items;
  };
  struct Case {
    const char* name;
    int addressFields;
    const char16_t* mainTable;
    MergeSource source;
    int mergeWith;
    std::u16string currentContact;
    bool asked;
  };
  const Case cases[] = {
      {"a group, two address fields", 2, u"CONTACT", MergeSource::Merge, docw::withSpecificGroup,
       u"", false},
      {"a group, three address fields", 3, u"CONTACT", MergeSource::Merge, docw::withSpecificGroup,
       u"", true},
      {"from a file", 3, u"contact", MergeSource::MergeFromFile, docw::withCurrentGroup, u"", true},
      {"leads are never asked", 4, u"LEAD", MergeSource::Merge, docw::withSpecificGroup, u"",
       false},
      {"the current contact with one address", 3, u"CONTACT", MergeSource::Merge,
       docw::withCurrentEntity, single, false},
      {"the current contact with two addresses", 3, u"CONTACT", MergeSource::Merge,
       docw::withCurrentEntity, twice, true},
      {"two address fields, two addresses", 2, u"CONTACT", MergeSource::Merge,
       docw::withCurrentEntity, twice, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine->Job().Source = c.source;
    engine->Info().put(u"MergeWith", Variant(c.mergeWith));
    engine->Info().put(u"CurrentContactID", Variant(c.currentContact));
    EXPECT_EQ(AddressPromptNeeded(*engine, *data, addressFields(c.addressFields), c.mainTable),
              c.asked);
  }
  engine->Job().Info.reset();
}

// A server that answers every request with an HTTP status failure: the job's error
// names the status, or for 405 and 406 the URL, for record reads and transfers alike.
class HttpStatusTest : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterTransferClasses();
    RegisterDataBinderClasses();
  }
};

TEST_F(HttpStatusTest, TheJobsErrorNamesTheStatusOrTheURL) {
  struct Case {
    const char* statusLine;
    const char* expected;  // "%s" stands for the URL, with the request's method
  };
  const Case cases[] = {
      {"404 Not Found", "There was an HTTP error: Not Found (404)"},
      {"405 Method Not Allowed",
       "There was an error accessing the following URL: %s. The URL may be incorrect."},
      {"406 Not Acceptable",
       "There was an error accessing the following URL: %s. The URL may be incorrect."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statusLine);
    qdx::test::RawHttpServer server(
        {qdx::test::RawHttpServer::answer(c.statusLine, "Content-Type: text/plain\r\n", "no")});
    const std::string url = server.url("/QDXMailMergeServer.ashx");
    TEngineDataAccess access(*engine);
    access.ConnectionString = utf8ToUtf16(url);
    access.Cookies.Add() = qdx::test::SessionCookie();
    access.CreateDataComponents(transHTTP);
    struct Request {
      const char* method;
      std::function<void()> run;
    };
    const Request requests[] = {
        {"GetRecords", [&] { access.GetData(u"SELECT COUNT(*) FROM CONTACT", false, false, 0); }},
        {"GetNewIds", [&] { access.GetKeys(kkJobID, 1); }},
    };
    for (const auto& [method, request] : requests) {
      SCOPED_TRACE(method);
      std::string expected = c.expected;
      if (const auto at = expected.find("%s"); at != std::string::npos)
        expected.replace(at, 2, url + "?method=" + method);
      try {
        request();
        ADD_FAILURE() << "the failure was not reported";
      } catch (const EEngineError& e) {
        EXPECT_EQ(e.Code(), 513);
        EXPECT_EQ(e.message(), expected);
      }
    }
    access.CleanUpDataComponents();
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, DataAccessTest, ::testing::ValuesIn(test::kTransports),
                         test::nameOfTransport);

}  // namespace
}  // namespace qdx::engine
