// A small SMTP server for tests: it listens on 127.0.0.1 on a free port, answers
// every command with success (or refuses every recipient, or one, when told to) and
// keeps the envelope and data of each message it received whole. It can also
// misbehave as relays do: close a connection after some messages, or stop
// answering. A thread per connection; the accessors lock.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qdx::mail::test {

struct ReceivedMail {
  std::string from;
  std::vector<std::string> recipients;
  std::string data;  // as sent, without the final "." line
};

struct SmtpSinkBehaviour {
  bool refuseRecipients = false;
  std::string refuseRecipient{};  // this one ("<a@b>") only
  int closeAfter = 0;             // > 0: a connection is closed after that many messages
  int stallAfter = -1;            // >= 0: once that many messages came, nothing more is answered
  std::chrono::milliseconds dataReplyDelay{0};  // the go-ahead for DATA comes that late
};

class SmtpSink {
 public:
  explicit SmtpSink(bool refuseRecipients = false);
  explicit SmtpSink(SmtpSinkBehaviour behaviour);
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  // "smtp://127.0.0.1:PORT"
  std::string url() const;
  std::vector<ReceivedMail> received() const;
  // How many connections were accepted.
  int connections() const { return m_connections; }
  // How many RCPT commands came, refused ones included.
  int recipientCommands() const { return m_recipientCommands; }
  // How many DATA commands came (counted before the go-ahead is sent).
  int dataCommands() const { return m_dataCommands; }

 private:
  void serve();
  void session(int fd);
  bool readLine(int fd, std::string& buffer, std::string& line);

  int m_listen = -1;
  int m_port = 0;
  SmtpSinkBehaviour m_behaviour;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::atomic<int> m_recipientCommands{0};
  std::atomic<int> m_dataCommands{0};
  mutable std::mutex m_mutex;
  std::vector<ReceivedMail> m_received;
  std::vector<std::thread> m_sessions;  // only the serving thread touches it
  std::thread m_thread;
};

}  // namespace qdx::mail::test
