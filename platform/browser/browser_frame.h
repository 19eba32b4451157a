// TBrowserFrame: the window of qdxbrowser, the stand-in for the browser the CRM's web
// client runs in. It shows one page, registered as a window of class "IEFrame" with
// its page view as the child "Internet Explorer_Server", and offers the page to
// browser helper objects as the browser does: an IWebBrowser2 whose DWebBrowserEvents2
// follow the page, whose Document is an IHTMLDocument2, and whose document's Script
// window takes new properties through IDispatchEx (an object put there is published to
// the page's script as window.NAME for the document's origin). The helpers listed
// under "Browser Helper Objects" (HKLM, then HKCU) are created and sited at start and
// unsited at close. GUI thread only.
#pragma once

#include <QMainWindow>
#include <QUrl>
#include <vector>

#include "platform/com/web_browser.h"

class QLineEdit;
class QWebEnginePage;
class QWebEngineView;

namespace qdx {

class TScriptBridge;
class TWebBrowser;

inline constexpr char16_t kBrowserHelpersKey[] =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";

// The class ids listed as browser helpers, machine-wide ones first, each once.
std::vector<CLSID> ListedBrowserHelpers();

class TBrowserFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit TBrowserFrame(QWidget* parent = nullptr);
  ~TBrowserFrame() override;

  void Navigate(const QUrl& url);
  QWebEnginePage* Page() const { return m_page; }
  QWebEngineView* View() const { return m_view; }
  TScriptBridge* Bridge() const { return m_bridge; }
  IWebBrowser2* Browser() const;

  // Creates the listed helpers and sites each; the ones that cannot be created or
  // refuse the site are left out, with a line on the debugger output.
  void LoadHelpers();
  // Sites one helper and keeps it until the window closes.
  HRESULT AddHelper(IObjectWithSite* helper);
  // Fires OnQuit and unsites the helpers; the window's close does it once.
  void Quit();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void connectPage();

  QWebEnginePage* m_page;
  QWebEngineView* m_view;
  QLineEdit* m_address;
  TScriptBridge* m_bridge;
  TWebBrowser* m_browser;  // one reference, dropped in the destructor
  std::vector<ComPtr<IObjectWithSite>> m_helpers;
  bool m_quit = false;
};

}  // namespace qdx
