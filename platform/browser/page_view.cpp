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

class TFrameRequestInterceptor final : public QWebEngineUrlRequestInterceptor {
 public:
  explicit TFrameRequestInterceptor(const TPageView::Events& events) : m_events(events) {}

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const auto type = info.resourceType();
    if (type != QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
        type != QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
      return;
    if (!m_events.frameRequest) return;
    m_events.frameRequest(info.requestUrl(), [&](const QByteArray& name, const QByteArray& value) {
      info.setHttpHeader(name, value);
    });
  }

 private:
  const TPageView::Events& m_events;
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
        m_interceptor(m_events),
        m_profile(new QWebEngineProfile),  // no storage name: off the record
        m_page(new QWebEnginePage(m_profile)),
        m_bridge(new TScriptBridge(*m_page)),
        m_view(new QWebEngineView) {
    m_profile->setUrlRequestInterceptor(&m_interceptor);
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
  void Publish(const QString& name, IDispatch* object) override { m_bridge->Publish(name, object); }
  void SetCookie(const QByteArray& name, const QByteArray& value, const QUrl& origin) override {
    m_profile->cookieStore()->setCookie(sessionCookie(name, value), origin);
  }
  void DeleteCookie(const QByteArray& name, const QByteArray& value, const QUrl& origin) override {
    m_profile->cookieStore()->deleteCookie(sessionCookie(name, value), origin);
  }

 private:
  TPageView::Events m_events;
  TFrameRequestInterceptor m_interceptor;  // outlives the profile that calls it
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
