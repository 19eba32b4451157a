// The worker thread and its synchronising window.
#include "shared/thread_d5.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/win/message.h"
#include "platform/win/process.h"
#include "tests/common/test_support.h"

namespace {

using namespace std::chrono_literals;
using qdx::TThreadD5;

class FunctionThread : public TThreadD5 {
 public:
  explicit FunctionThread(std::function<void(FunctionThread&)> body) : m_body(std::move(body)) {}
  ~FunctionThread() override { TerminateAndWait(); }
  using TThreadD5::SetReturnValue;
  using TThreadD5::Synchronize;
  using TThreadD5::Terminated;

 protected:
  void Execute() override { m_body(*this); }

 private:
  std::function<void(FunctionThread&)> m_body;
};

// Each case starts with no worker and no window left by an earlier one: pending
// retirements are handled first.
class ThreadD5 : public ::testing::Test {
 protected:
  void SetUp() override { qdx::processMessages(); }
};

using qdx::test::serveMessagesUntil;
using qdx::test::waitUntil;

TEST_F(ThreadD5, SynchronizedCallsAndTheEndNoticeRunOnTheCreatingThread) {
  const DWORD creator = GetCurrentThreadId();
  DWORD syncThread = 0, noticeThread = 0, bodyThread = 0;
  TThreadD5* noticeSender = nullptr;
  FunctionThread worker([&](FunctionThread& self) {
    bodyThread = GetCurrentThreadId();
    self.Synchronize([&] { syncThread = GetCurrentThreadId(); });
    self.SetReturnValue(17);
  });
  worker.OnTerminate = [&](TThreadD5* sender) {
    noticeThread = GetCurrentThreadId();
    noticeSender = sender;
  };
  EXPECT_TRUE(worker.Suspended());
  worker.Resume();
  EXPECT_EQ(worker.WaitFor(), 17u);  // message-aware: serves the synchronised calls
  EXPECT_TRUE(worker.Finished());
  EXPECT_NE(bodyThread, creator);
  EXPECT_EQ(syncThread, creator);
  EXPECT_EQ(noticeThread, creator);
  EXPECT_EQ(noticeSender, &worker);
}

struct SyncError : std::runtime_error {
  explicit SyncError(const char* what) : std::runtime_error(what) { ++constructed; }
  SyncError(const SyncError& other) : std::runtime_error(other) { ++constructed; }
  static inline std::atomic<int> constructed{0};
};

TEST_F(ThreadD5, AnExceptionOfASynchronizedCallIsRaisedAgainInTheWorker) {
  std::string caught;
  bool windowThreadContinued = false;
  SyncError::constructed = 0;
  FunctionThread worker([&](FunctionThread& self) {
    try {
      self.Synchronize([] { throw SyncError("no connection"); });
    } catch (const SyncError& e) {
      caught = e.what();
    }
  });
  worker.Resume();
  worker.WaitFor();
  windowThreadContinued = true;
  EXPECT_EQ(caught, "no connection");
  EXPECT_EQ(SyncError::constructed, 1);  // the same object, never copied
  EXPECT_TRUE(windowThreadContinued);
}

TEST_F(ThreadD5, TheEndNoticeRunsEvenWhenTheBodyRaises) {
  bool noticed = false;
  FunctionThread worker([](FunctionThread&) { throw std::runtime_error("body failed"); });
  worker.OnTerminate = [&](TThreadD5*) { noticed = true; };
  worker.Resume();
  worker.WaitFor();
  EXPECT_TRUE(noticed);
  ASSERT_TRUE(worker.FatalException());
  EXPECT_THROW(std::rethrow_exception(worker.FatalException()), std::runtime_error);
}

TEST_F(ThreadD5, OverlappingWorkersShareOneWindowThatGoesWithTheLast) {
  {
    FunctionThread a([](FunctionThread&) {});
    FunctionThread b([](FunctionThread&) {});
    HWND window = qdx::ThreadWindowForTesting();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(qdx::windowClassName(window), u"TThreadWindow");
    EXPECT_EQ(qdx::ThreadWorkerCountForTesting(), 2);
    a.Resume();
    b.Resume();
    a.WaitFor();
    b.WaitFor();
  }
  // The last one posted the retirement; it happens when this thread serves messages.
  HWND old = qdx::ThreadWindowForTesting();
  EXPECT_TRUE(IsWindow(old));
  qdx::processMessages();
  EXPECT_EQ(qdx::ThreadWorkerCountForTesting(), 0);
  EXPECT_EQ(qdx::ThreadWindowForTesting(), nullptr);
  EXPECT_FALSE(IsWindow(old));

  FunctionThread c([](FunctionThread&) {});
  EXPECT_NE(qdx::ThreadWindowForTesting(), nullptr);
  EXPECT_NE(qdx::ThreadWindowForTesting(), old);
}

TEST_F(ThreadD5, AWorkerRegisteredBeforeTheRetirementIsHandledKeepsTheWindow) {
  HWND window;
  {
    FunctionThread a([](FunctionThread&) {});
    window = qdx::ThreadWindowForTesting();
  }  // 0x8FFE is now posted, not yet handled
  FunctionThread b([&](FunctionThread& self) { self.Synchronize([] {}); });
  qdx::processMessages();
  EXPECT_EQ(qdx::ThreadWindowForTesting(), window);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(qdx::ThreadWorkerCountForTesting(), 1);
  b.Resume();
  b.WaitFor();
}

TEST_F(ThreadD5, AWorkerOfAWindowWhoseThreadEndedDoesNotRetireItsSuccessor) {
  std::unique_ptr<FunctionThread> orphan;
  std::thread([&] { orphan = std::make_unique<FunctionThread>([](FunctionThread&) {}); }).join();
  EXPECT_FALSE(IsWindow(qdx::ThreadWindowForTesting()));  // gone with its thread

  bool synchronized = false;
  FunctionThread worker(
      [&](FunctionThread& self) { self.Synchronize([&] { synchronized = true; }); });
  const HWND window = qdx::ThreadWindowForTesting();
  orphan.reset();
  qdx::processMessages();
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(qdx::ThreadWorkerCountForTesting(), 1);
  worker.Resume();
  worker.WaitFor();
  EXPECT_TRUE(synchronized);
}

TEST_F(ThreadD5, DetachedWorkerFreesItselfAfterItsNotice) {
  static std::atomic<int> alive{0};
  struct Counted : FunctionThread {
    using FunctionThread::FunctionThread;
    ~Counted() override { --alive; }
  };
  std::atomic<bool> noticed{false};
  ++alive;
  auto worker = std::make_unique<Counted>([](FunctionThread&) {});
  worker->OnTerminate = [&](TThreadD5*) { noticed = true; };
  TThreadD5::ResumeDetached(std::move(worker));
  ASSERT_TRUE(serveMessagesUntil([&] { return noticed && alive == 0; }));
}

// A detached worker's thread is joined by the name it was handed over under, also
// after the worker freed itself; inside the worker's own end notice, which the worker
// waits for, joining is refused rather than waited for for good.
TEST_F(ThreadD5, ADetachedWorkersThreadIsJoinedByItsName) {
  TThreadD5::CancelAndJoinDetached();  // whatever earlier cases left
  bool noticed = false, refusedInside = false;
  TThreadD5::DetachedId id = 0;
  auto worker = std::make_unique<FunctionThread>([](FunctionThread&) {});
  worker->OnTerminate = [&](TThreadD5*) {
    noticed = true;
    refusedInside = !TThreadD5::JoinDetached(id);
  };
  id = TThreadD5::ResumeDetached(std::move(worker));  // its notice waits for this thread
  ASSERT_TRUE(serveMessagesUntil([&] { return noticed; }));
  EXPECT_TRUE(refusedInside);
  EXPECT_TRUE(TThreadD5::JoinDetached(id));
  EXPECT_EQ(qdx::DetachedThreadCountForTesting(), 0);
  EXPECT_TRUE(TThreadD5::JoinDetached(id));  // joined already: nothing to do
}

// An owner that polls Finished() and then frees the worker must not leave the end
// notice, still queued for this thread, running on a freed object.
TEST_F(ThreadD5, DestroyingAFinishedWorkerWaitsForItsEndNotice) {
  bool noticed = false;
  {
    FunctionThread worker([](FunctionThread&) {});
    worker.OnTerminate = [&](TThreadD5*) { noticed = true; };
    worker.Resume();
    ASSERT_TRUE(waitUntil([&] { return worker.Finished(); }));  // serves nothing
    EXPECT_FALSE(noticed);
  }
  EXPECT_TRUE(noticed);
}

TEST_F(ThreadD5, DestroyingAWorkerTerminatesARunningBodyAndReleasesAnUnstartedOne) {
  std::atomic<bool> started{false}, sawTerminate{false};
  {
    FunctionThread running([&](FunctionThread& self) {
      started = true;
      sawTerminate = waitUntil([&] { return self.Terminated(); });
    });
    running.Resume();
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
  }
  EXPECT_TRUE(sawTerminate);
  std::atomic<bool> ran{false};
  {
    FunctionThread never([&](FunctionThread&) { ran = true; });
  }
  // Nothing to wait for here: the pause gives a wrongly started body time to show itself.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(ran);
}

}  // namespace
