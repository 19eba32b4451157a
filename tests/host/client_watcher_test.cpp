#include "host/webserver/client_watcher.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/exception.h"

namespace qdx::webserver {
namespace {

using namespace std::chrono_literals;

// A connected pair: the server's end is watched, the client's end goes or stays.
struct Pair {
  Pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      throw std::runtime_error("socketpair");
    server = fds[0];
    client = fds[1];
  }
  ~Pair() {
    closeServer();
    closeClient();
  }
  void closeServer() {
    if (server >= 0) ::close(std::exchange(server, -1));
  }
  void closeClient() {
    if (client >= 0) ::close(std::exchange(client, -1));
  }
  int server = -1;
  int client = -1;
};

bool cancelled(QueryCanceller& canceller) {
  try {
    canceller.throwIfCancelled();
    return false;
  } catch (const Exception&) {
    return true;
  }
}

bool cancelledWithin(QueryCanceller& canceller, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!cancelled(canceller)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(ClientWatcher, CancelsOnlyTheQueriesWhoseClientsWent) {
  ClientWatcher watcher;
  // From several threads at once, as serving threads watch; every other client goes.
  constexpr int kQueries = 16;
  std::vector<Pair> pairs(kQueries);
  std::vector<QueryCanceller> cancellers(kQueries);
  std::vector<std::optional<ClientWatcher::Watch>> watches(kQueries);
  {
    std::vector<std::thread> threads;
    for (int i = 0; i < kQueries; ++i)
      threads.emplace_back([&, i] { watches[i] = watcher.watch(pairs[i].server, cancellers[i]); });
    for (std::thread& t : threads) t.join();
  }
  for (int i = 0; i < kQueries; i += 2) pairs[i].closeClient();
  for (int i = 0; i < kQueries; i += 2) EXPECT_TRUE(cancelledWithin(cancellers[i], 5s)) << i;
  std::this_thread::sleep_for(50ms);
  for (int i = 1; i < kQueries; i += 2) EXPECT_FALSE(cancelled(cancellers[i])) << i;
  watches.clear();
}

TEST(ClientWatcher, AWatchThatEndedCancelsNothingAndHoldsNoSocket) {
  ClientWatcher watcher;
  Pair pair;
  QueryCanceller canceller;
  {
    const ClientWatcher::Watch ended = watcher.watch(pair.server, canceller);
    std::this_thread::sleep_for(50ms);  // long enough for the watcher to wait on it
  }
  // The server closes the connection: its client hears so at once, although the
  // watcher was waiting on that socket.
  pair.closeServer();
  pollfd p{pair.client, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  char byte;
  EXPECT_EQ(::recv(pair.client, &byte, 1, 0), 0);
  // A client that goes after its query ended cancels nothing.
  Pair later;
  { const ClientWatcher::Watch ended = watcher.watch(later.server, canceller); }
  later.closeClient();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(cancelled(canceller));
  // Without a connection nothing is watched.
  const ClientWatcher::Watch none = watcher.watch(-1, canceller);
  EXPECT_FALSE(cancelled(canceller));
}

}  // namespace
}  // namespace qdx::webserver
