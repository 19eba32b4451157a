// Connections that closed sessions left for the next session with the same key (the
// file or server, and the options that change the connection). A job's steps each
// open and close a session of their own; without the pool each would connect again
// and read again what the last one had read. Few are kept, for a short while; a
// connection is handed to one session at a time; a process made by fork() never
// takes its parent's; all are closed with the process. Internal to the data-access
// layer; any thread.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qdx::ado {

// Idle: movable, with a member `since` (std::chrono::steady_clock::time_point) and
// close(), which ends the connection. One pool per Idle type.
template <class Idle>
class IdlePool {
 public:
  struct Limits {
    std::size_t perKey;  // a connection given past this is closed
    std::size_t total;   // past this the one left longest ago is closed
    std::chrono::seconds idle;
  };
  explicit IdlePool(Limits limits) : m_limits(limits) {}
  ~IdlePool() {
    std::lock_guard lock(m_mutex);
    s_closed = true;
    for (auto& [key, idle] : m_idle) idle.close();
  }
  IdlePool(const IdlePool&) = delete;
  IdlePool& operator=(const IdlePool&) = delete;

  // The first idle connection of key that usable (called with it, under the pool's
  // lock) accepts; those it refuses are closed.
  template <class Usable>
  std::optional<Idle> take(const std::string& key, Usable usable) {
    std::vector<Idle> closing;
    std::optional<Idle> found;
    {
      std::lock_guard lock(m_mutex);
      dropExpired(closing);
      for (auto it = m_idle.find(key); !found && it != m_idle.end(); it = m_idle.find(key)) {
        if (usable(it->second))
          found = std::move(it->second);
        else
          closing.push_back(std::move(it->second));
        m_idle.erase(it);
      }
    }
    for (Idle& c : closing) c.close();
    return found;
  }

  // Keeps the connection for the next session of key; after the pool has closed at
  // exit, closes it.
  void give(const std::string& key, Idle idle) {
    if (s_closed) {
      idle.close();
      return;
    }
    std::vector<Idle> closing;
    {
      std::lock_guard lock(m_mutex);
      dropExpired(closing);
      if (m_idle.count(key) >= m_limits.perKey) {
        closing.push_back(std::move(idle));
      } else {
        if (m_idle.size() >= m_limits.total) {
          auto oldest = std::min_element(m_idle.begin(), m_idle.end(), [](auto& a, auto& b) {
            return a.second.since < b.second.since;
          });
          closing.push_back(std::move(oldest->second));
          m_idle.erase(oldest);
        }
        idle.since = std::chrono::steady_clock::now();
        m_idle.emplace(key, std::move(idle));
      }
    }
    for (Idle& c : closing) c.close();
  }

 private:
  void dropExpired(std::vector<Idle>& closing) {
    if (m_pid != ::getpid()) {
      // Inherited through fork(): the parent's connections, not ours to use or close.
      m_idle.clear();
      m_pid = ::getpid();
    }
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_idle.begin(); it != m_idle.end();)
      if (now - it->second.since > m_limits.idle) {
        closing.push_back(std::move(it->second));
        it = m_idle.erase(it);
      } else {
        ++it;
      }
  }

  // Set once the pool has closed at exit: later sessions close their own. Static, so
  // that it can still be read once the pool itself is gone.
  static inline std::atomic<bool> s_closed{false};
  const Limits m_limits;
  std::mutex m_mutex;
  std::multimap<std::string, Idle> m_idle;
  pid_t m_pid = ::getpid();
};

}  // namespace qdx::ado
