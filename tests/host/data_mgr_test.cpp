// The data manager over both transports against one sample database, its bounded
// wait, its failure flags and the texts of the failures it shows.
#include "ui/framework/data_mgr.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/base/unique_fd.h"
#include "platform/com/ole_error.h"
#include "platform/win/message.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "shared/group_info.h"
#include "shared/scrambler.h"
#include "shared/thread_d5.h"
#include "tests/common/script_names.h"
#include "tests/common/test_support.h"
#include "tests/host/transfer_fixture.h"

namespace qdx {
namespace {

using test::Transport;

class DataMgrTest : public test::TransfersTest {
 protected:
  void SetUp() override {
    test::TransfersTest::SetUp();
    TMMDataMgr().SetbConnectionLost(false);
    prompt_script::force(true);
    prompt_script::clear();
  }
  void TearDown() override {
    TMMDataMgr().SetbConnectionLost(false);
    prompt_script::force(false);
  }

  // A manager set up as a window does, for the transport. Its wait is the manager's
  // own: each step ends with the request's end notice, and only a hung request meets
  // the bound.
  std::unique_ptr<TMMDataMgr> newManager(Transport transport) {
    auto m = std::make_unique<TMMDataMgr>();
    if (transport == Transport::Native) {
      m->SetTransportType(ttNative);
      m->SetConnectionStr(connectionString());
    } else {
      m->SetTransportType(ttHTTP);
      m->SetConnectionStr(m_server.url());
      TCookies cookies;
      cookies.Add() = test::SessionCookie();
      m->SetCookies(&cookies);
    }
    m->SetUserID(utf8ToUtf16(crmdb::kSampleUserId));
    return m;
  }

  static std::vector<std::u16string> rows(TMMDataMgr& m) {
    std::vector<std::u16string> result;
    const auto& rs = m.ADOQuery().Recordset();
    if (!rs) return result;
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
      std::u16string row;
      for (long i = 0; i < rs->fields().Count(); ++i) row += rs->field(i).Value().toString() + u"|";
      result.push_back(row);
    }
    return result;
  }

  static std::vector<std::u16string> boxes() {
    std::vector<std::u16string> texts;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox) texts.push_back(p.text);
    return texts;
  }

  void seedPlugin(const std::string& id) {
    auto connection = ado::Connection::create();
    connection->Open(connectionString());
    connection->Execute(
        ansiToWide("INSERT INTO PLUGIN (PLUGINID, NAME) VALUES ('" + id + "', 'x')"));
  }
};

TEST_P(DataMgrTest, OperationsGiveTheSameResultsOverBothTransports) {
  std::vector<std::u16string> results[2];
  for (Transport transport : test::kTransports) {
    SCOPED_TRACE(nameOf(transport));
    auto m = newManager(transport);
    auto& out = results[transport == Transport::Native ? 0 : 1];

    m->DoQuery(u"SELECT ACCOUNTID, ACCOUNT FROM ACCOUNT ORDER BY ACCOUNTID");
    for (auto& r : rows(*m)) out.push_back(r);
    EXPECT_GT(out.size(), 0u);

    TGroupInfo group;
    TGroupParameter& date = group.Parameters().Add();
    date.Name = u"SINCE";
    date.DataType = fieldtype::ftDateTime;
    date.Value = u"2000-01-01T00:00:00";
    TGroupParameter& text = group.Parameters().Add();
    text.Name = u"ACC";
    text.DataType = fieldtype::ftString;
    text.Value = u"%";
    m->DoGroupQuery(
        u"SELECT ACCOUNTID FROM ACCOUNT WHERE CREATEDATE >= ? AND ACCOUNT LIKE ? ORDER BY 1",
        &group);
    const auto grouped = rows(*m);
    EXPECT_GT(grouped.size(), 0u);
    for (auto& r : grouped) out.push_back(r);

    TGenerateKeysRequests* keys = m->GetNewKeys(2, idHistory);
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(keys->GetItem(0).Generated);
    EXPECT_EQ(keys->GetItem(0).UniqueKeys.count(), 2);
    EXPECT_EQ(m->KeysRequested(), keys);

    // A key with an apostrophe deletes that row only.
    const std::string t = nameOf(transport);
    seedPlugin("O''B" + t);
    seedPlugin("O" + t);
    m->DoDelete("O'B" + t, "PLUGINID", "PLUGIN");
    EXPECT_EQ(count("SELECT * FROM PLUGIN WHERE PLUGINID = 'O''B" + t + "'"), 0);
    EXPECT_EQ(count("SELECT * FROM PLUGIN WHERE PLUGINID = 'O" + t + "'"), 1);
    EXPECT_THROW(m->DoDelete("x", "PLUGINID", "USERINFO"), EDataMgrError);
    EXPECT_THROW(m->DoDelete("x", "PLUGINID = PLUGINID OR 1", "PLUGIN"), EDataMgrError);
    EXPECT_THROW(m->DoDelete("x", "PLUGINID", "PLUGIN WHERE 1=1 --"), EDataMgrError);
    EXPECT_FALSE(m->bConnectionLost());
    EXPECT_TRUE(boxes().empty());
  }
  EXPECT_EQ(results[0], results[1]);
}

// A name of any script in the statement's text and as a group's parameter reaches the
// database whole and comes back whole, over both transports.
TEST_P(DataMgrTest, NamesOfAnyScriptTravelInQueriesAndGroupParameters) {
  auto connection = ado::Connection::create();
  connection->Open(connectionString());
  int id = 0;
  for (const auto& c : test::kScriptNames)
    connection->Execute(u"INSERT INTO PLUGIN (PLUGINID, NAME) VALUES ('S" +
                        ansiToWide(std::to_string(++id)) + u"', '" + std::u16string(c.name) +
                        u"')");
  for (Transport transport : test::kTransports) {
    SCOPED_TRACE(nameOf(transport));
    auto m = newManager(transport);
    for (const auto& c : test::kScriptNames) {
      SCOPED_TRACE(c.script);
      const std::u16string name(c.name);
      m->DoQuery(u"SELECT NAME FROM PLUGIN WHERE NAME = '" + name + u"'");
      EXPECT_EQ(rows(*m), std::vector<std::u16string>{name + u"|"});
      TGroupInfo group;
      TGroupParameter& parameter = group.Parameters().Add();
      parameter.Name = u"N";
      parameter.DataType = fieldtype::ftWideString;
      parameter.Value = name;
      m->DoGroupQuery(u"SELECT NAME FROM PLUGIN WHERE NAME = ? AND NAME <> 'Ω王'", &group);
      EXPECT_EQ(rows(*m), std::vector<std::u16string>{name + u"|"});
    }
  }
}

TEST_P(DataMgrTest, InsertsAndUpdatesSendTheQueryRows) {
  for (Transport transport : test::kTransports) {
    SCOPED_TRACE(nameOf(transport));
    const std::string t = nameOf(transport);
    auto m = newManager(transport);
    m->DoQuery(u"SELECT OPTIONID, USERID, NAME, CATEGORY FROM USEROPTIONS WHERE 1=2");
    ASSERT_NE(m->ADOQuery().Recordset(), nullptr);
    m->ADOQuery().Recordset()->AddNew(
        {u"OPTIONID", u"USERID", u"NAME", u"CATEGORY"},
        {Variant(ansiToWide("N" + t)), Variant(ansiToWide(crmdb::kSampleUserId)), Variant(u"new"),
         Variant(u"MailMerge")});
    m->InsertExecute();
    EXPECT_EQ(count("SELECT * FROM USEROPTIONS WHERE OPTIONID = 'N" + t + "' AND NAME = 'new'"), 1);

    m->DoQuery(u"SELECT OPTIONID, NAME FROM USEROPTIONS WHERE OPTIONID = 'N" + ansiToWide(t) +
               u"'");
    ASSERT_EQ(rows(*m).size(), 1u);
    m->ADOQuery().Recordset()->MoveFirst();
    m->ADOQuery().Recordset()->Update({u"NAME"}, {Variant(u"renamed")});
    m->UpdateExecute();
    EXPECT_EQ(count("SELECT * FROM USEROPTIONS WHERE OPTIONID = 'N" + t + "' AND NAME = 'renamed'"),
              1);
  }
}

// An option set to B, back to A and to B again ends B over both transports: each save
// is a request of its own, even where its body is an earlier save's byte for byte. A
// save that changes nothing writes nothing, a claim neither.
TEST_P(DataMgrTest, AnOptionSetBackAndForthKeepsItsLastValue) {
  for (Transport transport : test::kTransports) {
    SCOPED_TRACE(nameOf(transport));
    const std::string id = std::string("V") + nameOf(transport);
    {
      auto connection = ado::Connection::create();
      connection->Open(connectionString());
      connection->Execute(
          ansiToWide("INSERT INTO USEROPTIONS (OPTIONID, USERID, NAME, CATEGORY, "
                     "OPTIONVALUE) VALUES ('" +
                     id + "', '" + crmdb::kSampleUserId + "', 'Choice', 'MailMerge', 'A')"));
    }
    auto m = newManager(transport);
    const auto claims = [&] {
      return transport == Transport::Http ? count("SELECT * FROM QDXWRITECLAIM") : 0;
    };
    long claimed = 0;
    for (const char16_t* value : {u"B", u"A", u"B", u"B"}) {
      SCOPED_TRACE(utf16ToUtf8(value));
      claimed = claims();
      m->DoQuery(u"SELECT OPTIONID, OPTIONVALUE FROM USEROPTIONS WHERE OPTIONID = '" +
                 ansiToWide(id) + u"'");
      ASSERT_EQ(rows(*m).size(), 1u);
      m->ADOQuery().Recordset()->MoveFirst();
      m->ADOQuery().Recordset()->Update({u"OPTIONVALUE"}, {Variant(std::u16string(value))});
      m->UpdateExecute();
      EXPECT_EQ(count("SELECT * FROM USEROPTIONS WHERE OPTIONID = '" + id +
                      "' AND OPTIONVALUE = '" + utf16ToUtf8(value) + "'"),
                1);
    }
    EXPECT_EQ(claims(), claimed);  // the last save changed nothing
    EXPECT_FALSE(m->bConnectionLost());
    EXPECT_TRUE(boxes().empty());
  }
}

TEST_P(DataMgrTest, WithoutATransportTheFirstQueryIsAConfigurationError) {
  for (TTransportType type : {ttUndefined, ttSockets}) {
    TMMDataMgr m;
    m.SetTransportType(type);
    try {
      m.DoQuery(u"SELECT 1");
      ADD_FAILURE() << "no error";
    } catch (const EDataMgrError& e) {
      EXPECT_EQ(e.message(), data_mgr_msg::kNotConfigured);
    }
  }
}

// A server page on a socket that listens and never accepts: a request to it is sent and
// no answer comes until the socket closes.
struct SilentServer {
  UniqueFd listener{::socket(AF_INET, SOCK_STREAM, 0)};
  std::string url;
  SilentServer() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.get(), 8) != 0)
      throw std::runtime_error("no listening socket");
    socklen_t size = sizeof address;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size);
    url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
          "/crm/QDXMailMergeServer.ashx";
  }
};

TEST_P(DataMgrTest, AServerThatNeverAnswersTimesOutAfter301Sleeps) {
  SilentServer server;
  TMMDataMgr m;
  const TMMDataMgr::TWaitSleep wait = m.WaitSleep;
  int sleeps = 0;
  m.WaitSleep = [&sleeps] { ++sleeps; };
  m.SetTransportType(ttHTTP);
  m.SetConnectionStr(ansiToWide(server.url));
  try {
    m.DoQuery(u"SELECT ACCOUNTID FROM ACCOUNT");
    ADD_FAILURE() << "no timeout";
  } catch (const EHTTPDataTransportError& e) {
    EXPECT_EQ(e.message(), data_mgr_msg::kTimeout);
  }
  EXPECT_EQ(sleeps, 301);
  EXPECT_FALSE(m.bConnectionLost());
  sleeps = 0;
  EXPECT_THROW(m.GetNewKeys(1, idHistory), EHTTPDataTransportError);
  EXPECT_EQ(sleeps, 301);

  // The abandoned requests end quietly: a later query is served by the real server.
  m.SetConnectionStr(m_server.url());
  TCookies cookies;
  cookies.Add() = test::SessionCookie();
  m.SetCookies(&cookies);
  m.WaitSleep = wait;
  m.DoQuery(u"SELECT ACCOUNTID FROM ACCOUNT WHERE 1=0");
  EXPECT_TRUE(rows(m).empty());
  // Closing the socket fails the abandoned requests; their workers must end before
  // the process does.
  server.listener.reset();
  EXPECT_TRUE(test::serveMessagesUntil([] { return ThreadWorkerCountForTesting() == 0; }));
  EXPECT_TRUE(boxes().empty());
}

TEST_P(DataMgrTest, MessagesSentDuringAWaitDoNotShortenItsBound) {
  // A server that takes its time (listening, never accepting) while another thread keeps
  // sending this thread messages: each wakes the wait, none is the request's end.
  SilentServer server;
  std::atomic<int> served{0};
  MessageWindow window(u"DataMgrChatter", u"", [&served](HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_USER) ++served;
    return LRESULT{0};
  });
  std::atomic<bool> stop{false};
  const auto start = std::chrono::steady_clock::now();
  const std::chrono::milliseconds slowness(1500);
  std::thread chatter([&] {
    while (!stop && std::chrono::steady_clock::now() - start < slowness)
      SendMessageTimeoutW(window.handle(), WM_USER, 0, 0, SMTO_NORMAL, 1000, nullptr);
    // The server gives up at last: the request fails rather than timing out.
    server.listener.reset();
  });
  TMMDataMgr m;
  m.SetTransportType(ttHTTP);
  m.SetConnectionStr(ansiToWide(server.url));
  bool timedOut = false;
  try {
    m.DoQuery(u"SELECT ACCOUNTID FROM ACCOUNT");
  } catch (const EHTTPDataTransportError&) {
    timedOut = true;
  }
  stop = true;
  chatter.join();
  EXPECT_FALSE(timedOut) << "gave up after "
                         << std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count()
                         << " ms and " << served << " messages";
  EXPECT_GT(served, TMMDataMgr::kMaxWaitSleeps);
  EXPECT_TRUE(m.bConnectionLost());
  EXPECT_TRUE(test::serveMessagesUntil([] { return ThreadWorkerCountForTesting() == 0; }));
  EXPECT_EQ(boxes().size(), 1u);
}

TEST_P(DataMgrTest, AFailureIsShownOnceAndStopsTheManager) {
  TMMDataMgr m;
  m.SetTransportType(ttHTTP);
  // Nothing listens on port 1; the server part shown keeps its port.
  m.SetConnectionStr(u"http://localhost:1/crm/QDXMailMergeServer.ashx");
  m.DoQuery(u"SELECT ACCOUNTID FROM ACCOUNT");
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0], u"Unable to connect to the Internet server LOCALHOST:1.");
  EXPECT_TRUE(m.bConnectionLost());
  m.DoQuery(u"SELECT CONTACTID FROM CONTACT");
  EXPECT_EQ(m.ADOQuery().SQLText(), u"SELECT CONTACTID FROM CONTACT");
  EXPECT_EQ(boxes().size(), 1u);

  // Only this manager stopped.
  auto other = newManager(Transport::Http);
  other->DoQuery(u"SELECT ACCOUNTID FROM ACCOUNT");
  EXPECT_FALSE(rows(*other).empty());
  EXPECT_FALSE(other->bConnectionLost());

  // Keys over HTTP clear the manager's flag.
  m.SetConnectionStr(m_server.url());
  TCookies cookies;
  cookies.Add() = test::SessionCookie();
  m.SetCookies(&cookies);
  ASSERT_NE(m.GetNewKeys(1, idHistory), nullptr);
  EXPECT_FALSE(m.bConnectionLost());
}

// The threads of this process, as the kernel lists them.
std::size_t liveThreads() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

TEST_P(DataMgrTest, AFailedRequestLeavesNoWorkerBehind) {
  // A worker still waiting to deliver its end notice outlives the call and, if this
  // thread serves no more messages, runs on into process exit.
  const std::function<void(TMMDataMgr&)> calls[] = {
      [](TMMDataMgr& m) { m.DoQuery(u"SELECT ACCOUNTID FROM ACCOUNT"); },
      [](TMMDataMgr& m) { m.GetNewKeys(1, idHistory); },
  };
  for (const auto& call : calls) {
    ASSERT_TRUE(test::serveMessagesUntil([] { return ThreadWorkerCountForTesting() == 0; }));
    TMMDataMgr m;
    // A step that serves no message, so only a join inside the call ends the worker;
    // like the manager's own it ends as the request does (here by failing).
    m.WaitSleep = [&m] {
      test::waitUntil([&m] { return m.bConnectionLost(); },
                      std::chrono::milliseconds(TMMDataMgr::kWaitStepMs));
    };
    m.SetTransportType(ttHTTP);
    m.SetConnectionStr(u"http://127.0.0.1:1/crm/QDXMailMergeServer.ashx");
    const std::size_t before = liveThreads();
    call(m);
    EXPECT_TRUE(m.bConnectionLost());
    // No message served since the call: the worker ends on its own (joined inside the
    // call, or done with this thread and on its last steps), never one waiting for it.
    EXPECT_TRUE(test::waitUntil([&] { return liveThreads() <= before; }, std::chrono::seconds(5)))
        << liveThreads() << " threads, " << before << " before the call";
  }
  EXPECT_EQ(boxes().size(), 2u);
}

TEST_P(DataMgrTest, AServerReportedFailureStopsEveryManagerUntilReset) {
  auto a = newManager(Transport::Http);
  a->HandleException(nullptr, EHTTPDataTransferError("lost", 1, u"log", u"user"));
  auto b = newManager(Transport::Native);
  EXPECT_TRUE(b->bConnectionLost());
  b->DoQuery(u"SELECT ACCOUNTID FROM ACCOUNT");
  EXPECT_EQ(b->ADOQuery().Recordset(), nullptr);
  EXPECT_EQ(b->GetNewKeys(1, idHistory), nullptr);
  b->SetbConnectionLost(false);
  EXPECT_FALSE(b->bConnectionLost());
  EXPECT_TRUE(a->bConnectionLost());
  b->DoQuery(u"SELECT ACCOUNTID FROM ACCOUNT");
  EXPECT_FALSE(rows(*b).empty());
  EXPECT_EQ(boxes(), std::vector<std::u16string>{
                         u"There was an unrecoverable HTTP data transfer error most likely "
                         u"resulting from a lost connection. "});
}

TEST_P(DataMgrTest, FailureTexts) {
  // Not the server page, so the transport keeps it as it is.
  const std::string url = "http://crm.example.test/crm/other.aspx";
  struct Case {
    std::function<void(TMMDataMgr&)> raise;
    std::string connection;
    std::u16string expected;
  };
  auto status = [](int code, std::u16string text) {
    return [code, text](TMMDataMgr& m) {
      m.HandleException(nullptr, EHTTPStatusError("status", code, text));
    };
  };
  auto ole = [](HRESULT code) {
    return [code](TMMDataMgr& m) { m.HandleException(nullptr, EOleSysError("ole", code)); };
  };
  const Case cases[] = {
      {status(405, u"Method Not Allowed"), url,
       u"There was an error accessing the following URL: " + ansiToWide(url) +
           u". The URL may be incorrect."},
      {status(406, u"Not Acceptable"), url,
       u"There was an error accessing the following URL: " + ansiToWide(url) +
           u". The URL may be incorrect."},
      {status(500, u"Internal Server Error"), url,
       u"There was an HTTP error: Internal Server Error (500)"},
      {ole(static_cast<HRESULT>(0x80072EE7)), url,
       u"The server name or address could not be resolved: " + ansiToWide(url)},
      {ole(static_cast<HRESULT>(0x80072EFD)), url,
       u"Unable to connect to the Internet server CRM.EXAMPLE.TEST."},
      {ole(static_cast<HRESULT>(0x800C0004)), "", u"Unable to connect to the Internet server."},
      {ole(static_cast<HRESULT>(0x80004005)), url, u"ole"},
      {[](TMMDataMgr& m) { m.HandleException(nullptr, std::runtime_error("plain")); }, url,
       u"plain"},
  };
  for (const Case& c : cases) {
    prompt_script::clear();
    TMMDataMgr m;
    m.SetTransportType(ttHTTP);
    m.SetConnectionStr(ansiToWide(c.connection));
    c.raise(m);
    c.raise(m);  // only the first failure is shown
    EXPECT_EQ(boxes(), std::vector<std::u16string>{c.expected});
    EXPECT_TRUE(m.bConnectionLost());
    EXPECT_FALSE(TMMDataMgr().bConnectionLost());
  }
}

TEST_P(DataMgrTest, TheFailureBoxBeepsOnlyWhenShowingItFailed) {
  auto beeps = [] {
    std::vector<UINT> types;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::Beep) types.push_back(p.type);
    return types;
  };
  {
    TMMDataMgr m;
    m.SetTransportType(ttHTTP);
    m.HandleException(nullptr, std::runtime_error("plain"));
    EXPECT_EQ(boxes(), std::vector<std::u16string>{u"plain"});
    EXPECT_TRUE(beeps().empty());
  }
  // A host whose first box cannot be shown: the fallback beeps, then shows why.
  prompt_script::clear();
  std::vector<Prompt> seen;
  {
    const auto handler = test::replaceUntilExit(setPromptHandler, [&seen](const Prompt& p) {
      seen.push_back(p);
      if (p.kind == PromptKind::MessageBox && seen.size() == 1)
        throw std::runtime_error("no display");
      return PromptAnswer{IDOK, {}};
    });
    TMMDataMgr m;
    m.SetTransportType(ttHTTP);
    m.HandleException(nullptr, std::runtime_error("plain"));
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].kind, PromptKind::Beep);
  EXPECT_EQ(seen[1].type, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(seen[2].kind, PromptKind::MessageBox);
  EXPECT_EQ(seen[2].text, u"no display");
  EXPECT_NE(seen[2].type & MB_ICONERROR, 0u);
}

// The server answers its first request late: after the manager has given up on it,
// or while a window is called from inside the manager's wait.
class DataMgrSlowServerTest : public DataMgrTest {
 protected:
  static constexpr char kDelayMs[] = "200";

  std::vector<std::string> serverArguments() override { return {"--test-delay-first", kDelayMs}; }

  void restartServer() {
    m_server.stop();
    m_server.start(m_connectionString, "gzip", serverArguments());
  }

  // Makes the call give up on the slow first request, then lets its answer reach the
  // thread without serving it, so that the next call's wait meets it first.
  static void giveUpOnTheFirstRequest(TMMDataMgr& m, const std::function<void()>& call) {
    auto sleep = std::move(m.WaitSleep);
    m.WaitSleep = [] {};
    EXPECT_THROW(call(), EHTTPDataTransportError);
    // The answer has reached the thread once its worker waits there for it to be served.
    EXPECT_TRUE(test::waitUntil([] {
      return MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_SENDMESSAGE) == WAIT_OBJECT_0;
    })) << "the abandoned request's answer to reach the thread";
    m.WaitSleep = std::move(sleep);
  }

  // Serves the thread until the abandoned request's worker has ended.
  static void letTheLateAnswerLand() {
    EXPECT_TRUE(test::serveMessagesUntil([] { return ThreadWorkerCountForTesting() == 0; }));
  }
};

TEST_P(DataMgrSlowServerTest, ALateAnswerLandsNowhere) {
  const std::u16string accounts = u"SELECT ACCOUNTID, ACCOUNT FROM ACCOUNT ORDER BY 1";
  const std::u16string contacts = u"SELECT CONTACTID, LASTNAME FROM CONTACT ORDER BY 1";
  auto native = newManager(Transport::Native);
  native->DoQuery(contacts);
  const auto expected = rows(*native);
  ASSERT_FALSE(expected.empty());

  {
    SCOPED_TRACE("query");
    auto m = newManager(Transport::Http);
    giveUpOnTheFirstRequest(*m, [&] { m->DoQuery(accounts); });
    m->DoQuery(contacts);
    EXPECT_EQ(rows(*m), expected);
    letTheLateAnswerLand();
    EXPECT_EQ(rows(*m), expected);
    EXPECT_EQ(m->ADOQuery().SQLText(), contacts);
    m->DoQuery(contacts);
    EXPECT_EQ(rows(*m), expected);
    EXPECT_FALSE(m->bConnectionLost());
  }
  {
    SCOPED_TRACE("keys");
    restartServer();
    auto m = newManager(Transport::Http);
    giveUpOnTheFirstRequest(*m, [&] { m->GetNewKeys(1, idHistory); });
    TGenerateKeysRequests* keys = m->GetNewKeys(2, idHistory);
    ASSERT_NE(keys, nullptr);
    ASSERT_TRUE(keys->GetItem(0).Generated);
    ASSERT_EQ(keys->GetItem(0).UniqueKeys.count(), 2);
    const std::string first = keys->GetItem(0).UniqueKeys.GetItem(0).Key;
    letTheLateAnswerLand();
    ASSERT_EQ(m->KeysRequested(), keys);
    EXPECT_EQ(keys->GetItem(0).UniqueKeys.count(), 2);
    EXPECT_EQ(keys->GetItem(0).UniqueKeys.GetItem(0).Key, first);
    keys = m->GetNewKeys(3, idHistory);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->GetItem(0).UniqueKeys.count(), 3);
  }
  {
    SCOPED_TRACE("delete");
    restartServer();
    seedPlugin("LATE");
    seedPlugin("NEXT");
    auto m = newManager(Transport::Http);
    giveUpOnTheFirstRequest(*m, [&] { m->DoDelete("LATE", "PLUGINID", "PLUGIN"); });
    m->DoDelete("NEXT", "PLUGINID", "PLUGIN");
    EXPECT_EQ(count("SELECT * FROM PLUGIN WHERE PLUGINID = 'NEXT'"), 0);
    letTheLateAnswerLand();
    // The abandoned request was not withdrawn from the server.
    EXPECT_EQ(count("SELECT * FROM PLUGIN WHERE PLUGINID = 'LATE'"), 0);
    EXPECT_FALSE(m->bConnectionLost());
  }
  EXPECT_TRUE(boxes().empty());
}

// A window's timer that calls the manager again while it waits.
TMMDataMgr* g_reentered = nullptr;
std::vector<std::string> g_refusals;

void callAgain(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  TMMDataMgr& m = *g_reentered;
  const std::function<void()> calls[] = {
      [&] { m.DoQuery(u"SELECT CONTACTID FROM CONTACT"); },
      [&] { m.DoGroupQuery(u"SELECT CONTACTID FROM CONTACT", nullptr); },
      [&] { m.QueryExecute(); },
      [&] { m.InsertExecute(); },
      [&] { m.UpdateExecute(); },
      [&] { m.DeleteExecute("DELETE FROM PLUGIN WHERE PLUGINID = 'X'"); },
      [&] { m.DoDelete("X", "PLUGINID", "PLUGIN"); },
      [&] { m.GetNewKeys(1, idHistory); },
  };
  for (const auto& call : calls) {
    try {
      call();
      g_refusals.push_back("not refused");
    } catch (const EDataMgrError& e) {
      g_refusals.push_back(e.message());
    }
  }
}

TEST_P(DataMgrSlowServerTest, ACallFromInsideTheWaitIsRefused) {
  const std::u16string accounts = u"SELECT ACCOUNTID, ACCOUNT FROM ACCOUNT ORDER BY 1";
  auto native = newManager(Transport::Native);
  native->DoQuery(accounts);

  auto m = newManager(Transport::Http);
  g_reentered = m.get();
  g_refusals.clear();
  ASSERT_NE(SetTimer(nullptr, 0, 1, callAgain), 0u);
  m->DoQuery(accounts);
  ASSERT_EQ(g_refusals.size(), 8u);
  for (const std::string& refusal : g_refusals) EXPECT_EQ(refusal, data_mgr_msg::kBusy);
  EXPECT_EQ(m->ADOQuery().SQLText(), accounts);
  EXPECT_EQ(rows(*m), rows(*native));
  EXPECT_FALSE(m->bConnectionLost());
  EXPECT_TRUE(boxes().empty());

  // Once the wait is over the manager takes calls again.
  ASSERT_NE(m->GetNewKeys(1, idHistory), nullptr);
  EXPECT_TRUE(m->KeysRequested()->GetItem(0).Generated);
  g_reentered = nullptr;
}

// A window that lets go of its manager while the manager waits for its answer.
std::shared_ptr<TMMDataMgr> g_windowsManager;
bool g_aliveAfterRelease = false;

void releaseManager(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  std::weak_ptr<TMMDataMgr> manager = g_windowsManager;
  g_windowsManager.reset();
  g_aliveAfterRelease = !manager.expired();
}

TEST_P(DataMgrSlowServerTest, AManagerLetGoDuringItsWaitLivesUntilTheCallReturns) {
  const std::function<void(TMMDataMgr&)> calls[] = {
      [](TMMDataMgr& m) { m.DoQuery(u"SELECT ACCOUNTID FROM ACCOUNT"); },
      [](TMMDataMgr& m) { m.DoGroupQuery(u"SELECT ACCOUNTID FROM ACCOUNT", nullptr); },
      [](TMMDataMgr& m) { m.DeleteExecute("DELETE FROM PLUGIN WHERE PLUGINID = 'X'"); },
      [](TMMDataMgr& m) { m.GetNewKeys(1, idHistory); },
  };
  for (const auto& call : calls) {
    restartServer();  // its first answer comes late
    std::shared_ptr<TMMDataMgr> m = newManager(Transport::Http);
    std::weak_ptr<TMMDataMgr> watch = m;
    g_windowsManager = std::move(m);
    g_aliveAfterRelease = false;
    ASSERT_NE(SetTimer(nullptr, 0, 1, releaseManager), 0u);
    TMMDataMgr& manager = *g_windowsManager;
    call(manager);
    EXPECT_EQ(g_windowsManager, nullptr) << "the timer ran during the wait";
    EXPECT_TRUE(g_aliveAfterRelease);
    EXPECT_TRUE(watch.expired()) << "freed once the call returned";
  }
  letTheLateAnswerLand();
}

INSTANTIATE_TEST_SUITE_P(Databases, DataMgrSlowServerTest, ::testing::ValuesIn(test::kDatabases),
                         test::nameOfDatabase);

INSTANTIATE_TEST_SUITE_P(Databases, DataMgrTest, ::testing::ValuesIn(test::kDatabases),
                         test::nameOfDatabase);

}  // namespace
}  // namespace qdx
