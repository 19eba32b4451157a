// TPageView on Qt WebEngine, made through the library's C entry point.
#include "platform/browser/page_view.h"

#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <utility>

#include "platform/browser/script_bridge.h"

namespace qdx {
namespace {

// Which frame navigations carry the headers of the view's frameRequest event. Headers
// a request was given stay with it when the server redirects it, so a redirect of
// such a navigation to an address that gets no headers is not followed: the top frame
// goes there as a navigation of its own, whose requests are judged afresh, and a
// frame's redirect is refused. GUI thread only (WebEngine calls both parts there).
class THeaderPolicy final : public QWebEngineUrlRequestInterceptor {
 public:
  explicit THeaderPolicy(const TPageView::Events& events) : m_events(events) {}

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const auto type = info.resourceType();
    const bool top = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    if (!top && type != QWebEngineUrlRequestInfo::ResourceTypeSubFrame) return;
    if (headersFor(info.requestUrl(), [&](const QByteArray& name, const QByteArray& value) {
          info.setHttpHeader(name, value);
        }))
      (top ? m_topCarries : m_framesCarry) = true;
  }

  // acceptNavigationRequest of the page: false for a redirect that must not be followed.
  bool Accept(QWebEnginePage& page, const QUrl& url, QWebEnginePage::NavigationType type,
              bool top) {
    if (type != QWebEnginePage::NavigationTypeRedirect) {
      // A new navigation starts without headers; a new top document has new frames.
      if (top) m_topCarries = m_framesCarry = false;
      return true;
    }
    bool& carries = top ? m_topCarries : m_framesCarry;
    if (!carries || headersFor(url, [](const QByteArray&, const QByteArray&) {})) return true;
    if (top) {
      carries = false;
      QMetaObject::invokeMethod(
          &page, [&page, url] { page.load(url); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  // Gives the headers for a request to url; true when there were any.
  bool headersFor(const QUrl& url, const TPageView::HeaderSetter& setHeader) const {
    bool any = false;
    if (m_events.frameRequest)
      m_events.frameRequest(url, [&](const QByteArray& name, const QByteArray& value) {
        any = true;
        setHeader(name, value);
      });
    return any;
  }

  const TPageView::Events& m_events;
  bool m_topCarries = false;   // the top frame's navigation was given headers
  bool m_framesCarry = false;  // a frame's navigation in the current document was
};

class TPolicyPage final : public QWebEnginePage {
 public:
  TPolicyPage(QWebEngineProfile* profile, THeaderPolicy& policy)
      : QWebEnginePage(profile), m_policy(policy) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    return m_policy.Accept(*this, url, type, isMainFrame);
  }

 private:
  THeaderPolicy& m_policy;
};

QNetworkCookie sessionCookie(const QByteArray& name, const QByteArray& value) {
  QNetworkCookie cookie(name, value);
  cookie.setPath("/");
  return cookie;
}

class TWebEnginePageView final : public TPageView {
 public:
  explicit TWebEnginePageView(TPageView::Events events)
      : m_events(std::move(events)),
        m_policy(m_events),
        m_profile(new QWebEngineProfile),  // no storage name: off the record
        m_page(new TPolicyPage(m_profile, m_policy)),
        m_bridge(new TScriptBridge(*m_page)),
        m_view(new QWebEngineView) {
    m_profile->setUrlRequestInterceptor(&m_policy);
    m_view->setPage(m_page);
    QObject::connect(m_page, &QWebEnginePage::loadFinished, m_page, [this](bool ok) {
      if (m_events.loadFinished) m_events.loadFinished(ok);
    });
  }

  ~TWebEnginePageView() override {
    // The view and its page go before the profile they use.
    delete m_view;
    delete m_page;
    delete m_profile;
  }

  QWidget* Widget() override { return m_view; }
  QWebEngineView* View() override { return m_view; }
  void Load(const QUrl& url) override { m_view->load(url); }
  QUrl Url() const override { return m_page->url(); }
  QString Title() const override { return m_page->title(); }
  void RunJavaScript(const QString& script) override { m_page->runJavaScript(script); }
  void PublishAt(const QUrl& page, const QString& name, IDispatch* object) override {
    m_bridge->PublishAt(page, name, object);
  }
  void SetCookie(const QByteArray& name, const QByteArray& value, const QUrl& origin) override {
    m_profile->cookieStore()->setCookie(sessionCookie(name, value), origin);
  }
  void DeleteCookie(const QByteArray& name, const QByteArray& value, const QUrl& origin) override {
    m_profile->cookieStore()->deleteCookie(sessionCookie(name, value), origin);
  }

 private:
  TPageView::Events m_events;
  THeaderPolicy m_policy;  // outlives the profile and page that call it
  QWebEngineProfile* m_profile;
  QWebEnginePage* m_page;
  TScriptBridge* m_bridge;  // the page's child
  QWebEngineView* m_view;
};

}  // namespace
}  // namespace qdx

extern "C" __attribute__((visibility("default"))) qdx::TPageView* QdxCreatePageView(
    qdx::TPageView::Events* events) {
  return new qdx::TWebEnginePageView(std::move(*events));
}
