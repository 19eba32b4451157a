#include "ui/framework/exception_hook.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "platform/base/date_text.h"
#include "platform/base/date_time.h"
#include "platform/base/exception.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/ole_error.h"
#include "platform/win/event_log.h"
#include "platform/win/files.h"
#include "platform/win/library_loader.h"
#include "platform/win/process.h"
#include "ui/framework/utils.h"

namespace qdx {
namespace {

std::atomic<bool> g_installed{false};
thread_local bool t_reporting = false;

constexpr int kStackDepth = 64;
constexpr int kOwnFrames = 2;  // the notifier and the throw wrapper

// The object as a T when its thrown type is T or derives from it, else null.
template <typename T>
const T* thrownAs(void* thrown, const std::type_info& type) {
  void* object = thrown;
  return typeid(T).__do_catch(&type, &object, 1) ? static_cast<const T*>(object) : nullptr;
}

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

// The locale's date and time text of a moment, in local time.
std::string localTimeText(std::time_t when) {
  using namespace std::chrono;
  const local_seconds local = toLocalTime(sys_seconds{seconds{when}});
  return utf16ToUtf8(dateTimeToStr(dateFromTime(local)));
}

std::string lastWriteText(const std::filesystem::path& file) {
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) return {};
  return localTimeText(info.st_mtime);
}

std::string format(const char* pattern, const std::string& a) {
  std::string out(pattern);
  const auto at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, a);
  return out;
}

// The debug-information library's calls. It is loaded with the first report rather
// than linked, so that a process that reports nothing never maps it and the
// compression libraries it pulls in.
struct DwCalls {
  decltype(&dwfl_begin) begin;
  decltype(&dwfl_end) end;
  decltype(&dwfl_linux_proc_report) linuxProcReport;
  decltype(&dwfl_report_end) reportEnd;
  decltype(&dwfl_addrmodule) addrModule;
  decltype(&dwfl_module_info) moduleInfo;
  decltype(&dwfl_module_addrinfo) moduleAddrInfo;
  decltype(&dwfl_module_getsrc) moduleGetSrc;
  decltype(&dwfl_lineinfo) lineInfo;
  decltype(&dwfl_module_getdwarf) moduleGetDwarf;
  decltype(&dwfl_linux_proc_find_elf) linuxProcFindElf;
  decltype(&dwfl_standard_find_debuginfo) standardFindDebugInfo;
};

constexpr char kDebugInfoLibrary[] = "libdw.so.1";

// Null when the library cannot be loaded: the report then goes without source lines.
const DwCalls* dwCalls() {
  static const std::optional<DwCalls> calls = []() -> std::optional<DwCalls> {
    const LibraryEntries library(kDebugInfoLibrary, "debug information library");
    try {
      DwCalls c{};
      library.bind(c.begin, "dwfl_begin");
      library.bind(c.end, "dwfl_end");
      library.bind(c.linuxProcReport, "dwfl_linux_proc_report");
      library.bind(c.reportEnd, "dwfl_report_end");
      library.bind(c.addrModule, "dwfl_addrmodule");
      library.bind(c.moduleInfo, "dwfl_module_info");
      library.bind(c.moduleAddrInfo, "dwfl_module_addrinfo");
      library.bind(c.moduleGetSrc, "dwfl_module_getsrc");
      library.bind(c.lineInfo, "dwfl_lineinfo");
      library.bind(c.moduleGetDwarf, "dwfl_module_getdwarf");
      library.bind(c.linuxProcFindElf, "dwfl_linux_proc_find_elf");
      library.bind(c.standardFindDebugInfo, "dwfl_standard_find_debuginfo");
      return c;
    } catch (const ComError&) {
      // A report with addresses and no source lines beats no report: the report is
      // what tells the user something went wrong.
      return std::nullopt;
    }
  }();
  return calls ? &*calls : nullptr;
}

// The process's modules and their debug information, kept between reports.
class DebugInfo {
 public:
  ~DebugInfo() {
    if (m_dwfl) dwCalls()->end(m_dwfl);
  }
  // Module, procedure, source file and line of an address; false when no module holds it.
  struct Location {
    std::string module;
    std::uint64_t moduleStart = 0;
    std::string procedure;
    std::uint64_t procedureOffset = 0;
    std::string file;
    int line = 0;
  };
  bool locate(std::uintptr_t address, Location& out) {
    Dwfl_Module* module = moduleOf(address);
    if (!module) return false;
    const DwCalls& dw = *dwCalls();
    Dwarf_Addr start = 0;
    const char* name =
        dw.moduleInfo(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
    out.module = name ? std::filesystem::path(name).filename().string() : std::string();
    out.moduleStart = start;
    GElf_Sym symbol;
    GElf_Off offset = 0;
    if (const char* procedure =
            dw.moduleAddrInfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr)) {
      out.procedure = demangle(procedure);
      out.procedureOffset = offset;
    }
    if (Dwfl_Line* line = dw.moduleGetSrc(module, address)) {
      int lineNo = 0;
      if (const char* file = dw.lineInfo(line, nullptr, &lineNo, nullptr, nullptr, nullptr)) {
        out.file = file;
        out.line = lineNo;
      }
    }
    return true;
  }
  // Whether the module holding the address has debug information.
  bool hasDebugInfo(std::uintptr_t address) {
    Dwfl_Module* module = moduleOf(address);
    Dwarf_Addr bias = 0;
    return module && dwCalls()->moduleGetDwarf(module, &bias) != nullptr;
  }

 private:
  Dwfl_Module* moduleOf(std::uintptr_t address) {
    const DwCalls* dw = dwCalls();
    if (!dw) return nullptr;
    if (m_dwfl) {
      if (Dwfl_Module* module = dw->addrModule(m_dwfl, address)) return module;
      dw->end(m_dwfl);  // a library loaded since: read the process anew
      m_dwfl = nullptr;
    }
    static char* debugPath = nullptr;
    static const Dwfl_Callbacks callbacks = {dw->linuxProcFindElf, dw->standardFindDebugInfo,
                                             nullptr, &debugPath};
    m_dwfl = dw->begin(&callbacks);
    if (!m_dwfl) return nullptr;
    if (dw->linuxProcReport(m_dwfl, getpid()) != 0 || dw->reportEnd(m_dwfl, nullptr, nullptr)) {
      dw->end(m_dwfl);
      m_dwfl = nullptr;
      return nullptr;
    }
    return dw->addrModule(m_dwfl, address);
  }

  Dwfl* m_dwfl = nullptr;
};

std::mutex g_debugLock;  // libdw's session is not safe for two threads

DebugInfo& debugInfo() {
  // Ends with the library, which a host may unload and load again: a session left
  // behind would hold the old mapping's debug information for good.
  static DebugInfo info;
  return info;
}

std::string locationLine(const DebugInfo::Location& where, std::uintptr_t address) {
  char text[1024];
  std::snprintf(text, sizeof text,
                "Exception occurred at $%p (Module \"%s\", Procedure \"%s\", Unit \"%s\", Line %d)",
                reinterpret_cast<void*>(address), where.module.c_str(), where.procedure.c_str(),
                where.file.c_str(), where.line);
  return text;
}

std::string stackLine(const DebugInfo::Location& where, std::uintptr_t address) {
  char text[1024];
  std::snprintf(text, sizeof text, "(%p) %s+0x%llx %s+0x%llx (%s:%d)",
                reinterpret_cast<void*>(address), where.module.c_str(),
                static_cast<unsigned long long>(address - where.moduleStart),
                where.procedure.c_str(), static_cast<unsigned long long>(where.procedureOffset),
                where.file.c_str(), where.line);
  return text;
}

std::vector<std::string> buildReport(void* thrown, const std::type_info* type, void* address) {
  static const int anchor = 0;
  const std::filesystem::path library = modulePath(&anchor);
  const std::filesystem::path host = hostProgramPath();
  const std::string mapFile = library.string() + ".debug";
  std::vector<std::string> lines;
  std::lock_guard lock(g_debugLock);
  DebugInfo& info = debugInfo();
  const bool mapFound = info.hasDebugInfo(reinterpret_cast<std::uintptr_t>(&buildReport)) ||
                        std::filesystem::exists(mapFile);
  // No handler search exists here: "trapped and handled" is never known.
  if (!mapFound)
    lines.push_back(
        format("Warning: Unable to determine if the Exception is a first-chance Exception. The "
               "Exception may have been handled. The MAP file \"%s\" could not be found.",
               mapFile));
  auto fileLine = [](const char* what, const std::filesystem::path& file) {
    return std::string("Faulting ") + what + " name: " + file.filename().string() +
           ", version: " + utf16ToUtf8(FileVersionText(wideFromPath(file))) +
           ", last modified (local time): " + lastWriteText(file);
  };
  lines.push_back(fileLine("application", host));
  lines.push_back(fileLine("module", library));
  lines.push_back("Faulting process id: " + std::to_string(GetCurrentProcessId()));
  lines.push_back("Faulting application path: " + host.string());
  lines.push_back("Faulting module path: " + library.string());
  lines.push_back("Date and time (local): " + localTimeText(std::time(nullptr)));
  if (thrown && type)
    for (std::string& line : ExceptionDescriptionLines(thrown, *type))
      lines.push_back(std::move(line));
  DebugInfo::Location where;
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  if (at && info.locate(at, where)) {
    if (!mapFound)
      lines.push_back(format(
          "Warning: The Exception information below may be inavlid. The MAP file \"%s\" could "
          "not be found.",
          mapFile));
    lines.push_back(locationLine(where, at));
  }
  if (mapFound) {
    lines.push_back("Stack trace:");
    void* frames[kStackDepth];
    const int count = backtrace(frames, kStackDepth);
    for (int i = kOwnFrames; i < count; ++i) {
      const auto frame = reinterpret_cast<std::uintptr_t>(frames[i]);
      DebugInfo::Location location;
      // A return address points after its call; look up the call itself.
      if (info.locate(frame - 1, location)) lines.push_back(stackLine(location, frame));
    }
  } else {
    lines.push_back(
        format("Unable to generate stack trace. The MAP file \"%s\" could not be found.", mapFile));
  }
  return lines;
}

}  // namespace

void ExceptionHookInstall() {
  if (g_installed.exchange(true)) {
    OutputDebugStringA("ExceptionHook: ExceptionHook cannot be installed. Hook already exists.");
    return;
  }
  OutputDebugStringA("ExceptionHook: ExceptionHook has been installed.");
}

void ExceptionHookRemove() {
  g_installed = false;
}

bool ExceptionHookInstalled() {
  return g_installed.load();
}

std::vector<std::string> ExceptionDescriptionLines(void* thrown, const std::type_info& type) {
  std::vector<std::string> lines;
  std::string message;
  if (const auto* e = thrownAs<std::exception>(thrown, type)) message = e->what();
  lines.push_back("Exception: " + message);
  // Only raises of the program reach here; processor faults are signals, never reported.
  lines.push_back("OS Exception: False");
  std::string className = demangle(type.name());
  if (className.rfind("qdx::", 0) == 0) className.erase(0, 5);
  lines.push_back("Exception ClassName: " + className);
  if (const auto* ole = thrownAs<EOleException>(thrown, type)) {
    lines.push_back("Exception ErrorCode: " +
                    std::to_string(static_cast<std::int32_t>(ole->ErrorCode())));
    lines.push_back("Exception Source: " + utf16ToUtf8(ole->Source()));
  } else if (const auto* sys = thrownAs<EOleSysError>(thrown, type)) {
    lines.push_back("Exception ErrorCode: " +
                    std::to_string(static_cast<std::int32_t>(sys->ErrorCode())));
  }
  return lines;
}

bool IsWebServerHost(WideStringView hostProgramPath) {
  std::string name = std::filesystem::path(utf16ToUtf8(hostProgramPath)).filename().string();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name == "W3WP.EXE" || name == "SERVERHOST.EXE";
}

const char* EventSourceName(WideStringView hostProgramPath) {
  return IsWebServerHost(hostProgramPath) ? "Quendrel Web Client" : "Quendrel";
}

void LogError(const std::string& text) {
  reportErrorEvent(EventSourceName(wideFromPath(hostProgramPath())), text);
}

void ExceptionHookNotify(void* thrown, const std::type_info* type, void* address) noexcept {
  if (!g_installed.load() || t_reporting) return;
  t_reporting = true;
  try {
    std::string report;
    for (const std::string& line : buildReport(thrown, type, address)) report += line + "\r\n";
    LogError(report);
  } catch (const Exception& e) {
    const std::string line =
        "ExceptionHook: Exception in HookGlobalException: " + std::string(e.what()) + " (" +
        hostProgramPath().string() + ")";
    OutputDebugStringA(line.c_str());
  } catch (...) {
    // The raise being reported goes on whatever happened to its report.
  }
  t_reporting = false;
}

}  // namespace qdx
