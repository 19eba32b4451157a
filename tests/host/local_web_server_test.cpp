// The web server the host starts for a job over the HTTP transport ends with the host,
// even when the host is killed and never gets to stop it.
#include "host/client/local_web_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "host/crmdb/crm_database.h"
#include "platform/base/unicode.h"
#include "platform/base/unique_fd.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

bool listening(int port) {
  return test::connectToLoopback(port).get() >= 0;
}

// The port is known before the server has started; a request sent at once waits in the
// socket and is answered (here refused for want of the session cookie).
TEST(LocalWebServer, AnswersARequestSentBeforeTheServerIsReady) {
  const auto file = test::makeTempDir("crm") / "crm.db";
  crmdb::createSampleDatabase(file, {});
  std::filesystem::create_directories(file.parent_path() / "attachments");
  host::LocalWebServer server(crmdb::connectionStringFor(file), "session",
                              file.parent_path() / "attachments");
  const std::string url = utf16ToUtf8(server.url());
  const std::string port = url.substr(url.rfind(':') + 1, url.find('/', 7) - url.rfind(':') - 1);
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const timeval limit{30, 0};  // a server that never answers fails the test, not hangs it
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  const std::string request =
      "POST /crm/QDXMailMergeServer.ashx?method=GetRecords HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Length: 0\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  std::string answer;
  char buffer[512];
  for (ssize_t n; (n = ::recv(fd.get(), buffer, sizeof buffer, 0)) > 0;)
    answer.append(buffer, static_cast<std::size_t>(n));
  EXPECT_EQ(answer.rfind("HTTP/1.1 403", 0), 0u) << answer;
}

TEST(LocalWebServer, EndsWithAKilledHost) {
  const auto file = test::makeTempDir("crm") / "crm.db";
  crmdb::createSampleDatabase(file, {});
  std::filesystem::create_directories(file.parent_path() / "attachments");
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  // The host: starts the server, tells its port and waits to be killed.
  const pid_t host = ::fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    ::close(out[0]);
    host::LocalWebServer server(crmdb::connectionStringFor(file), "session",
                                file.parent_path() / "attachments");
    const std::string url = utf16ToUtf8(server.url());
    const std::string port = url.substr(url.rfind(':') + 1, url.find('/', 7) - url.rfind(':') - 1);
    if (::write(out[1], port.data(), port.size()) < 0) ::_exit(1);
    ::close(out[1]);
    for (;;) ::pause();
  }
  ::close(out[1]);
  char text[16] = {};
  const ssize_t got = ::read(out[0], text, sizeof text - 1);
  ::close(out[0]);
  ASSERT_GT(got, 0);
  const int port = std::stoi(text);
  EXPECT_TRUE(listening(port));
  ::kill(host, SIGKILL);
  ::waitpid(host, nullptr, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (listening(port) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(listening(port));
}

}  // namespace
}  // namespace qdx
