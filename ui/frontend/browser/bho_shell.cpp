#include "ui/frontend/browser/bho_shell.h"

#include <algorithm>
#include <memory>

#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/com/connection.h"
#include "platform/com/guid.h"
#include "platform/win/process.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/utils.h"
#include "ui/frontend/browser/bho_shell_host.h"

namespace qdx {

namespace {

int g_hostKind = kHostOther;
std::unique_ptr<TBrowserHelperApplication> g_application;

constexpr char16_t kHelpersKey[] =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";
constexpr char16_t kWowHelpersKey[] =
    u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper "
    u"Objects\\";
// The component category the browser looks for among a helper's categories.
constexpr char16_t kCategoryKey[] =
    u"\\Implemented Categories\\{59FB2056-D625-48D0-A944-1A85B5AB2640}";
constexpr char16_t kBrowserMainKey[] = u"Software\\Microsoft\\Internet Explorer\\Main";
constexpr char16_t kEnableExtensions[] = u"Enable Browser Extensions";

void debugLine(const std::u16string& text) {
  OutputDebugStringW(text.c_str());
}

void SetRegistryDWord(const std::u16string& key, const std::u16string& valueName, DWORD value,
                      HKEY root) {
  RegKey handle;
  bool written = handle.create(root, key, KEY_READ | KEY_WRITE) == ERROR_SUCCESS;
  if (written) {
    try {
      handle.writeDword(valueName, value);
    } catch (const RegistryError&) {
      written = false;
    }
  }
  if (!written)
    throw EOleRegistrationError("Cannot set registry value: " +
                                wideToAnsi(key + u"\\" + valueName));
}

// The helper's key under root with the description and "NoExplorer" = 1, so that
// the file manager, which loads the same list, leaves the helper out.
void ListHelper(HKEY root, const std::u16string& key, const std::u16string& description) {
  CreateRegKey(root, key, u"", description);
  SetRegistryDWord(key, u"NoExplorer", 1, root);
}

}  // namespace

// ---- TWebBrowserEvents ------------------------------------------------------------

TWebBrowserEvents::TWebBrowserEvents()
    : EventSink(DIID_DWebBrowserEvents2, [this](const DispatchEvent& e) { return dispatch(e); }) {}

HRESULT TWebBrowserEvents::dispatch(const DispatchEvent& event) {
  // Handlers may drop this sink's last outside reference (a quit disconnects it).
  ComPtr<TWebBrowserEvents> keep(this);
  if (OnEvent) OnEvent(event);
  if (event.id == DISPID_ONQUIT && OnQuit) OnQuit(event);
  if (event.id == DISPID_DOCUMENTCOMPLETE && OnDocumentComplete) OnDocumentComplete(event);
  return S_OK;
}

void TWebBrowserEvents::Connect(IUnknown* browser) {
  Disconnect();
  if (!browser) throw EOleSysError(E_POINTER);
  if (const HRESULT hr =
          m_advice.advise(browser, DIID_DWebBrowserEvents2, static_cast<IDispatch*>(this));
      FAILED(hr))
    throw EOleSysError(hr);
}

void TWebBrowserEvents::Disconnect() noexcept {
  m_advice.disconnect();
}

// ---- TBrowserHelperObject ---------------------------------------------------------

void TBrowserHelperObject::Initialize() {
  TQuendrelImplements::Initialize();
  TBrowserHelperApplication* application = BrowserHelperApplication();
  if (!application) return;
  m_events = makeObject<TWebBrowserEvents>();
  m_events->OnQuit = [this](const DispatchEvent&) { BrowserQuit(); };
  application->Helpers().Add(this);
  m_listed = true;
  application->NotifyCreated(this);
}

void TBrowserHelperObject::BeforeDestruction() noexcept {
  if (!m_listed) return;
  m_listed = false;
  if (TBrowserHelperApplication* application = BrowserHelperApplication()) {
    application->NotifyDestroyed(this);
    application->Helpers().Remove(this);
  }
}

TBrowserHelperObject::~TBrowserHelperObject() {
  // Freed without a last release (its Initialize raised): the hook has not run.
  BeforeDestruction();
  Detach();
}

void TBrowserHelperObject::Detach() noexcept {
  m_listed = false;
  m_site.reset();
  m_browser.reset();
  // The browser may still hold the sink: it must not call into this object again.
  if (ComPtr<TWebBrowserEvents> events = std::move(m_events)) {
    events->Disconnect();
    events->OnEvent = events->OnQuit = events->OnDocumentComplete = nullptr;
  }
}

HRESULT TBrowserHelperObject::SetSite(IUnknown* site) {
  if (BrowserHelperHostKind() != kHostInternetExplorer) return S_OK;
  try {
    if (site)
      SiteChanged(site);
    else
      DisconnectSite();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TBrowserHelperObject::GetSite(REFIID, void** ppvSite) {
  if (ppvSite) *ppvSite = nullptr;
  return E_FAIL;
}

void TBrowserHelperObject::SiteChanged(IUnknown* site) {
  m_site = ComPtr<IUnknown>(site);
  ComPtr<IWebBrowser2> browser;
  if (SUCCEEDED(site->QueryInterface(IWebBrowser2::iid, browser.putVoid())) && browser) {
    m_browser = std::move(browser);
    if (m_events) m_events->Connect(m_browser.get());
    BrowserConnected();
  }
  if (TBrowserHelperApplication* application = BrowserHelperApplication())
    application->NotifySited(this);
}

void TBrowserHelperObject::BrowserQuit() {
  DisconnectSite();
}

void TBrowserHelperObject::DisconnectSite() {
  if (TBrowserHelperApplication* application = BrowserHelperApplication())
    application->NotifyUnsited(this);
  BeforeDisconnect();
  if (m_events) m_events->Disconnect();
  m_browser.reset();
  m_site.reset();
}

HRESULT TBrowserHelperObject::GetTypeInfoCount(UINT* count) {
  if (count) *count = 0;
  return E_NOTIMPL;
}

HRESULT TBrowserHelperObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT TBrowserHelperObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT TBrowserHelperObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) {
  return S_OK;
}

// ---- TBrowserHelperList and TBrowserHelperApplication -----------------------------

TBrowserHelperList::~TBrowserHelperList() {
  // Helpers still listed may be held by the browser or by script: they lose their site
  // and events but stay alive until their last reference goes.
  while (!m_items.empty()) {
    TBrowserHelperObject* helper = m_items.back();
    m_items.pop_back();
    helper->Detach();
  }
}

void TBrowserHelperList::Add(TBrowserHelperObject* helper) {
  if (std::find(m_items.begin(), m_items.end(), helper) == m_items.end()) m_items.push_back(helper);
}

void TBrowserHelperList::Remove(TBrowserHelperObject* helper) {
  m_items.erase(std::remove(m_items.begin(), m_items.end(), helper), m_items.end());
}

void TBrowserHelperApplication::notify(void (IBrowserHelperListener::*what)(TBrowserHelperObject*),
                                       TBrowserHelperObject* helper) {
  // A copy: a listener may create or drop helpers meanwhile. Every listed object is a
  // helper, and every helper is a listener; asking one being destroyed for the
  // interface would count it back to life.
  const std::vector<TBrowserHelperObject*> listeners = m_helpers.Items();
  for (TBrowserHelperObject* listener : listeners)
    (static_cast<IBrowserHelperListener*>(listener)->*what)(helper);
}

void TBrowserHelperApplication::NotifyCreated(TBrowserHelperObject* helper) {
  notify(&IBrowserHelperListener::HelperCreated, helper);
}
void TBrowserHelperApplication::NotifyDestroyed(TBrowserHelperObject* helper) {
  notify(&IBrowserHelperListener::HelperDestroyed, helper);
}
void TBrowserHelperApplication::NotifySited(TBrowserHelperObject* helper) {
  notify(&IBrowserHelperListener::HelperSited, helper);
}
void TBrowserHelperApplication::NotifyUnsited(TBrowserHelperObject* helper) {
  notify(&IBrowserHelperListener::HelperUnsited, helper);
}

TBrowserHelperApplication* BrowserHelperApplication() {
  return g_application.get();
}

int BrowserHelperHostKind() {
  return g_hostKind;
}

void BhoShellStart(int hostKind) {
  g_hostKind = hostKind;
  if (hostKind == kHostInternetExplorer && !g_application)
    g_application = std::make_unique<TBrowserHelperApplication>();
}

void BhoShellStop() noexcept {
  g_application.reset();
  g_hostKind = kHostOther;
}

// ---- Registration -----------------------------------------------------------------

void RegisterBrowserHelper(const CLSID& classId, const std::u16string& description) {
  const std::u16string clsid = guidToString(classId);
  const std::u16string category = u"CLSID\\" + clsid + kCategoryKey;
  try {
    ListHelper(HKEY_LOCAL_MACHINE, kHelpersKey + clsid, description);
    CreateRegKey(HKEY_CLASSES_ROOT, category, u"", description);
    debugLine(u"Successfully installed in HKEY_LOCAL_MACHINE");
  } catch (const std::exception& e) {
    debugLine(u"Could not install in HKEY_LOCAL_MACHINE: " + ExceptionMessageText(e));
    ListHelper(HKEY_CURRENT_USER, kHelpersKey + clsid, description);
    CreateRegKey(HKEY_CURRENT_USER, u"Software\\Classes\\" + category, u"", description);
    debugLine(u"Successfully installed in HKEY_CURRENT_USER");
  }

  const std::u16string quoted = std::u16string(u"\"") + kEnableExtensions + u"\"";
  try {
    RegKey main;
    if (const LSTATUS status =
            main.create(HKEY_CURRENT_USER, kBrowserMainKey, KEY_READ | KEY_WRITE);
        status != ERROR_SUCCESS)
      throw RegistryError(status, "Cannot open the browser's settings");
    main.writeString(kEnableExtensions, u"yes");
    debugLine(u"Successfully enabled " + quoted);
  } catch (const std::exception& e) {
    debugLine(u"Could NOT successfully enable " + quoted + u" option. " + ExceptionMessageText(e));
  }

  if (!IsWow64()) return;
  try {
    ListHelper(HKEY_LOCAL_MACHINE, kWowHelpersKey + clsid, description);
    debugLine(u"Successfully installed in HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node");
  } catch (const std::exception& e) {
    debugLine(u"Could not install in HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node: " +
              ExceptionMessageText(e));
    ListHelper(HKEY_CURRENT_USER, kWowHelpersKey + clsid, description);
    debugLine(u"Successfully installed in HKEY_CURRENT_USER\\SOFTWARE\\Wow6432Node");
  }
}

void UnregisterBrowserHelper(const CLSID& classId) {
  const std::u16string clsid = guidToString(classId);
  for (const char16_t* list : {kHelpersKey, kWowHelpersKey})
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
      RegDeleteKeyW(root, (list + clsid).c_str());
}

void TBrowserHelperFactory::UpdateRegistry(bool doRegister) {
  TQuendrelComObjectFactory::UpdateRegistry(doRegister);
  if (doRegister)
    RegisterBrowserHelper(ClassID(), Description());
  else
    UnregisterBrowserHelper(ClassID());
}

}  // namespace qdx
