// Watches the clients of running queries and stops a query when its client goes:
// one thread for all the queries a server runs, so that a query costs no thread of
// its own to start and to wait for before its answer goes out. A database drops a
// cancel that finds no statement running (the call still connecting, or between two
// statements), so once a query's client has gone the cancel is sent again every
// 100 ms until the query's watch ends.
// Threads: watch() and the end of a Watch from any thread; the watcher's own thread
// runs from construction to destruction, and every Watch ends before the watcher.
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/webserver/get_records.h"

namespace qdx::webserver {

class ClientWatcher {
  struct Entry;

 public:
  ClientWatcher();
  ~ClientWatcher();
  ClientWatcher(const ClientWatcher&) = delete;
  ClientWatcher& operator=(const ClientWatcher&) = delete;

  // Watched while it lives; once it has ended, canceller is called no more.
  class Watch {
   public:
    Watch() = default;
    Watch(Watch&& other) noexcept;
    Watch& operator=(Watch&& other) noexcept;
    ~Watch();

   private:
    friend class ClientWatcher;
    Watch(ClientWatcher* watcher, std::shared_ptr<Entry> entry)
        : m_watcher(watcher), m_entry(std::move(entry)) {}
    void end();
    ClientWatcher* m_watcher = nullptr;
    std::shared_ptr<Entry> m_entry;
  };

  // Watches socket (a connected client) until the Watch ends; a negative socket is
  // not watched.
  [[nodiscard]] Watch watch(int socket, QueryCanceller& canceller);

 private:
  void run();
  void wake();
  void remove(const std::shared_ptr<Entry>& entry);

  int m_wake = -1;  // readable when the watched set changed or the watcher stops
  std::mutex m_lock;
  std::vector<std::shared_ptr<Entry>> m_entries;
  bool m_stopping = false;
  std::thread m_thread;
};

}  // namespace qdx::webserver
