#include "ui/frontend/browser/web_dialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "platform/browser/origin.h"
#include "platform/browser/page_view.h"
#include "platform/com/guarded.h"
#include "platform/win/process.h"
#include "platform/win/qt_window.h"
#include "shared/browser_window.h"
#include "shared/params_util.h"
#include "shared/scrambler.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/frontend/browser/bho_shell_host.h"

namespace qdx {
namespace {

constexpr char kDefaultCaption[] = "Ombrex CRM Mail Merge";
constexpr char kLoadingPage[] = "qrc:/qdxfrontend/default_page.html";
constexpr int kMinimumClient = 100;
constexpr LONG kCloseCommandResult = 2;  // resCancel

void debugOutput(const QString& text) {
  OutputDebugStringW(ws(text).c_str());
}

TWebDialogRunner& runnerSlot() {
  static TWebDialogRunner runner;
  return runner;
}

void runDefault(TWebDialog& form) {
  form.CreateBrowser();
  ShowModalFix(form);
}

bool IsHostIExplore() {
  return HostProcessKind() == kHostInternetExplorer;
}

}  // namespace

bool SameHostAndPath(const QString& a, const QString& b) {
  // Cookies are credentials: another scheme or port is another server, and a default
  // port written out is the same one.
  return SameOriginAndPath(QUrl(a, QUrl::StrictMode), QUrl(b, QUrl::StrictMode));
}

std::string UrlEncodeModulePath(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// ---- TModalDialog ----------------------------------------------------------------

const com::DispatchMap<TModalDialog>& TModalDialog::dispatchMap() {
  using T = TModalDialog;
  static const com::DispatchMap<T> map{
      QDX_DISP_METHOD(T, SetReturnValue),
      QDX_DISP_METHOD(T, CloseDialog),
  };
  return map;
}

HRESULT TModalDialog::SetReturnValue(BSTR Value) {
  return guarded([&] {
    if (OnSetReturnValue) OnSetReturnValue(WideString(Value ? Value : u""));
  });
}

HRESULT TModalDialog::CloseDialog(LONG ModalResult) {
  return guarded([&] {
    if (OnCloseDialog) OnCloseDialog(ModalResult);
  });
}

// ---- TBrowserExternal --------------------------------------------------------------

int TBrowserExternal::AddObject(const WideString& name, ComPtr<IDispatch> object, Creator create) {
  m_entries.push_back({name, std::move(object), std::move(create)});
  return static_cast<int>(m_entries.size() - 1);
}

HRESULT TBrowserExternal::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TBrowserExternal::GetTypeInfo(UINT, LCID, ITypeInfo**) {
  return E_UNEXPECTED;
}

HRESULT TBrowserExternal::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  if (count != 1) return E_INVALIDARG;
  const QString wanted = qs(names[0] ? names[0] : u"");
  for (std::size_t k = 0; k < m_entries.size(); ++k)
    if (qs(m_entries[k].name).compare(wanted, Qt::CaseInsensitive) == 0) {
      ids[0] = static_cast<DISPID>(k);
      return S_OK;
    }
  ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT TBrowserExternal::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result,
                                 EXCEPINFO*, UINT*) {
  if (id < 0 || static_cast<std::size_t>(id) >= m_entries.size()) return DISP_E_MEMBERNOTFOUND;
  if (!(flags & DISPATCH_PROPERTYGET)) return E_INVALIDARG;
  Entry& entry = m_entries[static_cast<std::size_t>(id)];
  if (!entry.object && entry.create) entry.object = entry.create();
  if (result) Variant(entry.object.get()).detach(result);
  return S_OK;
}

// ---- TWebDialog --------------------------------------------------------------------

TWebDialog::TWebDialog() : QDialog(qtWindowWidget(OwnerWindow())) {
  setWindowTitle(kDefaultCaption);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setLayout(new QVBoxLayout);
  layout()->setContentsMargins(0, 0, 0, 0);
  m_modalDialog = makeObject<TModalDialog>();
  m_modalDialog->OnSetReturnValue = [this](const WideString& value) {
    HandleOnSetReturnValue(value);
  };
  m_modalDialog->OnCloseDialog = [this](LONG result) { HandleOnCloseDialog(result); };
}

TWebDialog::~TWebDialog() {
  // A page that kept the object reaches no handler any more.
  m_modalDialog->OnSetReturnValue = nullptr;
  m_modalDialog->OnCloseDialog = nullptr;
  // The view goes before the dialog that holds it in its layout.
  m_browser.reset();
}

void TWebDialog::SetRequestedSize(LONG width, LONG height) {
  // The window manager draws the frame, so the size asked for is the client area.
  resize(std::max<LONG>(width, kMinimumClient), std::max<LONG>(height, kMinimumClient));
}

void TWebDialog::CreateBrowser() {
  if (m_browser) return;
  TPageView::Events events;
  events.frameRequest = [this](const QUrl& url, const TPageView::HeaderSetter& setHeader) {
    AddLoginHeaders(url, setHeader);
  };
  events.loadFinished = [this](bool ok) { HandleDocumentComplete(ok); };
  m_browser = CreatePageView(std::move(events));
  m_external = makeObject<TBrowserExternal>();
  ComPtr<TModalDialog> modalDialog = m_modalDialog;
  m_external->AddObject(u"QdxModalDialog", nullptr,
                        [modalDialog] { return ComPtr<IDispatch>(modalDialog.get()); });
  // Only the dialog's own page may set the caller's result or close the dialog.
  m_browser->PublishAt(QUrl(m_dialogUrl), "external", m_external.get());
  layout()->addWidget(m_browser->Widget());
  m_browser->Load(QUrl(kLoadingPage));
}

QWebEngineView* TWebDialog::Browser() const {
  return m_browser ? m_browser->View() : nullptr;
}

// Adds the login headers to navigations to the dialog's own URL.
void TWebDialog::AddLoginHeaders(const QUrl& url, const TPageView::HeaderSetter& setHeader) {
  if (!SameHostAndPath(url.toString(), m_dialogUrl)) return;
  try {
    AddCookies(m_cookies, [&](const std::string& name, const std::string& value) {
      setHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    });
  } catch (...) {
    // The error's text may quote the cookie; the navigation goes on without headers.
    debugOutput("Error in TWebDialog.BeforeNavigate: a forwarded cookie could not be read.");
  }
}

std::string TWebDialog::GetCookieHeader() const {
  std::string header;
  AddCookies(m_cookies, [&](const std::string& name, const std::string& value) {
    if (name == kCookiesHeader) header = value;
  });
  return header;
}

void TWebDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_browser && !m_navigated) {
    m_navigated = true;
    m_browser->Load(QUrl(m_dialogUrl));
  }
}

void TWebDialog::HandleOnSetReturnValue(const WideString& value) {
  m_returnValue = value;
  debugOutput("TWebDialog.HandleOnSetReturnValue: \"" + qs(value) + "\"");
}

void TWebDialog::HandleOnCloseDialog(LONG modalResult) {
  m_modalResult = modalResult;
  m_closeRequested = true;
  close();
  debugOutput("TWebDialog.HandleOnCloseDialog : " + QString::number(modalResult));
}

void TWebDialog::closeEvent(QCloseEvent* event) {
  // The caption's close button and Alt+F4 close as CloseDialog(2) would.
  if (!m_closeRequested) m_modalResult = kCloseCommandResult;
  m_closeRequested = false;
  HandleQdxModalDialogCookie(true);
  event->accept();
  done(static_cast<int>(m_modalResult));
}

void TWebDialog::reject() {
  // Escape belongs to the page (its fields and menus), not to the dialog.
}

void TWebDialog::HandleDocumentComplete(bool ok) {
  if (!ok || !m_browser) return;
  try {
    if (!SameHostAndPath(m_browser->Url().toString(), m_dialogUrl)) return;
    m_browser->RunJavaScript(
        "if (document.body) { document.body.style.overflowX = 'hidden';"
        " document.body.style.overflowY = 'hidden'; document.body.style.borderStyle = 'none'; }");
    if (!m_browser->Title().isEmpty()) setWindowTitle(m_browser->Title());
    HandleQdxModalDialogCookie(false);
  } catch (...) {
    debugOutput("Error in TWebDialog.HandleWebBrowserDocumentComplete: " +
                qs(exceptionText(E_FAIL)));
  }
}

void TWebDialog::HandleQdxModalDialogCookie(bool expire) {
  if (IsHostIExplore() || m_cookies.Count() == 0 || !m_browser) return;
  try {
    debugOutput(QString("TWebDialog.HandleQdxModalDialogCookie(") + (expire ? "True" : "False") +
                ")");
    const std::string data = CryptString(GetCookieHeader(), cookieScramblerKey(), true);
    // A session cookie: it lives as long as the dialog's profile at most.
    const QByteArray value = QByteArray::fromStdString(data);
    const QUrl origin(m_dialogUrl);
    if (expire)
      m_browser->DeleteCookie(kModalDialogCookie, value, origin);
    else
      m_browser->SetCookie(kModalDialogCookie, value, origin);
  } catch (...) {
    // Only a forwarded cookie that cannot be read fails here, and its text may quote it.
    debugOutput(
        "TWebDialog.HandleQdxModalDialogCookie: Exception = a forwarded cookie could "
        "not be read.");
  }
}

TWebDialogRunner SetWebDialogRunner(TWebDialogRunner runner) {
  return std::exchange(runnerSlot(), std::move(runner));
}

LONG ShowModalDialog(const TCookies& cookies, const WideString& url, LONG width, LONG height,
                     const VARIANT& params) {
  // Every value is written with raising on: a bag that lacks one, or no bag at all,
  // is an error the caller hears of, not a silent success.
  const auto setParam = [&](std::u16string_view name, const Variant& value) {
    uParamsUtil::SetParamValue(params, name, value, true);
  };
  LONG result = 0;
  try {
    setParam(u"Error", Variant(u""));
    setParam(u"Result", Variant(u""));
    setParam(u"Success", Variant(false));
    if (qs(url).startsWith("HTTP", Qt::CaseInsensitive)) {
      TWebDialog form;
      form.Cookies() = cookies;
      form.SetRequestedSize(width, height);
      form.SetDialogUrl(qs(url));
      if (runnerSlot())
        runnerSlot()(form);
      else
        runDefault(form);
      result = form.ModalResult();
      setParam(u"Result", Variant(form.ReturnValue()));
      setParam(u"Success", Variant(true));
    } else {
      setParam(u"Result", Variant(kInvalidModalDialogUrl));
    }
  } catch (...) {
    // Only a failure to write this message fails the call.
    setParam(u"Result", Variant(exceptionText(E_FAIL)));
  }
  return result;
}

}  // namespace qdx
