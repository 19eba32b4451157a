#include "platform/browser/browser_frame.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/browser/script_bridge.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/guid.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/com/server/connection_point.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "platform/win/process.h"
#include "platform/win/qt_window.h"
#include "platform/win/window.h"

namespace qdx {

namespace {

bool sameName(std::u16string_view a, std::u16string_view b, bool caseSensitive) {
  return QString::fromStdU16String(std::u16string(a))
             .compare(QString::fromStdU16String(std::u16string(b)),
                      caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// GetIDsOfNames over a fixed table of one-name members.
struct Member {
  const char16_t* name;
  DISPID id;
};
template <std::size_t N>
HRESULT idsOf(const Member (&members)[N], LPOLESTR* names, UINT count, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  for (UINT k = 0; k < count; ++k) ids[k] = DISPID_UNKNOWN;
  if (count == 0) return S_OK;
  for (const Member& m : members)
    if (names[0] && sameName(m.name, names[0], false)) {
      ids[0] = m.id;
      return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
  return DISP_E_UNKNOWNNAME;
}

// The page's script window of one document: names put there reach page script.
class TScriptWindow final : public ComObject<IDispatchEx> {
 public:
  TScriptWindow(TScriptBridge* bridge, QUrl url) : m_bridge(bridge), m_url(std::move(url)) {}
  // The document was replaced: what is put here no longer reaches any page.
  void Retire() { m_bridge = nullptr; }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    for (UINT k = 0; k < count; ++k) ids[k] = DISPID_UNKNOWN;
    if (count != 1) return DISP_E_UNKNOWNNAME;
    return GetDispID(names[0], 0, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT*) override {
    return InvokeEx(id, lcid, flags, params, result, info, nullptr);
  }
  HRESULT STDMETHODCALLTYPE GetDispID(BSTR name, DWORD grfdex, DISPID* pid) override {
    if (!pid) return E_POINTER;
    *pid = DISPID_UNKNOWN;
    const std::u16string text = name ? std::u16string(name) : std::u16string();
    if (text.empty()) return DISP_E_UNKNOWNNAME;
    for (std::size_t k = 0; k < m_names.size(); ++k)
      if (sameName(m_names[k], text, grfdex & fdexNameCaseSensitive)) {
        *pid = static_cast<DISPID>(k + 1);
        return S_OK;
      }
    if (!(grfdex & fdexNameEnsure)) return DISP_E_UNKNOWNNAME;
    m_names.push_back(text);
    *pid = static_cast<DISPID>(m_names.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS* params, VARIANT*,
                                     EXCEPINFO*, IServiceProvider*) override {
    if (id < 1 || static_cast<std::size_t>(id) > m_names.size()) return DISP_E_MEMBERNOTFOUND;
    // Only an object put: what the browser's helpers hand to the page.
    if (!(flags & DISPATCH_PROPERTYPUT)) return DISP_E_MEMBERNOTFOUND;
    if (!params || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    const VARIANT& value = params->rgvarg[0];
    if (value.vt != VT_DISPATCH || !value.pdispVal) return DISP_E_TYPEMISMATCH;
    if (!m_bridge) return E_FAIL;
    try {
      m_bridge->PublishFor(m_url, QString::fromStdU16String(m_names[id - 1]), value.pdispVal);
      return S_OK;
    } catch (const ComError& e) {
      return e.hr();
    }
  }

 protected:
  HRESULT queryOther(REFIID riid, void** ppv) override {
    if (riid != IDispatch::iid) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }

 private:
  QPointer<TScriptBridge> m_bridge;
  const QUrl m_url;
  std::vector<std::u16string> m_names;  // dispid = position + 1
};

class THTMLDocument final : public ComObject<IHTMLDocument2> {
 public:
  THTMLDocument(TScriptBridge* bridge, QUrl url)
      : m_url(url), m_script(makeObject<TScriptWindow>(bridge, std::move(url))) {}
  void Retire() { m_script->Retire(); }

  HRESULT STDMETHODCALLTYPE get_Script(IDispatch** p) override {
    if (!p) return E_POINTER;
    *p = static_cast<IDispatch*>(m_script.get());
    (*p)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_URL(BSTR* p) override {
    if (!p) return E_POINTER;
    *p = Bstr(m_url.toString().toStdU16String()).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    static const Member members[] = {{u"Script", DISPID_IHTMLDOCUMENT_SCRIPT},
                                     {u"URL", DISPID_IHTMLDOCUMENT2_URL}};
    return idsOf(members, names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    Variant value;
    if (id == DISPID_IHTMLDOCUMENT_SCRIPT) {
      value = Variant(static_cast<IDispatch*>(m_script.get()));
    } else if (id == DISPID_IHTMLDOCUMENT2_URL) {
      value = Variant(m_url.toString().toStdU16String());
    } else {
      return DISP_E_MEMBERNOTFOUND;
    }
    if (result) value.detach(result);
    return S_OK;
  }

 protected:
  HRESULT queryOther(REFIID riid, void** ppv) override {
    if (riid != IDispatch::iid) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }

 private:
  const QUrl m_url;
  ComPtr<TScriptWindow> m_script;
};

}  // namespace

// The browser object of one frame: its document follows the page's committed URL.
class TWebBrowser final : public ComObject<IWebBrowser2, IConnectionPointContainer> {
 public:
  explicit TWebBrowser(TScriptBridge* bridge)
      : m_bridge(bridge), m_points(this, {DIID_DWebBrowserEvents2}) {
    NewDocument(QUrl("about:blank"));
  }

  void NewDocument(const QUrl& url) {
    if (m_document) m_document->Retire();
    m_url = url;
    m_document = makeObject<THTMLDocument>(m_bridge.data(), url);
  }
  // The frame is closing: the document stops reaching the page.
  void Close() {
    if (m_document) m_document->Retire();
    m_bridge = nullptr;
  }
  void Fire(DISPID id, std::vector<Variant> args = {}) {
    ComPtr<TWebBrowser> keep(this);  // a sink may drop the last other reference
    m_points.get(DIID_DWebBrowserEvents2)->fire(id, {}, args);
  }
  Variant Self() { return Variant(static_cast<IDispatch*>(static_cast<IWebBrowser2*>(this))); }
  std::u16string Location() const { return m_url.toString().toStdU16String(); }

  HRESULT STDMETHODCALLTYPE get_Document(IDispatch** p) override {
    if (!p) return E_POINTER;
    *p = static_cast<IDispatch*>(m_document.get());
    (*p)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR* p) override {
    if (!p) return E_POINTER;
    *p = Bstr(Location()).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    static const Member members[] = {{u"Document", DISPID_WEBBROWSER_DOCUMENT},
                                     {u"LocationURL", DISPID_WEBBROWSER_LOCATIONURL}};
    return idsOf(members, names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    Variant value;
    if (id == DISPID_WEBBROWSER_DOCUMENT)
      value = Variant(static_cast<IDispatch*>(m_document.get()));
    else if (id == DISPID_WEBBROWSER_LOCATIONURL)
      value = Variant(Location());
    else
      return DISP_E_MEMBERNOTFOUND;
    if (result) value.detach(result);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override {
    return m_points.enumerate(ppEnum);
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override {
    return m_points.find(riid, ppCP);
  }

 protected:
  HRESULT queryOther(REFIID riid, void** ppv) override {
    if (riid != IDispatch::iid) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(static_cast<IWebBrowser2*>(this));
    AddRef();
    return S_OK;
  }

 private:
  QPointer<TScriptBridge> m_bridge;
  com::ConnectionPoints m_points;
  QUrl m_url;
  ComPtr<THTMLDocument> m_document;
};

std::vector<CLSID> ListedBrowserHelpers() {
  std::vector<CLSID> found;
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    RegKey key;
    if (key.open(root, kBrowserHelpersKey) != ERROR_SUCCESS) continue;
    for (const std::u16string& name : key.subKeyNames()) {
      const std::optional<GUID> clsid = parseGuid(name);
      if (clsid && std::find(found.begin(), found.end(), *clsid) == found.end())
        found.push_back(*clsid);
    }
  }
  return found;
}

TBrowserFrame::TBrowserFrame(QWidget* parent)
    : QMainWindow(parent),
      m_page(new QWebEnginePage(new QWebEngineProfile(this), this)),
      m_view(new QWebEngineView(this)),
      m_address(new QLineEdit(this)),
      m_bridge(new TScriptBridge(*m_page)),
      m_browser(makeObject<TWebBrowser>(m_bridge).detach()) {
  setWindowTitle("qdxbrowser");
  m_view->setPage(m_page);
  m_address->setObjectName("address");
  QToolBar* bar = addToolBar("Address");
  bar->setMovable(false);
  bar->addWidget(m_address);
  setCentralWidget(m_view);
  resize(900, 640);
  connect(m_address, &QLineEdit::returnPressed, this,
          [this] { Navigate(QUrl::fromUserInput(m_address->text())); });
  connectPage();
  const HWND frame = registerQtWindow(this, u"IEFrame");
  registerQtWindow(m_view, u"Internet Explorer_Server", {}, frame);
}

TBrowserFrame::~TBrowserFrame() {
  Quit();
  m_browser->Close();
  // The page before its profile, which Qt would free first as the older child.
  delete m_view;
  delete m_page;
  m_browser->Release();
}

IWebBrowser2* TBrowserFrame::Browser() const {
  return m_browser;
}

void TBrowserFrame::connectPage() {
  connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
    m_browser->Fire(
        DISPID_BEFORENAVIGATE2,
        {m_browser->Self(), Variant(m_page->requestedUrl().toString().toStdU16String())});
    m_browser->Fire(DISPID_DOWNLOADBEGIN);
  });
  connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
    m_address->setText(url.toString());
    m_browser->NewDocument(url);
    m_browser->Fire(DISPID_NAVIGATECOMPLETE2,
                    {m_browser->Self(), Variant(url.toString().toStdU16String())});
  });
  connect(m_page, &QWebEnginePage::loadProgress, this, [this](int percent) {
    m_browser->Fire(DISPID_PROGRESSCHANGE, {Variant(percent), Variant(100)});
  });
  connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
    setWindowTitle(title.isEmpty() ? QString("qdxbrowser") : title + " - qdxbrowser");
    m_browser->Fire(DISPID_TITLECHANGE, {Variant(title.toStdU16String())});
  });
  connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    m_browser->Fire(DISPID_DOWNLOADCOMPLETE);
    m_browser->Fire(ok ? DISPID_DOCUMENTCOMPLETE : DISPID_NAVIGATEERROR,
                    {m_browser->Self(), Variant(m_browser->Location())});
  });
}

void TBrowserFrame::Navigate(const QUrl& url) {
  m_address->setText(url.toString());
  m_page->load(url);
}

HRESULT TBrowserFrame::AddHelper(IObjectWithSite* helper) {
  if (!helper) return E_POINTER;
  const HRESULT hr = helper->SetSite(static_cast<IWebBrowser2*>(m_browser));
  if (SUCCEEDED(hr)) m_helpers.emplace_back(helper);
  return hr;
}

void TBrowserFrame::LoadHelpers() {
  for (const CLSID& clsid : ListedBrowserHelpers()) {
    ComPtr<IObjectWithSite> helper;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IObjectWithSite::iid,
                                  helper.putVoid());
    if (SUCCEEDED(hr)) hr = AddHelper(helper.get());
    if (FAILED(hr)) {
      const QString code = QString::number(static_cast<quint32>(hr), 16).toUpper();
      OutputDebugStringW((u"qdxbrowser: the browser helper " + guidToString(clsid) +
                          u" was left out (0x" + code.toStdU16String() + u").")
                             .c_str());
    }
  }
}

void TBrowserFrame::Quit() {
  if (m_quit) return;
  m_quit = true;
  m_browser->Fire(DISPID_ONQUIT);
  std::vector<ComPtr<IObjectWithSite>> helpers = std::move(m_helpers);
  for (const auto& helper : helpers) helper->SetSite(nullptr);
}

void TBrowserFrame::closeEvent(QCloseEvent* event) {
  Quit();
  QMainWindow::closeEvent(event);
}

}  // namespace qdx
