#include "shared/translator.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/convert.h"
#include "platform/base/exception.h"
#include "platform/base/ini_file.h"
#include "platform/base/unicode.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "platform/win/process.h"
#include "shared/path_mgr.h"
#include "shared/qd_dic.h"

namespace qdx {

namespace {

constexpr const char16_t* kTranslatorFiles[] = {u"QuendrelINTL.ini", u"Quendrel.mld",
                                                u"QdxIntForms.qdx"};

struct TranslatorState {
  std::mutex mutex;  // start-up, dictionary creation and opening
  // The thread building the dictionary, which may be showing the dictionary dialog with
  // the mutex released; other threads wait on `built` until it is done.
  std::thread::id builder;
  std::condition_variable built;
  std::atomic<bool> started{false};
  std::atomic<bool> on{true};
  std::atomic<bool> ready{false};  // dictionary created and open
  std::unique_ptr<TTranslationDictionary> dictionary;
  WideString formLayoutFile;
  WideString testPrefix;
};

// One per library: this code is linked into each library with hidden symbols. Built in
// the library's own storage and never destroyed, so a translation asked for by another
// unit's finalization still finds it; what it owns is freed by this unit's finalization,
// so nothing is left on the heap when the library is unloaded.
TranslatorState& state() {
  union NeverDestroyed {
    NeverDestroyed() : state() {}
    ~NeverDestroyed() {}
    TranslatorState state;
  };
  static NeverDestroyed holder;
  return holder.state;
}

// Clears a text and gives its buffer back.
void release(WideString& text) {
  WideString().swap(text);
}

bool buildingOnThisThread(const TranslatorState& s) {
  return s.builder == std::this_thread::get_id();
}

// Under the state mutex: until no other thread is building the dictionary.
void waitForOtherBuilder(TranslatorState& s, std::unique_lock<std::mutex>& lock) {
  s.built.wait(lock, [&] { return s.builder == std::thread::id() || buildingOnThisThread(s); });
}

bool equalsIgnoreCase(WideStringView a, WideStringView b) {
  return a.size() == b.size() && toUpper(a) == toUpper(b);
}

std::filesystem::path hostProgram() {
  const auto args = commandLineArguments();
  return args.empty() ? std::filesystem::path() : pathFromWide(args[0]);
}

// The value part of "name=value" lines of an ini section.
std::vector<WideString> sectionValues(const WideString& iniFile, std::string_view section) {
  TIniFile ini(wideToAnsi(iniFile));
  TStringList lines;
  ini.ReadSectionValues(section, lines);
  std::vector<WideString> values;
  for (const auto& line : lines) {
    const auto eq = line.find('=');
    values.push_back(ansiToWide(eq == std::string::npos ? std::string_view()
                                                        : std::string_view(line).substr(eq + 1)));
  }
  return values;
}

// A value names the program or library by its file name (a full path also matches).
bool namesFile(WideStringView value, const std::filesystem::path& file) {
  return equalsIgnoreCase(value, wideFromPath(file.filename())) ||
         equalsIgnoreCase(value, wideFromPath(file));
}

// Called with the state mutex held and no other builder; returns with it held. The
// dictionary dialog runs with the mutex released: a translation asked for from inside
// it on this thread must not deadlock (it gets the text back untranslated).
void createDictionaryLocked(TranslatorState& s, std::unique_lock<std::mutex>& lock) {
  s.builder = std::this_thread::get_id();
  struct BuilderDone {
    TranslatorState& s;
    std::unique_lock<std::mutex>& lock;
    ~BuilderDone() {
      if (!lock.owns_lock()) lock.lock();
      s.builder = std::thread::id();
      s.built.notify_all();
    }
  } done{s, lock};
  if (HasTranslatorSwitch(u"TESTDICTIONARY")) {
    s.dictionary = std::make_unique<TTestDictionary>(HasTranslatorSwitch(u"ALTCASE"),
                                                     wideToAnsi(s.testPrefix));
    return;
  }
  auto dictionary = std::make_unique<TQDDic>();
  if (ShouldTranslate()) {
    dictionary->LogMissing = HasTranslatorSwitch(u"LOGMISSING");
    if (HasTranslatorSwitch(u"CHOOSELANGUAGE")) {
      Prompt prompt;
      prompt.kind = PromptKind::OpenFile;
      prompt.caption = u"Open Dictionary";
      prompt.defaultExtension = u"mld";
      prompt.fileName = u"quendrel.mld";
      prompt.filter = u"Dictionary files (*.mld)|*.mld|All files (*.*)|*.*";
      prompt.initialFolder = wideFromPath(hostProgram().parent_path());
      prompt.options = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
      lock.unlock();
      const WideString chosen = promptForFile(prompt);
      lock.lock();
      if (!chosen.empty()) {
        dictionary->SetFileName(chosen);
        dictionary->Open();
      }
    }
    WideString file;
    if (FindTranslatorFile(tfDictionary, file)) dictionary->SetFileName(file);
    if (FindTranslatorFile(tfFormLayout, file)) s.formLayoutFile = file;
  }
  s.dictionary = std::move(dictionary);
}

// Ready means every later call is two flag tests and one lookup.
TTranslationDictionary* readyDictionary() {
  auto& s = state();
  if (!s.started) TranslatorStartup();
  if (!s.on) return nullptr;
  if (s.ready) return s.dictionary.get();
  std::unique_lock lock(s.mutex);
  // Asked from inside the dictionary dialog: there is no dictionary yet.
  if (buildingOnThisThread(s)) return nullptr;
  waitForOtherBuilder(s, lock);
  if (s.ready) return s.dictionary.get();
  if (!s.on) return nullptr;
  if (!s.dictionary) createDictionaryLocked(s, lock);
  if (!s.dictionary->IsOpen() && !s.dictionary->Open()) {
    s.on = false;
    return nullptr;
  }
  s.ready = true;
  return s.dictionary.get();
}

}  // namespace

void TranslatorStartup() {
  auto& s = state();
  if (s.started) return;
  {
    std::unique_lock lock(s.mutex);
    if (s.started) return;
    s.started = true;
    s.on = true;
    if (!s.dictionary) createDictionaryLocked(s, lock);
  }
  Translate({});  // opens the dictionary, or turns translation off
}

void TranslatorShutdown() {
  SaveMissingTranslations();
  auto& s = state();
  std::unique_lock lock(s.mutex);
  if (buildingOnThisThread(s)) return;
  waitForOtherBuilder(s, lock);
  s.ready = false;
  s.dictionary.reset();
  release(s.formLayoutFile);
  release(s.testPrefix);
}

namespace {

// This unit's finalization: a library's unload (and a program's exit, where the unit is
// linked into the program) offers the missing-translations log and frees the dictionary.
struct TranslatorFinalization {
  TranslatorFinalization() = default;
  TranslatorFinalization(const TranslatorFinalization&) = delete;
  TranslatorFinalization& operator=(const TranslatorFinalization&) = delete;
  ~TranslatorFinalization() {
    try {
      TranslatorShutdown();
    } catch (const std::exception&) {
      // An unloading library has no caller left to report a failed save to.
    }
  }
} g_finalization;

}  // namespace

std::string Translate(std::string_view text) {
  TTranslationDictionary* dictionary = readyDictionary();
  return dictionary ? dictionary->Translate(text) : std::string(text);
}

namespace {

WideString translateWideText(WideStringView text) {
  TTranslationDictionary* dictionary = readyDictionary();
  return dictionary ? dictionary->TranslateWide(text) : WideString(text);
}

}  // namespace

// The English texts are ASCII; their translations are looked up as wide text so that a
// language outside the ANSI code page comes back whole.
WideString TranslateToWide(std::string_view text) {
  return translateWideText(ansiToWide(text));
}

WideString TranslateWide(WideStringView text) {
  // A text with a character beyond Latin-1 is none of the English texts: it is user data
  // (a name, a server's message), neither tagged nor logged, and comes back whole.
  if (std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 0xFF; }))
    return WideString(text);
  return translateWideText(text);
}

bool FindTranslatorFile(int kind, WideString& fileName) {
  fileName.clear();
  if (kind < tfSettings || kind > tfFormLayout) return false;
  std::vector<std::filesystem::path> folders;
  // Browser hosts looked in the system folder first; there is none on this platform.
  const WideString localisation = GetSystemPathW(u"LocalisationPath");
  if (!localisation.empty()) folders.push_back(pathFromWide(localisation));
  folders.push_back(TranslatorModuleFile().parent_path());
  for (const auto& folder : folders) {
    const auto candidate = folder / pathFromWide(kTranslatorFiles[kind]);
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) {
      fileName = wideFromPath(candidate);
      return true;
    }
  }
  return false;
}

bool HasTranslatorSwitch(WideStringView name) {
  const auto args = commandLineArguments();
  for (std::size_t i = 1; i < args.size(); ++i) {
    const WideStringView param = args[i];
    if (param.empty() || (param[0] != u'-' && param[0] != u'/')) continue;
    if (equalsIgnoreCase(param.substr(1), name)) return true;
    // -TESTDICTIONARY=prefix: the only 14-letter switch with a value.
    if (param.size() > 15 && param[15] == u'=' && equalsIgnoreCase(param.substr(1, 14), name)) {
      state().testPrefix = WideString(param.substr(16));
      return true;
    }
  }
  return false;
}

bool IsBrowserHost() {
  const WideString name = toUpper(wideFromPath(hostProgram().filename()));
  return name == u"IEXPLORE.EXE" || name == u"EXPLORER.EXE" || name == u"DLLHOST.EXE" ||
         name == u"FIREFOX.EXE";
}

bool ShouldTranslate() {
  if (HasTranslatorSwitch(u"DNL")) return false;
  WideString settings;
  if (!FindTranslatorFile(tfSettings, settings)) return false;
  const auto host = hostProgram();
  for (const auto& value : sectionValues(settings, "ProgramsToTranslate"))
    if (namesFile(value, host) || equalsIgnoreCase(value, u"All")) return true;
  const auto module = TranslatorModuleFile();
  for (const auto& value : sectionValues(settings, "ModulesToTranslate"))
    if (namesFile(value, module)) return true;
  return false;
}

void CreateDictionary() {
  auto& s = state();
  std::unique_lock lock(s.mutex);
  if (buildingOnThisThread(s)) return;
  waitForOtherBuilder(s, lock);
  s.ready = false;
  createDictionaryLocked(s, lock);
}

void SaveMissingTranslations() {
  TQDDic* dictionary;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    dictionary = dynamic_cast<TQDDic*>(s.dictionary.get());
  }
  if (!dictionary || !dictionary->LogMissing) return;
  Prompt prompt;
  prompt.kind = PromptKind::SaveFile;
  prompt.caption = u"Save Missing Translations";
  prompt.defaultExtension = u"txt";
  prompt.fileName = u"missingtranslations.txt";
  prompt.filter = u"Text files (*.txt)|*.txt|All files (*.*)|*.*";
  prompt.initialFolder = wideFromPath(hostProgram().parent_path());
  prompt.options = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  const WideString chosen = promptForFile(prompt);
  if (chosen.empty()) return;
  const auto file = pathFromWide(chosen);
  {
    // Runs accumulate: what an earlier run saved stays in the list.
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) dictionary->AddMissing(line);
    }
  }
  const auto missing = dictionary->MissingList();
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (missing)
    for (const auto& text : *missing) out << text << '\n';
}

bool TranslationOn() {
  return state().on;
}

TTranslationDictionary* TranslatorDictionary() {
  std::lock_guard lock(state().mutex);
  return state().dictionary.get();
}

WideString FormLayoutFile() {
  std::lock_guard lock(state().mutex);
  return state().formLayoutFile;
}

std::filesystem::path TranslatorModuleFile() {
  static const int anchor = 0;
  return modulePath(&anchor);
}

void ResetTranslatorForTesting() {
  auto& s = state();
  std::unique_lock lock(s.mutex);
  waitForOtherBuilder(s, lock);
  s.started = false;
  s.on = true;
  s.ready = false;
  s.dictionary.reset();
  s.formLayoutFile.clear();
  s.testPrefix.clear();
}

}  // namespace qdx
