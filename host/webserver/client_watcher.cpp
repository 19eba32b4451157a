#include "host/webserver/client_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>

namespace qdx::webserver {
namespace {
using Clock = std::chrono::steady_clock;
constexpr auto kCancelAgain = std::chrono::milliseconds(100);
}  // namespace

struct ClientWatcher::Entry {
  int socket;
  QueryCanceller* canceller;
  bool gone = false;  // under the watcher's lock
  // Held while the watcher cancels, so that once the watch has ended no cancel is
  // running or to come.
  std::mutex cancelling;
  bool ended = false;                          // under cancelling
  std::optional<Clock::time_point> cancelled;  // the last cancel sent; under cancelling
};

ClientWatcher::ClientWatcher() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (m_wake < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  try {
    m_thread = std::thread([this] { run(); });
  } catch (...) {
    ::close(m_wake);
    throw;
  }
}

ClientWatcher::~ClientWatcher() {
  {
    std::lock_guard lock(m_lock);
    m_stopping = true;
  }
  wake();
  m_thread.join();
  ::close(m_wake);
}

void ClientWatcher::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
}

ClientWatcher::Watch ClientWatcher::watch(int socket, QueryCanceller& canceller) {
  if (socket < 0) return {};
  auto entry = std::make_shared<Entry>();
  entry->socket = socket;
  entry->canceller = &canceller;
  {
    std::lock_guard lock(m_lock);
    m_entries.push_back(entry);
  }
  wake();
  return Watch(this, std::move(entry));
}

void ClientWatcher::remove(const std::shared_ptr<Entry>& entry) {
  {
    std::lock_guard lock(m_lock);
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), entry), m_entries.end());
  }
  {
    std::lock_guard lock(entry->cancelling);
    entry->ended = true;
  }
  // The watcher polls the socket no longer: while it waits on a socket, a close of
  // that socket would not reach the client.
  wake();
}

void ClientWatcher::run() {
  std::vector<pollfd> polled;
  std::vector<std::shared_ptr<Entry>> watched;  // the entry of each socket polled
  std::vector<std::shared_ptr<Entry>> gone;
  for (;;) {
    bool anyGone;
    {
      std::lock_guard lock(m_lock);
      if (m_stopping) return;
      polled.assign({pollfd{m_wake, POLLIN, 0}});
      watched.clear();
      gone.clear();
      for (const auto& entry : m_entries) {
        if (entry->gone) {
          gone.push_back(entry);
          continue;
        }
        polled.push_back(pollfd{entry->socket, POLLRDHUP, 0});
        watched.push_back(entry);
      }
      anyGone = !gone.empty();
    }
    int rc;
    do
      rc = ::poll(polled.data(), polled.size(),
                  anyGone ? static_cast<int>(kCancelAgain.count()) : -1);
    while (rc < 0 && errno == EINTR);
    if (rc > 0 && (polled[0].revents & POLLIN) != 0) {
      std::uint64_t count;
      [[maybe_unused]] const ssize_t drained = ::read(m_wake, &count, sizeof count);
    }
    if (rc > 0) {
      std::lock_guard lock(m_lock);
      for (std::size_t i = 0; i < watched.size(); ++i)
        if ((polled[i + 1].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
          watched[i]->gone = true;
          gone.push_back(watched[i]);
        }
    }
    // A watch ended meanwhile is skipped: its canceller may be gone. Other news
    // wakes this loop too: a cancel is sent again only once its time has come.
    const auto now = Clock::now();
    for (const auto& entry : gone) {
      std::lock_guard lock(entry->cancelling);
      if (entry->ended || (entry->cancelled && now - *entry->cancelled < kCancelAgain)) continue;
      entry->cancelled = now;
      entry->canceller->cancel();
    }
  }
}

ClientWatcher::Watch::Watch(Watch&& other) noexcept
    : m_watcher(std::exchange(other.m_watcher, nullptr)), m_entry(std::move(other.m_entry)) {}

ClientWatcher::Watch& ClientWatcher::Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    end();
    m_watcher = std::exchange(other.m_watcher, nullptr);
    m_entry = std::move(other.m_entry);
  }
  return *this;
}

ClientWatcher::Watch::~Watch() {
  end();
}

void ClientWatcher::Watch::end() {
  if (!m_watcher) return;
  m_watcher->remove(m_entry);
  m_watcher = nullptr;
  m_entry.reset();
}

}  // namespace qdx::webserver
