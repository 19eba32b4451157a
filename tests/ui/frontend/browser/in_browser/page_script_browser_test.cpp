// The root object window.qdxmm in a real page served by `qdxwebserver --pages`: a
// script Date reaches a wrapped object as a local date, an event reaches the function
// assigned to its name and the firing code reads what it wrote into the Params; the
// web client's stand-in page shows the Write menu and asks its question, also in the
// browser frame with the registered helper putting the root object into the page.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <ctime>

#include "engine/host/params.h"
#include "platform/base/unicode.h"
#include "platform/browser/browser_frame.h"
#include "platform/browser/script_bridge.h"
#include "platform/com/late_bound.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/com/server/connection_point.h"
#include "platform/com/typeinfo.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "tests/common/test_support.h"
#include "tests/platform/browser/browser_app.h"
#include "ui/framework/com_obj_ex.h"
#include "ui/framework/com_serv_ex.h"
#include "ui/frontend/browser/bho_shell_host.h"
#include "ui/frontend/browser/qdx_browser_helper.h"
#include "ui/frontend/scripting/page_script_objects.h"

namespace qdx {
namespace {

const IID kMerger = {0x7d2e0c01, 0x3333, 0x4ccc, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
const IID kMergerEvents = {0x7d2e0c02, 0x3333, 0x4ccc, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

std::shared_ptr<const tlb::LibraryDef> library() {
  using namespace tlb;
  static const auto lib = [] {
    auto def = std::make_shared<LibraryDef>();
    def->name = u"PageScriptBrowserTestLib";
    def->libid = {0x7d2e0c00, 0x3333, 0x4ccc, {0x80, 0, 0, 0, 0, 0, 0, 0}};
    def->interfaces = {{u"IMerger",
                        kMerger,
                        InterfaceKind::Dual,
                        {method(1, u"Schedule", {in(u"When", VT_VARIANT)})},
                        {},
                        false},
                       {u"MergerEvents",
                        kMergerEvents,
                        InterfaceKind::DispatchOnly,
                        {method(9, u"OnMerge", {in(u"Params", VT_DISPATCH)})},
                        {},
                        false}};
    return def;
  }();
  return lib;
}

// A merge object: Schedule records the argument it gets; OnMerge is its event.
class Merger : public ComObject<IDispatch, IConnectionPointContainer> {
 public:
  Merger() : m_points(this, {kMergerEvents}) {
    createTypeLib(library())->GetTypeInfoOfGuid(kMerger, m_info.put());
  }
  HRESULT fire(Variant params) {
    std::vector<Variant> args{std::move(params)};
    return m_points.get(kMergerEvents)->fire(9, u"OnMerge", args);
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    return m_info->QueryInterface(ITypeInfo::iid, reinterpret_cast<void**>(info));
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    return m_info->GetIDsOfNames(names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                   EXCEPINFO*, UINT*) override {
    if (id != 1 || params->cArgs != 1) return DISP_E_MEMBERNOTFOUND;
    scheduled = Variant(params->rgvarg[0]);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override {
    return m_points.enumerate(points);
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return m_points.find(iid, point);
  }
  Variant scheduled;

 private:
  ComPtr<ITypeInfo> m_info;
  com::ConnectionPoints m_points;
};

// Serves this program's own browser helper under the helper's class id, so that the
// frame's registry-driven creation reaches it: the library's copy works only inside
// the browser program.
class HelperFactory final : public ComObject<IClassFactory> {
 public:
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto helper = TQuendrelComObject::Create<TQuendrelBrowserHelperObject>(
        TQuendrelBrowserHelperObject::Class());
    return helper->QueryInterface(iid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

class PageScriptBrowserTest : public testing::Test {
 protected:
  PageScriptBrowserTest()
      : m_page((test::browserApplication(), new QWebEnginePage(new QWebEngineProfile))) {
    static const bool registered = [] {
      declareModuleTypeLib(guiw::typeLibrary(),
                           utf16ToUtf8(QuendrelComServer().GetServerFileName()));
      RegisterPageScriptFactories();
      return true;
    }();
    (void)registered;
    m_bridge = new TScriptBridge(*m_page);
    m_bridge->Publish("qdxmm", NewQdxObject(nullptr).get());
    prompt_script::clear();
    prompt_script::force(true);
  }
  ~PageScriptBrowserTest() override {
    prompt_script::force(false);
    QWebEngineProfile* profile = m_page->profile();
    delete m_page;
    delete profile;
    test::removeClassRegistrations();
  }

  bool load(const QUrl& url) {
    QEventLoop loop;
    bool ok = false;
    auto connection = QObject::connect(m_page, &QWebEnginePage::loadFinished, [&](bool done) {
      ok = done;
      loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    m_page->load(url);
    loop.exec();
    QObject::disconnect(connection);
    return ok;
  }

  // Runs an async function body in the page; its value as text, "!" and the
  // message when it throws.
  std::string run(const QString& body) {
    m_page->runJavaScript("window.__r = undefined; (async () => {" + body +
                          "})().then(v => { window.__r = String(v); },"
                          " e => { window.__r = '!' + e.message; });");
    return waitFor("window.__r");
  }
  // The value of an expression once it is a text other than "".
  std::string waitFor(const QString& expression) {
    std::string text = "timed out";
    test::serveUntil([&] {
      QVariant value;
      bool answered = false;
      m_page->runJavaScript(expression, [&](const QVariant& v) {
        value = v;
        answered = true;
      });
      test::serveUntil([&] { return answered; });
      if (!value.isValid() || value.isNull() || value.toString().isEmpty()) return false;
      text = value.toString().toStdString();
      return true;
    });
    return text;
  }

  QWebEnginePage* m_page;
  TScriptBridge* m_bridge;
};

TEST_F(PageScriptBrowserTest, DatesArriveLocalAndEventsReachTheAssignedFunction) {
  test::ScopedEnv zone("TZ", "Europe/Berlin");
  tzset();
  const auto pages = test::makeTempDir("pages");
  test::writeFile(pages / "merge.html", "<html><body>merge</body></html>");
  test::PageServer server(pages);
  ASSERT_TRUE(load(QUrl(server.url("/pages/merge.html"))));

  auto merger = makeObject<Merger>();
  m_bridge->Publish("merger", merger.get());
  // Publishing reaches the next document.
  ASSERT_TRUE(load(QUrl(server.url("/pages/merge.html"))));
  EXPECT_EQ(run("const m = await qdxmm.COM.hookEvents(merger);"
                "window.wrapped = m;"
                "m.OnMerge = (params) => {"
                "  params.Find('Success').Value = true;"
                "  params.Find('Result').Value = 'merged by the page';"
                "};"
                "await m.Schedule(new Date(Date.UTC(2024, 6, 1, 10, 0, 0, 500)));"
                "return 'ready';"),
            "ready");
  ASSERT_EQ(merger->scheduled.vt, VT_DATE);
  EXPECT_NEAR(merger->scheduled.date, test::dateAt(2024, 7, 1, 12, 0, 0) + 0.5 / 86400, 1e-9);

  auto params = makeObject<engine::TParams>();
  for (const char16_t* name : {u"Success", u"Result"}) {
    ComPtr<enginew::IParam> added;
    params->AddNameValuePair(Bstr(name).get(), Variant(false), added.put());
  }
  ASSERT_EQ(merger->fire(Variant(static_cast<IDispatch*>(params.get()))), S_OK);
  const LateBound bag(Variant(static_cast<IDispatch*>(params.get())));
  EXPECT_TRUE(bag.object(u"Find", {Variant(u"Success")}).get(u"Value").toBool());
  EXPECT_EQ(bag.object(u"Find", {Variant(u"Result")}).get(u"Value").toString(),
            u"merged by the page");
  std::filesystem::remove_all(pages);
  tzset();
}

TEST_F(PageScriptBrowserTest, TheWebClientPageShowsTheWriteMenuAndAsks) {
  ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMGUIW.so"), S_OK);
  ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"), S_OK);
  test::PageServer server(QDX_WEB_PAGES);
  ASSERT_TRUE(load(QUrl(server.url("/pages/webclient.html?user=ADMIN"))));
  EXPECT_EQ(waitFor("document.getElementById('status').textContent"), "Ready");
  const std::string menu = waitFor("document.getElementById('writeMenu').innerText");
  for (const char* item : {"E-mail...", "Mail Merge...", "Address Labels...", "Templates..."})
    EXPECT_NE(menu.find(item), std::string::npos) << item << " in " << menu;

  prompt_script::pushAnswer(IDOK);  // the box's sound comes first
  prompt_script::pushAnswer(IDNO);
  m_page->runJavaScript("document.getElementById('confirm').click();");
  EXPECT_EQ(waitFor("document.getElementById('answer').textContent"), "No");
  std::vector<std::u16string> boxes;
  for (const Prompt& prompt : prompt_script::recorded())
    if (prompt.kind == PromptKind::MessageBox) boxes.push_back(prompt.text);
  EXPECT_EQ(boxes, std::vector<std::u16string>{u"Send the letter to the selected contacts?"});
}

TEST_F(PageScriptBrowserTest, TheRegisteredHelperGivesOnlyTheWebClientItsRootObject) {
  ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMGUIW.so"), S_OK);
  ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"), S_OK);
  ASSERT_FALSE(ListedBrowserHelpers().empty());
  try {
    QuendrelComClassManager().GetFactoryFromClass(TQuendrelBrowserHelperObject::Class());
  } catch (const std::exception&) {
    RegisterBrowserHelperFactory();  // not yet done by another test of this program
  }
  auto factory = makeObject<HelperFactory>();
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_QuendrelBrowserHelper, factory.get(), CLSCTX_INPROC_SERVER,
                                  REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  BhoShellStart(kHostInternetExplorer);
  // As the library's start-up sets it; other tests of this program put their own.
  SetPageObjectCreator([](TQuendrelBrowserHelperObject& owner) -> ComPtr<IDispatch> {
    return ComPtr<IDispatch>(NewQdxObject(static_cast<IObjectWithSite*>(&owner)).get());
  });
  test::PageServer server(QDX_WEB_PAGES);
  constexpr char16_t kSettings[] = u"Software\\Quendrel\\MailMerge";
  RegKey::createOrThrow(HKEY_LOCAL_MACHINE, kSettings)
      .writeString(u"WebClientOrigins",
                   QString("http://127.0.0.1:%1").arg(server.port()).toStdU16String());
  {
    TBrowserFrame frame;
    frame.show();
    frame.LoadHelpers();
    auto text = [&](const char* id) {
      return test::runScript(*frame.Page(),
                             QString("for (let k = 0; k < 300; ++k) {"
                                     "  const t = document.getElementById('%1').textContent;"
                                     "  if (t) return t;"
                                     "  await new Promise(r => setTimeout(r, 50));"
                                     "} return 'nothing';")
                                 .arg(id));
    };
    // The first load: the page asks before the helper has put the object there.
    auto open = [&](const QString& url) {
      bool loaded = false;
      auto done = QObject::connect(frame.Page(), &QWebEnginePage::loadFinished,
                                   [&](bool ok) { loaded = ok; });
      frame.Navigate(QUrl(url));
      test::serveUntil([&] { return loaded; });
      QObject::disconnect(done);
      return loaded;
    };
    ASSERT_TRUE(open(server.url("/pages/webclient.html")));
    EXPECT_EQ(text("status"), "Ready");
    const std::string menu = text("writeMenu");
    for (const char* item : {"E-mail...", "Mail Merge...", "Templates..."})
      EXPECT_NE(menu.find(item), std::string::npos) << item << " in " << menu;

    prompt_script::pushAnswer(IDOK);  // the box's sound comes first
    prompt_script::pushAnswer(IDYES);
    frame.Page()->runJavaScript("document.getElementById('confirm').click();");
    EXPECT_EQ(text("answer"), "Yes");
    std::vector<std::u16string> boxes;
    for (const Prompt& prompt : prompt_script::recorded())
      if (prompt.kind == PromptKind::MessageBox) boxes.push_back(prompt.text);
    EXPECT_EQ(boxes, std::vector<std::u16string>{u"Send the letter to the selected contacts?"});

    // The same page from an origin not listed: no root object, and the page says so.
    ASSERT_TRUE(open(server.url("/pages/webclient.html", "localhost")));
    EXPECT_EQ(text("status"), "Error: The mail-merge add-on is not available on this page.");
    EXPECT_EQ(test::runScript(*frame.Page(), "return typeof window.qdxmm;"), "undefined");
  }
  RegKey::openOrThrow(HKEY_LOCAL_MACHINE, kSettings, KEY_ALL_ACCESS)
      .deleteValue(u"WebClientOrigins");
  BhoShellStop();
  CoRevokeClassObject(cookie);
}

}  // namespace
}  // namespace qdx
