// TScriptBridge: publishes IDispatch objects to the page script of one QWebEnginePage
// as window.NAME, over a QWebChannel of that page. The channel's script and a shim are
// injected into the main world of the top frame only; the shim keeps a per-page secret
// in its closure and every call must carry it, so other frames get nothing. Handles of
// objects handed to a document are released when the next document starts.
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
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

class QWebEnginePage;
class QWebChannel;

namespace qdx {

inline constexpr int kPageCallTimeoutMs = 30000;

// Sets what WebEngine needs before the QApplication is created (shared GL contexts).
void PrepareBrowserApplication();

class TScriptBridge : public QObject {
  Q_OBJECT

 public:
  // The bridge belongs to the page (a child QObject) and goes with it.
  explicit TScriptBridge(QWebEnginePage& page);
  ~TScriptBridge() override;

  // window.NAME in every later document of the page (NAME a script identifier);
  // a name published again gets the new object.
  void Publish(const QString& name, IDispatch* object);
  // window.NAME in the current and every later document of the page whose origin
  // (scheme, host, port) is origin's; documents of other origins neither see the name
  // nor reach the object. A name published again gets the new object.
  void PublishFor(const QUrl& origin, const QString& name, IDispatch* object);
  // The handles the current document holds.
  std::size_t HandleCount() const { return m_handles.size(); }

  // Calls page function fnId of document `document` with args and waits for its
  // value; throws ComError when it fails, times out or its document is gone.
  Variant CallPageFunction(int document, int fnId, const std::vector<Variant>& args);

  // The shim's side of the channel. Each checks the secret and refuses a call without it.
  // Values cross in arrays: the channel does not carry a bare QJsonValue. A call's
  // answer comes with callDone: [true, value] or [false, description, HRESULT].
  // Answers with the published names: rootsChanged.
  Q_INVOKABLE bool hello(const QString& secret);
  Q_INVOKABLE void call(const QString& secret, int callId, int handle, const QString& member,
                        int flags, const QJsonArray& args);
  Q_INVOKABLE void release(const QString& secret, int handle);
  // valueList holds the function's value (or its error text) as its one item.
  Q_INVOKABLE void pageCallDone(const QString& secret, int callId, bool ok,
                                const QJsonArray& valueList);

 signals:
  void pageCall(int callId, int fnId, const QJsonArray& args);
  void callDone(int callId, const QJsonArray& answer);
  // The published names: {name: [handle, origin]} (an empty origin: any document).
  void rootsChanged(const QJsonObject& roots);

 private:
  struct PendingCall;

  void installScript();
  QJsonObject rootTable() const;
  // The root behind a handle when the current document may reach it, else none.
  const ComPtr<IDispatch>* reachableRoot(int handle) const;
  void startDocument();
  bool admitted(const QString& secret) const;
  QJsonArray invoke(int handle, const QString& member, int flags, const QJsonArray& args);
  QJsonValue toScript(const VARIANT& value);
  Variant fromScript(const QJsonValue& value);

  QWebEnginePage& m_page;
  QWebChannel* m_channel;
  const QString m_secret;
  std::map<QString, int> m_rootIds;                       // published name -> handle
  std::map<int, QString> m_rootOrigins;                   // handle -> origin, "" for any
  std::map<int, ComPtr<IDispatch>> m_roots;               // handles that outlive documents
  std::map<int, ComPtr<IDispatch>> m_handles;             // this document's handles
  std::map<int, std::shared_ptr<PendingCall>> m_pending;  // page calls being waited for
  int m_nextId = 1;
  int m_document = 0;      // counts documents, so a stale page function fails
  bool m_greeted = false;  // the current document's shim has said hello
};

}  // namespace qdx
