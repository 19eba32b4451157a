// A small SMTP server for tests: it listens on 127.0.0.1 on a free port, answers
// every command with success (or refuses every recipient when told to) and keeps
// each message's envelope and data. Its own thread; the accessors lock.
#pragma once

#include <atomic>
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

class SmtpSink {
 public:
  explicit SmtpSink(bool refuseRecipients = false);
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;
  SmtpSink& operator=(const SmtpSink&) = delete;

  // "smtp://127.0.0.1:PORT"
  std::string url() const;
  std::vector<ReceivedMail> received() const;

 private:
  void serve();
  void session(int fd);

  int m_listen = -1;
  int m_port = 0;
  bool m_refuse;
  std::atomic<bool> m_stop{false};
  mutable std::mutex m_mutex;
  std::vector<ReceivedMail> m_received;
  std::thread m_thread;
};

}  // namespace qdx::mail::test
