// The page-script bridge in a real WebEngine page: values both ways, the order of
// calls, dates, page functions answering while native code waits, failures, frames of
// another origin, the handles a document leaves behind and a page of an unlisted origin
// that follows a listed one.
#include "platform/browser/script_bridge.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <functional>
#include <utility>
#include <vector>

#include "platform/base/date_time.h"
#include "platform/com/com_error.h"
#include "platform/com/late_bound.h"
#include "platform/com/object.h"
#include "platform/com/safearray.h"
#include "tests/common/test_support.h"
#include "tests/platform/browser/browser_app.h"

namespace qdx {
namespace {

// An IDispatch whose members are functions of the test; dispatch id = position + 1.
class Scripted final : public ComObject<IDispatch> {
 public:
  using Member = std::function<Variant(WORD flags, std::vector<Variant>& args)>;
  void add(std::u16string name, Member member) {
    m_members.emplace_back(std::move(name), std::move(member));
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    for (UINT k = 0; k < count; ++k) ids[k] = DISPID_UNKNOWN;
    for (std::size_t k = 0; k < m_members.size(); ++k)
      if (QString::fromStdU16String(m_members[k].first)
              .compare(QString::fromStdU16String(names[0]), Qt::CaseInsensitive) == 0) {
        ids[0] = static_cast<DISPID>(k + 1);
        return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
      }
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT*) override {
    if (id < 1 || static_cast<std::size_t>(id) > m_members.size()) return DISP_E_MEMBERNOTFOUND;
    std::vector<Variant> args;
    for (UINT k = params->cArgs; k > 0; --k) args.emplace_back(params->rgvarg[k - 1]);
    try {
      Variant value = m_members[static_cast<std::size_t>(id - 1)].second(flags, args);
      if (result) value.detach(result);
      return S_OK;
    } catch (const ComError& e) {
      *info = EXCEPINFO{};
      info->scode = e.hr();
      info->bstrDescription = Bstr(e.description()).detach();
      return DISP_E_EXCEPTION;
    }
  }

 private:
  std::vector<std::pair<std::u16string, Member>> m_members;
};

class ScriptBridgeTest : public testing::Test {
 protected:
  ScriptBridgeTest()
      : m_page((test::browserApplication(), new QWebEnginePage(new QWebEngineProfile))) {
    m_bridge = new TScriptBridge(*m_page);
    m_host = makeObject<Scripted>();
    m_bridge->Publish("host", m_host.get());
  }
  ~ScriptBridgeTest() override {
    QWebEngineProfile* profile = m_page->profile();
    delete m_page;
    delete profile;
  }

  void load(const QString& html, const QString& base = "http://bridge.test/") {
    loadUrl({}, html, base);
  }
  void loadUrl(const QUrl& url, const QString& html = {}, const QString& base = {}) {
    QEventLoop loop;
    bool ok = false;
    auto connection = QObject::connect(m_page, &QWebEnginePage::loadFinished, [&](bool done) {
      ok = done;
      loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (url.isEmpty())
      m_page->setHtml(html, QUrl(base));
    else
      m_page->load(url);
    loop.exec();
    QObject::disconnect(connection);
    ASSERT_TRUE(ok);
  }

  std::string run(const QString& body) { return test::runScript(*m_page, body); }

  // The bridge's secret as native code can read it: from the relay's script.
  QString secret() const {
    const QString source = m_page->scripts().find("qdx-bridge-relay").value(0).sourceCode();
    const qsizetype at = source.indexOf("\"secret\":\"") + 10;
    return source.mid(at, source.indexOf('"', at) - at);
  }
  // The answer native code gets for a call it makes with the given credentials.
  QJsonArray nativeCall(const QString& secret, const QString& token, const QString& handle) {
    QJsonArray answer;
    auto watch = QObject::connect(m_bridge, &TScriptBridge::callDone,
                                  [&](const QString&, int callId, const QJsonArray& a) {
                                    if (callId == 4242) answer = a;
                                  });
    m_bridge->call(secret, token, 4242, handle, "Self", 3, QJsonArray());
    test::serveUntil([&] { return !answer.isEmpty(); });
    QObject::disconnect(watch);
    return answer;
  }

  QWebEnginePage* m_page;
  TScriptBridge* m_bridge;
  ComPtr<Scripted> m_host;
};

TEST_F(ScriptBridgeTest, ValuesCrossBothWays) {
  std::vector<Variant> received;
  m_host->add(u"Echo", [&](WORD, std::vector<Variant>& args) {
    received.push_back(args.at(0));
    return args.at(0);
  });
  load("<html><body></body></html>");
  struct Case {
    const char* script;
    VARTYPE type;
    const char* back;
  };
  const Case cases[] = {
      {"'text é'", VT_BSTR, "string:text é"},
      {"42", VT_I4, "number:42"},
      {"-7", VT_I4, "number:-7"},
      {"2.5", VT_R8, "number:2.5"},
      {"4294967296", VT_R8, "number:4294967296"},
      {"true", VT_BOOL, "boolean:true"},
      {"null", VT_NULL, "object:null"},
      {"undefined", VT_EMPTY, "undefined:undefined"},
  };
  for (const Case& c : cases) {
    received.clear();
    EXPECT_EQ(
        run(QString("const v = await host.Echo(%1); return typeof v + ':' + v;").arg(c.script)),
        std::string(c.back))
        << c.script;
    ASSERT_EQ(received.size(), 1u) << c.script;
    EXPECT_EQ(received[0].vt, c.type) << c.script;
  }
  EXPECT_EQ(received[0].vt, VT_EMPTY);

  // Native values the page gets: an array, an object as a proxy, a date.
  SafeArray array(VT_VARIANT, 2);
  array.putVariant({0}, Variant(u"a"));
  array.putVariant({1}, Variant(3));
  Variant list;
  list.vt = VT_ARRAY | VT_VARIANT;
  list.parray = array.detach();
  m_host->add(u"List", [&](WORD, std::vector<Variant>&) { return list; });
  m_host->add(u"Self", [&](WORD, std::vector<Variant>&) { return Variant(m_host.get()); });
  DATE date = 0;
  ASSERT_TRUE(makeDate(2024, 3, 5, 14, 30, 15, &date));
  m_host->add(u"When", [&](WORD, std::vector<Variant>&) { return Variant::fromDate(date); });
  EXPECT_EQ(run("const l = await host.List(); return Array.isArray(l) + ':' + l.join(',');"),
            "true:a,3");
  EXPECT_EQ(run("const s = await host.Self(); return await s.Echo('via proxy');"), "via proxy");
  EXPECT_EQ(run("const d = await host.When(); return (d instanceof Date) + ' ' + d.getFullYear() +"
                " '-' + (d.getMonth() + 1) + '-' + d.getDate() + ' ' + d.getHours() + ':' +"
                " d.getMinutes() + ':' + d.getSeconds();"),
            "true 2024-3-5 14:30:15");
}

TEST_F(ScriptBridgeTest, CallsRunInOrderAndPutsAssign) {
  std::vector<int> order;
  Variant value;
  m_host->add(u"Record", [&](WORD, std::vector<Variant>& args) {
    order.push_back(args.at(0).toInt32());
    return Variant();
  });
  m_host->add(u"Value", [&](WORD flags, std::vector<Variant>& args) {
    if (flags & DISPATCH_PROPERTYPUT) value = args.at(0);
    return value;
  });
  load("<html><body></body></html>");
  EXPECT_EQ(run("host.Record(1); host.Value = 7; host.Record(2); await host.Record(3);"
                " return await host.Value;"),
            "7");
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(value.vt, VT_I4);
}

TEST_F(ScriptBridgeTest, PageDateIsAnObjectWithGetTime) {
  double milliseconds = 0;
  m_host->add(u"Take", [&](WORD, std::vector<Variant>& args) {
    milliseconds = LateBound(args.at(0)).call(u"getTime").toDouble();
    return Variant();
  });
  load("<html><body></body></html>");
  EXPECT_EQ(run("await host.Take(new Date(Date.UTC(2024, 0, 2, 3, 4, 5, 678))); return 'ok';"),
            "ok");
  EXPECT_EQ(milliseconds, 1704164645678.0);
}

TEST_F(ScriptBridgeTest, FailuresRejectWithDescriptionAndCode) {
  m_host->add(u"Fail", [](WORD, std::vector<Variant>&) -> Variant {
    throw ComError(E_INVALIDARG, u"bad argument");
  });
  load("<html><body></body></html>");
  EXPECT_EQ(run("await host.Fail();"), "!bad argument|" + std::to_string(E_INVALIDARG));
  EXPECT_EQ(run("await host.Missing();").substr(0, 20), "!no member named Mis");
  EXPECT_EQ(run("await host.Fail({a: 1});").substr(0, 20), "!Only text, numbers,");
}

TEST_F(ScriptBridgeTest, PageHandlerAnswersParamsBeforeTheEventReturns) {
  ComPtr<IDispatch> handler;
  auto params = makeObject<Scripted>();
  Variant success(false);
  params->add(u"Success", [&](WORD flags, std::vector<Variant>& args) {
    if (flags & DISPATCH_PROPERTYPUT) success = args.at(0);
    return success;
  });
  m_host->add(u"SetHandler", [&](WORD, std::vector<Variant>& args) {
    handler = args.at(0).toDispatch();
    return Variant();
  });
  const auto callHandler = [&] {
    Variant arg(params.get());
    DISPPARAMS one{&arg, nullptr, 1, 0};
    Variant result;
    EXCEPINFO info{};
    const HRESULT hr =
        handler->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_METHOD, &one, &result, &info, nullptr);
    EXPECT_EQ(hr, S_OK) << (info.bstrDescription
                                ? QString::fromStdU16String(info.bstrDescription).toStdString()
                                : std::string());
    SysFreeString(info.bstrDescription);
    return result;
  };
  // Fired from inside a page call: the handler's own calls must not wait behind it.
  m_host->add(u"Fire", [&](WORD, std::vector<Variant>&) {
    callHandler();
    return success;
  });
  load("<html><body></body></html>");
  EXPECT_EQ(run("await host.SetHandler(async function (p) {"
                "  await new Promise(r => setTimeout(r, 50)); p.Success = true; return 5; });"
                " return 'set';"),
            "set");
  ASSERT_TRUE(handler);

  // From native code outside any page call: the page's calls are served while it waits.
  EXPECT_EQ(callHandler().toInt32(), 5);
  EXPECT_TRUE(success.toBool());

  success = Variant(false);
  EXPECT_EQ(run("return await host.Fire();"), "true");
}

TEST_F(ScriptBridgeTest, FramesOfAnotherOriginAndWrongSecretsAreRefused) {
  int calls = 0;
  m_host->add(u"Record", [&](WORD, std::vector<Variant>&) {
    ++calls;
    return Variant();
  });
  // The top page on 127.0.0.1, its frame on localhost: another origin.
  const std::filesystem::path pages = test::makeTempDir("pages");
  test::writeFile(pages / "top.html",
                  "<html><body><script>"
                  "window.addEventListener('message', e => { window.frameSaw = e.data; });"
                  "const frame = document.createElement('iframe');"
                  "frame.src = 'http://localhost:' + location.port + '/pages/frame.html';"
                  "document.body.appendChild(frame);</script></body></html>");
  test::writeFile(pages / "frame.html",
                  "<html><body><script>"
                  "let seen = typeof window.host + ',' + typeof window.qdxbridge;"
                  "try { parent.host.Record(1); seen += ',reached'; }"
                  " catch (e) { seen += ',blocked'; }"
                  "parent.postMessage(seen, '*');</script></body></html>");
  test::PageServer server(pages);
  ASSERT_NE(server.port(), 0);
  loadUrl(QUrl(server.url("/pages/top.html")));
  EXPECT_EQ(run("for (let k = 0; k < 200 && window.frameSaw === undefined; ++k)"
                "  await new Promise(r => setTimeout(r, 50));"
                " return window.frameSaw;"),
            "undefined,undefined,blocked");
  EXPECT_EQ(calls, 0);

  QJsonArray refused;
  QObject::connect(m_bridge, &TScriptBridge::callDone,
                   [&](const QString&, int, const QJsonArray& answer) { refused = answer; });
  m_bridge->call("not the secret", "no token", 99, "1", "Record", 3, QJsonArray{1});
  test::serveUntil([&] { return !refused.isEmpty(); });
  EXPECT_EQ(refused,
            (QJsonArray{false, "The call was refused.", static_cast<int>(E_ACCESSDENIED)}));
  EXPECT_EQ(calls, 0);
}

TEST_F(ScriptBridgeTest, NavigationReleasesTheDocumentsHandles) {
  m_host->add(u"Self", [&](WORD, std::vector<Variant>&) { return Variant(m_host.get()); });
  load("<html><body></body></html>");
  EXPECT_EQ(run("window.__keep = [await host.Self(), await host.Self()]; return 'held';"), "held");
  EXPECT_EQ(m_bridge->HandleCount(), 2u);
  load("<html><body>next</body></html>", "http://other.test/");
  test::serveUntil([&] { return m_bridge->HandleCount() == 0; });
  EXPECT_EQ(m_bridge->HandleCount(), 0u);
  // The published object is there again for the new document.
  EXPECT_EQ(run("const s = await host.Self(); return typeof s.Self;"), "function");
}

// The first script of a page that wants the bridge's secrets: it replaces JSON and
// takes the message port of the bridge's page half, keeping everything that passes.
constexpr char kSnoopingHead[] =
    "<html><head><script>"
    "window.__seen = []; window.__answers = [];"
    "const keep = (t) => window.__seen.push(String(t));"
    "const stringify = JSON.stringify, parse = JSON.parse;"
    "JSON.stringify = function (...a) { const t = stringify.apply(JSON, a); keep(t); return t; };"
    "JSON.parse = function (t, ...a) { keep(t); return parse.call(JSON, t, ...a); };"
    "const d = Object.getOwnPropertyDescriptor(MessagePort.prototype, 'onmessage');"
    "Object.defineProperty(MessagePort.prototype, 'onmessage', { configurable: true,"
    "  get() { return d.get.call(this); },"
    "  set(f) { window.__port = this; d.set.call(this, (e) => {"
    "    keep(stringify(e.data)); window.__answers.push(e.data); return f && f(e); }); } });"
    "const post = MessagePort.prototype.postMessage;"
    "MessagePort.prototype.postMessage = function (m, ...r) {"
    "  window.__port = this; keep(stringify(m)); return post.call(this, m, ...r); };"
    "window.addEventListener('message', (e) => { keep(stringify(e.data));"
    "  if (e.ports.length) window.__port = e.ports[0]; }, true);"
    "</script></head>";

TEST_F(ScriptBridgeTest, AnUnlistedPageAfterAListedOneReachesNoObject) {
  int calls = 0;
  m_host->add(u"Self", [&](WORD, std::vector<Variant>&) {
    ++calls;
    return Variant(m_host.get());
  });
  const std::filesystem::path pages = test::makeTempDir("pages");
  test::writeFile(pages / "listed.html",
                  "<html><body><a id='next'>next</a><script>"
                  "document.getElementById('next').href ="
                  "  'http://localhost:' + location.port + '/pages/unlisted.html';"
                  "</script></body></html>");
  test::writeFile(pages / "unlisted.html",
                  std::string(kSnoopingHead) + "<body>unlisted</body></html>");
  test::PageServer server(pages);
  ASSERT_NE(server.port(), 0);
  const QUrl listed(server.url("/pages/listed.html"));
  m_bridge->PublishFor(listed, "host", m_host.get());
  // The other origin has an object of its own, so that its page half uses the port.
  auto spare = makeObject<Scripted>();
  spare->add(u"Ping", [](WORD, std::vector<Variant>&) { return Variant(1); });
  m_bridge->PublishFor(QUrl(server.url("/", "localhost")), "spare", spare.get());
  // What the bridge answers, as only native code sees it: documents' tokens and handles.
  QStringList tokens;
  QStringList handles;
  QObject::connect(m_bridge, &TScriptBridge::callDone,
                   [&](const QString& token, int, const QJsonArray& answer) {
                     if (!tokens.contains(token)) tokens << token;
                     if (answer.at(0).toBool() && answer.at(1).isObject())
                       handles << answer.at(1).toObject().value("$obj").toString();
                   });
  loadUrl(listed);
  EXPECT_EQ(run("window.__keep = [await host.Self(), await host.Self()]; return 'held';"), "held");
  ASSERT_EQ(m_bridge->HandleCount(), 2u);
  ASSERT_EQ(handles.size(), 2);
  ASSERT_EQ(tokens.size(), 1);
  const QString listedToken = tokens.first();
  const int listedCalls = calls;

  // The user follows a link to a page of an origin nobody listed.
  bool arrived = false;
  auto watch = QObject::connect(m_page, &QWebEnginePage::loadFinished, [&](bool ok) {
    arrived = ok && m_page->url().host() == "localhost";
  });
  m_page->runJavaScript("document.getElementById('next').click();");
  ASSERT_TRUE(test::serveUntil([&] { return arrived; }));
  QObject::disconnect(watch);
  EXPECT_EQ(m_bridge->HandleCount(), 0u);
  EXPECT_EQ(run("return typeof window.qt + ',' + typeof window.host;"), "undefined,undefined");
  ASSERT_EQ(run("await spare.Ping(); return String(window.__port instanceof MessagePort);"),
            "true");

  // Through the page half's own port: the listed page's handles, small numbers and
  // guessed texts reach nothing.
  QJsonArray guesses;
  for (const QString& handle : handles) guesses.append(handle);
  for (int k = 0; k < 64; ++k) {
    guesses.append(k);
    guesses.append(QString::number(k));
  }
  const QString guessList =
      QString::fromUtf8(QJsonDocument(guesses).toJson(QJsonDocument::Compact));
  int answered = 0;
  int reached = 0;
  QObject::connect(m_bridge, &TScriptBridge::callDone,
                   [&](const QString&, int callId, const QJsonArray& answer) {
                     if (callId < 1000) return;
                     ++answered;
                     if (answer.at(0).toBool()) ++reached;
                   });
  EXPECT_EQ(run("const guesses = " + guessList +
                ";"
                "guesses.forEach((handle, k) => window.__port.postMessage("
                "  { op: 'call', callId: 1000 + k, handle, member: 'Self', flags: 3, args: [] }));"
                "return 'sent';"),
            "sent");
  EXPECT_TRUE(test::serveUntil([&] { return answered == guesses.size(); }));
  EXPECT_EQ(reached, 0);
  EXPECT_EQ(calls, listedCalls);

  // What the page saw, its own JSON included, holds neither secret nor token.
  const QString seen = QString::fromStdString(run("return window.__seen.join('\\n');"));
  EXPECT_FALSE(seen.contains(secret()));
  for (const QString& token : tokens) EXPECT_FALSE(seen.contains(token)) << token.toStdString();

  // Even native code holding the secret and a token gets nothing for the listed page's
  // handles: the listed document's token has ended, the new document's does not cover them.
  ASSERT_EQ(tokens.size(), 2);
  for (const QString& token : tokens)
    for (const QString& handle : handles)
      EXPECT_FALSE(nativeCall(secret(), token, handle).at(0).toBool());
  EXPECT_EQ(calls, listedCalls);
}

TEST_F(ScriptBridgeTest, ANavigationEndsTheHandlesWhateverTheNextPageSays) {
  m_host->add(u"Self", [&](WORD, std::vector<Variant>&) { return Variant(m_host.get()); });
  QString token;
  QString handle;
  QObject::connect(m_bridge, &TScriptBridge::callDone,
                   [&](const QString& t, int, const QJsonArray& answer) {
                     token = t;
                     if (answer.at(0).toBool() && answer.at(1).isObject())
                       handle = answer.at(1).toObject().value("$obj").toString();
                   });
  load("<html><body></body></html>");
  EXPECT_EQ(run("window.__keep = await host.Self(); return 'held';"), "held");
  ASSERT_EQ(m_bridge->HandleCount(), 1u);
  ASSERT_FALSE(handle.isEmpty());
  const QString listedToken = token;
  EXPECT_EQ(nativeCall(secret(), listedToken, handle).at(0).toBool(), true);
  ASSERT_EQ(m_bridge->HandleCount(), 2u);

  // As the next navigation starts, before any document of it can say a word.
  std::size_t atStart = 99;
  auto watch = QObject::connect(m_page, &QWebEnginePage::loadStarted,
                                [&] { atStart = m_bridge->HandleCount(); });
  load("<html><body>next</body></html>", "http://other.test/");
  QObject::disconnect(watch);
  EXPECT_EQ(atStart, 0u);
  EXPECT_EQ(nativeCall(secret(), listedToken, handle),
            (QJsonArray{false, "The call was refused.", static_cast<int>(E_ACCESSDENIED)}));
}

}  // namespace
}  // namespace qdx
