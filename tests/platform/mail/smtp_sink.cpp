#include "tests/platform/mail/smtp_sink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qdx::mail::test {

namespace {

void sendLine(int fd, const std::string& line) {
  const std::string out = line + "\r\n";
  size_t at = 0;
  while (at < out.size()) {
    const ssize_t n = ::send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

SmtpSink::SmtpSink(bool refuseRecipients)
    : SmtpSink(SmtpSinkBehaviour{.refuseRecipients = refuseRecipients}) {}

SmtpSink::SmtpSink(SmtpSinkBehaviour behaviour) : m_behaviour(behaviour) {
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(m_listen, 8) != 0)
    throw std::runtime_error("The SMTP sink could not listen.");
  socklen_t size = sizeof addr;
  ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &size);
  m_port = ntohs(addr.sin_port);
  m_thread = std::thread([this] { serve(); });
}

SmtpSink::~SmtpSink() {
  m_stop = true;
  m_thread.join();
  ::close(m_listen);
}

std::string SmtpSink::url() const {
  return "smtp://127.0.0.1:" + std::to_string(m_port);
}

std::vector<ReceivedMail> SmtpSink::received() const {
  std::lock_guard lock(m_mutex);
  return m_received;
}

void SmtpSink::serve() {
  while (!m_stop) {
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++m_connections;
    // Clients may keep a connection open while they open another.
    m_sessions.emplace_back([this, fd] {
      session(fd);
      ::close(fd);
    });
  }
  for (std::thread& t : m_sessions) t.join();
}

// One CR LF line from the connection, without its line end; false at its end or
// when the sink stops.
bool SmtpSink::readLine(int fd, std::string& buffer, std::string& line) {
  for (;;) {
    const size_t end = buffer.find("\r\n");
    if (end != std::string::npos) {
      line = buffer.substr(0, end);
      buffer.erase(0, end + 2);
      return true;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, 50);
    if (m_stop) return false;
    if (ready <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

void SmtpSink::session(int fd) {
  std::string buffer, line;
  ReceivedMail mail;
  int delivered = 0;
  const auto stalled = [&] {
    std::lock_guard lock(m_mutex);
    return m_behaviour.stallAfter >= 0 &&
           m_received.size() >= static_cast<size_t>(m_behaviour.stallAfter);
  };
  if (stalled()) {
    // Accepted, then silent: read whatever comes until the client gives up.
    while (readLine(fd, buffer, line)) {
    }
    return;
  }
  sendLine(fd, "220 sink ESMTP");
  while (readLine(fd, buffer, line)) {
    if (stalled()) continue;
    const std::string command = upper(line.substr(0, 4));
    if (command == "EHLO" || command == "HELO") {
      sendLine(fd, "250 sink");
    } else if (command == "MAIL") {
      mail = {};
      mail.from = line.substr(line.find(':') + 1);
      sendLine(fd, "250 OK");
    } else if (command == "RCPT") {
      const std::string recipient = line.substr(line.find(':') + 1);
      ++m_recipientCommands;
      if (m_behaviour.refuseRecipients || recipient == m_behaviour.refuseRecipient) {
        sendLine(fd, "550 No such user");
        continue;
      }
      mail.recipients.push_back(recipient);
      sendLine(fd, "250 OK");
    } else if (command == "DATA") {
      ++m_dataCommands;
      if (m_behaviour.dataReplyDelay.count() > 0)
        std::this_thread::sleep_for(m_behaviour.dataReplyDelay);
      sendLine(fd, "354 Go ahead");
      std::string data;
      bool whole = false;
      while (readLine(fd, buffer, line)) {
        if (line == ".") {
          whole = true;
          break;
        }
        if (!line.empty() && line[0] == '.') line.erase(0, 1);  // dot-stuffing
        data += line + "\r\n";
      }
      // A message cut off by the end of its connection is not a message.
      if (!whole) return;
      if (stalled()) continue;
      mail.data = data;
      {
        std::lock_guard lock(m_mutex);
        m_received.push_back(mail);
      }
      sendLine(fd, "250 Queued");
      ++delivered;
      if (m_behaviour.closeAfter > 0 && delivered == m_behaviour.closeAfter) return;
    } else if (command == "QUIT") {
      sendLine(fd, "221 Bye");
      return;
    } else {
      sendLine(fd, "250 OK");
    }
  }
}

}  // namespace qdx::mail::test
