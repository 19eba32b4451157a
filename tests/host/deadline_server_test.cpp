// How the web server hands connections to its serving threads: a client's requests one
// after another go to the thread that went idle last, whose memory is still warm, and
// requests that overlap still each get a thread of their own.
#include "host/webserver/deadline_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace qdx::webserver {
namespace {

class DeadlineServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConnectionLimits limits;
    limits.threads = 4;
    m_server = std::make_unique<DeadlineServer>(limits);
    m_server->Post("/work", [this](const httplib::Request&, httplib::Response& response) {
      {
        std::lock_guard lock(m_lock);
        m_threads.insert(std::this_thread::get_id());
      }
      // Held until every overlapping request has arrived, so none can finish first.
      if (m_overlap) m_overlap->arrive_and_wait();
      response.set_content("done", "text/plain");
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    ASSERT_GT(m_port, 0);
    m_loop = std::thread([this] { m_server->serve(); });
    ASSERT_TRUE(m_server->waitServing(std::chrono::seconds(10)));
  }
  void TearDown() override {
    m_server->halt();
    if (m_loop.joinable()) m_loop.join();
  }

  bool post() {
    httplib::Client client("127.0.0.1", m_port);
    const auto result = client.Post("/work", "x", "text/plain");
    return result && result->status == 200 && result->body == "done";
  }
  std::size_t threadsSeen() {
    std::lock_guard lock(m_lock);
    return m_threads.size();
  }

  struct Barrier {
    explicit Barrier(int count) : left(count) {}
    void arrive_and_wait() {
      std::unique_lock lock(mutex);
      if (--left == 0) all.notify_all();
      all.wait(lock, [this] { return left <= 0; });
    }
    std::mutex mutex;
    std::condition_variable all;
    int left;
  };

  std::unique_ptr<DeadlineServer> m_server;
  std::thread m_loop;
  int m_port = 0;
  std::mutex m_lock;
  std::set<std::thread::id> m_threads;
  std::unique_ptr<Barrier> m_overlap;
};

TEST_F(DeadlineServerTest, RequestsOneAfterAnotherAreServedByOneThread) {
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(post()) << "request " << i;
    // As a client reads its answer before it asks again: the thread that served
    // has closed the connection and gone idle meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(threadsSeen(), 1u);
}

TEST_F(DeadlineServerTest, OverlappingRequestsEachHaveAThreadOfTheirOwn) {
  constexpr int kClients = 3;
  m_overlap = std::make_unique<Barrier>(kClients);
  std::vector<std::future<bool>> answers;
  for (int i = 0; i < kClients; ++i)
    answers.push_back(std::async(std::launch::async, [this] { return post(); }));
  for (auto& answer : answers) EXPECT_TRUE(answer.get());
  EXPECT_EQ(threadsSeen(), static_cast<std::size_t>(kClients));
}

}  // namespace
}  // namespace qdx::webserver
