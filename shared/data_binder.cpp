#include "shared/data_binder.h"

#include <QVariant>

#include "platform/ado/connection.h"
#include "platform/ado/dialect.h"
#include "platform/ado/recordset.h"
#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/guid.h"
#include "platform/com/memory_stream.h"
#include "platform/com/runtime.h"
#include "platform/http/xmlhttp.h"
#include "platform/vcl/filer.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "platform/zip/archive.h"
#include "shared/language_codes.h"
#include "shared/transfer.h"
#include "shared/transfer_util.h"

namespace qdx {

using vcl::TClassInfo;
namespace msg = data_binder_msg;

namespace {

constexpr HRESULT kInvalidObjRef = static_cast<HRESULT>(0x8001011D);

std::string messageOf(const std::exception& e) {
  if (auto* q = dynamic_cast<const Exception*>(&e)) return q->message();
  return wideToAnsi(utf8ToUtf16(e.what()));
}

void showErrorBox(HWND owner, const std::string& text, const char* caption, UINT extra) {
  const std::u16string wideText = ansiToWide(text);
  const std::u16string wideCaption = ansiToWide(caption);
  MessageBoxW(owner, wideText.c_str(), wideCaption.c_str(), MB_ICONERROR | extra);
}

template <class Handler>
void withException(const std::exception_ptr& ptr, Handler&& handler) {
  try {
    std::rethrow_exception(ptr);
  } catch (const std::exception& e) {
    handler(e);
  } catch (...) {
    handler(Exception("Unknown exception"));
  }
}

bool hasProperty(const QObject& object, const char* name) {
  return object.metaObject()->indexOfProperty(name) >= 0 ||
         object.dynamicPropertyNames().contains(name);
}

std::string controlName(const QObject& control) {
  return wideToAnsi(control.objectName().toStdU16String());
}

// Runs f between DisableControls and EnableControls of the query.
template <class F>
void withControlsDisabled(TADOQuery& query, F&& f) {
  query.DisableControls();
  try {
    f();
  } catch (...) {
    query.EnableControls();
    throw;
  }
  query.EnableControls();
}

}  // namespace

std::string NewTransportID() {
  std::string id;
  for (char c : guidToUtf8(newGuid()))
    if (c != '{' && c != '}' && c != '-') id += c;
  return id;
}

std::string UnmarshalErrorText(HRESULT result) {
  switch (static_cast<std::uint32_t>(result)) {
    case 0x80004002:
      return "E_NOINTERFACE: The final QueryInterface of this function for the requested "
             "interface returned E_NOINTERFACE.";
    case 0x80004005:
      return "E_FAIL: An unspecified error.";
    case 0x8000FFFF:
      return "E_UNEXPECTED: An unexpected error occurred.";
    case 0x8001011D:
      return "The marshalled interface data packet (OBJREF) has an invalid or unknown format "
             "(-2147417827).";
    case 0x80030009:
      return "STG_E_INVALIDPOINTER: pStm is an invalid pointer.";
    case 0x80040154:
      return "REGDB_E_CLASSNOTREG: An error occurred reading the registration database.";
    case 0x800401F0:
      return "CO_E_NOTINITIALIZED: The CoInitialize or OleInitialize function was not called on "
             "the current thread before this function was called.";
    case 0x800401FD:
      return "CO_E_OBJNOTCONNECTED: The object application has been disconnected from the "
             "remoting system (for example, as a result of a call to the CoDisconnectObject "
             "function).";
    case 0x8007000E:
      return "E_OUTOFMEMORY: Out of memory.";
    case 0x80070057:
      return "E_INVALIDARG: One or more arguments are invalid.";
    default:
      return "Unknown failure: " + std::to_string(static_cast<std::int32_t>(result));
  }
}

namespace {

// The columns must be those the request named, where its text names them, before any
// row is read: an answer to another question is refused at its schema.
void checkColumns(const std::vector<std::string>& asked,
                  const std::vector<ado::ColumnInfo>& columns, const std::string& server) {
  if (columns.size() != asked.size())
    throw EUnMarshalRecordsetError(
        Format(msg::kColumnCount,
               {server, static_cast<int>(columns.size()), static_cast<int>(asked.size())}));
  for (std::size_t i = 0; i < asked.size(); ++i)
    if (!asked[i].empty() && !SameText(asked[i], columns[i].name))
      throw EUnMarshalRecordsetError(Format(
          msg::kColumnName,
          {server, wideToAnsi(utf8ToUtf16(columns[i].name)), wideToAnsi(utf8ToUtf16(asked[i]))}));
}

// The record set of an island from its entry of the answer, read from the temporary
// file as it is parsed, within the island's bounds.
ado::RecordsetPtr readRecordset(const BinaryData& content, const TDataIsland& island,
                                const std::string& server) {
  const std::optional<std::vector<std::string>> asked =
      ado::selectedColumnNames(utf16ToUtf8(island.Query->SQLText()));
  ado::LoadLimits limits;
  limits.rows = island.Bounds.rows;
  limits.memory = island.Bounds.memory;
  if (asked)
    limits.checkColumns = [&](const std::vector<ado::ColumnInfo>& columns) {
      checkColumns(*asked, columns, server);
    };
  std::uint64_t at = 0;
  const auto read = [&](std::span<char> buffer) {
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), content.size() - at));
    content.read(at, std::span(reinterpret_cast<std::uint8_t*>(buffer.data()), n));
    at += n;
    return n;
  };
  try {
    return ado::Recordset::loadXml(read, limits);
  } catch (const ado::ResultTooLarge& e) {
    if (e.rows())
      throw EUnMarshalRecordsetError(Format(msg::kTooManyRows, {server, island.Bounds.rows}));
    throw EUnMarshalRecordsetError(
        Format(msg::kRowsTooLarge, {server, island.Bounds.memory >> 20}));
  } catch (const ado::AdoError&) {
    // Bytes that hold no record set in its saved form.
    throw EUnMarshalRecordsetError(Format(msg::kNotARecordset, {server}));
  } catch (const std::bad_alloc&) {
    throw EUnMarshalRecordsetError(msg::kUnmarshalPrefix + UnmarshalErrorText(E_OUTOFMEMORY));
  }
}

}  // namespace

// ---- bound controls

const TClassInfo& TBoundControl::staticClass() {
  static const TClassInfo info("TBoundControl", &vcl::TCollectionItem::staticClass(),
                               vcl::createInstance<TBoundControl>);
  return info;
}

TBoundControl::~TBoundControl() {
  QObject::disconnect(m_destroyed);
}

void TBoundControl::SetDataControl(QObject* control) {
  if (control && !hasProperty(*control, "DataSource"))
    throw EBoundControlDataSourceError(Format(msg::kNoDataSourceProperty, {controlName(*control)}));
  QObject::disconnect(m_destroyed);
  m_dataControl = control;
  if (control) {
    // A control that goes away is forgotten, and so is the field it showed.
    m_destroyed = QObject::connect(control, &QObject::destroyed, [this] {
      m_dataControl = nullptr;
      DataField.clear();
    });
  }
}

void TBoundControl::assign(const vcl::TPersistent& source) {
  if (auto* b = dynamic_cast<const TBoundControl*>(&source)) {
    SetDataControl(b->m_dataControl);
    DataField = b->DataField;
    return;
  }
  vcl::TCollectionItem::assign(source);
}

const TClassInfo& TBoundControls::staticClass() {
  static const TClassInfo info("TBoundControls", &vcl::TCollection::staticClass(),
                               vcl::createInstance<TBoundControls>);
  return info;
}

// ---- islands

const TClassInfo& TDataIsland::staticClass() {
  static const TClassInfo info("TDataIsland", &vcl::TCollectionItem::staticClass(),
                               vcl::createInstance<TDataIsland>);
  return info;
}

const std::string& TDataIsland::TransportID() const {
  if (m_transportID.empty()) m_transportID = NewTransportID();
  return m_transportID;
}

void TDataIsland::assign(const vcl::TPersistent& source) {
  if (auto* i = dynamic_cast<const TDataIsland*>(&source)) {
    AutoBind = i->AutoBind;
    BoundControls.assign(i->BoundControls);
    Query = i->Query;
    DataSource = i->DataSource;
    Bounds = i->Bounds;
    m_transportID = i->TransportID();
    return;
  }
  vcl::TCollectionItem::assign(source);
}

void TDataIsland::Bind() {
  const int idx = index();
  if (!Query) throw EDataIslandQueryBindError(Format(msg::kQueryNilBind, {idx}));
  if (!Query->Recordset())
    throw EDataIslandRecordsetBindError(Format(msg::kRecordsetNilBind, {Query->name()}));
  const bool needsDataSource = BoundControls.count() > 0 || AutoBind;
  if (!DataSource && needsDataSource)
    throw EDataIslandDataSourceBindError(Format(msg::kDataSourceNilBind, {idx}));
  if (DataSource) {
    DataSource->Enabled = true;
    DataSource->DataSet = Query;
  }
  if (AutoBind) {
    if (BoundControls.count() == 0)
      throw EBoundControlAutoBindError(Format(msg::kNoBoundControlsBind, {idx}));
    for (int i = 0; i < BoundControls.count(); ++i) {
      TBoundControl& bound = BoundControls.GetItem(i);
      QObject* control = bound.DataControl();
      if (!control) continue;
      control->setProperty("DataSource", QVariant::fromValue<QObject*>(DataSource));
      if (bound.DataField.empty()) continue;
      if (!hasProperty(*control, "DataField"))
        throw EBoundControlDataFieldError(
            Format(msg::kNoDataFieldProperty, {controlName(*control)}));
      control->setProperty("DataField", QString::fromStdU16String(bound.DataField));
    }
  }
  Query->Open();
}

const TClassInfo& TDataIslands::staticClass() {
  static const TClassInfo info("TDataIslands", &vcl::TCollection::staticClass(),
                               vcl::createInstance<TDataIslands>);
  return info;
}

TDataIslands::~TDataIslands() {
  for (int i = 0; i < count(); ++i) {
    GetItem(i).Query = nullptr;
    GetItem(i).DataSource = nullptr;
  }
}

// ---- binder

const TClassInfo& TADODataBinder::staticClass() {
  static const TClassInfo info("TADODataBinder", &vcl::TComponent::staticClass(),
                               vcl::createInstance<TADODataBinder>);
  return info;
}

TADODataBinder::~TADODataBinder() {
  if (m_dataTransport && m_dataTransport->m_binder == this) m_dataTransport->m_binder = nullptr;
}

void TADODataBinder::SetDataTransport(TDataTransport* transport) {
  if (transport == m_dataTransport) return;
  if (auto* http = dynamic_cast<THTTPDataTransport*>(m_dataTransport);
      http && http->RequestInProgress())
    throw EHTTPRequestThreadBusyError(msg::kThreadBusy);
  if (transport && owner()) {
    for (int i = 0; i < owner()->componentCount(); ++i) {
      auto* other = dynamic_cast<TADODataBinder*>(&owner()->components(i));
      if (other && other != this && other->m_dataTransport == transport)
        throw Exception(Format(msg::kAlreadyAssigned, {transport->name(), other->name()}));
    }
  }
  if (m_dataTransport) m_dataTransport->m_binder = nullptr;
  m_dataTransport = transport;
  if (transport) {
    // A transport serves one binder: the one it served before lets it go.
    if (transport->m_binder && transport->m_binder != this)
      transport->m_binder->m_dataTransport = nullptr;
    transport->m_binder = this;
  }
}

void TADODataBinder::Notification(void* component) {
  if (!component || component == this) return;
  if (component == m_dataTransport) {
    m_dataTransport = nullptr;
    return;
  }
  for (int i = 0; i < m_dataIslands.count(); ++i) {
    TDataIsland& island = m_dataIslands.GetItem(i);
    if (island.Query == component) {
      island.Query = nullptr;
    } else if (island.DataSource == component) {
      island.DataSource = nullptr;
    } else {
      for (int j = 0; j < island.BoundControls.count(); ++j) {
        TBoundControl& bound = island.BoundControls.GetItem(j);
        if (bound.DataControl() == component) {
          bound.SetDataControl(nullptr);
          bound.DataField.clear();
        }
      }
    }
  }
}

// ---- transports

const TClassInfo& TDataTransport::staticClass() {
  static const TClassInfo info("TDataTransport", &vcl::TComponent::staticClass(), nullptr);
  return info;
}

TDataTransport::~TDataTransport() {
  if (m_binder && m_binder->DataTransport() == this) m_binder->Notification(this);
}

void TDataTransport::assignTo(vcl::TPersistent& dest) const {
  if (auto* t = dynamic_cast<TDataTransport*>(&dest)) {
    t->SetActiveDesigner(ActiveDesigner());
    t->SetConnectionString(m_connectionString);
    // The link only: the copy does not become the binder's transport.
    t->m_binder = m_binder;
    t->Password = Password;
    t->UpdateBatch = UpdateBatch;
    t->UserID = UserID;
    return;
  }
  vcl::TComponent::assignTo(dest);
}

void TDataTransport::ValidateDataIslands() const {
  if (!m_binder) throw Exception(msg::kNoBinder);
  TDataIslands& islands = m_binder->DataIslands();
  if (islands.count() == 0) throw Exception(msg::kNoIslands);
  const std::string& binder = m_binder->name();
  for (int i = 0; i < islands.count(); ++i) {
    const TDataIsland& island = islands.GetItem(i);
    if (island.AutoBind && island.BoundControls.count() == 0)
      throw EBoundControlAutoBindError(Format(msg::kAutoBindNoControls, {binder, i}));
    if (!island.DataSource && (island.BoundControls.count() > 0 || island.AutoBind))
      throw EDataIslandDataSourceError(Format(msg::kNoDataSource, {binder, i}));
    if (!island.Query) throw EDataIslandQueryError(Format(msg::kNoQuery, {binder, i}));
  }
}

void TDataTransport::CloseIslandQueries() {
  if (!m_binder) return;
  TDataIslands& islands = m_binder->DataIslands();
  for (int i = 0; i < islands.count(); ++i)
    if (TADOQuery* query = islands.GetItem(i).Query) query->Close();
}

// ---- native transport

const TClassInfo& TNativeDataTransport::staticClass() {
  static const TClassInfo info("TNativeDataTransport", &TDataTransport::staticClass(),
                               vcl::createInstance<TNativeDataTransport>);
  return info;
}

void TNativeDataTransport::runContextCall(ado::Connection& connection) {
  TDataIslands& islands = DataBinder()->DataIslands();
  if (islands.count() != 1 || islands.GetItem(0).Query->tag() != kContextQueryTag) return;
  const TLanguageCodes codes;
  const TLanguageCode* row = codes.FindSystemDefault();
  const std::string code =
      row && !row->Code.empty() ? wideToAnsi(row->Code) : std::string(msg::kDefaultLanguage);
  // The code comes from the fixed table (or the default), never from outside input.
  connection.Execute(ansiToWide(Format(msg::kContextCall, {code})), nullptr,
                     ado::adCmdText | ado::adExecuteNoRecords);
}

void TNativeDataTransport::Execute() {
  if (OnTransferBegin) OnTransferBegin(this);
  ValidateDataIslands();
  std::shared_ptr<ado::Connection> connection = ado::Connection::create();
  try {
    connection->putConnectionString(ConnectionString());
    connection->putCursorLocation(ado::adUseClient);
    connection->Open();
    runContextCall(*connection);
    TDataIslands& islands = DataBinder()->DataIslands();
    for (int i = 0; i < islands.count(); ++i) {
      TDataIsland& island = islands.GetItem(i);
      TADOQuery& query = *island.Query;
      if (query.SQLText().empty()) throw Exception(Format(msg::kNoSQL, {query.name()}));
      withControlsDisabled(query, [&] {
        query.Close();
        query.SetRecordset(nullptr);
        query.Prepared = false;
        query.CursorLocation = ado::adUseClient;
        query.CursorType = ado::adOpenStatic;
        query.LockType = ado::adLockBatchOptimistic;
        query.Connection = connection;
        query.Open();
        // Detached, so that the rows outlive the connection.
        query.Recordset()->putActiveConnection(nullptr);
        query.Connection = nullptr;
        island.Bind();
      });
    }
    if (OnDataAvailable) OnDataAvailable(this);
    if (OnTransferComplete) OnTransferComplete(this);
  } catch (...) {
    if (connection->State() == ado::adStateOpen) connection->Close();
    CloseIslandQueries();
    throw;
  }
  connection->Close();
}

// ---- HTTP transport

const TClassInfo& THTTPDataTransport::staticClass() {
  static const TClassInfo info("THTTPDataTransport", &TDataTransport::staticClass(),
                               vcl::createInstance<THTTPDataTransport>);
  return info;
}

THTTPDataTransport::THTTPDataTransport() : m_self(std::make_shared<THTTPDataTransport*>(this)) {}

THTTPDataTransport::~THTTPDataTransport() {
  *m_self = nullptr;
  if (m_worker)
    m_worker->Terminate();
  else
    TThreadD5::JoinDetached(m_request);  // past its end notice, it ends at once
}

bool THTTPDataTransport::ProcessingComplete() const {
  if (!m_processingComplete) return false;
  // The end notice that set it runs inside the worker, which then frees itself and ends.
  if (TThreadD5::JoinDetached(m_request)) m_request = 0;
  return true;
}

void THTTPDataTransport::SetConnectionString(WideString value) {
  if (value == ConnectionString()) return;
  const auto* row = FindWebConnectionStringInfo(className());
  TDataTransport::SetConnectionString(
      row ? utf8ToUtf16(BuildTransferURL(utf16ToUtf8(value), row->Index)) : std::move(value));
}

void THTTPDataTransport::assignTo(vcl::TPersistent& dest) const {
  TDataTransport::assignTo(dest);
  if (auto* t = dynamic_cast<THTTPDataTransport*>(&dest)) t->Cookies = Cookies;
}

void THTTPDataTransport::Execute() {
  m_processingComplete = false;
  if (OnTransferBegin) OnTransferBegin(this);
  ValidateDataIslands();

  // The worker gets a snapshot of what it sends, so the islands are read here only.
  std::vector<TQueryEntry> entries;
  TDataIslands& islands = DataBinder()->DataIslands();
  for (int i = 0; i < islands.count(); ++i) {
    TDataIsland& island = islands.GetItem(i);
    TADOQuery& query = *island.Query;
    if (query.name().empty()) query.setName("Query" + island.TransportID());
    auto command = std::make_unique<TADOCommand>();
    command->CommandText = query.SQLText();
    command->CommandType = cmdText;
    command->Parameters.assign(query.Parameters);
    command->setTag(query.tag());
    entries.push_back({query.name(), std::move(command)});
  }
  auto copy = std::make_unique<THTTPDataTransport>();
  copy->assign(*this);
  // The worker has its snapshot; its copy must never reach the binder, which belongs
  // to this thread and may be gone before the worker frees the copy.
  copy->m_binder = nullptr;
  auto worker = std::make_unique<THTTPRequestThread>(std::move(copy), std::move(entries));
  std::weak_ptr<THTTPDataTransport*> self = m_self;
  worker->OnException = [self](void* sender, const std::exception& E) {
    if (auto owner = self.lock(); owner && *owner) (*owner)->HandleThreadException(sender, E);
  };
  worker->OnTerminate = [self](TThreadD5* sender) {
    if (auto owner = self.lock(); owner && *owner) (*owner)->ThreadTerminated(sender);
  };
  m_worker = worker.get();
  m_request = TThreadD5::ResumeDetached(std::move(worker));
}

void THTTPDataTransport::AbortAndWait() {
  TThreadD5::CancelAndJoinDetached(m_request);
}

void THTTPDataTransport::HandleThreadException(void* sender, const std::exception& E) {
  CloseIslandQueries();
  if (OnException) {
    OnException(sender, E);
    return;
  }
  std::string text = messageOf(E);
  if (text.empty() || text.back() != '.') text += '.';
  const bool status = dynamic_cast<const data_binder::EHTTPStatusError*>(&E) != nullptr;
  MessageBeep(MB_ICONERROR);
  showErrorBox(GetActiveWindow(), text, status ? msg::kHttpStatusCaption : msg::kErrorCaption,
               MB_TOPMOST);
}

void THTTPDataTransport::ThreadTerminated(TThreadD5* sender) {
  auto* worker = static_cast<THTTPRequestThread*>(sender);
  m_worker = nullptr;
  if (!worker->Succeeded()) {
    // Already reported; a cancelled request brought nothing either.
    CloseIslandQueries();
    m_processingComplete = true;
    return;
  }
  std::exception_ptr failure;
  try {
    ProcessResponseBody(worker->ResponseBody(), worker->ContentEncoding());
  } catch (...) {
    failure = std::current_exception();
  }
  m_processingComplete = true;
  if (!failure) {
    try {
      if (OnDataAvailable) OnDataAvailable(this);
      if (OnTransferComplete) OnTransferComplete(this);
    } catch (...) {
      failure = std::current_exception();
    }
  } else {
    CloseIslandQueries();
  }
  if (failure) {
    withException(failure, [this](const std::exception& e) {
      if (OnException) {
        OnException(this, e);
      } else {
        showErrorBox(nullptr, messageOf(e), msg::kErrorCaption, 0);
      }
    });
  }
}

void THTTPDataTransport::ProcessResponseBody(const BinaryData& body,
                                             const std::u16string& contentEncoding) {
  // The decoded archive stays in its temporary file; only each record set comes into
  // memory, to be read.
  const std::uint64_t bound = kRecordsAnswerBounds.inflated;
  const BinaryData bytes = DecodeAnswer(body, contentEncoding, bound);
  // An answer of another number of entries is refused before any of them is inflated.
  zip::ArchiveReader archive(bytes, AnswerZipLimits(bound));
  const int entries = static_cast<int>(archive.count());
  const int islandCount = DataBinder() ? DataBinder()->DataIslands().count() : 0;
  if (entries != islandCount) {
    if (entries == 0)
      throw EHTTPRequestThreadCountError(Format(msg::kNoDataReturned, {islandCount}));
    if (islandCount == 0)
      throw EHTTPRequestThreadCountError(Format(msg::kNoIslandsForData, {entries}));
    throw EHTTPRequestThreadCountError(Format(msg::kCountMismatch, {entries, islandCount}));
  }
  if (entries == 0) return;

  ComApartment apartment;
  TDataIslands& islands = DataBinder()->DataIslands();
  const std::string server = http::ServerOfUrl(utf16ToUtf8(ConnectionString()));
  for (int i = 0; i < entries; ++i) {
    const std::string name = archive.name(static_cast<std::size_t>(i));
    const std::size_t suffix = sizeof kQueryEntrySuffix - 1;
    if (name.size() < suffix ||
        !SameText(std::string_view(name).substr(name.size() - suffix), kQueryEntrySuffix))
      throw Exception(msg::kUnexpectedFile);
    // Each record set goes to a temporary file as it is inflated, and is parsed from
    // there as it is read: only its rows come into memory.
    TDataIsland& island = islands.GetItem(i);
    const BinaryData content = ReadAnswerFile(archive, static_cast<std::size_t>(i), bound);
    const ado::RecordsetPtr recordset = readRecordset(content, island, server);
    TADOQuery& query = *island.Query;
    withControlsDisabled(query, [&] {
      query.Close();
      query.SetRecordset(nullptr);
      query.Prepared = false;
      query.SetRecordset(recordset);
      island.Bind();
    });
  }
}

// ---- request thread

THTTPRequestThread::THTTPRequestThread(std::unique_ptr<THTTPDataTransport> copy,
                                       std::vector<TQueryEntry> entries)
    : m_transport(std::move(copy)), m_entries(std::move(entries)) {
  SetFreeOnTerminate(true);
}

THTTPRequestThread::~THTTPRequestThread() {
  TerminateAndWait();
}

void THTTPRequestThread::AddCookieHeaders(http::XMLHTTPRequest& request) {
  if (m_transport->Cookies.Count() == 0) return;
  AddCookies(m_transport->Cookies, [&](const std::string& name, const std::string& value) {
    request.setRequestHeader(ansiToWide(name), ansiToWide(value));
  });
}

std::u16string THTTPRequestThread::RequestURL() {
  return m_transport->ConnectionString();
}

Variant THTTPRequestThread::RequestBody() {
  zip::MemoryArchive archive;
  for (const TQueryEntry& entry : m_entries) {
    try {
      archive.add(entry.Name + kQueryEntrySuffix, vcl::WriteComponentToBytes(*entry.Command));
    } catch (const std::exception&) {
      throw Exception(msg::kWriteCommandFailed);
    }
  }
  return MemoryStreamToOleVariant(createMemoryStream(archive.save()).get());
}

void THTTPRequestThread::RaiseStatusError(int status, const std::u16string& text) {
  throw data_binder::EHTTPStatusError(transfer_msg::kHttpStatusError + wideToAnsi(text), status,
                                      text);
}

void THTTPRequestThread::DoHandleException() {
  if (OnException && m_exception) {
    withException(m_exception, [this](const std::exception& e) { OnException(this, e); });
  }
  m_exception = nullptr;
}

void RegisterDataBinderClasses() {
  RegisterADOCommandClasses();
}

}  // namespace qdx
