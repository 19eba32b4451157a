// TScriptBridge: publishes IDispatch objects to the page script of one QWebEnginePage
// as window.NAME, over a QWebChannel of that page.
//
// Who may call is decided here, never by what a page says. The channel lives in an
// isolated script world of the top frame, which page script cannot reach: a relay
// there holds a per-page secret and hands the page a message port. Each document
// starts with the relay's hello, which gets it a token; a call counts only with the
// secret and the current document's token. Every navigation of the page ends the
// document's token and the handles it was given, whether or not the next document
// says anything. A published object is reached only while the page's real URL is of
// the origin (or the origin and path) it was published for, and an object handed to a
// document is known by a random handle that only that document, at that origin, may
// use.
//
// Page script sees proxies: a member access gives a proxy at once, calls run in order
// one at a time, `await` gives the value and an assignment is a property put. A native
// caller of a page function waits for it (and its promise) in a nested event loop,
// serving the page's calls meanwhile, for kPageCallTimeoutMs at most. GUI thread only.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QUrl>
#include <map>
#include <memory>
#include <vector>

#include "platform/browser/origin.h"
#include "platform/browser/page_view.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

class QWebEnginePage;
class QWebChannel;

namespace qdx {

inline constexpr int kPageCallTimeoutMs = 30000;

class TScriptBridge : public QObject {
  Q_OBJECT

 public:
  // The bridge belongs to the page (a child QObject) and goes with it.
  explicit TScriptBridge(QWebEnginePage& page);
  ~TScriptBridge() override;

  // window.NAME in every document of the page, whatever its origin (NAME a script
  // identifier); a name published again gets the new object.
  void Publish(const QString& name, IDispatch* object);
  // window.NAME in the documents of the page whose origin (scheme, host, port) is
  // origin's; documents of other origins neither see the name nor reach the object.
  void PublishFor(const QUrl& origin, const QString& name, IDispatch* object);
  // window.NAME only in documents at page: the same origin and path (SameOriginAndPath).
  void PublishAt(const QUrl& page, const QString& name, IDispatch* object);
  // The handles the current document holds.
  std::size_t HandleCount() const { return m_handles.size(); }

  // Calls page function fnId of the document with token `document` and waits for its
  // value; throws ComError when it fails, times out or its document is gone.
  Variant CallPageFunction(const QString& document, int fnId, const std::vector<Variant>& args);

  // The relay's side of the channel. Each checks the secret, and all but hello the
  // document's token, and refuses a call without them. Values cross in arrays: the
  // channel does not carry a bare QJsonValue. A call's answer comes with callDone:
  // [true, value] or [false, description, HRESULT].
  // hello answers {token, roots} for the document at location, or {} when the page's
  // URL does not show that document (yet): the relay asks again.
  Q_INVOKABLE QJsonObject hello(const QString& secret, const QString& location);
  Q_INVOKABLE void call(const QString& secret, const QString& token, int callId,
                        const QString& handle, const QString& member, int flags,
                        const QJsonArray& args);
  Q_INVOKABLE void release(const QString& secret, const QString& token, const QString& handle);
  // valueList holds the function's value (or its error text) as its one item.
  Q_INVOKABLE void pageCallDone(const QString& secret, const QString& token, int callId, bool ok,
                                const QJsonArray& valueList);

 signals:
  void pageCall(const QString& token, int callId, int fnId, const QJsonArray& args);
  void callDone(const QString& token, int callId, const QJsonArray& answer);
  // The names the current document may reach: {name: handle}.
  void rootsChanged(const QString& token, const QJsonObject& roots);

 private:
  struct PendingCall;
  struct Root {
    enum Scope { AnyPage, Origin, Page };
    QString handle;
    ComPtr<IDispatch> object;
    Scope scope = AnyPage;
    QUrl where;
    bool admits(const QUrl& url) const;
  };
  struct Held {
    ComPtr<IDispatch> object;
    QString document;  // the token of the document it was handed to
  };

  void publish(const QString& name, IDispatch* object, Root::Scope scope, const QUrl& where);
  void installScripts();
  QJsonObject rootTable() const;
  // The document's token and secret are right and the page still shows its origin.
  bool admitted(const QString& secret, const QString& token) const;
  // The object behind a handle when the current document may reach it, else none.
  ComPtr<IDispatch> reachable(const QString& handle) const;
  void endDocument();
  QJsonArray invoke(const QString& handle, const QString& member, int flags,
                    const QJsonArray& args);
  QJsonValue toScript(const VARIANT& value);
  Variant fromScript(const QJsonValue& value);

  QWebEnginePage& m_page;
  QWebChannel* m_channel;
  const QString m_secret;
  std::map<QString, Root> m_roots;                        // published name -> root
  std::map<QString, Held> m_handles;                      // the current document's handles
  std::map<int, std::shared_ptr<PendingCall>> m_pending;  // page calls being waited for
  int m_nextCall = 1;
  QString m_document;        // the current document's token; empty between documents
  QString m_documentOrigin;  // the origin the page showed when it said hello
};

}  // namespace qdx
