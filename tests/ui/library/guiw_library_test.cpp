// QDXMMGUIW as a host loads it: the order of its start-up table, loading, unloading
// and loading again, and the exception reports it writes to the system log.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <syslog.h>

#include <cstdarg>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "platform/win/event_guard.h"
#include "tests/common/test_support.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/library/guiw_startup.h"

namespace {

// The system log as the library writes it: ident and message of every entry.
struct LogEntry {
  std::string ident;
  int priority;
  std::string text;
};
std::mutex g_logLock;
std::vector<LogEntry> g_log;
std::string g_ident;

void record(int priority, const char* format, va_list args) {
  char text[16384];
  std::vsnprintf(text, sizeof text, format, args);
  std::lock_guard lock(g_logLock);
  g_log.push_back({g_ident, priority, text});
}

// What the library logged since the last clearLog.
std::vector<LogEntry> takenLog() {
  std::lock_guard lock(g_logLock);
  return g_log;
}

void clearLog() {
  std::lock_guard lock(g_logLock);
  g_log.clear();
}

}  // namespace

// The program exports these, so the library's calls reach them before the C library's.
extern "C" void openlog(const char* ident, int, int) {
  g_ident = ident ? ident : "";
}
extern "C" void closelog() {}
extern "C" void syslog(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  record(priority, format, args);
  va_end(args);
}
extern "C" void __syslog_chk(int priority, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  record(priority, format, args);
  va_end(args);
}

namespace qdx {
namespace {

const std::string& libraryPath() {
  static const std::string path = (test::libDir() / "QDXMMGUIW.so").string();
  return path;
}

TEST(GuiwLibrary, StartUpTableKeepsTheOrderOfTheUnits) {
  std::vector<std::string> names;
  for (const TStartupStep& step : GuiwStartupSteps()) names.emplace_back(step.name);
  auto position = [&](const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int>(i);
    ADD_FAILURE() << "no step " << name;
    return -1;
  };
  // The reporter first, so that a failing later step is reported; then the server.
  EXPECT_EQ(position("ExceptionHook"), 0);
  EXPECT_EQ(position("ComServEx"), 1);
  const char* const ordered[] = {"ComServEx",
                                 "Translator",
                                 "OwnerWindow",
                                 "Transfers",
                                 "Factory MailMerge",
                                 "Factory SalesLibrary",
                                 "Factory TemplateEditor",
                                 "Factory AddressLabels",
                                 "Quendrel.WM_USER_STARTWALKING",
                                 "Factory MailMergeGUI",
                                 "Factory SelectAddressType",
                                 "Factory fFaxOptions",
                                 "Factory EditMergedDocs",
                                 "Factory ProgressDlg",
                                 "HelpFolder",
                                 "Factory SelectName",
                                 "Factory SelectEmailNames",
                                 "Factory SelectPrinter",
                                 "Factory MultidimensionalArray",
                                 "HelpHandler"};
  for (std::size_t i = 1; i < std::size(ordered); ++i)
    EXPECT_LT(position(ordered[i - 1]), position(ordered[i])) << ordered[i];
  EXPECT_EQ(position("HelpHandler"), static_cast<int>(names.size()) - 1);
}

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

// Creates a MultidimensionalArray through the library's own factory.
HRESULT createArray(void* library) {
  auto getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(library, "DllGetClassObject"));
  if (!getClassObject) return E_FAIL;
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(guiw::CLSID_MultidimensionalArray, IClassFactory::iid,
                              reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  IUnknown* array = nullptr;
  hr = factory->CreateInstance(nullptr, IUnknown::iid, reinterpret_cast<void**>(&array));
  if (array) array->Release();
  factory->Release();
  return hr;
}

TEST(GuiwLibrary, LoadUnloadAndLoadAgain) {
  for (int round = 0; round < 2; ++round) {
    void* library = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(createArray(library), S_OK) << "round " << round;
    // Its windows' events run under the application's guard while it is loaded.
    EXPECT_TRUE(EventGuardInstalled());
    auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllCanUnloadNow"));
    EXPECT_EQ(canUnload(), S_OK);
    EXPECT_EQ(dlclose(library), 0);
    EXPECT_FALSE(EventGuardInstalled());
    // Nothing keeps the library in the process once it is closed.
    EXPECT_EQ(dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "round " << round;
  }
}

TEST(GuiwLibrary, StartingInAHostWithoutAnApplicationRaisesNothing) {
  clearLog();
  void* library = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  ASSERT_EQ(createArray(library), S_OK);  // runs the whole start-up table
  for (const LogEntry& entry : takenLog()) ADD_FAILURE() << "reported at start-up: " << entry.text;
  dlclose(library);
}

TEST(GuiwLibrary, CreatingItsObjectsLoadsNoBrowserEngine) {
  void* library = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // What every merge job does: the data-source fill creates the array by its class.
  ASSERT_EQ(createArray(library), S_OK);
  // The engine comes with the first page a window shows, not with the library.
  for (const char* engine : {"libQt6WebEngineCore.so.6", "libQt6WebEngineWidgets.so.6"})
    EXPECT_EQ(dlopen(engine, RTLD_NOW | RTLD_NOLOAD), nullptr) << engine;
  EXPECT_EQ(dlopen((test::libDir() / "libqdxwebview.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  dlclose(library);
}

// The MAPI provider comes with the first mail a job sends: a letter job never maps the
// mail stack it brings.
TEST(GuiwLibrary, CreatingAnArrayLoadsNoForms) {
  void* library = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  // A merge job makes arrays and shows no window: the forms stay on disk.
  ASSERT_EQ(createArray(library), S_OK);
  EXPECT_EQ(dlopen((test::libDir() / "libqdxguiwforms.so").c_str(), RTLD_NOW | RTLD_NOLOAD),
            nullptr);
  dlclose(library);
}

TEST(GuiwLibrary, CreatingItsObjectsLoadsNoMapiProvider) {
  std::string out;
  const std::filesystem::path provider = test::libDir() / "qdxmail.so";
  // Registered where the library looks the provider up.
  ASSERT_EQ(test::registerServer(provider, &out), 0) << out;
  void* library = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  ASSERT_EQ(createArray(library), S_OK);
  EXPECT_EQ(dlopen(provider.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  dlclose(library);
}

TEST(GuiwLibrary, AThrowCaughtInsideTheLibraryGivesOneEntry) {
  void* library = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  ASSERT_EQ(createArray(library), S_OK);
  clearLog();
  auto getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(library, "DllGetClassObject"));
  IUnknown* array = nullptr;
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(guiw::CLSID_MultidimensionalArray, IClassFactory::iid,
                           reinterpret_cast<void**>(&factory)),
            S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, IUnknown::iid, reinterpret_cast<void**>(&array)),
            S_OK);
  factory->Release();
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(array->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&dispatch)), S_OK);
  // A negative size raises inside the member; its safe-call guard catches it.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Resize")};
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  VARIANTARG args[2];
  VariantInit(&args[0]);
  VariantInit(&args[1]);
  args[0].vt = VT_I4;
  args[0].lVal = -1;
  args[1].vt = VT_I4;
  args[1].lVal = -1;
  DISPPARAMS params{args, nullptr, 2, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_NE(dispatch->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
            S_OK);
  dispatch->Release();
  array->Release();
  const std::vector<LogEntry> log = takenLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].ident, "Quendrel");
  EXPECT_EQ(log[0].priority, LOG_ERR);
  const std::string& report = log[0].text;
  EXPECT_EQ(report.find("The following exception was a trapped and handled exception."),
            std::string::npos);
  EXPECT_NE(report.find("Faulting module name: QDXMMGUIW.so, version: 0."), std::string::npos);
  EXPECT_NE(report.find("OS Exception: False\r\n"), std::string::npos);
  EXPECT_NE(report.find("Exception occurred at $"), std::string::npos) << report;
  EXPECT_NE(report.find("Stack trace:\r\n"), std::string::npos);
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
  dlclose(library);
}

// Last of the program's cases: the forms, once loaded, stay for the life of the process
// and keep the library in it, with the apartment it joined; so on a thread of its own.
TEST(GuiwLibrary, AThrowInsideTheFormsReachesTheLibrarysReporter) {
  std::thread([] {
    void* library = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(library, "DllGetClassObject"));
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(guiw::CLSID_ProgressDlg, IClassFactory::iid,
                             reinterpret_cast<void**>(&factory)),
              S_OK);
    guiw::IProgressDlg* dialog = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, guiw::IProgressDlg::iid,
                                      reinterpret_cast<void**>(&dialog)),
              S_OK);
    factory->Release();
    EXPECT_NE(dlopen((test::libDir() / "libqdxguiwforms.so").c_str(), RTLD_NOW | RTLD_NOLOAD),
              nullptr);
    clearLog();
    // A missing out-parameter raises inside the member; its safe-call guard catches it.
    EXPECT_EQ(dialog->get_EnableCancel(nullptr), E_POINTER);
    dialog->Release();
    const std::vector<LogEntry> log = takenLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].ident, "Quendrel");
    EXPECT_NE(log[0].text.find("Faulting module name: QDXMMGUIW.so, version: 0."),
              std::string::npos)
        << log[0].text;
    dlclose(library);
  }).join();
}

}  // namespace
}  // namespace qdx
