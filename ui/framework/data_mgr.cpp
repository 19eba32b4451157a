#include "ui/framework/data_mgr.h"

#include "platform/ado/ado_defs.h"
#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/com/ole_error.h"
#include "platform/win/message.h"
#include "platform/win/message_box.h"
#include "shared/browser_window.h"
#include "shared/group_info.h"
#include "shared/transfer.h"
#include "shared/translator.h"
#include "shared/wide_exception.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {

namespace {

// One flag per loaded library: a server-reported failure stops every manager.
// Set by a failed request's worker, read by every manager's thread.
std::atomic<bool> g_connectionLost{false};

// An insert or update item the database refused must not read as written.
template <class Items>
void raiseUnlessWritten(const Items& items) {
  for (int i = 0; i < items.count(); ++i) {
    const auto& item = items.GetItem(i);
    if (item.Committed) continue;
    const WideString& message = item.ErrorMessage;
    bool rowChanged = item.ErrorCode == ado::DB_E_CONCURRENCYVIOLATION;
    for (int e = 0; e < item.UpdateBatchErrors.count(); ++e)
      rowChanged |= item.UpdateBatchErrors.GetItem(e).Number == ado::DB_E_CONCURRENCYVIOLATION;
    if (rowChanged) throw EDataMgrRowChanged(message);
    throw EDataMgrError(message);
  }
}

// The rows the one statement removed; a statement the database refused must not read
// as run.
long rowsDeleted(const TDeletes& deletes) {
  if (deletes.count() == 0) return -1;
  const TDelete& item = deletes.GetItem(0);
  // The delete transfer carries its error as the peer's ANSI text.
  if (!item.Deleted) throw EDataMgrError(ansiToWide(item.ErrorMessage));
  return item.RowsAffected;
}

// A fresh transfer with the settings of one whose request was abandoned.
template <class Transfer>
std::unique_ptr<Transfer> freshCopy(const Transfer& old) {
  auto fresh = std::make_unique<Transfer>();
  fresh->assign(old);
  fresh->OnException = old.OnException;
  return fresh;
}

// What the wait in progress on this thread waits for; empty between waits.
struct AwaitedOnThread {
  const std::function<bool()>* complete = nullptr;
  const std::atomic<bool>* failed = nullptr;
};
thread_local AwaitedOnThread t_awaited;

// A worker's end notice is a message sent to this thread, so the step wakes for sent
// messages; but other messages come too (progress, a window's own), and a step cut short
// by each of them made the bound's 301 steps far less than 30 seconds. The step serves
// them and sleeps on: only the end of the awaited request or of its full length ends it.
// Outside a manager's wait it ends at the first message, as it always did.
void libraryWaitStep() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(TMMDataMgr::kWaitStepMs);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return;
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_SENDMESSAGE) ==
        WAIT_TIMEOUT)
      return;
    const AwaitedOnThread awaited = t_awaited;
    if (!awaited.complete) return;
    processMessages();
    if (*awaited.failed || (*awaited.complete)()) return;
  }
}

}  // namespace

const vcl::TClassInfo& TMMDataMgr::staticClass() {
  static const vcl::TClassInfo info("TMMDataMgr", &vcl::TComponent::staticClass(), nullptr);
  return info;
}

TMMDataMgr::TMMDataMgr()
    : m_httpInserts(std::make_unique<THTTPInsertsTransfer>()),
      m_httpDeletes(std::make_unique<THTTPDeletesTransfer>()),
      m_httpUpdates(std::make_unique<THTTPUpdatesTransfer>()),
      m_httpKeys(std::make_unique<THTTPUniqueKeysTransfer>()) {
  WaitSleep = libraryWaitStep;
  m_query.CursorType = ado::adOpenStatic;
  m_query.LockType = ado::adLockBatchOptimistic;
  TDataIsland& island = m_binder.DataIslands().Add();
  island.AutoBind = false;
  island.Query = &m_query;
  newHTTPTransport();
  auto handler = [this](void* sender, const std::exception& E) { HandleException(sender, E); };
  m_httpInserts->OnException = handler;
  m_httpDeletes->OnException = handler;
  m_httpUpdates->OnException = handler;
  m_httpKeys->OnException = handler;
}

TMMDataMgr::~TMMDataMgr() = default;

void TMMDataMgr::newHTTPTransport() {
  const bool bound = m_httpTransport && m_binder.DataTransport() == m_httpTransport.get();
  m_httpTransport.reset();
  m_httpTransport = std::make_unique<THTTPDataTransport>();
  m_httpTransport->SetConnectionString(m_connectionStr);
  m_httpTransport->Password = m_password;
  m_httpTransport->UserID = m_userID;
  m_httpTransport->Cookies = m_cookies;
  m_httpTransport->OnException = [this](void* sender, const std::exception& E) {
    HandleException(sender, E);
  };
  if (bound) m_binder.SetDataTransport(m_httpTransport.get());
}

void TMMDataMgr::SetConnectionStr(WideString value) {
  m_connectionStr = std::move(value);
  const WideString& wide = m_connectionStr;
  m_nativeTransport.SetConnectionString(wide);
  m_httpTransport->SetConnectionString(wide);
  for (TTransfer* t : std::initializer_list<TTransfer*>{
           &m_nativeInserts, m_httpInserts.get(), &m_nativeDeletes, m_httpDeletes.get(),
           &m_nativeUpdates, m_httpUpdates.get(), &m_nativeKeys, m_httpKeys.get()}) {
    t->SetConnectionString(wide);
  }
}

bool TDataMgrSettings::operator==(const TDataMgrSettings& other) const {
  const auto sameCookies = [](const TCookies& a, const TCookies& b) {
    if (a.Count() != b.Count()) return false;
    for (std::size_t i = 0; i < a.Count(); ++i)
      if (a.GetItem(i).Name != b.GetItem(i).Name || a.GetItem(i).Value != b.GetItem(i).Value)
        return false;
    return true;
  };
  return TransportType == other.TransportType && ConnectionString == other.ConnectionString &&
         sameCookies(Cookies, other.Cookies) && UserID == other.UserID &&
         UserName == other.UserName && Password == other.Password &&
         AttachmentPath == other.AttachmentPath && LibraryPath == other.LibraryPath &&
         BaseKeyCode == other.BaseKeyCode && SiteCode == other.SiteCode && Remote == other.Remote;
}

std::shared_ptr<TMMDataMgr> TDataMgrSettings::NewDataMgr() const {
  auto manager = std::make_shared<TMMDataMgr>();
  manager->ApplySettings(*this);
  return manager;
}

void TMMDataMgr::ApplySettings(const TDataMgrSettings& settings) {
  SetTransportType(settings.TransportType);
  SetCookies(&settings.Cookies);
  SetUserID(settings.UserID);
  SetConnectionStr(settings.ConnectionString);
  AttachmentPath = settings.AttachmentPath;
  LibraryPath = settings.LibraryPath;
  SetPassword(settings.Password);
  UserName = settings.UserName;
  SetBaseKeyCode(settings.BaseKeyCode);
  SetSiteCode(settings.SiteCode);
  SetRemote(settings.Remote);
}

void TMMDataMgr::SetCookies(const TCookies* cookies) {
  if (!cookies) return;
  m_cookies = *cookies;
  m_httpTransport->Cookies = *cookies;
  m_httpDeletes->Cookies().assignCookies(*cookies);
  m_httpUpdates->Cookies().assignCookies(*cookies);
  m_httpInserts->Cookies().assignCookies(*cookies);
}

void TMMDataMgr::SetPassword(WideString value) {
  m_password = std::move(value);
  m_nativeTransport.Password = m_password;
  m_httpTransport->Password = m_password;
}

void TMMDataMgr::SetTransportType(TTransportType value) {
  m_transportType = value;
  if (value == ttNative) m_binder.SetDataTransport(&m_nativeTransport);
  if (value == ttHTTP) m_binder.SetDataTransport(m_httpTransport.get());
}

void TMMDataMgr::SetUserID(WideString value) {
  m_userID = std::move(value);
  const WideString& wide = m_userID;
  m_nativeTransport.UserID = wide;
  m_httpTransport->UserID = wide;
  m_nativeKeys.Payload.UserID = wide;
  m_httpKeys->Payload.UserID = wide;
}

void TMMDataMgr::SetBaseKeyCode(WideString value) {
  m_baseKeyCode = std::move(value);
  m_nativeKeys.Payload.BaseKeyCode = m_baseKeyCode;
  m_httpKeys->Payload.BaseKeyCode = m_baseKeyCode;
}

void TMMDataMgr::SetSiteCode(WideString value) {
  m_siteCode = std::move(value);
  m_nativeKeys.Payload.KeyGenSiteCode = m_siteCode;
  m_httpKeys->Payload.KeyGenSiteCode = m_siteCode;
}

void TMMDataMgr::SetRemote(bool value) {
  m_remote = value;
  m_nativeKeys.Payload.Remote = value;
  m_httpKeys->Payload.Remote = value;
}

TGenerateKeysRequests* TMMDataMgr::KeysRequested() {
  if (m_transportType == ttNative) return &m_nativeKeys.Payload.GenerateKeysRequests;
  if (m_transportType == ttHTTP) return &m_httpKeys->Payload.GenerateKeysRequests;
  return nullptr;
}

bool TMMDataMgr::bConnectionLost() const {
  return m_error || g_connectionLost;
}

void TMMDataMgr::SetbConnectionLost(bool value) {
  g_connectionLost = value;
}

bool TMMDataMgr::skipped() const {
  return g_connectionLost || m_error;
}

// A call made from inside a wait cannot be queued behind the waiting one, which
// resumes only after it has returned; run, it would replace the query and its answer
// would end the other's wait. Calls the flags skip are not refused: they raise nothing.
void TMMDataMgr::refuseWhileWaiting() const {
  if (m_waiting) throw EDataMgrError(TranslateToWide(data_mgr_msg::kBusy));
}

void TMMDataMgr::DoQuery(WideStringView SQL, const std::vector<WideString>& values) {
  if (g_connectionLost) return;
  refuseWhileWaiting();
  m_query.Close();
  m_query.SQL = {WideString(SQL)};
  const std::shared_ptr<TMMDataMgr> alive = weak_from_this().lock();  // past the wait
  const TBoundValues bound(m_query, values);
  QueryExecute();
}

void TMMDataMgr::DoGroupQuery(WideStringView SQL, const TGroupInfo* GroupInfo) {
  if (g_connectionLost) return;
  refuseWhileWaiting();
  m_query.Close();
  m_query.SQL = {WideString(SQL)};
  const std::shared_ptr<TMMDataMgr> alive = weak_from_this().lock();  // past the wait
  // The group's parameters bind for this run only, as DoQuery's values do.
  const TBoundValues bound(m_query, {});
  if (GroupInfo) AppendGroupParameters(*GroupInfo, m_query.Parameters);
  QueryExecute();
}

void TMMDataMgr::QueryExecute() {
  if (skipped()) return;
  refuseWhileWaiting();
  TDataTransport* transport = m_binder.DataTransport();
  if (!transport) throw EDataMgrError(TranslateToWide(data_mgr_msg::kNotConfigured));
  if (transport == m_httpTransport.get()) m_httpTransport->Cookies = m_cookies;
  transport->Execute();
  if (m_transportType == ttHTTP) {
    waitFor([this] { return m_httpTransport->ProcessingComplete(); },
            // A late answer must not land in the query of a later call.
            [this] { newHTTPTransport(); }, [this] { m_httpTransport->AbortAndWait(); });
  }
}

void TMMDataMgr::copyCookiesTo(TCustomHTTPTransfer& transfer) const {
  transfer.Cookies().assignCookies(m_cookies);
}

template <class Transfer>
void TMMDataMgr::runHTTP(std::unique_ptr<Transfer>& transfer) {
  transfer->Execute();
  waitFor([&transfer] { return transfer->ProcessingComplete(); },
          // Freeing the transfer stops its worker and abandons the late answer.
          [&transfer] { transfer = freshCopy(*transfer); },
          [&transfer] { transfer->AbortAndWait(); });
}

void TMMDataMgr::InsertExecute() {
  if (skipped()) return;
  refuseWhileWaiting();
  if (m_transportType == ttNative) {
    m_nativeInserts.SetConnectionString(m_connectionStr);
    m_nativeInserts.Payload.Inserts.clear();
    m_nativeInserts.Payload.Inserts.Add().SetRecordset(m_query.Recordset());
    m_nativeInserts.Execute();
    raiseUnlessWritten(m_nativeInserts.Payload.Inserts);
    return;
  }
  const std::shared_ptr<TMMDataMgr> alive = weak_from_this().lock();  // past the wait
  copyCookiesTo(*m_httpInserts);
  m_httpInserts->SetConnectionString(m_connectionStr);
  m_httpInserts->Payload.Inserts.clear();
  m_httpInserts->Payload.Inserts.Add().SetRecordset(m_query.Recordset());
  runHTTP(m_httpInserts);
  if (!m_error && m_httpInserts->ProcessingComplete())
    raiseUnlessWritten(m_httpInserts->Payload.Inserts);
}

void TMMDataMgr::UpdateExecute() {
  if (skipped()) return;
  refuseWhileWaiting();
  if (m_transportType == ttNative) {
    m_nativeUpdates.SetConnectionString(m_connectionStr);
    m_nativeUpdates.Payload.Updates.clear();
    m_nativeUpdates.Payload.Updates.Add().SetRecordset(m_query.Recordset());
    m_nativeUpdates.Execute();
    raiseUnlessWritten(m_nativeUpdates.Payload.Updates);
    return;
  }
  const std::shared_ptr<TMMDataMgr> alive = weak_from_this().lock();  // past the wait
  copyCookiesTo(*m_httpUpdates);
  m_httpUpdates->SetConnectionString(m_connectionStr);
  m_httpUpdates->Payload.Updates.clear();
  m_httpUpdates->Payload.Updates.Add().SetRecordset(m_query.Recordset());
  runHTTP(m_httpUpdates);
  // A failed request has been shown already and left no answer to read.
  if (!m_error && m_httpUpdates->ProcessingComplete())
    raiseUnlessWritten(m_httpUpdates->Payload.Updates);
}

long TMMDataMgr::DeleteExecute(std::string_view SQL) {
  if (skipped()) return -1;
  refuseWhileWaiting();
  if (m_transportType == ttNative) {
    m_nativeDeletes.SetConnectionString(m_connectionStr);
    m_nativeDeletes.Payload.Deletes.clear();
    m_nativeDeletes.Payload.Deletes.Add().SQL = std::string(SQL);
    m_nativeDeletes.Execute();
    return rowsDeleted(m_nativeDeletes.Payload.Deletes);
  }
  const std::shared_ptr<TMMDataMgr> alive = weak_from_this().lock();  // past the wait
  copyCookiesTo(*m_httpDeletes);
  m_httpDeletes->SetConnectionString(m_connectionStr);
  m_httpDeletes->Payload.Deletes.clear();
  m_httpDeletes->Payload.Deletes.Add().SQL = std::string(SQL);
  runHTTP(m_httpDeletes);
  // A failed request has been shown already and left no answer to read.
  if (m_error || !m_httpDeletes->ProcessingComplete()) return -1;
  return rowsDeleted(m_httpDeletes->Payload.Deletes);
}

long TMMDataMgr::DoDelete(std::string_view KeyValue, std::string_view KeyField,
                          std::string_view TableName) {
  if (g_connectionLost) return -1;
  refuseWhileWaiting();
  std::string literal = "'";
  for (char c : KeyValue) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  literal += '\'';
  const std::string sql =
      "DELETE FROM " + std::string(TableName) + " WHERE " + std::string(KeyField) + " = " + literal;
  // The statement travels as text, so it must read back as exactly these parts: a
  // table the system writes, one plain column name and the value.
  const auto parsed = ParseDeleteStatement(sql);
  if (!parsed || parsed->Table != AnsiUpperCase(TableName) || parsed->Column != KeyField ||
      parsed->Value != KeyValue) {
    throw EDataMgrError(TranslateFmtToWide(data_mgr_msg::kNotAllowedName,
                                           {std::string(TableName), std::string(KeyField)}));
  }
  return DeleteExecute(sql);
}

TGenerateKeysRequests* TMMDataMgr::GetNewKeys(int HowMany, TIDType KeyType) {
  if (g_connectionLost) return nullptr;
  refuseWhileWaiting();
  auto addRequest = [&](TGenerateKeysRequests& requests) {
    requests.clear();
    TGenerateKeysRequest& request = requests.Add();
    request.HowMany = HowMany;
    request.KeyType = KeyType;
  };
  if (m_transportType == ttNative) {
    TGenerateKeysRequests& requests = m_nativeKeys.Payload.GenerateKeysRequests;
    addRequest(requests);
    m_nativeKeys.Execute();
    return requests.count() > 0 ? &requests : nullptr;
  }
  if (m_transportType == ttHTTP) {
    const std::shared_ptr<TMMDataMgr> alive = weak_from_this().lock();  // past the wait
    addRequest(m_httpKeys->Payload.GenerateKeysRequests);
    m_error = false;
    copyCookiesTo(*m_httpKeys);
    runHTTP(m_httpKeys);
    TGenerateKeysRequests& requests = m_httpKeys->Payload.GenerateKeysRequests;
    return requests.count() > 0 ? &requests : nullptr;
  }
  return nullptr;
}

void TMMDataMgr::waitFor(const std::function<bool()>& isComplete,
                         const std::function<void()>& cancel, const std::function<void()>& join) {
  // The messages served below may free the manager's last owner.
  const std::shared_ptr<TMMDataMgr> alive = weak_from_this().lock();
  m_waiting = true;
  struct EndWait {
    bool& waiting;
    AwaitedOnThread outer;
    ~EndWait() {
      waiting = false;
      t_awaited = outer;
    }
  } endWait{m_waiting, t_awaited};
  t_awaited = {&isComplete, &m_error};
  int sleeps = 0;
  while (!isComplete() && !m_error) {
    processMessages();
    // Messages may have completed the request; do not sleep past the answer.
    if (isComplete() || m_error) break;
    WaitSleep();
    if (++sleeps > kMaxWaitSleeps) {
      cancel();
      throw EHTTPDataTransportError(Translate(data_mgr_msg::kTimeout));
    }
  }
  // A failed request ends the wait from inside its worker, which has yet to deliver
  // its end notice: left waiting for this thread to serve it, the worker would outlive
  // the call, at worst until process exit, where it ran on while statics were torn down.
  if (!isComplete()) join();
}

std::u16string TMMDataMgr::messageFor(const std::exception& E) const {
  if (dynamic_cast<const EHTTPDataTransferError*>(&E))
    return TranslateToWide(data_mgr_msg::kUnrecoverable);
  return HTTPErrorText(E, m_httpTransport->ConnectionString());
}

void TMMDataMgr::HandleException(void* /*sender*/, const std::exception& E) {
  if (g_connectionLost || m_error.exchange(true)) return;
  // The server itself reported the failure: no manager of the library may go on.
  if (dynamic_cast<const EHTTPDataTransferError*>(&E)) g_connectionLost = true;
  try {
    WideMessageDlg(messageFor(E), mtError, {mbOK});
  } catch (const std::exception& failure) {
    // The box itself failed: the beep tells the user even if this one fails too.
    ShowErrorMessage(ExceptionMessageText(failure));
  }
}

}  // namespace qdx
