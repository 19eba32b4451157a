#include "engine/mail_merge_engine.h"

#include <filesystem>

#include "engine/delivery/fax_delivery.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job/crm_job_data.h"
#include "engine/job/word_watch_dog_thread.h"
#include "platform/base/date_text.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "platform/win/process.h"
#include "shared/debug_viewer.h"
#include "shared/params_util.h"
#include "shared/path_mgr.h"
#include "shared/scrambler.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
namespace fs = std::filesystem;

std::u16string BoolText(bool value) {
  return value ? u"True" : u"False";
}

std::u16string ScrambleDefault(const std::u16string& text) {
  return ScrambleWide(text, defaultScramblerKey());
}
}  // namespace

TMailMergeEngine::TMailMergeEngine()
    : TEngineAutoObject({enginew::DIID_IMailMergeEngineEvents}),
      m_errors(makeObject<TErrors>()),
      m_debugMode(ReadDebugMode()),
      m_cleanUpFiles(ReadRegistryBool(u"CleanUpFiles", true)),
      m_jobData(std::make_unique<TCRMJobData>()),
      m_job(std::make_unique<TJobState>()) {
  try {
    m_progress.OpenHandlerWindow();
    m_watchDog = std::make_unique<TWordWatchDogThread>();
    m_watchDog->Resume();
  } catch (const std::exception& e) {
    // The host learns of it from the first job (error 569), not from the creation.
    m_initializeError = utf8ToUtf16(e.what());
  }
}

TMailMergeEngine::~TMailMergeEngine() {
  OutputDebugStringW(
      (u"MailMergeEngine: " + dateTimeToStr(nowAsDate()) + u" : Entering Destroy()").c_str());
  try {
    m_progress.StopLongProgress();
    if (m_watchDog) m_watchDog->Stop();
    m_watchDog.reset();
    m_progress.Close();
  } catch (const std::exception& e) {
    const std::u16string text = utf8ToUtf16(e.what());
    OutputDebugStringW(
        (u"MailMergeEngine: " + dateTimeToStr(nowAsDate()) + u" : ERROR in Destroy(): " + text)
            .c_str());
    if (!m_mergeSilently) {
      MessageBoxW(nullptr,
                  (TranslateWide(msg::kErrorClosingDownEngine) + TranslateWide(text)).c_str(),
                  TranslateWide(msg::kErrorCaption).c_str(), MB_ICONERROR);
    }
  }
  OutputDebugStringW(
      (u"MailMergeEngine: " + dateTimeToStr(nowAsDate()) + u" : Exiting Destroy()").c_str());
}

const com::DispatchMap<TMailMergeEngine>& TMailMergeEngine::dispatchMap() {
  using E = TMailMergeEngine;
  static const com::DispatchMap<TMailMergeEngine> map{
      QDX_DISP_METHOD(E, Cancel),
      QDX_DISP_METHOD(E, Merge),
      QDX_DISP_METHOD(E, MergeFromFile),
      QDX_DISP_METHOD(E, MergeFromPlugin),
      QDX_DISP_METHOD(E, MergePreview),
      QDX_DISP_GET(E, AttachmentPath),
      QDX_DISP_PUT(E, AttachmentPath),
      QDX_DISP_GET(E, BaseKeyCode),
      QDX_DISP_PUT(E, BaseKeyCode),
      QDX_DISP_GET(E, Canceled),
      QDX_DISP_GET(E, ConnectionString),
      QDX_DISP_PUT(E, ConnectionString),
      QDX_DISP_GET(E, EmailSystem),
      QDX_DISP_PUT(E, EmailSystem),
      QDX_DISP_GET(E, Errors),
      QDX_DISP_GET(E, LibraryPath),
      QDX_DISP_PUT(E, LibraryPath),
      QDX_DISP_GET(E, MAPIProfileName),
      QDX_DISP_PUT(E, MAPIProfileName),
      QDX_DISP_GET(E, MergeSilently),
      QDX_DISP_PUT(E, MergeSilently),
      QDX_DISP_GET(E, Remote),
      QDX_DISP_PUT(E, Remote),
      QDX_DISP_GET(E, SiteCode),
      QDX_DISP_PUT(E, SiteCode),
      QDX_DISP_GET(E, TransportType),
      QDX_DISP_PUT(E, TransportType),
      QDX_DISP_GET(E, UserID),
      QDX_DISP_PUT(E, UserID),
      QDX_DISP_GET(E, BaseCurrencySymbol),
      QDX_DISP_PUT(E, BaseCurrencySymbol),
      QDX_DISP_GET(E, MultiCurrency),
      QDX_DISP_PUT(E, MultiCurrency),
      QDX_DISP_METHOD(E, MergeFromPluginEx),
      QDX_DISP_GET(E, AddressLabelsEnabled),
      QDX_DISP_PUT(E, AddressLabelsEnabled),
      QDX_DISP_METHOD(E, AddCookie),
      QDX_DISP_METHOD(E, ClearCookies),
      QDX_DISP_GET(E, MajorVersion),
      QDX_DISP_GET(E, MinorVersion),
  };
  return map;
}

// ---- properties ------------------------------------------------------------------------

HRESULT TMailMergeEngine::SetText(std::u16string& field, BSTR value, WORD bit,
                                  std::u16string_view name) {
  return guarded([&] {
    std::u16string text = BstrText(value);
    DebugMessage(u"Setting " + std::u16string(name) + u" : " + text);
    field = std::move(text);
    m_hostSet |= bit;
  });
}

HRESULT TMailMergeEngine::SetFlag(bool& field, VARIANT_BOOL value, WORD bit,
                                  std::u16string_view name) {
  return guarded([&] {
    const bool flag = value != VARIANT_FALSE;
    DebugMessage(u"Setting " + std::u16string(name) + u" : " + BoolText(flag));
    field = flag;
    m_hostSet |= bit;
  });
}

#define QDX_TEXT_PROPERTY(Name, field, bit)           \
  HRESULT TMailMergeEngine::get_##Name(BSTR* value) { \
    if (!value) return E_POINTER;                     \
    return guarded([&] { *value = NewBstr(field); }); \
  }                                                   \
  HRESULT TMailMergeEngine::put_##Name(BSTR value) {  \
    return SetText(field, value, bit, u## #Name);     \
  }
#define QDX_FLAG_PROPERTY(Name, field, bit)                   \
  HRESULT TMailMergeEngine::get_##Name(VARIANT_BOOL* value) { \
    if (!value) return E_POINTER;                             \
    *value = field ? VARIANT_TRUE : VARIANT_FALSE;            \
    return S_OK;                                              \
  }                                                           \
  HRESULT TMailMergeEngine::put_##Name(VARIANT_BOOL value) {  \
    return SetFlag(field, value, bit, u## #Name);             \
  }

QDX_TEXT_PROPERTY(AttachmentPath, m_attachmentPath, hsAttachmentPath)
QDX_TEXT_PROPERTY(BaseCurrencySymbol, m_baseCurrencySymbol, hsBaseCurrencySymbol)
QDX_TEXT_PROPERTY(BaseKeyCode, m_baseKeyCode, hsBaseKeyCode)
QDX_TEXT_PROPERTY(LibraryPath, m_libraryPath, hsLibraryPath)
QDX_TEXT_PROPERTY(MAPIProfileName, m_mapiProfileName, hsMAPIProfileName)
QDX_TEXT_PROPERTY(SiteCode, m_siteCode, hsSiteCode)
QDX_TEXT_PROPERTY(UserID, m_userID, hsUserID)
QDX_FLAG_PROPERTY(MergeSilently, m_mergeSilently, hsMergeSilently)
QDX_FLAG_PROPERTY(MultiCurrency, m_multiCurrency, hsMultiCurrency)
QDX_FLAG_PROPERTY(Remote, m_remote, hsRemote)

#undef QDX_TEXT_PROPERTY
#undef QDX_FLAG_PROPERTY

HRESULT TMailMergeEngine::get_ConnectionString(BSTR* value) {
  if (!value) return E_POINTER;
  // Read back, it is scrambled: the clear text never leaves the engine.
  return guarded([&] { *value = NewBstr(ScrambleDefault(m_connectionString)); });
}

HRESULT TMailMergeEngine::put_ConnectionString(BSTR value) {
  return guarded([&] {
    // The connection string holds a password: the trace says that it was set, not
    // what it is.
    TraceSecretSet(u"ConnectionString");
    m_connectionString = BstrText(value);
    m_hostSet |= hsConnectionString;
  });
}

HRESULT TMailMergeEngine::get_EmailSystem(enginew::EmailSystem* value) {
  if (!value) return E_POINTER;
  *value = m_emailSystem;
  return S_OK;
}

HRESULT TMailMergeEngine::put_EmailSystem(enginew::EmailSystem value) {
  return guarded([&] {
    DebugMessage(u"Setting EmailSystem : " + AnsiToWide(std::to_string(value)));
    m_emailSystem = value;
    m_hostSet |= hsEmailSystem;
  });
}

HRESULT TMailMergeEngine::get_TransportType(enginew::TransportType* value) {
  if (!value) return E_POINTER;
  *value = m_transportType;
  return S_OK;
}

HRESULT TMailMergeEngine::put_TransportType(enginew::TransportType value) {
  return guarded([&] {
    DebugMessage(u"Setting TransportType : " + AnsiToWide(std::to_string(value)));
    m_transportType = value;
    m_hostSet |= hsTransportType;
  });
}

HRESULT TMailMergeEngine::get_AddressLabelsEnabled(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = m_addressLabelsEnabled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT TMailMergeEngine::put_AddressLabelsEnabled(VARIANT_BOOL value) {
  m_addressLabelsEnabled = value != VARIANT_FALSE;
  return S_OK;
}

HRESULT TMailMergeEngine::AddCookie(BSTR name, BSTR value) {
  return guarded([&] {
    TCookie& cookie = m_cookies.Add();
    cookie.Name = BstrText(name);
    cookie.Value = BstrText(value);
  });
}

HRESULT TMailMergeEngine::ClearCookies() {
  return guarded([&] { m_cookies.Clear(); });
}

HRESULT TMailMergeEngine::get_MajorVersion(LONG* value) {
  if (!value) return E_POINTER;
  *value = 3;
  return S_OK;
}

HRESULT TMailMergeEngine::get_MinorVersion(LONG* value) {
  if (!value) return E_POINTER;
  *value = 2;
  return S_OK;
}

// ---- entry methods ---------------------------------------------------------------------

// A failure before the job itself is handled like any failure of a job; the answer
// is then False, never left unwritten.
HRESULT TMailMergeEngine::RunEntry(VARIANT_BOOL* result, const std::function<bool()>& entry) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  try {
    *result = entry() ? VARIANT_TRUE : VARIANT_FALSE;
  } catch (...) {
    HandleFatalError(std::current_exception());
  }
  return S_OK;
}

Variant TMailMergeEngine::NewMergeDocument() {
  ComPtr<IDispatch> document;
  throwIfFailed(CoCreateInstance(docw::CLSID_QDXDocument, nullptr, CLSCTX_INPROC_SERVER,
                                 docw::IQDXDocument::iid, document.putVoid()));
  return Variant(document.get());
}

HRESULT TMailMergeEngine::Merge(VARIANT* document, VARIANT_BOOL* result) {
  return RunEntry(result, [&] {
    BeginJob();
    return Internal_Merge(document ? Variant(*document) : Variant(), MergeSource::Merge);
  });
}

HRESULT TMailMergeEngine::MergeFromFile(BSTR fileName, VARIANT_BOOL* result) {
  return RunEntry(result, [&] {
    // The job's own state first: a failure to start is this job's, never logged into
    // the last job's log.
    BeginJob();
    TraceEnter(u"MergeFromFile");
    const std::u16string name = BstrText(fileName);
    Variant document = NewMergeDocument();
    if (!LateBound(document).call(u"Open", {Variant(name)}).toBool())
      RaiseEngineError(msg::k529StartOpen, {name}, 529);
    const bool answer = Internal_Merge(document, MergeSource::MergeFromFile);
    TraceExit(u"MergeFromFile");
    return answer;
  });
}

HRESULT TMailMergeEngine::MergeFromPlugin(BSTR pluginID, enginew::MergeMode mode, BSTR entityID,
                                          BSTR opportunityID, BSTR ticketID, VARIANT_BOOL* result) {
  return RunPluginEntry(pluginID, mode, entityID, opportunityID, ticketID, nullptr, result);
}

HRESULT TMailMergeEngine::RunPluginEntry(BSTR pluginID, enginew::MergeMode mode, BSTR entityID,
                                         BSTR opportunityID, BSTR ticketID, IDispatch* attachments,
                                         VARIANT_BOOL* result) {
  return RunEntry(result, [&] {
    BeginJob();
    TraceEnter(u"MergeFromPlugin");
    Variant document = NewMergeDocument();
    const LateBound doc(document);
    if (!doc.call(u"CreateNew", {Variant(NewTempQmdFileName(m_userID))}).toBool())
      RaiseEngineError(msg::k530StartOmbrexCRMDocumentCould, 530);
    const LateBound info = doc.object(u"MailMergeInformation");
    info.put(u"DoNotSolicit", Variant(!ReadRegistryBool(u"IgnoreDoNotSolicit", false)));
    const std::u16string entities = BstrText(entityID);
    info.put(u"ContactIDs", Variant(entities));
    DebugMessage(entities, u"MergeFromPlugin");
    const std::u16string opportunity = BstrText(opportunityID);
    if (!opportunity.empty()) info.put(u"OpportunityID", Variant(opportunity));
    auto output = [&](docw::OutputType type) {
      info.put(u"OutputTo", Variant(static_cast<int>(type)));
      info.put(u"DoAttachments", Variant(true));
      info.put(u"DoHistory", Variant(true));
      m_ownOutputType = type;
    };
    switch (mode) {
      case enginew::mmEmail:
        output(docw::otEmail);
        info.put(u"EmailSaveCopy", Variant(true));
        break;
      case enginew::mmFax:
        output(docw::otFax);
        break;
      case enginew::mmLetter:
        output(docw::otFile);
        break;
    }
    info.put(u"TemplatePluginID", Variant(BstrText(pluginID)));
    m_ticketID = BstrText(ticketID);
    m_job->Mode = mode;
    m_job->PluginAttachments = attachments;
    const bool answer = Internal_Merge(document, MergeSource::MergeFromPlugin);
    TraceExit(u"MergeFromPlugin");
    return answer;
  });
}

HRESULT TMailMergeEngine::MergeFromPluginEx(BSTR pluginID, enginew::MergeMode mode, BSTR entityID,
                                            BSTR opportunityID, BSTR ticketID,
                                            IDispatch* attachments, VARIANT_BOOL* result) {
  const HRESULT hr =
      RunPluginEntry(pluginID, mode, entityID, opportunityID, ticketID, attachments, result);
  // The caller's collection is not held past the call that lent it.
  m_job->PluginAttachments.reset();
  return hr;
}

HRESULT TMailMergeEngine::MergePreview(BSTR templateFileName, BSTR entityID, VARIANT params,
                                       VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  Variant bag(params);
  try {
    BeginJob();
    TraceEnter(u"MergePreview");
    uParamsUtil::SetParamValue(bag, u"Error", Variant(u""), true);
    uParamsUtil::SetParamValue(bag, u"Success", Variant(false), true);
    uParamsUtil::SetParamValue(bag, u"MergedFileName", Variant(u""), true);
    Variant document = NewMergeDocument();
    const LateBound doc(document);
    if (!doc.call(u"CreateNew", {Variant(NewTempQmdFileName(m_userID))}).toBool())
      RaiseEngineError(msg::k530StartOmbrexCRMDocumentCould, 530);
    doc.object(u"MailMergeInformation").put(u"CurrentEntityID", Variant(BstrText(entityID)));
    const std::u16string source = BstrText(templateFileName);
    const std::u16string target = GetMailMergeTempPath(m_userID) + u"Preview.dot";
    std::error_code error;
    fs::copy_file(pathFromWide(source), pathFromWide(target), fs::copy_options::overwrite_existing,
                  error);
    if (error) {
      std::u16string reason = utf8ToUtf16(error.message());
      if (reason.empty() || reason.back() != u'.') reason += u'.';
      RaiseEngineError(msg::k565ErrorCopying, {source, target, reason}, 565);
    }
    m_job->TemplateFile = target;
    AddTempFile(target);
    const bool answer = Internal_Merge(document, MergeSource::MergePreview);
    *result = answer ? VARIANT_TRUE : VARIANT_FALSE;
    uParamsUtil::SetParamValue(bag, u"Success", Variant(answer), true);
    uParamsUtil::SetParamValue(bag, u"MergedFileName", Variant(MergedFileNameResult()), true);
    TraceExit(u"MergePreview");
  } catch (...) {
    HandleFatalError(std::current_exception());
    // The bag learns what the error list says; a bag that itself failed learns nothing.
    try {
      LONG count = 0;
      m_errors->get_Count(&count);
      ComPtr<enginew::IError> last;
      if (count > 0 && SUCCEEDED(m_errors->get_Item(count - 1, last.put()))) {
        Bstr message;
        last->get_Message(message.put());
        uParamsUtil::SetParamValue(bag, u"Error", Variant(message.str()), true);
      }
      uParamsUtil::SetParamValue(bag, u"Success", Variant(false), true);
    } catch (...) {
    }
  }
  return S_OK;
}

void TMailMergeEngine::SetOverRiddenProperties() {
  TraceEnter(u"SetOverRiddenProperties");
  const LateBound& info = Info();
  auto text = [&](WORD bit, const char16_t* name, const std::u16string& value) {
    if (m_hostSet & bit) info.put(name, Variant(value));
  };
  auto flag = [&](WORD bit, const char16_t* name, bool value) {
    if (m_hostSet & bit) info.put(name, Variant(value));
  };
  text(hsAttachmentPath, u"AttachmentPath", m_attachmentPath);
  text(hsBaseCurrencySymbol, u"BaseCurrencySymbol", m_baseCurrencySymbol);
  text(hsBaseKeyCode, u"BaseKeyCode", m_baseKeyCode);
  text(hsConnectionString, u"ConnectionString", m_connectionString);
  if (m_hostSet & hsEmailSystem) info.put(u"EmailClient", Variant(static_cast<int>(m_emailSystem)));
  text(hsLibraryPath, u"LibraryPath", m_libraryPath);
  text(hsMAPIProfileName, u"MAPIProfileName", m_mapiProfileName);
  flag(hsMultiCurrency, u"MultiCurrency", m_multiCurrency);
  flag(hsRemote, u"Remote", m_remote);
  text(hsSiteCode, u"SiteCode", m_siteCode);
  if (m_hostSet & hsTransportType)
    info.put(u"TransportType", Variant(static_cast<int>(m_transportType)));
  text(hsUserID, u"UserID", m_userID);
  TraceExit(u"SetOverRiddenProperties");
}

HRESULT TMailMergeEngine::Cancel() {
  return guarded([&] { m_progress.RequestCancel(CancelPrompt::Confirm); });
}

HRESULT TMailMergeEngine::get_Canceled(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = m_progress.IsCanceled() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT TMailMergeEngine::get_Errors(enginew::IErrors** value) {
  if (!value) return E_POINTER;
  ComPtr<enginew::IErrors> errors(m_errors.get());
  *value = errors.detach();
  return S_OK;
}

void TMailMergeEngine::BeginJob() {
  // Nothing of an earlier job reaches this one: a cancelled or failed job does not
  // stop it before it starts. The errors of earlier jobs stay listed until the host
  // clears them. Every job can be cancelled, though the last one's end switched
  // the progress window's Cancel off.
  m_job = std::make_unique<TJobState>();
  m_progress.SetEnableCancel(true);
}

// ---- events ----------------------------------------------------------------------------

void TMailMergeEngine::FireEvent(DISPID id, std::vector<Variant> args) {
  const HRESULT hr = fire(enginew::DIID_IMailMergeEngineEvents, id, std::move(args));
  if (FAILED(hr)) throwComError(hr);
}

EventAnswers TMailMergeEngine::Exchange(DISPID id, std::vector<Variant> positional,
                                        std::vector<NamedValue> values) {
  return ExchangeParams(
      [this](DISPID event, std::vector<Variant> args) { FireEvent(event, std::move(args)); }, id,
      std::move(positional), std::move(values));
}

// ---- debug trace -----------------------------------------------------------------------

bool TMailMergeEngine::ReadDebugMode() {
  return ReadRegistryBool(u"DebugMode", false);
}

void TMailMergeEngine::OutputDebug(std::u16string_view line) {
  FireEvent(enginew::kOnOutputDebug,
            {Variant(dateTimeToStr(nowAsDate()) + u" : " + std::u16string(line))});
}

void TMailMergeEngine::DebugMessage(std::u16string_view message, std::u16string_view where) {
  if (!m_debugMode) return;
  std::u16string line(message);
  if (!where.empty()) line += u" (" + std::u16string(where) + u")";
  OutputDebug(line);
  SendDebug(WideToAnsi(line));
}

void TMailMergeEngine::TraceEnter(std::u16string_view name) {
  if (!m_debugMode) return;
  SendMethodEnter(WideToAnsi(name));
  OutputDebug(u"Entering " + std::u16string(name) + u"()");
}

void TMailMergeEngine::TraceExit(std::u16string_view name) {
  if (!m_debugMode) return;
  SendMethodExit(WideToAnsi(name));
  OutputDebug(u"Exiting " + std::u16string(name) + u"()");
}

void TMailMergeEngine::TraceSecretSet(std::u16string_view name) {
  DebugMessage(u"Setting " + std::u16string(name) + u" : (set, not shown)");
}

}  // namespace qdx::engine
