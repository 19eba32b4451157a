#include "platform/word/engine/pdf_renderer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/win/files.h"
#include "platform/word/engine/word_error.h"

extern char** environ;

namespace qdx::word {

namespace {

constexpr HRESULT kRenderFailed = wordHResult(5216);
constexpr auto kInstanceStart = std::chrono::seconds(120);
constexpr auto kConversionLimit = std::chrono::seconds(180);
constexpr const char* kKeeper = "keep.txt";

using Clock = std::chrono::steady_clock;

// Waits for a child until the deadline; true when it ended (status set).
bool waitUntil(pid_t pid, Clock::time_point deadline, int& status) {
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || r < 0) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Ends a process group this renderer started, then reaps its leader.
void endGroup(pid_t leader) {
  if (leader <= 0) return;
  kill(-leader, SIGTERM);
  int status = 0;
  if (!waitUntil(leader, Clock::now() + std::chrono::seconds(5), status)) {
    kill(-leader, SIGKILL);
    waitpid(leader, &status, 0);
  }
  // Children of the group that outlived their leader.
  kill(-leader, SIGKILL);
}

// A written file of the format: PDF ends with its trailer, a zip with its directory.
bool complete(const std::filesystem::path& file, const std::string& format) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size < 22) return false;
  std::ifstream in(file, std::ios::binary);
  const std::size_t tail = std::min<std::size_t>(size, 2048);
  in.seekg(static_cast<std::streamoff>(size - tail));
  std::string end(tail, '\0');
  in.read(end.data(), static_cast<std::streamsize>(tail));
  return format == "pdf" ? end.find("%%EOF") != std::string::npos
                         : end.find("PK\x05\x06") != std::string::npos;
}

}  // namespace

namespace {
std::filesystem::path sofficeProgram() {
  const char* configured = std::getenv("QDX_SOFFICE");
  return configured && *configured ? configured : "/usr/bin/soffice";
}
}  // namespace

std::string PdfRenderer::unavailableReason() {
  const std::filesystem::path soffice = sofficeProgram();
  if (access(soffice.c_str(), X_OK) == 0) return {};
  return "Printing needs LibreOffice to render documents, and \"" + soffice.string() +
         "\" is not installed (Debian package libreoffice-writer-nogui).";
}

PdfRenderer::PdfRenderer() {
  m_soffice = sofficeProgram();
  if (const std::string reason = unavailableReason(); !reason.empty())
    throw com::AutomationError(kRenderFailed, reason);
  std::string pattern = (tempFolder() / "word-render-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw com::AutomationError(kRenderFailed, "No folder could be made for rendering documents.");
  m_dir = pattern;
  std::filesystem::create_directories(m_dir / "out");
  std::filesystem::create_directories(m_dir / "tmp");
  std::ofstream(m_dir / kKeeper) << "\n";
}

PdfRenderer::~PdfRenderer() {
  stopInstance();
  std::error_code ec;
  std::filesystem::remove_all(m_dir, ec);
}

pid_t PdfRenderer::spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(m_soffice.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A group of its own, so that the program and what it starts end together.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  const std::string log = (m_dir / "soffice.log").string();
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  // Its temporary files go into the rendering folder, removed with it: an instance that
  // is ended rather than closed leaves its own behind.
  const std::string tmp = "TMPDIR=" + (m_dir / "tmp").string();
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
  env.push_back(const_cast<char*>(tmp.c_str()));
  env.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, m_soffice.c_str(), &files, &attr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (rc != 0)
    throw com::AutomationError(kRenderFailed,
                               "LibreOffice (" + m_soffice.string() + ") could not be started.");
  return pid;
}

void PdfRenderer::ensureInstance() {
  if (m_instance > 0) {
    int status = 0;
    if (waitpid(m_instance, &status, WNOHANG) == 0) return;  // still running
    endGroup(m_instance);
    m_instance = -1;
  }
  const std::filesystem::path lock = m_dir / (".~lock." + std::string(kKeeper) + "#");
  std::error_code ec;
  std::filesystem::remove(lock, ec);
  m_instance = spawn({"-env:UserInstallation=file://" + (m_dir / "profile").string(), "--headless",
                      "--norestore", "--nologo", "--nodefault", (m_dir / kKeeper).string()});
  // Ready once it holds the keeper document open (its lock file appears).
  const auto deadline = Clock::now() + kInstanceStart;
  while (!std::filesystem::exists(lock)) {
    int status = 0;
    if (waitpid(m_instance, &status, WNOHANG) != 0 || Clock::now() >= deadline) {
      endGroup(m_instance);
      m_instance = -1;
      throw com::AutomationError(kRenderFailed,
                                 "LibreOffice did not start for rendering documents.");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void PdfRenderer::stopInstance() {
  endGroup(m_instance);
  m_instance = -1;
}

std::filesystem::path PdfRenderer::scratchFile(const std::string& extension) {
  return m_dir / ("doc-" + std::to_string(++m_counter) + extension);
}

std::filesystem::path PdfRenderer::convert(const std::filesystem::path& file,
                                           const std::string& format) {
  ensureInstance();
  const std::filesystem::path out = m_dir / "out" / (file.stem().string() + "." + format);
  std::error_code ec;
  std::filesystem::remove(out, ec);
  const std::string filter = format == "pdf" ? "pdf:writer_pdf_Export" : "docx:MS Word 2007 XML";
  const pid_t client = spawn({"-env:UserInstallation=file://" + (m_dir / "profile").string(),
                              "--headless", "--norestore", "--convert-to", filter, "--outdir",
                              (m_dir / "out").string(), file.string()});
  int status = 0;
  if (!waitUntil(client, Clock::now() + kConversionLimit, status)) {
    endGroup(client);
    stopInstance();  // a conversion that hangs holds the instance too
    throw com::AutomationError(kRenderFailed, "LibreOffice did not finish rendering \"" +
                                                  file.filename().string() + "\" in time.");
  }
  // The file is written when the client returns; a short grace for the last bytes.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!complete(out, format) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!complete(out, format))
    throw com::AutomationError(
        kRenderFailed, "LibreOffice could not render \"" + file.filename().string() + "\".");
  return out;
}

}  // namespace qdx::word
