// The data binder over both transports against one CRM database: islands bound with
// their record sets, the checks before a request, the server's refusal of anything
// but a single SELECT, the answers that are refused while they are applied, and the
// queries a failed request leaves closed.
#include "shared/data_binder.h"

#include <gtest/gtest.h>

#include <QVariant>
#include <fstream>
#include <regex>

#include "host/webserver/get_records.h"
#include "platform/base/root.h"
#include "platform/com/memory_stream.h"
#include "platform/win/message_box.h"
#include "platform/zip/archive.h"
#include "shared/transfer_util.h"
#include "tests/host/transfer_fixture.h"

namespace qdx {
namespace {

using test::kTransports;
using test::nameOf;
using test::Transport;

std::string messageOf(const std::exception& e) {
  auto* q = dynamic_cast<const Exception*>(&e);
  return q ? q->message() : e.what();
}

class DataBinderTest : public test::TransfersTest {
 protected:
  void SetUp() override {
    test::TransfersTest::SetUp();
    m_native.setName("Native");
    m_http.setName("Http");
    m_binder.setName("Binder");
  }

  // A query as the callers make one: not opened, SQL, parameters and Tag set.
  std::unique_ptr<TADOQuery> newQuery(
      const std::u16string& sql, const std::vector<std::pair<std::u16string, Variant>>& params = {},
      std::int32_t tag = 0) {
    auto query = std::make_unique<TADOQuery>();
    query->SQL = {sql};
    for (const auto& [name, value] : params) {
      TParameter& p = query->Parameters.AddParameter();
      p.Name = name;
      p.DataType = ado::adVarWChar;
      p.Value = value;
    }
    query->setTag(tag);
    return query;
  }

  void addIsland(TADOQuery& query) {
    TDataIsland& island = m_binder.DataIslands().Add();
    island.AutoBind = false;
    island.Query = &query;
  }

  // Runs the binder's request as its callers do; failures are collected.
  void execute(Transport transport) {
    m_errors.clear();
    if (transport == Transport::Native) {
      m_binder.SetDataTransport(&m_native);
      m_native.SetConnectionString(connectionString());
      try {
        m_native.Execute();
      } catch (const std::exception& e) {
        m_errors.push_back(messageOf(e));
      }
      return;
    }
    m_binder.SetDataTransport(&m_http);
    m_http.SetConnectionString(m_server.url());
    m_http.Cookies.Clear();
    m_http.Cookies.Add() = test::SessionCookie();
    m_http.OnException = [this](void*, const std::exception& e) {
      m_errors.push_back(messageOf(e));
    };
    try {
      m_http.Execute();
    } catch (const std::exception& e) {
      m_errors.push_back(messageOf(e));
      return;
    }
    ASSERT_TRUE(test::serveMessagesUntil([this] { return m_http.ProcessingComplete(); }))
        << "the HTTP request to complete";
    ASSERT_TRUE(test::serveMessagesUntil([] { return ThreadWorkerCountForTesting() == 0; }))
        << "the HTTP request's worker to end";
  }

  TADODataBinder m_binder;
  TNativeDataTransport m_native;
  THTTPDataTransport m_http;
  std::vector<std::string> m_errors;
};

TEST_P(DataBinderTest, IslandsAreBoundOverBothTransports) {
  const long contacts = count("SELECT * FROM CONTACT");
  ASSERT_GT(contacts, 1);
  auto first = query("SELECT LASTNAME FROM CONTACT ORDER BY CONTACTID");
  const Variant lastName = first->field(0L).Value();
  for (Transport transport : kTransports) {
    SCOPED_TRACE(nameOf(transport));
    m_binder.DataIslands().clear();
    auto all = newQuery(u"SELECT CONTACTID, LASTNAME FROM CONTACT ORDER BY CONTACTID");
    auto one = newQuery(u"SELECT CONTACTID FROM CONTACT WHERE LASTNAME = :LASTNAME",
                        {{u"LASTNAME", lastName}});
    one->setName("Named");
    addIsland(*all);
    addIsland(*one);
    execute(transport);
    ASSERT_TRUE(m_errors.empty()) << m_errors.front();
    for (TADOQuery* q : {all.get(), one.get()}) {
      EXPECT_TRUE(q->Active());
      ASSERT_NE(q->Recordset(), nullptr);
      // Detached: usable after the connection has gone.
      EXPECT_EQ(q->Recordset()->ActiveConnection(), nullptr);
    }
    EXPECT_EQ(all->Recordset()->RecordCount(), contacts);
    EXPECT_EQ(all->Recordset()->field(u"LASTNAME").Value().toString(), lastName.toString());
    EXPECT_GE(one->Recordset()->RecordCount(), 1);
    EXPECT_EQ(one->name(), "Named");
    if (transport == Transport::Http) {
      // An unnamed query is named after its island's transport id, and keeps it.
      EXPECT_TRUE(std::regex_match(all->name(), std::regex("Query[0-9A-F]{32}"))) << all->name();
      EXPECT_EQ(all->name(), "Query" + m_binder.DataIslands().GetItem(0).TransportID());
    }
  }
}

TEST_P(DataBinderTest, TheContextCallRunsForASingleQueryTagged1000) {
  std::ofstream(platformDir(PlatformDir::Machine, CreateFolder::IfMissing) / "locale.conf")
      << "LANG=en_GB.UTF-8\n";
  struct Case {
    int islands;
    std::int32_t tag;
    const char16_t* context;
  } cases[] = {{1, kContextQueryTag, u"en-gb"}, {1, 0, u""}, {2, kContextQueryTag, u""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.islands << " " << c.tag);
    m_binder.DataIslands().clear();
    std::vector<std::unique_ptr<TADOQuery>> queries;
    for (int i = 0; i < c.islands; ++i) {
      queries.push_back(newQuery(u"SELECT IFNULL(QDX_CONTEXT(), '') AS CTX", {}, c.tag));
      addIsland(*queries.back());
    }
    execute(Transport::Native);
    ASSERT_TRUE(m_errors.empty()) << m_errors.front();
    EXPECT_EQ(queries[0]->Recordset()->field(u"CTX").Value().toString(), c.context);
  }
}

TEST_P(DataBinderTest, ChecksBeforeARequest) {
  auto q = newQuery(u"SELECT 1");
  EXPECT_THROW(
      {
        try {
          m_native.Execute();
        } catch (const Exception& e) {
          EXPECT_EQ(e.message(), data_binder_msg::kNoBinder);
          throw;
        }
      },
      Exception);
  for (Transport transport : kTransports) {
    SCOPED_TRACE(nameOf(transport));
    m_binder.DataIslands().clear();
    execute(transport);
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], data_binder_msg::kNoIslands);

    // A new island binds automatically, and has nothing to bind to.
    m_binder.DataIslands().Add().Query = q.get();
    execute(transport);
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0],
              "AutoBind is set to True but there are no bound controls defined for "
              "Binder.DataIslands[0].");
    m_binder.DataIslands().GetItem(0).AutoBind = false;
    m_binder.DataIslands().GetItem(0).Query = nullptr;
    execute(transport);
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0], "The Query has not been defined for Binder.DataIslands[0].");
  }
  // Validation failures of the HTTP transport propagate before any worker starts.
  m_binder.SetDataTransport(&m_http);
  EXPECT_THROW(m_http.Execute(), EDataIslandQueryError);
  EXPECT_EQ(ThreadWorkerCountForTesting(), 0);
}

TEST_P(DataBinderTest, OnlyASingleSelectReachesTheDatabase) {
  const long before = count("SELECT * FROM CONTACT");
  const std::u16string refused[] = {
      u"DELETE FROM CONTACT",
      u"SELECT * FROM CONTACT; DELETE FROM CONTACT",
      u"select 1 ; ; update CONTACT set LASTNAME = 'x'",
      u"SELECT * INTO COPY FROM CONTACT",
      u"/* SELECT */ DELETE FROM CONTACT",
      u"SELECT 'unterminated",
  };
  for (const std::u16string& sql : refused) {
    SCOPED_TRACE(wideToAnsi(sql));
    EXPECT_FALSE(webserver::IsSingleSelect(sql));
    m_binder.DataIslands().clear();
    auto q = newQuery(sql);
    addIsland(*q);
    execute(Transport::Http);
    ASSERT_EQ(m_errors.size(), 1u);
    EXPECT_EQ(m_errors[0],
              std::string("There was an error getting data: ") + webserver::kOnlySelect);
    EXPECT_FALSE(q->Active());
  }
  EXPECT_EQ(count("SELECT * FROM CONTACT"), before);
  for (const char16_t* sql :
       {u"SELECT 1;", u"  -- note\n select ';' , \"into\" from CONTACT ; -- end",
        u"SELECT [a;b] FROM CONTACT /* ; delete */"})
    EXPECT_TRUE(webserver::IsSingleSelect(sql)) << wideToAnsi(sql);
}

// A server that sends at most three rows in one answer.
class BoundedDataBinderTest : public DataBinderTest {
 protected:
  std::vector<std::string> serverArguments() override { return {"--max-answer-rows", "3"}; }
};

TEST_P(BoundedDataBinderTest, AnAnswerPastTheServersBoundIsAnError) {
  auto few = newQuery(u"SELECT CONTACTID FROM CONTACT WHERE 1=2");
  auto many = newQuery(u"SELECT CONTACTID FROM CONTACT");
  addIsland(*few);
  addIsland(*many);
  execute(Transport::Http);
  ASSERT_EQ(m_errors.size(), 1u);
  EXPECT_EQ(m_errors[0],
            std::string("There was an error getting data: ") + webserver::kTooManyRows);
  EXPECT_FALSE(many->Active());
  // Within the bound the answer is served.
  m_binder.DataIslands().clear();
  many->SQL = {
      u"SELECT CONTACTID FROM CONTACT WHERE CONTACTID IN (SELECT MIN(CONTACTID) FROM "
      u"CONTACT)"};
  addIsland(*many);
  execute(Transport::Http);
  EXPECT_TRUE(m_errors.empty()) << m_errors.front();
  EXPECT_TRUE(many->Active());
}

INSTANTIATE_TEST_SUITE_P(Databases, BoundedDataBinderTest, ::testing::ValuesIn(test::kDatabases),
                         test::nameOfDatabase);

TEST_P(DataBinderTest, AFailedRequestLeavesItsQueriesClosed) {
  for (Transport transport : kTransports) {
    SCOPED_TRACE(nameOf(transport));
    m_binder.DataIslands().clear();
    auto good = newQuery(u"SELECT CONTACTID FROM CONTACT");
    auto later = newQuery(u"SELECT CONTACTID FROM CONTACT");
    addIsland(*good);
    addIsland(*later);
    execute(transport);
    ASSERT_TRUE(m_errors.empty()) << m_errors.front();
    ASSERT_TRUE(good->Active());
    ASSERT_TRUE(later->Active());
    // The second query now fails: the first one's earlier data must not look fresh.
    later->SQL = {u"SELECT NOSUCHCOLUMN FROM CONTACT"};
    execute(transport);
    EXPECT_EQ(m_errors.size(), 1u);
    EXPECT_FALSE(good->Active());
    EXPECT_FALSE(later->Active());
  }
}

TEST_P(DataBinderTest, WithoutAHandlerFailuresGoToAnErrorBox) {
  prompt_script::force(true);
  prompt_script::clear();
  auto q = newQuery(u"SELECT 1");
  addIsland(*q);
  m_binder.SetDataTransport(&m_http);
  struct Case {
    std::u16string url;
    const char16_t* caption;
    const char16_t* text;
  } cases[] = {
      // Not the server page: a status error, its own caption and a full stop added.
      {u"http://127.0.0.1:" + m_server.url().substr(17, m_server.url().find(u'/', 17) - 17) +
           u"/elsewhere",
       u"HTTP Status Error",
       u"The following HTTP status error was reported in THTTPRequestThread.Execute: Not Found."},
      // A server error whose text already ends with a full stop keeps the one it has.
      {m_server.url(), u"Error",
       u"There was an error getting data: Only a single SELECT statement is run."},
  };
  q->SQL = {u"DELETE FROM CONTACT"};
  for (const Case& c : cases) {
    SCOPED_TRACE(wideToAnsi(c.url));
    prompt_script::clear();
    m_http.SetConnectionString(c.url);
    m_http.Cookies.Clear();
    m_http.Cookies.Add() = test::SessionCookie();
    m_http.OnException = nullptr;
    m_http.Execute();
    ASSERT_TRUE(test::serveMessagesUntil([this] { return m_http.ProcessingComplete(); }))
        << "the HTTP request to complete";
    // No wait for the worker to go: it frees its copy of the transport later, maybe
    // after the binder, which the copy must not touch.
    std::vector<Prompt> boxes;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox) boxes.push_back(p);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(boxes[0].text, c.text);
  }
}

// A control as the binder sees it: properties it publishes, found by name.
TEST(BoundControlTest, ControlsGetTheirDataSourceAndField) {
  QObject label;
  label.setObjectName("LBL_NAME");
  try {
    TBoundControls controls;
    controls.Add().SetDataControl(&label);
    ADD_FAILURE();
  } catch (const EBoundControlDataSourceError& e) {
    EXPECT_EQ(e.message(), "The control LBL_NAME does not have a DataSource property.");
  }
  label.setProperty("DataSource", QVariant::fromValue<QObject*>(nullptr));

  TADOQuery query;
  query.setName("Q");
  auto connection = ado::Connection::create();
  const auto file = test::makeTempDir("bound") / "b.db";
  connection->OpenNew(crmdb::connectionStringFor(file));
  query.Connection = connection;
  query.SQL = {u"SELECT 'x' AS NAME"};
  TDataSource source;
  TADODataBinder binder;
  TDataIsland& island = binder.DataIslands().Add();
  island.Query = &query;
  EXPECT_THROW(island.Bind(), EDataIslandRecordsetBindError);
  query.Open();
  query.Close();
  EXPECT_THROW(island.Bind(), EDataIslandDataSourceBindError);
  island.DataSource = &source;
  EXPECT_THROW(island.Bind(), EBoundControlAutoBindError);
  TBoundControl& bound = island.BoundControls.Add();
  bound.SetDataControl(&label);
  bound.DataField = u"NAME";
  try {
    island.Bind();
    ADD_FAILURE();
  } catch (const EBoundControlDataFieldError& e) {
    EXPECT_EQ(e.message(), "The control LBL_NAME does not have a DataField property.");
  }
  label.setProperty("DataField", QString());
  island.Bind();
  EXPECT_TRUE(query.Active());
  EXPECT_EQ(source.DataSet, &query);
  EXPECT_EQ(label.property("DataSource").value<QObject*>(), &source);
  EXPECT_EQ(label.property("DataField").toString(), QString("NAME"));
  {
    // A control that goes away is forgotten with its field.
    QObject gone;
    gone.setProperty("DataSource", QVariant::fromValue<QObject*>(nullptr));
    bound.SetDataControl(&gone);
  }
  EXPECT_EQ(bound.DataControl(), nullptr);
  EXPECT_TRUE(bound.DataField.empty());
}

// Answers applied as the worker's end notice would apply them.
class ResponseBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_binder.setName("Binder");
    m_transport.setName("Http");
    m_transport.SetConnectionString(
        u"http://user:secret@crm.example:8080/crm/QDXMailMergeServer.ashx");
    m_binder.SetDataTransport(&m_transport);
    for (TADOQuery* q : {&m_first, &m_second}) {
      TDataIsland& island = m_binder.DataIslands().Add();
      island.AutoBind = false;
      island.Query = q;
    }
  }

  static std::vector<std::uint8_t> recordsetBytes(const char16_t* sql = u"SELECT 1 AS N") {
    static const std::filesystem::path file = test::makeTempDir("binder") / "one.db";
    auto connection = ado::Connection::create();
    if (std::filesystem::exists(file)) {
      connection->Open(crmdb::connectionStringFor(file));
    } else {
      connection->OpenNew(crmdb::connectionStringFor(file));
    }
    auto rs = connection->Execute(sql);
    rs->putActiveConnection(nullptr);
    const std::string xml = rs->saveXml();
    return {xml.begin(), xml.end()};
  }

  std::string failure(const zip::MemoryArchive& archive) { return failure(archive.save()); }
  std::string failure(const std::vector<std::uint8_t>& bytes) {
    try {
      m_transport.ProcessResponseBody(BinaryData(bytes), u"");
    } catch (const Exception& e) {
      return e.message();
    }
    return {};
  }

  TADODataBinder m_binder;
  THTTPDataTransport m_transport;
  TADOQuery m_first;
  TADOQuery m_second;
};

TEST_F(ResponseBodyTest, EntriesAreBoundByPosition) {
  zip::MemoryArchive archive;
  archive.add("Other.QUERY", recordsetBytes());
  archive.add("Whatever.Query", recordsetBytes());
  EXPECT_EQ(failure(archive), "");
  EXPECT_TRUE(m_first.Active());
  EXPECT_TRUE(m_second.Active());
  EXPECT_EQ(m_second.Recordset()->field(u"N").Value().toInt32(), 1);
}

TEST_F(ResponseBodyTest, RefusedAnswers) {
  zip::MemoryArchive one;
  one.add("Q.Query", recordsetBytes());
  EXPECT_EQ(failure(one),
            "The result for 1 queries was returned, but 2 queries were expecting data. There may "
            "have been more than 1 HTTP data request active at the same time. The SQL syntax may "
            "also be incorrect.");
  EXPECT_FALSE(m_first.Active());
  EXPECT_EQ(m_first.Recordset(), nullptr);

  // An empty archive is its end record alone.
  std::vector<std::uint8_t> empty = {'P', 'K', 5, 6};
  empty.resize(22, 0);
  EXPECT_EQ(failure(empty),
            "The result for 2 queries was expected, but no data was returned. There may have "
            "been more than 1 HTTP data request active at the same time. The SQL syntax may also "
            "be incorrect.");

  zip::MemoryArchive wrongFile;
  wrongFile.add("Q.Query", recordsetBytes());
  wrongFile.add("Q.txt", recordsetBytes());
  EXPECT_EQ(failure(wrongFile), "Unexpected file in Zip stream.");

  zip::MemoryArchive garbage;
  garbage.add("Q.Query", recordsetBytes());
  garbage.add("R.Query", {'n', 'o', 't', ' ', 'x', 'm', 'l'});
  EXPECT_EQ(failure(garbage),
            "The answer of the server http://crm.example:8080/crm/QDXMailMergeServer.ashx to a "
            "data request is not a record set.");

  EXPECT_EQ(UnmarshalErrorText(static_cast<HRESULT>(0x80004001)), "Unknown failure: -2147467263");
  EXPECT_EQ(UnmarshalErrorText(static_cast<HRESULT>(0x80004005)), "E_FAIL: An unspecified error.");
}

// A record set is refused at its schema when its columns are not those its query named,
// and as its rows are read when they pass what the island's kind of request may get.
TEST_F(ResponseBodyTest, ARecordSetOtherThanTheRequestAskedIsRefusedNamingTheServer) {
  const std::string server = "http://crm.example:8080/crm/QDXMailMergeServer.ashx";
  const char16_t* hundredAndOne =
      u"WITH RECURSIVE C(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM C WHERE N < 101) "
      u"SELECT N, 'x' AS M FROM C";
  const char16_t* fourThousand =
      u"WITH RECURSIVE C(N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM C WHERE N < 4000) "
      u"SELECT N, 'x' AS M FROM C";
  const struct {
    const char* name;
    const char16_t* asked;  // the first query's text
    const char16_t* answered;
    RowBounds bounds;
    std::string error;
  } cases[] = {
      {"other columns", u"SELECT A1.N, A1.M, A1.O FROM T A1", hundredAndOne, kListRows,
       "The answer of the server " + server +
           " to a data request holds 2 columns where the request asked for 3."},
      {"another column", u"SELECT A1.N, A1.X FROM T A1", hundredAndOne, kListRows,
       "The answer of the server " + server +
           " to a data request holds the column M where the request asked for X."},
      {"a look-up's rows", u"SELECT N, M FROM T", hundredAndOne, kLookUpRows,
       "The answer of the server " + server +
           " to a data request holds more rows than such a request may get (100 at most)."},
      {"a list's memory",
       u"SELECT * FROM T",
       fourThousand,
       {1'000'000, 1 << 20},
       "The answer of the server " + server +
           " to a data request holds more than such a request may take in memory (1 MB at "
           "most)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_first.SQL = {c.asked};
    m_binder.DataIslands().GetItem(0).Bounds = c.bounds;
    zip::MemoryArchive answer;
    answer.add("A.Query", recordsetBytes(c.answered));
    answer.add("B.Query", recordsetBytes());
    EXPECT_EQ(failure(answer), c.error);
    EXPECT_FALSE(m_first.Active());
  }
  m_first.SQL = {u"SELECT n, m FROM T"};
  m_binder.DataIslands().GetItem(0).Bounds = kListRows;
  zip::MemoryArchive answer;
  answer.add("A.Query", recordsetBytes(hundredAndOne));
  answer.add("B.Query", recordsetBytes());
  EXPECT_EQ(failure(answer), "");
  EXPECT_EQ(m_first.Recordset()->RecordCount(), 101);
}

TEST_F(ResponseBodyTest, ATransportServesOneBinderOfAnOwner) {
  vcl::TComponent owner;
  auto a = std::make_unique<TADODataBinder>();
  a->setName("A");
  auto b = std::make_unique<TADODataBinder>();
  b->setName("B");
  TADODataBinder* binderA = a.get();
  TADODataBinder* binderB = b.get();
  owner.insertComponent(std::move(a));
  owner.insertComponent(std::move(b));
  TNativeDataTransport transport;
  transport.setName("Shared");
  binderA->SetDataTransport(&transport);
  try {
    binderB->SetDataTransport(&transport);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(),
              "Shared has already been assigned to A. The DataTransport cannot be assigned to "
              "more than one ADODataBinder at a time (no circular references allowed).");
  }
  EXPECT_EQ(binderA->DataTransport(), &transport);
  EXPECT_EQ(binderB->DataTransport(), nullptr);
  EXPECT_EQ(transport.DataBinder(), binderA);
}

INSTANTIATE_TEST_SUITE_P(Databases, DataBinderTest, ::testing::ValuesIn(test::kDatabases),
                         test::nameOfDatabase);

}  // namespace
}  // namespace qdx
