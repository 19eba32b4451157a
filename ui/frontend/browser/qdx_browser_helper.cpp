#include "ui/frontend/browser/qdx_browser_helper.h"

#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <array>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/win/process.h"
#include "ui/framework/com_serv_ex.h"
#include "ui/framework/text.h"
#include "ui/frontend/browser/bho_shell_host.h"

namespace qdx {

namespace {

TPageObjectCreator g_pageObjectCreator = nullptr;

// Events that change nothing about the document shown.
constexpr std::array<DISPID, 12> kKeepingEvents{
    DISPID_STATUSTEXTCHANGE, DISPID_COMMANDSTATECHANGE, DISPID_PROGRESSCHANGE,
    DISPID_PROPERTYCHANGE,   DISPID_TITLECHANGE,        DISPID_ONTOOLBAR,
    DISPID_ONMENUBAR,        DISPID_ONSTATUSBAR,        DISPID_ONFULLSCREEN,
    DISPID_ONTHEATERMODE,    DISPID_SETSECURELOCKICON,  DISPID_SETPHISHINGFILTERSTATUS};

}  // namespace

const TQuendrelComClass& TQuendrelBrowserHelperObject::Class() {
  return ComClassOf<TQuendrelBrowserHelperObject>("TQuendrelBrowserHelperObject");
}

bool TQuendrelBrowserHelperObject::KeepsPageObject(DISPID event) {
  return std::find(kKeepingEvents.begin(), kKeepingEvents.end(), event) != kKeepingEvents.end();
}

void TQuendrelBrowserHelperObject::BrowserConnected() {
  TWebBrowserEvents* events = EventSinkObject();
  if (!events) return;
  events->OnDocumentComplete = [](const DispatchEvent&) {};
  events->OnQuit = [this](const DispatchEvent&) { HandleQuit(); };
  events->OnEvent = [this](const DispatchEvent& event) { HandleBrowserEvent(event); };
}

void TQuendrelBrowserHelperObject::SiteChanged(IUnknown* site) {
  TBrowserHelperObject::SiteChanged(site);
  if (!m_pageObject) InjectScriptObject();
}

void TQuendrelBrowserHelperObject::HandleBrowserEvent(const DispatchEvent& event) {
  if (KeepsPageObject(event.id)) return;
  m_pageObject.reset();
  InjectScriptObject();
}

void TQuendrelBrowserHelperObject::HandleQuit() {
  m_pageObject.reset();
  if (TWebBrowserEvents* events = EventSinkObject()) events->Disconnect();
}

// The root object reaches only the CRM web client's own pages: any page the browser
// shows could otherwise create the whitelisted objects.
bool TQuendrelBrowserHelperObject::admitted(IHTMLDocument2& document) {
  const QString origins = WebClientOrigins();
  if (origins.split(';').join("").trimmed().isEmpty()) {
    if (!m_toldNoOrigins)
      OutputDebugStringW(
          u"The browser helper adds nothing to pages: no web client origin is listed under "
          u"HKEY_LOCAL_MACHINE\\Software\\Quendrel\\MailMerge \"WebClientOrigins\".");
    m_toldNoOrigins = true;
    return false;
  }
  Bstr url;
  if (FAILED(document.get_URL(url.put()))) return false;
  return OriginListed(origins, QUrl(qs(url.str())));
}

void TQuendrelBrowserHelperObject::InjectScriptObject() {
  if (m_pageObject || !Browser()) return;
  // Failures leave the page without the object until the next event tries again.
  try {
    IWebBrowser2* browser = Browser();
    const std::u16string documentName = u"Document";
    LPOLESTR names[] = {const_cast<LPOLESTR>(documentName.c_str())};
    DISPID documentId = DISPID_UNKNOWN;
    if (const HRESULT hr = browser->GetIDsOfNames(IID_NULL, names, 1, 0, &documentId); FAILED(hr))
      throw EOleSysError(hr);
    Variant value;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (FAILED(browser->Invoke(documentId, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value,
                               nullptr, nullptr)))
      value = Variant();
    if (value.vt != VT_DISPATCH || !value.pdispVal) return;
    ComPtr<IHTMLDocument2> document;
    if (FAILED(value.pdispVal->QueryInterface(IHTMLDocument2::iid, document.putVoid())) ||
        !document)
      return;
    if (!admitted(*document)) return;
    ComPtr<IDispatch> script;
    if (FAILED(document->get_Script(script.put())) || !script) return;
    ComPtr<IDispatchEx> window = script.query<IDispatchEx>();
    if (!window) return;
    DISPID id = DISPID_UNKNOWN;
    Bstr name(kPageObjectName);
    if (FAILED(window->GetDispID(name.get(), fdexNameCaseSensitive | fdexNameEnsure, &id))) return;
    if (!g_pageObjectCreator) return;
    m_pageObject = g_pageObjectCreator(*this);
    if (!m_pageObject) return;
    VARIANTARG arg;
    arg.vt = VT_DISPATCH;
    arg.pdispVal = m_pageObject.get();
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &named, 1, 1};
    if (FAILED(window->InvokeEx(id, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                                nullptr, nullptr)))
      m_pageObject.reset();
  } catch (...) {
    m_pageObject.reset();
  }
}

void SetPageObjectCreator(TPageObjectCreator creator) {
  g_pageObjectCreator = creator;
}

void RegisterBrowserHelperFactory() {
  BhoShellStart(HostProcessKind());
  CreateFactory<TBrowserHelperFactory>(QuendrelComServer(), TQuendrelBrowserHelperObject::Class(),
                                       CLSID_QuendrelBrowserHelper, u"", kBrowserHelperDescription,
                                       ciMultiInstance, tmApartment);
}

void StopBrowserHelperFramework() noexcept {
  BhoShellStop();
}

}  // namespace qdx
