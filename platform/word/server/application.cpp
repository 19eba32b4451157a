// Word.Application and its settings: the application state, Options and WordBasic.
#include <iterator>
#include <utility>

#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "platform/win/shell_folders.h"
#include "platform/word/server/arguments.h"
#include "platform/word/server/objects.h"

namespace qdx::word::server {

using com::DispatchMap;

// ---- application state ----------------------------------------------------------

AppState::AppState() {
  // Word's own defaults for the options the engine saves and restores.
  const std::pair<const char16_t*, bool> flags[] = {
      {u"AllowFastSave", false},
      {u"BackgroundSave", true},
      {u"CheckGrammarAsYouType", true},
      {u"CheckGrammarWithSpelling", true},
      {u"CheckSpellingAsYouType", true},
      {u"CreateBackup", false},
      {u"SaveNormalPrompt", false},
      {u"SavePropertiesPrompt", false},
      {u"ShowReadabilityStatistics", false},
      {u"SuggestSpellingCorrections", true},
      {u"BackgroundOpen", false},
      {u"FormatScanning", true},
      {u"LocalNetworkFile", false},
      {u"PromptUpdateStyle", true},
      {u"ShowFormatError", false},
      {u"WarnBeforeSavingPrintingSendingMarkup", true},
      {u"PrintBackground", true},
  };
  for (const auto& [name, on] : flags) options[name] = Variant(on);
  options[u"DefaultOpenFormat"] = Variant(0);
}

AppState::~AppState() = default;

PdfRenderer& AppState::pdfRenderer() {
  if (!renderer) renderer = std::make_unique<PdfRenderer>();
  return *renderer;
}

bool AppState::isOpen(const WordDocument* doc) const {
  return std::any_of(documents.begin(), documents.end(),
                     [&](const Doc& d) { return d.get() == doc; });
}

void AppState::activate(const Doc& doc) {
  std::erase_if(documents, [&](const Doc& d) { return d == doc; });
  documents.push_back(doc);
}

void AppState::close(const WordDocument* doc) {
  std::erase_if(documents, [&](const Doc& d) { return d.get() == doc; });
}

void AppState::checkRunning() const {
  if (quit)
    throw com::AutomationError(kDisconnectedApplication,
                               "The object invoked has disconnected from its clients.");
}

// ---- Word's global template ---------------------------------------------------------

std::filesystem::path ensureNormalTemplate() {
  // Where the shell folders say the user's application data is, as Word finds it.
  std::filesystem::path appData;
  RegKey folders;
  if (folders.open(HKEY_CURRENT_USER, kShellFoldersKey) == ERROR_SUCCESS)
    if (const auto value = folders.readString(u"AppData"); value && !value->empty())
      appData = utf16ToUtf8(*value);
  if (appData.empty()) appData = shellFolderPath(ShellFolder::UserAppData, CreateFolder::IfMissing);
  const std::filesystem::path folder = appData / "Microsoft" / "Templates";
  const std::filesystem::path normal = folder / "Normal.dot";
  if (!std::filesystem::exists(normal)) {
    std::filesystem::create_directories(folder);
    WordDocument::createBlank(u"Normal")->saveAs(normal, kFormatTemplate);
  }
  return normal;
}

// ---- Application ------------------------------------------------------------------

WdApplication::WdApplication() : m_state(std::make_shared<AppState>()) {
  m_state->application = this;
  try {
    ensureNormalTemplate();
  } catch (const std::exception&) {
    // Word starts without its global template; only a new template based on it misses it.
  }
}

WdApplication::~WdApplication() {
  m_state->application = nullptr;
}

const DispatchMap<WdApplication>& WdApplication::dispatchMap() {
  static const DispatchMap<WdApplication> map{
      QDX_DISP_GET(WdApplication, Documents),
      QDX_DISP_GET(WdApplication, ActiveDocument),
      QDX_DISP_GET(WdApplication, Selection),
      QDX_DISP_GET(WdApplication, Options),
      QDX_DISP_GET(WdApplication, WordBasic),
      QDX_DISP_GET(WdApplication, DisplayAlerts),
      QDX_DISP_PUT(WdApplication, DisplayAlerts),
      QDX_DISP_GET(WdApplication, Visible),
      QDX_DISP_PUT(WdApplication, Visible),
      QDX_DISP_GET(WdApplication, AutomationSecurity),
      QDX_DISP_PUT(WdApplication, AutomationSecurity),
      QDX_DISP_GET(WdApplication, ActivePrinter),
      QDX_DISP_PUT(WdApplication, ActivePrinter),
      QDX_DISP_METHOD(WdApplication, Quit),
      QDX_DISP_GET(WdApplication, ScreenUpdating),
      QDX_DISP_PUT(WdApplication, ScreenUpdating),
      QDX_DISP_GET(WdApplication, Browser),
  };
  return map;
}

HRESULT WdApplication::get_Documents(VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    putObject<WdDocuments>(r, m_state);
  });
}

HRESULT WdApplication::get_ActiveDocument(VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    if (Doc doc = m_state->active())
      putObject<WdDocument>(r, m_state, doc);
    else
      putNothing(r);
  });
}

HRESULT WdApplication::get_Selection(VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    Doc doc = m_state->active();
    if (!doc)
      throw com::AutomationError(err::kNoDocument,
                                 "This command is not available because no document is open.");
    putObject<WdSelection>(r, m_state, doc);
  });
}

HRESULT WdApplication::get_Options(VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    putObject<WdOptions>(r, m_state);
  });
}

HRESULT WdApplication::get_WordBasic(VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    putObject<WdWordBasic>(r, m_state);
  });
}

HRESULT WdApplication::get_DisplayAlerts(VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    put(r, Variant(static_cast<int>(m_state->displayAlerts)));
  });
}

HRESULT WdApplication::put_DisplayAlerts(VARIANT v) {
  return guarded([&] {
    m_state->checkRunning();
    m_state->displayAlerts = number(v, "DisplayAlerts", -1);
  });
}

HRESULT WdApplication::get_Visible(VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    put(r, Variant(m_state->visible));
  });
}

HRESULT WdApplication::put_Visible(VARIANT v) {
  return guarded([&] {
    m_state->checkRunning();
    m_state->visible = flag(v, "Visible", false);
    setRunningRegistration(m_state->visible);
  });
}

HRESULT WdApplication::get_AutomationSecurity(VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    put(r, Variant(static_cast<int>(m_state->automationSecurity)));
  });
}

HRESULT WdApplication::put_AutomationSecurity(VARIANT v) {
  return guarded([&] {
    m_state->checkRunning();
    const LONG level = number(v, "AutomationSecurity", 1);
    if (level < 1 || level > 3)
      throw com::AutomationError(err::kBadArgument, "The value is out of range.");
    m_state->automationSecurity = level;
  });
}

HRESULT WdApplication::get_ActivePrinter(VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    put(r, Variant(m_state->printer));
  });
}

HRESULT WdApplication::put_ActivePrinter(VARIANT v) {
  return guarded([&] {
    m_state->checkRunning();
    m_state->printer = text(v, "ActivePrinter");
  });
}

HRESULT WdApplication::Quit(VARIANT saveChanges, VARIANT, VARIANT, VARIANT*) {
  return guarded([&] {
    if (m_state->quit) return;
    // wdSaveChanges (-1) saves what has a file; otherwise changes are dropped.
    const bool save = given(saveChanges) && number(saveChanges, "SaveChanges", 0) == -1;
    if (save)
      for (const Doc& d : m_state->documents)
        if (!d->path().empty() && !d->saved()) d->save();
    m_state->documents.clear();
    m_state->renderer.reset();
    m_state->quit = true;
    setRunningRegistration(false);
  });
}

void WdApplication::setRunningRegistration(bool registered) {
  if (registered && !m_runningCookie) {
    RegisterActiveObject(static_cast<IWdApplication*>(this), CLSID_WordApplication,
                         ACTIVEOBJECT_STRONG, &m_runningCookie);
  } else if (!registered && m_runningCookie) {
    RevokeActiveObject(std::exchange(m_runningCookie, 0), nullptr);
  }
}

HRESULT WdApplication::get_ScreenUpdating(VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    put(r, Variant(m_state->screenUpdating));
  });
}

HRESULT WdApplication::put_ScreenUpdating(VARIANT v) {
  return guarded([&] {
    m_state->checkRunning();
    const bool updating = flag(v, "ScreenUpdating", true);
    if (updating == m_state->screenUpdating) return;
    m_state->screenUpdating = updating;
    // The views hold what they show while it is off and draw afresh when it is back on.
    for (const auto& d : m_state->documents) d->notify(DocumentChange::Screen);
  });
}

// ---- Options and WordBasic ------------------------------------------------------

namespace {

constexpr const char* kOptionAscii[] = {
    "AllowFastSave",
    "BackgroundSave",
    "CheckGrammarAsYouType",
    "CheckGrammarWithSpelling",
    "CheckSpellingAsYouType",
    "CreateBackup",
    "DefaultOpenFormat",
    "SaveNormalPrompt",
    "SavePropertiesPrompt",
    "ShowReadabilityStatistics",
    "SuggestSpellingCorrections",
    "BackgroundOpen",
    "FormatScanning",
    "LocalNetworkFile",
    "PromptUpdateStyle",
    "ShowFormatError",
    "WarnBeforeSavingPrintingSendingMarkup",
    "PrintBackground",
};
static_assert(std::size(kOptionAscii) == std::size(kOptionNames));

template <std::size_t I>
HRESULT optionGet(WdOptions& self, VARIANT* args, UINT count) {
  if (count != 1) return DISP_E_BADPARAMCOUNT;
  VARIANT* result = args[0].vt == (VT_BYREF | VT_VARIANT) ? args[0].pvarVal : &args[0];
  return self.getOption(kOptionNames[I], result);
}

template <std::size_t I>
HRESULT optionPut(WdOptions& self, VARIANT* args, UINT count) {
  if (count != 1) return DISP_E_BADPARAMCOUNT;
  return self.putOption(kOptionNames[I], args[0]);
}

template <std::size_t... I>
DispatchMap<WdOptions> optionMap(std::index_sequence<I...>) {
  DispatchMap<WdOptions> map;
  ((map.push_back({kOptionAscii[I], tlb::InvokeKind::PropGet, &optionGet<I>}),
    map.push_back({kOptionAscii[I], tlb::InvokeKind::PropPut, &optionPut<I>})),
   ...);
  return map;
}

}  // namespace

const DispatchMap<WdOptions>& WdOptions::dispatchMap() {
  static const DispatchMap<WdOptions> map =
      optionMap(std::make_index_sequence<std::size(kOptionAscii)>{});
  return map;
}

HRESULT WdOptions::getOption(const char16_t* name, VARIANT* r) {
  return guarded([&] {
    m_state->checkRunning();
    put(r, m_state->options.at(name));
  });
}

HRESULT WdOptions::putOption(const char16_t* name, const VARIANT& v) {
  return guarded([&] {
    m_state->checkRunning();
    Variant& stored = m_state->options.at(name);
    // Each option keeps its type: a flag or a number.
    if (stored.vt == VT_BOOL)
      stored = Variant(flag(v, "the option", false));
    else
      stored = Variant(static_cast<int>(number(v, "the option", 0)));
  });
}

const DispatchMap<WdWordBasic>& WdWordBasic::dispatchMap() {
  static const DispatchMap<WdWordBasic> map{QDX_DISP_METHOD(WdWordBasic, FilePrintSetup)};
  return map;
}

HRESULT WdWordBasic::FilePrintSetup(VARIANT printer, VARIANT, VARIANT*) {
  return guarded([&] {
    m_state->checkRunning();
    required(printer, "Printer");
    // The printer is Word's own choice; the system default is left alone.
    m_state->printer = text(printer, "Printer");
  });
}

}  // namespace qdx::word::server
