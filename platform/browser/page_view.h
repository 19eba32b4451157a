// TPageView: one page in a view widget of its own, on an off-the-record profile, with
// window.NAME objects for its script. It is what a window that shows a page needs of
// the browser library, so that such a window reaches the browser engine only through
// this class: CreatePageView loads the browser library the first time a page is made,
// and a program that never shows a page never loads the engine. GUI thread only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/com/dispatch.h"

class QWebEngineView;
class QWidget;

namespace qdx {

inline constexpr char kBrowserLibrary[] = "libqdxwebview.so";

class TPageView {
 public:
  using HeaderSetter = std::function<void(const QByteArray& name, const QByteArray& value)>;
  struct Events {
    // A request of the top frame or a sub-frame to url, before it is sent: the handler
    // may add request headers. It decides by url alone and is asked again at every
    // redirect; a navigation given headers is not redirected to an address that gets
    // none (the top frame goes there afresh, without them).
    std::function<void(const QUrl& url, const HeaderSetter& setHeader)> frameRequest;
    // A document finished loading (ok false: it failed).
    std::function<void(bool ok)> loadFinished;
  };

  virtual ~TPageView() = default;

  // The view widget; the caller puts it in a layout, the page view deletes it.
  virtual QWidget* Widget() = 0;
  virtual QWebEngineView* View() = 0;
  virtual void Load(const QUrl& url) = 0;
  virtual QUrl Url() const = 0;
  virtual QString Title() const = 0;
  // Runs script in the current document, not waiting for it.
  virtual void RunJavaScript(const QString& script) = 0;
  // window.NAME in the page's documents at page's origin and path (SameOriginAndPath)
  // and in no other; the object is out of reach while the page is elsewhere.
  virtual void PublishAt(const QUrl& page, const QString& name, IDispatch* object) = 0;
  // Sets or deletes a session cookie of the profile for the whole of origin (path "/").
  // Named by bytes so that the windows that show pages need not link Qt's network
  // library only for the cookie's type.
  virtual void SetCookie(const QByteArray& name, const QByteArray& value, const QUrl& origin) = 0;
  virtual void DeleteCookie(const QByteArray& name, const QByteArray& value,
                            const QUrl& origin) = 0;
};

// Sets what WebEngine needs before a program that may show pages creates its
// QApplication: GL contexts shared with the application's windows, and, run as root,
// no sandbox (the browser refuses to start one for root).
void PrepareBrowserApplication();

// Makes a page view with the browser library (kBrowserLibrary, beside the platform
// library), loaded on the first call and kept; throws ComError when it cannot be
// loaded. Programs that show pages call PrepareBrowserApplication before their
// QApplication.
std::unique_ptr<TPageView> CreatePageView(TPageView::Events events);

// The browser library's entry point, with C linkage so that it is found by name.
using CreatePageViewFn = TPageView* (*)(TPageView::Events* events);
inline constexpr char kCreatePageViewEntry[] = "QdxCreatePageView";

// Loads library and finds its entry point; throws ComError naming the library when
// either fails.
CreatePageViewFn LoadPageViewLibrary(const std::filesystem::path& library);

}  // namespace qdx
