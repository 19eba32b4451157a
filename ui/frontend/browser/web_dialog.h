// The modal web dialog of MailMergeGUI.ShowModalDialog: TWebDialog shows a CRM page
// in a browser on a profile of its own, forwards the host's login cookies as request
// headers to navigations to the dialog's own URL, and lets the page return a text and
// a modal result through window.external.QdxModalDialog (TModalDialog). TBrowserExternal
// is the name-based window.external object. GUI thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/page_view.h"
#include "platform/com/server/automation.h"
#include "shared/cookies.h"
#include "typelibs/qdxmmguiw.h"

class QWebEngineView;

namespace qdx {

inline constexpr char16_t kInvalidModalDialogUrl[] =
    u"The Url parameter is invalid in MailMergeGUI.ShowModalDialog().";
inline constexpr char kModalDialogCookie[] = ".QDXModalDialogInfo";

// True when both URLs parse and their schemes, hosts, effective ports (a default port
// written out or not) and paths are the same (case ignored; the query is not part of
// the path).
bool SameHostAndPath(const QString& a, const QString& b);
// Every character but A-Z, a-z, 0-9, '-', '.' and '_' as '%' and two upper-case hex digits.
std::string UrlEncodeModulePath(std::string_view text);

class TModalDialog final : public com::AutomationObject<TModalDialog, guiw::IModalDialog> {
 public:
  static const tlb::LibraryDef& typeLibrary() { return guiw::typeLibrary(); }
  static const com::DispatchMap<TModalDialog>& dispatchMap();

  std::function<void(const WideString& value)> OnSetReturnValue;
  std::function<void(LONG modalResult)> OnCloseDialog;

  HRESULT STDMETHODCALLTYPE SetReturnValue(BSTR Value) override;
  HRESULT STDMETHODCALLTYPE CloseDialog(LONG ModalResult) override;
};

// window.external: an ordered, case-insensitive list of names, each answering a
// dispatch object, made by its creation callback at the first get.
class TBrowserExternal final : public ComObject<IDispatch> {
 public:
  using Creator = std::function<ComPtr<IDispatch>()>;
  // Appends an entry; returns its position (its dispatch id).
  int AddObject(const WideString& name, ComPtr<IDispatch> object, Creator create);

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*,
                                   VARIANT* result, EXCEPINFO*, UINT*) override;

 private:
  struct Entry {
    WideString name;
    ComPtr<IDispatch> object;
    Creator create;
  };
  std::vector<Entry> m_entries;
};

class TWebDialog final : public QDialog {
 public:
  TWebDialog();
  ~TWebDialog() override;

  TCookies& Cookies() { return m_cookies; }
  void SetDialogUrl(const QString& url) { m_dialogUrl = url; }
  const QString& DialogUrl() const { return m_dialogUrl; }
  // Width and Height are the outer size the caller asked for; the client area is at
  // least 100 by 100.
  void SetRequestedSize(LONG width, LONG height);
  LONG ModalResult() const { return m_modalResult; }
  const WideString& ReturnValue() const { return m_returnValue; }
  TModalDialog& ModalDialog() { return *m_modalDialog; }

  // Creates the browser on the built-in loading page; it goes to the dialog URL when
  // the dialog is shown. Without a browser the dialog is a plain form (tests). The
  // browser library is loaded here, the first time; ComError when it cannot be.
  void CreateBrowser();
  QWebEngineView* Browser() const;
  // "name=value;" for each forwarded cookie, values unscrambled.
  std::string GetCookieHeader() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void AddLoginHeaders(const QUrl& url, const TPageView::HeaderSetter& setHeader);
  void HandleOnSetReturnValue(const WideString& value);
  void HandleOnCloseDialog(LONG modalResult);
  void HandleDocumentComplete(bool ok);
  void HandleQdxModalDialogCookie(bool expire);

  TCookies m_cookies;
  LONG m_modalResult = 0;
  QString m_dialogUrl;
  ComPtr<TModalDialog> m_modalDialog;
  WideString m_returnValue;
  std::unique_ptr<TPageView> m_browser;
  ComPtr<TBrowserExternal> m_external;
  bool m_navigated = false;
  bool m_closeRequested = false;  // CloseDialog, not the close command
};

// Shows a dialog and returns when it is closed. The default creates its browser and
// shows it with ShowModalFix; a test sets its own to work the form without a browser.
using TWebDialogRunner = std::function<void(TWebDialog& form)>;
// nullptr restores the default; returns the runner before.
TWebDialogRunner SetWebDialogRunner(TWebDialogRunner runner);

// MailMergeGUI.ShowModalDialog: cookies are those AddCookie collected; Params gets
// "Error", "Result" and "Success". The result is the dialog's modal result, 0 when
// no dialog was shown. A failure goes into "Result"; when "Result" itself cannot be
// written (no Params bag, or one without it) the call throws that error.
LONG ShowModalDialog(const TCookies& cookies, const WideString& url, LONG width, LONG height,
                     const VARIANT& params);

}  // namespace qdx
