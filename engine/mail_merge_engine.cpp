#include "engine/mail_merge_engine.h"

#include "engine/data_access.h"
#include "engine/engine_error.h"
#include "engine/long_progress.h"
#include "engine/mail_merge_status.h"
#include "platform/base/date_text.h"
#include "platform/com/com_error.h"
#include "platform/registry/registry.h"
#include "shared/debug_viewer.h"
#include "shared/group_info.h"
#include "shared/table_entities.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {
constexpr char16_t kEngineKey[] = u"Software\\Quendrel\\MailMerge";

bool ReadSwitch(std::u16string_view name, bool fallback) {
  try {
    RegKey key;
    if (key.open(HKEY_CURRENT_USER, kEngineKey) != ERROR_SUCCESS) return fallback;
    const std::optional<DWORD> value = key.readDword(name);
    return value ? *value != 0 : fallback;
  } catch (const RegistryError&) {
    return fallback;  // a value of another type reads as the default
  }
}
}  // namespace

TMailMergeEngine::TMailMergeEngine()
    : TEngineAutoObject({enginew::DIID_IMailMergeEngineEvents}),
      m_errors(makeObject<TErrors>()),
      m_debugMode(ReadDebugMode()),
      m_cleanUpFiles(ReadSwitch(u"CleanUpFiles", true)) {
  // The window is this object's own: the progress window's cancel request reaches
  // the engine that reported the progress, whatever other engines exist.
  m_progressWindow = std::make_unique<MessageWindow>(
      u"TPUtilWindow", kProgressHandlerTitle,
      [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return ProgressWndProc(window, message, wParam, lParam);
      });
}

TMailMergeEngine::~TMailMergeEngine() {
  StopLongProgress();
  m_progressWindow.reset();
}

const com::DispatchMap<TMailMergeEngine>& TMailMergeEngine::dispatchMap() {
  static const com::DispatchMap<TMailMergeEngine> map{
      QDX_DISP_METHOD(TMailMergeEngine, Cancel),     QDX_DISP_GET(TMailMergeEngine, Canceled),
      QDX_DISP_GET(TMailMergeEngine, Errors),        QDX_DISP_GET(TMailMergeEngine, MergeSilently),
      QDX_DISP_PUT(TMailMergeEngine, MergeSilently),
  };
  return map;
}

HRESULT TMailMergeEngine::Cancel() {
  return guarded([&] { RequestCancel(CancelPrompt::Confirm); });
}

HRESULT TMailMergeEngine::get_Canceled(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = m_canceled ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT TMailMergeEngine::get_Errors(enginew::IErrors** value) {
  if (!value) return E_POINTER;
  ComPtr<enginew::IErrors> errors(m_errors.get());
  *value = errors.detach();
  return S_OK;
}

HRESULT TMailMergeEngine::get_MergeSilently(VARIANT_BOOL* value) {
  if (!value) return E_POINTER;
  *value = m_mergeSilently ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT TMailMergeEngine::put_MergeSilently(VARIANT_BOOL value) {
  return guarded([&] {
    m_mergeSilently = value != VARIANT_FALSE;
    DebugMessage(std::u16string(u"Setting MergeSilently : ") +
                 (m_mergeSilently ? u"True" : u"False"));
    return S_OK;
  });
}

void TMailMergeEngine::BeginJob() {
  // A cancelled or failed job must not stop the next one before it starts.
  m_canceled = false;
  m_errors->Clear();
  m_jobEngineError = 0;
  m_mergedFileNameResult.clear();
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
  return ReadSwitch(u"DebugMode", false);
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
