// A socket listening on 127.0.0.1 at a free port that accepts nothing by itself: the
// peer of a test that takes a connection and answers only when the test says, or never.
// One thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <stdexcept>
#include <string>

#include "platform/base/unique_fd.h"

namespace qdx::test {

class LoopbackListener {
 public:
  LoopbackListener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!m_fd.valid() ||
        ::bind(m_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_fd.get(), 16) != 0 ||
        ::getsockname(m_fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
  }

  int fd() const { return m_fd.get(); }
  // "127.0.0.1:PORT".
  std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

 private:
  UniqueFd m_fd;
  int m_port = 0;
};

}  // namespace qdx::test
