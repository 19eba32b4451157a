#include "platform/browser/script_bridge.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <chrono>
#include <cmath>
#include <limits>

#include "platform/base/date_time.h"
#include "platform/com/com_error.h"
#include "platform/com/late_bound.h"
#include "platform/com/object.h"
#include "platform/com/safearray.h"

namespace qdx {
namespace {

constexpr char kShimScript[] = "qdx-bridge";
constexpr char kRelayScript[] = "qdx-bridge-relay";
constexpr char kChannelObject[] = "qdxbridge";

// 128 bits from the system's generator: secrets, document tokens and handles, none of
// which a page can guess.
QString randomToken() {
  QString token;
  for (int k = 0; k < 4; ++k)
    token += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
  return token;
}

QString resourceText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw ComError(E_FAIL, u"The browser resource " + path.toStdU16String() + u" is missing.");
  return QString::fromUtf8(file.readAll());
}

// Fills EXCEPINFO from the error in flight; Invoke's answer for a failed call.
HRESULT reportInvokeError(EXCEPINFO* info) {
  HRESULT code = E_FAIL;
  std::u16string text;
  try {
    throw;
  } catch (const ComError& e) {
    code = e.hr();
    text = e.description();
  } catch (const std::exception& e) {
    text = QString::fromUtf8(e.what()).toStdU16String();
  }
  if (!info) return code;
  *info = EXCEPINFO{};
  info->scode = code;
  info->bstrDescription = Bstr(text).detach();
  return DISP_E_EXCEPTION;
}

std::vector<Variant> argumentsOf(const DISPPARAMS* params) {
  std::vector<Variant> args;
  if (params)
    for (UINT k = params->cArgs; k > 0; --k) args.emplace_back(params->rgvarg[k - 1]);
  return args;
}

double millisecondsFromDate(DATE date) {
  using namespace std::chrono;
  if (!std::isfinite(date)) throw ComError(E_INVALIDARG, u"The date is not a number.");
  const sys_time<milliseconds> wall = timeFromDate<milliseconds>(date);
  const sys_seconds whole = floor<seconds>(wall);
  const sys_seconds utc = fromLocalTime(local_seconds{whole.time_since_epoch()});
  return static_cast<double>(duration_cast<milliseconds>(utc.time_since_epoch()).count() +
                             (wall - whole).count());
}

// A page's Date: getTime gives its milliseconds since 1970 as VT_R8.
class TScriptDate final : public ComObject<IDispatch> {
 public:
  explicit TScriptDate(double milliseconds) : m_milliseconds(milliseconds) {}
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    if (count != 1 || !names[0] ||
        QString::fromStdU16String(names[0]).compare("getTime", Qt::CaseInsensitive) != 0) {
      for (UINT k = 0; k < count; ++k) ids[k] = DISPID_UNKNOWN;
      return DISP_E_UNKNOWNNAME;
    }
    ids[0] = kGetTime;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (id != kGetTime) return DISP_E_MEMBERNOTFOUND;
    if (result) Variant(m_milliseconds).detach(result);
    return S_OK;
  }

 private:
  static constexpr DISPID kGetTime = 1;
  const double m_milliseconds;
};

// A page's function: member 0 calls it through the bridge of its document.
class TPageFunction final : public ComObject<IDispatch> {
 public:
  TPageFunction(TScriptBridge* bridge, QString document, int fnId)
      : m_bridge(bridge), m_document(std::move(document)), m_fnId(fnId) {}
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID,
                                          DISPID* ids) override {
    if (!ids) return E_POINTER;
    for (UINT k = 0; k < count; ++k) ids[k] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT*) override {
    if (id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
    try {
      if (!m_bridge) throw ComError(E_FAIL, u"The page of this function is gone.");
      Variant value = m_bridge->CallPageFunction(m_document, m_fnId, argumentsOf(params));
      if (result) value.detach(result);
      return S_OK;
    } catch (...) {
      return reportInvokeError(info);
    }
  }

 private:
  QPointer<TScriptBridge> m_bridge;
  const QString m_document;  // the token of the document that passed it
  const int m_fnId;
};

// A call's answer: [true, value] or [false, description, HRESULT].
QJsonArray failure(HRESULT hr, const std::u16string& description) {
  return QJsonArray{false, QString::fromStdU16String(description), static_cast<int>(hr)};
}

}  // namespace

struct TScriptBridge::PendingCall {
  QString document;  // the token of the document asked
  bool done = false;
  bool ok = false;
  bool gone = false;  // its document ended first
  QJsonValue value;
  QEventLoop* loop = nullptr;
};

bool TScriptBridge::Root::admits(const QUrl& url) const {
  switch (scope) {
    case AnyPage:
      return true;
    case Origin:
      return !OriginText(url).isEmpty() && OriginText(url) == OriginText(where);
    case Page:
      return SameOriginAndPath(url, where);
  }
  return false;
}

TScriptBridge::TScriptBridge(QWebEnginePage& page)
    : QObject(&page), m_page(page), m_channel(new QWebChannel(this)), m_secret(randomToken()) {
  m_channel->registerObject(kChannelObject, this);
  // The channel's transport exists only in the relay's world, out of page script's reach.
  m_page.setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
  // A navigation ends the document that was there, whatever that document answers.
  connect(&m_page, &QWebEnginePage::loadStarted, this, &TScriptBridge::endDocument);
  connect(&m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
    if (!m_document.isEmpty() && OriginText(url) != m_documentOrigin) endDocument();
  });
  installScripts();
}

TScriptBridge::~TScriptBridge() {
  for (auto& [id, pending] : m_pending) {
    pending->gone = true;
    if (pending->loop) pending->loop->quit();
  }
}

void TScriptBridge::Publish(const QString& name, IDispatch* object) {
  publish(name, object, Root::AnyPage, QUrl());
}

void TScriptBridge::PublishFor(const QUrl& origin, const QString& name, IDispatch* object) {
  if (OriginText(origin).isEmpty()) throw ComError(E_INVALIDARG, u"The origin names no host.");
  publish(name, object, Root::Origin, origin);
}

void TScriptBridge::PublishAt(const QUrl& page, const QString& name, IDispatch* object) {
  if (OriginText(page).isEmpty())
    throw ComError(E_INVALIDARG, u"The page's address names no host.");
  publish(name, object, Root::Page, page.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment));
}

void TScriptBridge::publish(const QString& name, IDispatch* object, Root::Scope scope,
                            const QUrl& where) {
  auto found = m_roots.find(name);
  // A name moved to other pages gets a new handle, so that nothing the old pages'
  // documents kept reaches the new object.
  const bool reuse =
      found != m_roots.end() && found->second.scope == scope &&
      (scope == Root::AnyPage ||
       (scope == Root::Origin && OriginText(found->second.where) == OriginText(where)) ||
       (scope == Root::Page && SameOriginAndPath(found->second.where, where)));
  Root root;
  root.handle = reuse ? found->second.handle : randomToken();
  root.object = ComPtr<IDispatch>(object);
  root.scope = scope;
  root.where = where;
  m_roots[name] = std::move(root);
  installScripts();
  if (!m_document.isEmpty()) emit rootsChanged(m_document, rootTable());
}

QJsonObject TScriptBridge::rootTable() const {
  QJsonObject roots;
  if (m_document.isEmpty()) return roots;
  const QUrl url = m_page.url();
  for (const auto& [name, root] : m_roots)
    if (root.admits(url)) roots.insert(name, root.handle);
  return roots;
}

void TScriptBridge::installScripts() {
  // The page's half learns which names a document may define before the relay
  // answers, so that a page's first script finds them; it holds no handle or secret.
  QJsonObject names;
  for (const auto& [name, root] : m_roots) {
    const QString path = root.where.path(QUrl::FullyEncoded);
    names.insert(name, QJsonArray{static_cast<int>(root.scope), OriginText(root.where),
                                  path.isEmpty() ? QStringLiteral("/") : path});
  }
  const auto install = [this](const char* name, QWebEngineScript::ScriptWorldId world,
                              const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    for (const QWebEngineScript& old : m_page.scripts().find(name)) m_page.scripts().remove(old);
    m_page.scripts().insert(script);
  };
  // Each half is one closure, so that neither QWebChannel nor anything of the bridge
  // becomes a global of its world but the published names.
  if (m_page.scripts().find(kRelayScript).isEmpty()) {
    const QJsonObject config{{"secret", m_secret}};
    install(kRelayScript, QWebEngineScript::ApplicationWorld,
            "(function () {\n" + resourceText(":/qtwebchannel/qwebchannel.js") +
                "\nconst config = " +
                QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact)) + ";\n" +
                resourceText(":/qdxbrowser/bridge_relay.js") + "\n})();\n");
  }
  install(kShimScript, QWebEngineScript::MainWorld,
          "(function () {\nconst config = " +
              QString::fromUtf8(
                  QJsonDocument(QJsonObject{{"roots", names}}).toJson(QJsonDocument::Compact)) +
              ";\n" + resourceText(":/qdxbrowser/bridge_shim.js") + "\n})();\n");
}

bool TScriptBridge::admitted(const QString& secret, const QString& token) const {
  return secret == m_secret && !m_document.isEmpty() && token == m_document &&
         OriginText(m_page.url()) == m_documentOrigin;
}

ComPtr<IDispatch> TScriptBridge::reachable(const QString& handle) const {
  const QUrl url = m_page.url();
  if (m_document.isEmpty() || OriginText(url) != m_documentOrigin) return {};
  for (const auto& [name, root] : m_roots)
    if (root.handle == handle) return root.admits(url) ? root.object : ComPtr<IDispatch>();
  auto held = m_handles.find(handle);
  if (held == m_handles.end() || held->second.document != m_document) return {};
  return held->second.object;
}

void TScriptBridge::endDocument() {
  m_document.clear();
  m_documentOrigin.clear();
  m_handles.clear();
  for (auto& [id, pending] : m_pending) {
    pending->gone = true;
    if (pending->loop) pending->loop->quit();
  }
}

QJsonObject TScriptBridge::hello(const QString& secret, const QString& location) {
  if (secret != m_secret) return {};
  // The relay tells where its document is, and the page must show the same origin: a
  // document the page has not committed yet asks again, an old one's late hello finds
  // the page elsewhere.
  const QString origin = OriginText(QUrl(location));
  if (origin != OriginText(m_page.url())) return {};
  endDocument();
  m_document = randomToken();
  m_documentOrigin = origin;
  return QJsonObject{{"token", m_document}, {"roots", rootTable()}};
}

void TScriptBridge::call(const QString& secret, const QString& token, int callId,
                         const QString& handle, const QString& member, int flags,
                         const QJsonArray& args) {
  if (!admitted(secret, token)) {
    emit callDone(token, callId, failure(E_ACCESSDENIED, u"The call was refused."));
    return;
  }
  // The call runs later from a timer, outside the browser's message task and outside
  // any posted event: a nested event loop there (a page function it calls, a modal
  // window) would not get the browser's own work, and the page would stall.
  // A call of a document that has gone meanwhile is dropped.
  QTimer::singleShot(1, this, [this, token, callId, handle, member, flags, args] {
    if (admitted(m_secret, token))
      emit callDone(token, callId, invoke(handle, member, flags, args));
  });
}

QJsonArray TScriptBridge::invoke(const QString& handle, const QString& member, int flags,
                                 const QJsonArray& args) {
  try {
    const ComPtr<IDispatch> target = reachable(handle);
    if (!target) throw ComError(E_INVALIDARG, u"The object is no longer available to this page.");
    std::vector<Variant> values;
    for (const QJsonValue& arg : args) values.push_back(fromScript(arg));
    const WORD how = flags == DISPATCH_PROPERTYPUT ? DISPATCH_PROPERTYPUT
                                                   : DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    Variant result = LateBound(target).invoke(member.toStdU16String(), how, std::move(values));
    return QJsonArray{true, toScript(result)};
  } catch (const ComError& e) {
    return failure(e.hr(), e.description());
  } catch (const std::exception& e) {
    return failure(E_FAIL, QString::fromUtf8(e.what()).toStdU16String());
  }
}

void TScriptBridge::release(const QString& secret, const QString& token, const QString& handle) {
  if (admitted(secret, token)) m_handles.erase(handle);
}

void TScriptBridge::pageCallDone(const QString& secret, const QString& token, int callId, bool ok,
                                 const QJsonArray& valueList) {
  if (!admitted(secret, token)) return;
  auto found = m_pending.find(callId);
  if (found == m_pending.end() || found->second->document != token) return;
  PendingCall& pending = *found->second;
  pending.done = true;
  pending.ok = ok;
  pending.value = valueList.isEmpty() ? QJsonValue() : valueList.first();
  if (pending.loop) pending.loop->quit();
}

Variant TScriptBridge::CallPageFunction(const QString& document, int fnId,
                                        const std::vector<Variant>& args) {
  if (m_document.isEmpty() || document != m_document)
    throw ComError(E_FAIL, u"The page of this function is gone.");
  QJsonArray encoded;
  for (const Variant& arg : args) encoded.append(toScript(arg));
  const int callId = m_nextCall++;
  auto pending = std::make_shared<PendingCall>();
  pending->document = document;
  m_pending[callId] = pending;
  QPointer<TScriptBridge> self(this);
  {
    QEventLoop loop;
    pending->loop = &loop;
    QTimer::singleShot(kPageCallTimeoutMs, &loop, &QEventLoop::quit);
    emit pageCall(document, callId, fnId, encoded);
    // The page's calls are served in here, so a handler can answer before we return.
    if (!pending->done && !pending->gone) loop.exec();
    pending->loop = nullptr;
  }
  if (self) m_pending.erase(callId);
  if (pending->done && !pending->ok)
    throw ComError(E_FAIL, pending->value.toString().toStdU16String());
  if (pending->done && self) return fromScript(pending->value);
  if (pending->gone || !self) throw ComError(E_FAIL, u"The page of this function is gone.");
  throw ComError(E_FAIL, u"The page function did not answer in time.");
}

QJsonValue TScriptBridge::toScript(const VARIANT& value) {
  Variant v;
  if (const HRESULT hr = VariantCopyInd(&v, &value); FAILED(hr)) throw ComError(hr);
  if (v.vt & VT_ARRAY) {
    SafeArray array = SafeArray::attach(std::exchange(v.parray, nullptr));
    v.vt = VT_EMPTY;
    if (array.dims() != 1)
      throw ComError(E_INVALIDARG, u"Only one-dimensional arrays reach a page.");
    QJsonArray items;
    for (LONG k = array.lowerBound(); k <= array.upperBound(); ++k)
      items.append(toScript(array.getVariant({k})));
    return items;
  }
  switch (v.vt) {
    case VT_EMPTY:
      return QJsonObject{{"$u", 1}};
    case VT_NULL:
      return QJsonValue(QJsonValue::Null);
    case VT_BSTR:
      return QString::fromStdU16String(v.toString());
    case VT_BOOL:
      return v.boolVal != VARIANT_FALSE;
    case VT_DATE:
      return QJsonObject{{"$date", millisecondsFromDate(v.date)}};
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      ComPtr<IDispatch> object = v.punkVal ? v.toDispatch() : ComPtr<IDispatch>();
      if (!object) return QJsonValue(QJsonValue::Null);
      const QString handle = randomToken();
      m_handles[handle] = Held{object, m_document};
      return QJsonObject{{"$obj", handle}};
    }
    case VT_ERROR:
      if (v.scode == DISP_E_PARAMNOTFOUND) return QJsonObject{{"$u", 1}};
      return static_cast<double>(v.scode);
    default:
      return v.toDouble();
  }
}

Variant TScriptBridge::fromScript(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Null:
      return Variant::null();
    case QJsonValue::Bool:
      return Variant(value.toBool());
    case QJsonValue::Double: {
      const double number = value.toDouble();
      if (std::trunc(number) == number && number >= std::numeric_limits<LONG>::min() &&
          number <= std::numeric_limits<LONG>::max())
        return Variant(static_cast<int>(number));
      return Variant(number);
    }
    case QJsonValue::String:
      return Variant(value.toString().toStdU16String());
    case QJsonValue::Object: {
      const QJsonObject object = value.toObject();
      if (object.contains("$u")) return Variant();
      if (object.contains("$obj")) {
        const ComPtr<IDispatch> target = reachable(object.value("$obj").toString());
        if (!target)
          throw ComError(E_INVALIDARG, u"The object is no longer available to this page.");
        return Variant(target.get());
      }
      if (object.contains("$date"))
        return Variant(makeObject<TScriptDate>(object.value("$date").toDouble()).get());
      if (object.contains("$fn"))
        return Variant(
            makeObject<TPageFunction>(this, m_document, object.value("$fn").toInt()).get());
      break;
    }
    default:
      break;
  }
  throw ComError(E_INVALIDARG, u"The page passed a value of a kind the bridge does not carry.");
}

}  // namespace qdx
