#include "shared/transfer.h"

#include "platform/ado/connection.h"
#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/guid.h"
#include "platform/com/memory_stream.h"
#include "platform/com/ole_error.h"
#include "platform/com/runtime.h"
#include "platform/http/xmlhttp.h"
#include "platform/vcl/filer.h"
#include "platform/win/message_box.h"
#include "shared/activities_transfer.h"
#include "shared/browser_window.h"
#include "shared/data_binder.h"
#include "shared/mail_merge_attachments_transfer.h"
#include "shared/record_transfers.h"
#include "shared/sales_library_files_transfer.h"
#include "shared/transfer_util.h"
#include "shared/unique_keys_transfer.h"
#include "shared/wide_string_util.h"

namespace qdx {

using vcl::TClassInfo;
namespace prop = vcl::prop;

// ---- cookies as streamed

const TClassInfo& TCookieItem::staticClass() {
  static const TClassInfo info("TCookie", &vcl::TCollectionItem::staticClass(),
                               vcl::createInstance<TCookieItem>,
                               {prop::wideString("Name", prop::field(&TCookieItem::Name)),
                                prop::wideString("Value", prop::field(&TCookieItem::Value))});
  return info;
}

void TCookieItem::assign(const vcl::TPersistent& source) {
  if (auto* cookie = dynamic_cast<const TCookieItem*>(&source)) {
    Name = cookie->Name;
    Value = cookie->Value;
    return;
  }
  vcl::TCollectionItem::assign(source);
}

const TClassInfo& TCookieCollection::staticClass() {
  static const TClassInfo info("TCookies", &vcl::TCollection::staticClass(),
                               vcl::createInstance<TCookieCollection>);
  return info;
}

TCookies TCookieCollection::toCookies() const {
  TCookies result;
  for (int i = 0; i < count(); ++i) {
    TCookie& cookie = result.Add();
    cookie.Name = items(i).Name;
    cookie.Value = items(i).Value;
  }
  return result;
}

void TCookieCollection::assignCookies(const TCookies& cookies) {
  clear();
  for (std::size_t i = 0; i < cookies.Count(); ++i) {
    TCookieItem& item = add();
    item.Name = cookies.GetItem(i).Name;
    item.Value = cookies.GetItem(i).Value;
  }
}

namespace {
// How much of an error page its reader sees.
constexpr std::uint64_t kErrorPageBytes = 1u << 20;

struct ModuleClassesOwner {
  ~ModuleClassesOwner() { vcl::UnRegisterModuleClasses(this); }
};
}  // namespace

void RegisterTransferClasses() {
  vcl::RegisterClass(TCookieItem::staticClass());
  vcl::RegisterClass(TCookieCollection::staticClass());
  RegisterActivitiesClasses();
  RegisterUniqueKeysClasses();
  RegisterRecordTransferClasses();
  RegisterSalesLibraryFilesClasses();
  RegisterMailMergeAttachmentsClasses();
  RegisterDataBinderClasses();
  // The table is the process's; the classes are this module's copies. Made after the
  // first registration (and with it the table), so it goes before the table.
  static const ModuleClassesOwner owner;
}

void ShowTransferErrorBox(const std::exception& E, bool beep) {
  if (beep) MessageBeep(MB_ICONERROR);
  std::u16string text;
  if (auto* e = dynamic_cast<const Exception*>(&E)) {
    text = ansiToWide(e->message());
  } else {
    text = utf8ToUtf16(E.what());
  }
  std::u16string caption = ansiToWide(transfer_msg::kErrorCaption);
  MessageBoxW(nullptr, text.c_str(), caption.c_str(), MB_ICONERROR);
}

std::u16string HTTPStatusFailureText(int statusCode, std::u16string_view statusText,
                                     std::u16string_view url) {
  if (statusCode == 405 || statusCode == 406)
    return WideFormat(transfer_msg::kHTTPUrlError, {std::u16string(url)});
  return std::u16string(transfer_msg::kHTTPStatusError) + std::u16string(statusText) + u" (" +
         utf8ToUtf16(std::to_string(statusCode)) + u")";
}

std::u16string HTTPFailureText(const std::exception& E, std::u16string_view url) {
  try {
    if (auto* e = dynamic_cast<const EOleSysError*>(&E)) {
      const HRESULT hr = e->ErrorCode();
      if (hr == static_cast<HRESULT>(0x80072EE7))
        return WideFormat(transfer_msg::kHTTPNameNotResolved, {std::u16string(url)});
      if (hr == static_cast<HRESULT>(0x80072EFD) || hr == static_cast<HRESULT>(0x800C0004)) {
        const std::string server = GetServerFromURL(WideToAnsi(url));
        return server.empty() ? std::u16string(transfer_msg::kHTTPCannotConnect)
                              : WideFormat(transfer_msg::kHTTPCannotConnectTo,
                                           {WideUpperCase(AnsiToWide(server))});
      }
      return AnsiToWide(e->message());
    }
    if (auto* e = dynamic_cast<const EHTTPStatusError*>(&E))
      return HTTPStatusFailureText(e->StatusCode, e->StatusText, url);
    // The data transport's status failure reads as the transfers' one.
    if (auto* e = dynamic_cast<const data_binder::EHTTPStatusError*>(&E))
      return HTTPStatusFailureText(e->StatusCode, e->StatusText, url);
    if (auto* e = dynamic_cast<const ComError*>(&E)) return e->description();
    if (auto* e = dynamic_cast<const Exception*>(&E)) return AnsiToWide(e->message());
    return utf8ToUtf16(E.what());
  } catch (const std::exception& e) {
    // Building the text failed: that failure's message stands for it.
    return utf8ToUtf16(e.what());
  }
}

namespace {

// Calls handler with the exception object behind ptr.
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

bool isTrue(const std::u16string& value) {
  std::string text = wideToAnsi(value);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text == "TRUE";
}

}  // namespace

// ---- TTransfer

const TClassInfo& TTransfer::staticClass() {
  static const TClassInfo info(
      "TTransfer", &vcl::TComponent::staticClass(), nullptr,
      {prop::wideString("ConnectionString", prop::methods(&TTransfer::ConnectionString,
                                                          &TTransfer::SetConnectionString))});
  return info;
}

void TTransfer::SetConnectionString(WideString value) {
  if (value == m_connectionString) return;
  m_connectionString = std::move(value);
  if (!isHTTPTransfer()) return;
  if (const auto* row = FindWebConnectionStringInfo(className()))
    m_connectionString = utf8ToUtf16(BuildTransferURL(utf16ToUtf8(m_connectionString), row->Index));
}

void TTransfer::WriteToStream(IStream* stream) const {
  vcl::WriteComponentToStream(*stream, *this);
}

void TTransfer::ReadFromStream(IStream* stream) {
  stream->Seek(0, STREAM_SEEK_SET, nullptr);
  vcl::ReadComponentFromStream(
      *stream, *this, [this](vcl::TReader& reader, const std::string& message, bool& handled) {
        ReaderError(reader, message, handled);
      });
}

void TTransfer::ReadFromData(const BinaryData& component, std::uint64_t maxHeld) {
  vcl::ReadComponentFromData(
      component, *this,
      [this](vcl::TReader& reader, const std::string& message, bool& handled) {
        ReaderError(reader, message, handled);
      },
      maxHeld);
}

void TTransfer::ReaderError(vcl::TReader&, const std::string&, bool& handled) {
  // The server may know properties a class of ours does not: skip them quietly.
  handled = true;
}

void TTransfer::assignTo(vcl::TPersistent& dest) const {
  if (auto* transfer = dynamic_cast<TTransfer*>(&dest)) {
    transfer->SetConnectionString(m_connectionString);
    return;
  }
  vcl::TComponent::assignTo(dest);
}

// ---- TCustomHTTPTransfer

const TClassInfo& TCustomHTTPTransfer::staticClass() {
  static const TClassInfo info("TCustomHTTPTransfer", &TTransfer::staticClass(), nullptr,
                               {prop::object("Cookies", &TCustomHTTPTransfer::m_cookies)});
  return info;
}

TCustomHTTPTransfer::TCustomHTTPTransfer() : m_self(std::make_shared<TCustomHTTPTransfer*>(this)) {}

TCustomHTTPTransfer::~TCustomHTTPTransfer() {
  *m_self = nullptr;
  if (m_worker)
    m_worker->Terminate();
  else
    TThreadD5::JoinDetached(m_request);  // past its end notice, it ends at once
}

bool TCustomHTTPTransfer::ProcessingComplete() const {
  if (!m_processingComplete) return false;
  // The end notice that set it runs inside the worker, which then frees itself and ends.
  if (TThreadD5::JoinDetached(m_request)) m_request = 0;
  return true;
}

void TCustomHTTPTransfer::assignTo(vcl::TPersistent& dest) const {
  if (auto* transfer = dynamic_cast<TCustomHTTPTransfer*>(&dest)) {
    transfer->m_cookies.assign(m_cookies);
    transfer->SetConnectionString(ConnectionString());
    return;
  }
  TTransfer::assignTo(dest);
}

std::unique_ptr<TCustomHTTPRequestThread> TCustomHTTPTransfer::CreateRequestThread() {
  // The private copy: a new object of this very class, assigned from this one.
  std::unique_ptr<vcl::TPersistent> object = classType().create();
  std::unique_ptr<TCustomHTTPTransfer> copy(static_cast<TCustomHTTPTransfer*>(object.release()));
  copy->assign(*this);
  return std::make_unique<TCustomHTTPRequestThread>(std::move(copy));
}

void TCustomHTTPTransfer::Execute() {
  m_processingComplete = false;
  if (OnTransferBegin) OnTransferBegin(this);
  std::unique_ptr<TCustomHTTPRequestThread> worker = CreateRequestThread();
  std::weak_ptr<TCustomHTTPTransfer*> self = m_self;
  worker->ExceptionHandler = [self](void* sender, const std::exception& E) {
    if (auto owner = self.lock(); owner && *owner) (*owner)->HandleThreadException(sender, E);
  };
  worker->OnTerminate = [self](TThreadD5* sender) {
    if (auto owner = self.lock(); owner && *owner) (*owner)->ThreadTerminated(sender);
  };
  m_worker = worker.get();
  m_request = TThreadD5::ResumeDetached(std::move(worker));
}

void TCustomHTTPTransfer::Cancel() {
  if (m_worker) m_worker->Terminate();
}

void TCustomHTTPTransfer::AbortAndWait() {
  TThreadD5::CancelAndJoinDetached(m_request);
}

void TCustomHTTPTransfer::HandleThreadException(void* sender, const std::exception& E) {
  if (OnException) {
    OnException(sender, E);
  } else {
    ShowTransferErrorBox(E, true);
  }
}

void TCustomHTTPTransfer::ThreadTerminated(TThreadD5* sender) {
  auto* worker = static_cast<TCustomHTTPRequestThread*>(sender);
  // A transfer cancelled after its worker looked at the flag still ignores the answer.
  if (worker->Succeeded() && !worker->TerminateRequested()) {
    std::exception_ptr failure;
    try {
      HandleResponse(worker->ResponseBody(), worker->ContentEncoding());
    } catch (...) {
      failure = std::current_exception();
    }
    m_processingComplete = true;
    if (!failure) {
      try {
        if (OnTransferComplete) OnTransferComplete(this);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    if (failure) {
      withException(failure, [this](const std::exception& e) {
        if (OnException) {
          OnException(this, e);
        } else {
          ShowTransferErrorBox(e, false);
        }
      });
    }
  } else {
    m_processingComplete = true;
  }
  m_worker = nullptr;
}

void TCustomHTTPTransfer::HandleResponse(const BinaryData& body,
                                         const std::u16string& contentEncoding) {
  std::unique_ptr<vcl::TPersistent> object = classType().create();
  auto& answer = static_cast<TCustomHTTPTransfer&>(*object);
  const AnswerBounds bounds = AnswerLimits();
  BinaryData component;
  {
    // Each stage goes to a temporary file as it is inflated, and the decoded archive
    // goes before the component is read out of its entry: the documents it carries
    // stay in that file, never in memory.
    const BinaryData archive = DecodeAnswer(body, contentEncoding, bounds.inflated);
    std::string entryName;
    component = ReadAnswerComponent(archive, entryName, bounds.inflated);
  }
  answer.ReadFromData(component, bounds.held);
  assign(answer);
}

// ---- TCustomNativeTransfer

const TClassInfo& TCustomNativeTransfer::staticClass() {
  static const TClassInfo info("TCustomNativeTransfer", &TTransfer::staticClass(), nullptr);
  return info;
}

void TCustomNativeTransfer::Execute() {
  if (OnTransferBegin) OnTransferBegin(this);
  auto connection = ado::Connection::create();
  connection->putConnectionString(ConnectionString());
  connection->putCursorLocation(ado::adUseClient);
  connection->Open();
  try {
    DoWork(*connection);
  } catch (...) {
    connection->Close();
    throw;
  }
  connection->Close();
  if (OnTransferComplete) OnTransferComplete(this);
}

// ---- TCustomHTTPRequestThread

TCustomHTTPRequestThread::TCustomHTTPRequestThread(std::unique_ptr<TCustomHTTPTransfer> copy)
    : m_transfer(std::move(copy)) {
  SetFreeOnTerminate(true);
}

TCustomHTTPRequestThread::~TCustomHTTPRequestThread() {
  TerminateAndWait();
}

void TCustomHTTPRequestThread::AddCookieHeaders(http::XMLHTTPRequest& request) {
  if (m_transfer->Cookies().count() == 0) return;
  AddCookies(m_transfer->Cookies().toCookies(),
             [&](const std::string& name, const std::string& value) {
               request.setRequestHeader(ansiToWide(name), ansiToWide(value));
             });
}

std::u16string TCustomHTTPRequestThread::RequestURL() {
  return m_transfer->ConnectionString();
}

Variant TCustomHTTPRequestThread::RequestBody() {
  ComPtr<IStream> component = createMemoryStream();
  m_transfer->WriteToStream(component.get());
  ComPtr<IStream> zipped =
      CompressStream(component.get(), m_transfer->name() + kComponentEntrySuffix);
  return MemoryStreamToOleVariant(zipped.get());
}

void TCustomHTTPRequestThread::RaiseStatusError(int status, const std::u16string& text) {
  throw EHTTPStatusError(transfer_msg::kHttpStatusError + wideToAnsi(text), status, text);
}

// ---- the shared POST

void RaiseIfErrorAnswer(WideStringView headerBlock,
                        const std::function<std::u16string()>& pageText) {
  TCookies cookies = ParseSetCookieHeaders(headerBlock);
  if (cookies.Count() > 0 && isTrue(cookies.GetValue(u"Error"))) {
    const std::string text = HTMLToPlainText(wideToAnsi(pageText()));
    int code = 0;
    try {
      std::string codeText = wideToAnsi(cookies.GetValue(u"ErrorCode"));
      std::size_t used = 0;
      code = std::stoi(codeText, &used);
      if (used != codeText.size()) code = 0;
    } catch (const std::exception&) {
      code = 0;  // missing or not a number
    }
    std::string message = text.empty() ? std::string(transfer_msg::kUnknownDataError)
                                       : transfer_msg::kDataError + text;
    throw EHTTPDataTransferError(message, code, cookies.GetValue(u"ErrorLogMsg"),
                                 cookies.GetValue(u"ErrorUserMsg"));
  }
}

THTTPPostThread::THTTPPostThread() {
  try {
    http::startNetworkLibrary();
  } catch (const std::exception&) {
    // The request itself fails the same way, and reports it as its failure.
  }
}

void THTTPPostThread::SetContentTypeHeader(http::XMLHTTPRequest& request) {
  request.setRequestHeader(u"Content-Type", ansiToWide(kZipContentType));
}

void THTTPPostThread::Execute() {
  try {
    ComApartment apartment;
    runRequest();
    return;
  } catch (...) {
    m_exception = std::current_exception();
  }
  // A cancelled request's failure (its abort, most often) is nobody's news.
  if (Terminated()) return;
  Synchronize([this] { HandleFailure(); });
}

void THTTPPostThread::Interrupt() {
  std::lock_guard lock(m_requestLock);
  if (m_request) m_request->abort();
}

void THTTPPostThread::runRequest() {
  const Variant body = RequestBody();
  const std::u16string url = RequestURL();
  http::XMLHTTPRequest request;
  request.setMaxResponseSize(AnswerBound());
  request.setSpoolResponse(true);
  {
    std::lock_guard lock(m_requestLock);
    m_request = &request;
  }
  struct Unpublish {
    THTTPPostThread& self;
    ~Unpublish() {
      std::lock_guard lock(self.m_requestLock);
      self.m_request = nullptr;
    }
  } unpublish{*this};
  // The request's key goes with each of its sends, and with no other request: a server
  // that wrote the first send answers the second as written.
  const std::u16string braced = guidToString(newGuid());
  const std::u16string key = braced.substr(1, braced.size() - 2);
  // A cancelled request still goes out (the server may act on it); only an abort at
  // unload or exit stops it on the wire.
  auto openRequest = [&] {
    request.open(u"POST", url, false);
    AddCookieHeaders(request);
    SetContentTypeHeader(request);
    request.setRequestHeader(ansiToWide(kRequestKeyHeader), key);
  };
  openRequest();
  try {
    request.send(body);
  } catch (const EOleSysError& e) {
    if (e.ErrorCode() != http::kErrorInvalidServerResponse || Terminated()) throw;
    // A server that answered garbage once usually answers the second time.
    request.abort();
    openRequest();
    request.send(body);
  }
  if (Terminated()) return;
  m_statusCode = static_cast<int>(request.status());
  m_statusText = request.statusText();
  if (m_statusCode < 200 || m_statusCode > 299) RaiseStatusError(m_statusCode, m_statusText);

  RaiseIfErrorAnswer(request.getAllResponseHeaders(), [&] {
    // An error page is a page of text: its start says what went wrong.
    const std::vector<std::uint8_t> page = request.responseData().bytes(kErrorPageBytes);
    return utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(page.data()), page.size()));
  });

  m_responseBody = request.responseData();
  m_contentEncoding = WideTrim(request.getResponseHeader(u"Content-Encoding"));
  m_contentType = WideTrim(request.getResponseHeader(u"Content-Type"));
  m_succeeded = true;
}

void TCustomHTTPRequestThread::HandleException() {
  if (!m_exception) return;
  if (ExceptionHandler) {
    std::exception_ptr captured = std::exchange(m_exception, nullptr);
    withException(captured, [this](const std::exception& e) { ExceptionHandler(this, e); });
  } else {
    withException(m_exception, [](const std::exception& e) { ShowTransferErrorBox(e, true); });
  }
}

}  // namespace qdx
