// The browser helper against a fake browser: where it works, what it does with sites
// that are no browser and documents that are no HTML, which events give the page a new
// root object, quitting, the order listeners hear of helpers, the origins it serves,
// and its registration when the machine's hive is read-only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/object.h"
#include "platform/com/server/connection_point.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "platform/win/process.h"
#include "tests/common/test_support.h"
#include "ui/framework/com_serv_ex.h"
#include "ui/frontend/browser/bho_shell_host.h"
#include "ui/frontend/browser/qdx_browser_helper.h"

namespace qdx {
namespace {

constexpr char16_t kOriginsKey[] = u"Software\\Quendrel\\MailMerge";

// The page's script window: records what is put under which name.
class FakeScriptWindow final : public ComObject<IDispatchEx> {
 public:
  std::vector<std::pair<std::u16string, ComPtr<IDispatch>>> puts;
  std::vector<std::u16string> names;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDispID(BSTR name, DWORD flags, DISPID* id) override {
    if (flags != (fdexNameCaseSensitive | fdexNameEnsure)) return E_INVALIDARG;
    names.emplace_back(name);
    *id = static_cast<DISPID>(names.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, IServiceProvider*) override {
    const bool wellFormed = lcid == LOCALE_USER_DEFAULT && flags == DISPATCH_PROPERTYPUT &&
                            params->cArgs == 1 && params->cNamedArgs == 1 &&
                            params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT &&
                            params->rgvarg[0].vt == VT_DISPATCH;
    if (!wellFormed || id < 1 || static_cast<std::size_t>(id) > names.size()) return E_INVALIDARG;
    puts.emplace_back(names[id - 1], ComPtr<IDispatch>(params->rgvarg[0].pdispVal));
    return S_OK;
  }
};

class FakeDocument final : public ComObject<IHTMLDocument2> {
 public:
  explicit FakeDocument(std::u16string url) : url(std::move(url)) {}
  std::u16string url;
  ComPtr<FakeScriptWindow> window = makeObject<FakeScriptWindow>();

  HRESULT STDMETHODCALLTYPE get_Script(IDispatch** p) override {
    *p = window.get();
    window->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_URL(BSTR* p) override {
    *p = Bstr(url).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

 protected:
  HRESULT queryOther(REFIID riid, void** ppv) override {
    if (riid != IDispatch::iid) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
};

// A document of another kind (an image, a PDF): a dispatch without IHTMLDocument2.
class PlainDispatch final : public ComObject<IDispatch> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
};

class FakeBrowser final : public ComObject<IWebBrowser2, IConnectionPointContainer> {
 public:
  FakeBrowser() : m_points(this, {DIID_DWebBrowserEvents2}) {}
  ComPtr<IDispatch> document;

  void fire(DISPID id) {
    std::vector<Variant> args;
    m_points.get(DIID_DWebBrowserEvents2)->fire(id, {}, args);
  }
  bool hasSinks() { return m_points.get(DIID_DWebBrowserEvents2)->hasSinks(); }

  HRESULT STDMETHODCALLTYPE get_Document(IDispatch** p) override {
    *p = document.get();
    if (*p) (*p)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR* p) override {
    *p = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (count != 1 || std::u16string(names[0]) != u"Document") return DISP_E_UNKNOWNNAME;
    ids[0] = DISPID_WEBBROWSER_DOCUMENT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != DISPID_WEBBROWSER_DOCUMENT || flags != DISPATCH_PROPERTYGET || params->cArgs != 0)
      return DISP_E_MEMBERNOTFOUND;
    Variant(document.get()).detach(result);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** e) override {
    return m_points.enumerate(e);
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** p) override {
    return m_points.find(riid, p);
  }

 protected:
  HRESULT queryOther(REFIID riid, void** ppv) override {
    if (riid != IDispatch::iid) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(static_cast<IWebBrowser2*>(this));
    AddRef();
    return S_OK;
  }

 private:
  com::ConnectionPoints m_points;
};

// The root objects made, in order, with the helper each was made for.
struct Made {
  TQuendrelBrowserHelperObject* owner;
  ComPtr<IDispatch> object;
};
std::vector<Made> g_made;
ComPtr<IDispatch> makeRoot(TQuendrelBrowserHelperObject& owner) {
  ComPtr<IDispatch> root(makeObject<PlainDispatch>().get());
  g_made.push_back({&owner, root});
  return root;
}

// What the listeners heard: listener, notification, helper concerned.
std::vector<std::string> g_heard;

// The names the tests gave their listeners. Kept by address, not in the listener, because
// the helper a notice concerns is often no listener at all.
std::map<const TBrowserHelperObject*, std::string> g_names;

class RecordingHelper final : public TBrowserHelperObject {
 public:
  static const TQuendrelComClass& Class() { return ComClassOf<RecordingHelper>("RecordingHelper"); }
  ~RecordingHelper() override { g_names.erase(this); }
  void setName(std::string name) { g_names[this] = std::move(name); }
  static std::string nameOf(const TBrowserHelperObject* helper) {
    auto found = g_names.find(helper);
    return found == g_names.end() ? std::string() : found->second;
  }
  void HelperCreated(TBrowserHelperObject* h) override { hear("created", h); }
  void HelperDestroyed(TBrowserHelperObject* h) override { hear("destroyed", h); }
  void HelperSited(TBrowserHelperObject* h) override { hear("sited", h); }
  void HelperUnsited(TBrowserHelperObject* h) override { hear("unsited", h); }

 private:
  void hear(const char* what, TBrowserHelperObject* h) {
    // A helper hears of its own creation before its test has named it.
    const std::string name = nameOf(this);
    g_heard.push_back((name.empty() ? "?" : name) + " " + what + " " +
                      (nameOf(h).empty() ? "?" : nameOf(h)));
  }
};

class BrowserHelperTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterBrowserHelperFactory();
    CreateFactory<TQuendrelComObjectFactory>(QuendrelComServer(), RecordingHelper::Class(),
                                             makeGuid("{6E0F2B0C-3F55-4B8E-9A3A-0C1D2E3F4A5B}"),
                                             u"", u"", ciInternal, tmApartment);
    SetPageObjectCreator(&makeRoot);
  }
  void SetUp() override {
    BhoShellStart(kHostInternetExplorer);
    g_made.clear();
    g_heard.clear();
    listOrigins(u"http://crm.example.com");
  }
  void TearDown() override {
    BhoShellStop();
    RegKey::openOrThrow(HKEY_LOCAL_MACHINE, kOriginsKey, KEY_ALL_ACCESS)
        .deleteValue(u"WebClientOrigins");
  }
  static void listOrigins(const std::u16string& origins) {
    RegKey::createOrThrow(HKEY_LOCAL_MACHINE, kOriginsKey)
        .writeString(u"WebClientOrigins", origins);
  }
  static ComPtr<TQuendrelBrowserHelperObject> newHelper() {
    return TQuendrelComObject::Create<TQuendrelBrowserHelperObject>(
        TQuendrelBrowserHelperObject::Class());
  }
  static ComPtr<FakeBrowser> browserAt(const std::u16string& url) {
    auto browser = makeObject<FakeBrowser>();
    browser->document = ComPtr<IDispatch>(makeObject<FakeDocument>(url).get());
    return browser;
  }
  static FakeScriptWindow& windowOf(FakeBrowser& browser) {
    return *static_cast<FakeDocument*>(browser.document.get())->window;
  }
};

TEST_F(BrowserHelperTest, OutsideTheBrowserSitingDoesNothing) {
  BhoShellStart(kHostOther);
  BhoShellStop();  // no application: a helper made now is not listed and has no sink
  auto helper = newHelper();
  auto browser = browserAt(u"http://crm.example.com/webclient.html");
  EXPECT_EQ(helper->SetSite(static_cast<IWebBrowser2*>(browser.get())), S_OK);
  EXPECT_EQ(helper->EventSinkObject(), nullptr);
  EXPECT_FALSE(browser->hasSinks());
  EXPECT_TRUE(g_made.empty());
  void* site = reinterpret_cast<void*>(1);
  EXPECT_EQ(helper->GetSite(IUnknown::iid, &site), E_FAIL);
  EXPECT_EQ(site, nullptr);
}

TEST_F(BrowserHelperTest, SiteThatIsNoBrowserIsHeldAndToldButGetsNothing) {
  auto listener = TQuendrelComObject::Create<RecordingHelper>(RecordingHelper::Class());
  listener->setName("L");
  auto helper = newHelper();
  auto site = makeObject<PlainDispatch>();
  EXPECT_EQ(helper->SetSite(site.get()), S_OK);
  EXPECT_EQ(helper->Site(), static_cast<IUnknown*>(site.get()));
  EXPECT_EQ(helper->Browser(), nullptr);
  EXPECT_FALSE(helper->EventSinkObject()->Connected());
  EXPECT_TRUE(g_made.empty());
  EXPECT_EQ(g_heard.back(), "L sited ?");
}

TEST_F(BrowserHelperTest, DocumentThatIsNotHtmlGetsNothing) {
  auto browser = makeObject<FakeBrowser>();
  browser->document = ComPtr<IDispatch>(makeObject<PlainDispatch>().get());
  auto helper = newHelper();
  EXPECT_EQ(helper->SetSite(static_cast<IWebBrowser2*>(browser.get())), S_OK);
  EXPECT_TRUE(browser->hasSinks());
  EXPECT_EQ(helper->PageObject(), nullptr);
  EXPECT_TRUE(g_made.empty());
}

TEST_F(BrowserHelperTest, EventsThatMayBringAnotherDocumentReplaceTheObject) {
  auto browser = browserAt(u"http://crm.example.com/webclient.html");
  auto helper = newHelper();
  ASSERT_EQ(helper->SetSite(static_cast<IWebBrowser2*>(browser.get())), S_OK);
  ASSERT_EQ(g_made.size(), 1u);
  EXPECT_EQ(g_made[0].owner, helper.get());
  FakeScriptWindow& window = windowOf(*browser);
  ASSERT_EQ(window.puts.size(), 1u);
  EXPECT_EQ(window.puts[0].first, u"qdxmm");
  EXPECT_EQ(window.puts[0].second.get(), helper->PageObject());

  const struct {
    DISPID event;
    bool replaced;
  } cases[] = {
      {DISPID_STATUSTEXTCHANGE, false},  {DISPID_COMMANDSTATECHANGE, false},
      {DISPID_PROGRESSCHANGE, false},    {DISPID_PROPERTYCHANGE, false},
      {DISPID_TITLECHANGE, false},       {DISPID_ONTOOLBAR, false},
      {DISPID_ONMENUBAR, false},         {DISPID_ONSTATUSBAR, false},
      {DISPID_ONFULLSCREEN, false},      {DISPID_ONTHEATERMODE, false},
      {DISPID_SETSECURELOCKICON, false}, {DISPID_SETPHISHINGFILTERSTATUS, false},
      {DISPID_BEFORENAVIGATE2, true},    {DISPID_NAVIGATECOMPLETE2, true},
      {DISPID_DOCUMENTCOMPLETE, true},   {DISPID_DOWNLOADBEGIN, true},
      {DISPID_DOWNLOADCOMPLETE, true},   {DISPID_NEWWINDOW2, true},
      {DISPID_ONVISIBLE, true},          {9999, true},  // no handler of its own
  };
  for (const auto& c : cases) {
    IDispatch* before = helper->PageObject();
    const std::size_t puts = window.puts.size();
    browser->fire(c.event);
    EXPECT_EQ(helper->PageObject() != before, c.replaced) << c.event;
    EXPECT_EQ(window.puts.size() - puts, c.replaced ? 1u : 0u) << c.event;
    EXPECT_EQ(window.puts.back().second.get(), helper->PageObject()) << c.event;
  }
}

TEST_F(BrowserHelperTest, QuitReinjectsThenDropsTheObjectAndTheEventsButKeepsTheSite) {
  auto listener = TQuendrelComObject::Create<RecordingHelper>(RecordingHelper::Class());
  listener->setName("L");
  auto browser = browserAt(u"http://crm.example.com/webclient.html");
  auto helper = newHelper();
  ASSERT_EQ(helper->SetSite(static_cast<IWebBrowser2*>(browser.get())), S_OK);
  browser->fire(DISPID_ONQUIT);
  EXPECT_EQ(g_made.size(), 2u);  // the catch-all ran first and injected once more
  EXPECT_EQ(helper->PageObject(), nullptr);
  EXPECT_FALSE(browser->hasSinks());
  EXPECT_NE(helper->Browser(), nullptr);
  EXPECT_EQ(g_heard.back(), "L sited ?");

  EXPECT_EQ(helper->SetSite(nullptr), S_OK);
  EXPECT_EQ(helper->Site(), nullptr);
  EXPECT_EQ(helper->Browser(), nullptr);
  EXPECT_EQ(g_heard.back(), "L unsited ?");
}

TEST_F(BrowserHelperTest, ListenersHearInListOrderTheHelperConcernedIncluded) {
  auto a = TQuendrelComObject::Create<RecordingHelper>(RecordingHelper::Class());
  a->setName("A");
  auto b = TQuendrelComObject::Create<RecordingHelper>(RecordingHelper::Class());
  b->setName("B");
  EXPECT_EQ(g_heard, (std::vector<std::string>{"? created ?", "A created ?", "? created ?"}));
  g_heard.clear();
  auto site = makeObject<PlainDispatch>();
  b->SetSite(site.get());
  a->SetSite(site.get());
  b->SetSite(nullptr);
  a.reset();
  EXPECT_EQ(g_heard, (std::vector<std::string>{"A sited B", "B sited B", "A sited A", "B sited A",
                                               "A unsited B", "B unsited B", "A destroyed A",
                                               "B destroyed A"}));
  EXPECT_EQ(BrowserHelperApplication()->Helpers().Items().size(), 1u);
}

TEST_F(BrowserHelperTest, OnlyListedOriginsOfTopLevelDocumentsGetTheObject) {
  std::vector<std::u16string> debug;
  const auto capture = test::replaceUntilExit(
      setDebugOutputHandler, [&](std::u16string_view t) { debug.emplace_back(t); });
  const struct {
    const char16_t* origins;
    const char16_t* page;
    bool injected;
  } cases[] = {
      {u"http://crm.example.com", u"http://crm.example.com/webclient.html", true},
      {u"http://crm.example.com", u"http://evil.example.net/page.html", false},
      {u"http://crm.example.com", u"https://crm.example.com/webclient.html", false},
      {u"http://crm.example.com", u"http://crm.example.com:8080/", false},
      {u"http://a.example; https://crm.example.com:8443", u"https://crm.example.com:8443/x", true},
      {u"", u"http://crm.example.com/webclient.html", false},
      {u" ; ", u"http://crm.example.com/webclient.html", false},
  };
  for (const auto& c : cases) {
    listOrigins(c.origins);
    g_made.clear();
    auto browser = browserAt(c.page);
    auto helper = newHelper();
    ASSERT_EQ(helper->SetSite(static_cast<IWebBrowser2*>(browser.get())), S_OK);
    browser->fire(DISPID_DOCUMENTCOMPLETE);
    EXPECT_EQ(!g_made.empty(), c.injected) << QString::fromStdU16String(c.page).toStdString();
    EXPECT_EQ(windowOf(*browser).puts.empty(), !c.injected);
  }
  // With nothing listed, one line per helper says why pages get nothing.
  std::size_t told = 0;
  for (const auto& line : debug) told += line.find(u"WebClientOrigins") != std::u16string::npos;
  EXPECT_EQ(told, 2u);
}

TEST(BrowserHelperRegistration, ReadOnlyMachineHiveFallsBackToTheUser) {
  const std::u16string clsid = u"{D2B66DFF-EFCD-4E54-8F74-A225DF802619}";
  const std::u16string helperKey =
      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\" + clsid;
  const std::u16string category =
      u"CLSID\\" + clsid + u"\\Implemented Categories\\{59FB2056-D625-48D0-A944-1A85B5AB2640}";
  const std::u16string description = u"Ombrex CRM Mail Merge Internet Explorer Browser Helper";
  std::vector<std::u16string> debug;
  const auto capture = test::replaceUntilExit(
      setDebugOutputHandler, [&](std::u16string_view t) { debug.emplace_back(t); });
  // An earlier case that registered the user-interface library listed the helper for
  // the machine; the class registrations it removed do not hold that list.
  for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) RegDeleteTreeW(hive, helperKey.c_str());

  for (const bool readOnly : {true, false}) {
    std::optional<test::ScopedEnv> readOnlyMachine;
    if (readOnly) readOnlyMachine.emplace("QDX_REGISTRY_READONLY", "HKLM");
    TQuendrelComObjectFactory* factory =
        QuendrelComClassManager().GetFactoryFromClassID(CLSID_QuendrelBrowserHelper);
    if (!factory) {
      RegisterBrowserHelperFactory();
      factory = QuendrelComClassManager().GetFactoryFromClassID(CLSID_QuendrelBrowserHelper);
    }
    ASSERT_NE(factory, nullptr);
    EXPECT_NO_THROW(factory->UpdateRegistry(true));
    readOnlyMachine.reset();

    const HKEY where = readOnly ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
    const HKEY other = readOnly ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    RegKey listed = RegKey::openOrThrow(where, helperKey);
    EXPECT_EQ(listed.readString(u""), description);
    EXPECT_EQ(listed.readDword(u"NoExplorer"), 1u);
    EXPECT_FALSE(RegKey::exists(other, helperKey));
    EXPECT_EQ(RegKey::openOrThrow(HKEY_CLASSES_ROOT, category).readString(u""), description);
    EXPECT_EQ(
        RegKey::openOrThrow(HKEY_CURRENT_USER, u"Software\\Microsoft\\Internet Explorer\\Main")
            .readString(u"Enable Browser Extensions"),
        u"yes");
    // The class itself, so that the browser can create the helper.
    EXPECT_TRUE(RegKey::exists(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\InprocServer32"));

    factory->UpdateRegistry(false);
    EXPECT_FALSE(RegKey::exists(HKEY_LOCAL_MACHINE, helperKey));
    EXPECT_FALSE(RegKey::exists(HKEY_CURRENT_USER, helperKey));
    EXPECT_FALSE(RegKey::exists(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\InprocServer32"));
  }
  EXPECT_TRUE(std::any_of(debug.begin(), debug.end(), [](const std::u16string& line) {
    return line.rfind(u"Could not install in HKEY_LOCAL_MACHINE: ", 0) == 0;
  }));
  EXPECT_NE(std::find(debug.begin(), debug.end(), u"Successfully installed in HKEY_CURRENT_USER"),
            debug.end());
  EXPECT_NE(std::find(debug.begin(), debug.end(), u"Successfully installed in HKEY_LOCAL_MACHINE"),
            debug.end());
}

}  // namespace
}  // namespace qdx
