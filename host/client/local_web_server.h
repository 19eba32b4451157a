// The web server stand-in started beside the host for a job over the HTTP transport:
// qdxwebserver from the host's own folder, answering for one database and one new
// session on a loopback socket the host binds and hands over. The port is thus known
// at once and nobody waits for the server to start: requests sent before it is ready
// wait in the socket. Stopped when the object goes. One thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace qdx::host {

class LocalWebServer {
 public:
  // Starts the server on the database named by its connection string (handed over
  // through the environment, as a password must not show in the process list).
  // Uploaded attachments are stored in attachmentFolder; library files are read from
  // libraryFolder (none when empty). Throws std::runtime_error
  // when it cannot be started.
  LocalWebServer(const std::u16string& databaseConnection, const std::string& sessionValue,
                 const std::filesystem::path& attachmentFolder,
                 const std::filesystem::path& libraryFolder = {});
  ~LocalWebServer();
  LocalWebServer(const LocalWebServer&) = delete;
  LocalWebServer& operator=(const LocalWebServer&) = delete;

  // The mail-merge server page the engine's transport posts to. Throws
  // std::runtime_error when the server has already ended.
  std::u16string url();

 private:
  std::filesystem::path m_program;
  pid_t m_pid = -1;
  int m_port = 0;
};

}  // namespace qdx::host
