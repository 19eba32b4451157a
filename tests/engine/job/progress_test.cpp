// Progress reports, the progress-handler window of each engine and the cancel that
// arrives by window message.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/engine_error.h"
#include "platform/win/message.h"
#include "shared/progress_messages.h"
#include "tests/engine/engine_test_support.h"

namespace qdx::engine {
namespace {

using test::EngineTest;

// A stand-in for the progress window: counts what the engine sends it.
struct ProgressForm {
  std::atomic<int> shows{0};
  std::atomic<int> advances{0};
  MessageWindow window{kProgressFormClass, u"",
                       [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                         if (m == kMsgShowProgress) ++shows;
                         if (m == kMsgLongProgress) ++advances;
                         return DefWindowProcW(h, m, w, l);
                       }};
};

TEST_F(EngineTest, EachEngineKeepsItsOwnWindowWhenAnotherGoes) {
  auto older = makeObject<TMailMergeEngine>();
  auto newer = makeObject<TMailMergeEngine>();
  HWND newerWindow = newer->Progress().ProgressHandlerWindow();
  ASSERT_NE(older->Progress().ProgressHandlerWindow(), newerWindow);
  EXPECT_EQ(windowText(newerWindow), u"Mail Merge Progress Handler");
  older.reset();
  ASSERT_TRUE(IsWindow(newerWindow));
  ASSERT_EQ(newer->put_MergeSilently(VARIANT_TRUE), S_OK);
  EXPECT_EQ(SendMessageW(newerWindow, kMsgCancelMerge, 0, 0), 1);
  VARIANT_BOOL canceled = VARIANT_FALSE;
  newer->get_Canceled(&canceled);
  EXPECT_EQ(canceled, VARIANT_TRUE);
  newer.reset();
  EXPECT_FALSE(IsWindow(newerWindow));
}

TEST_F(EngineTest, SilentCancelReportsTheNoticeWithoutAQuestion) {
  engine->put_MergeSilently(VARIANT_TRUE);
  engine->Progress().SetProgressPosition(40);
  ASSERT_EQ(engine->Cancel(), S_OK);
  EXPECT_TRUE(prompt_script::recorded().empty());
  ASSERT_EQ(host->events.size(), 1u);
  const auto& args = host->events[0].args;
  EXPECT_EQ(args[0].toString(), u"Mail Merge is canceling.");
  EXPECT_EQ(args[1].toString(), u"This process may take a while.");
  EXPECT_EQ(args[2].toString(), u"Please wait...");
  EXPECT_EQ(args[5].toInt32(), 0);
  EXPECT_FALSE(args[7].toBool());
  EXPECT_FALSE(args[8].toBool());
  // A second request does nothing.
  ASSERT_EQ(engine->Cancel(), S_OK);
  EXPECT_EQ(host->events.size(), 1u);
}

TEST_F(EngineTest, AnsweringNoKeepsTheJobGoing) {
  ProgressForm form;
  prompt_script::pushAnswer(IDNO);
  ASSERT_EQ(engine->Cancel(), S_OK);
  VARIANT_BOOL canceled = VARIANT_TRUE;
  engine->get_Canceled(&canceled);
  EXPECT_EQ(canceled, VARIANT_FALSE);
  EXPECT_EQ(firedIds(), std::vector<DISPID>{enginew::kOnHideProgress});
  EXPECT_EQ(form.shows, 1);
  ASSERT_EQ(prompt_script::recorded().size(), 1u);
  EXPECT_EQ(prompt_script::recorded()[0].caption, u"Confirmation");
}

TEST_F(EngineTest, ProgressReportsShowTheFormAndRefuseAContradiction) {
  ProgressForm form;
  engine->Progress().SetProgressTotalPosition(30);
  engine->Progress().HandleProgress(u"Creating data source...", 5, 500,
                                    BeforeStep::KeepLongProgress, AfterStep::NoLongProgress);
  ASSERT_EQ(host->events.size(), 1u);
  const auto& args = host->events[0].args;
  EXPECT_EQ(args[0].toString(), u"Please do not use Microsoft Word during Mail Merge.");
  EXPECT_EQ(args[1].toString(), u"Current operation: Creating data source...");
  EXPECT_EQ(args[2].toString(), u"Current progress:");
  EXPECT_EQ(args[3].toInt32(), static_cast<int>(reinterpret_cast<std::uintptr_t>(
                                   engine->Progress().ProgressHandlerWindow())));
  EXPECT_EQ(args[5].toInt32(), 5);
  EXPECT_EQ(args[6].toInt32(), 30);
  EXPECT_EQ(form.shows, 1);
  try {
    engine->Progress().HandleProgress(u"x", 0, 500, BeforeStep::StopLongProgress,
                                      AfterStep::StartLongProgress);
    FAIL();
  } catch (const EEngineError& e) {
    EXPECT_EQ(e.Code(), 536);
    EXPECT_EQ(e.message(), "Incorrect parameter used in HandleProgress.");
  }
}

TEST_F(EngineTest, LongStepKeepsTheBarMovingUntilItEnds) {
  ProgressForm form;
  engine->Progress().BeginProgressStep(u"Transferring attachments...", 0, 50);
  engine->Progress().BeginProgressStep(u"again", 0,
                                       5000);  // keeps the running thread and its interval
  ASSERT_TRUE(engine->Progress().LongProgressRunning());
  for (int k = 0; k < 100 && form.advances < 2; ++k) {
    processMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(form.advances, 2);
  engine->Progress().EndProgressStep(u"Transferring attachments...");
  EXPECT_FALSE(engine->Progress().LongProgressRunning());
}

TEST_F(EngineTest, CancelPostedFromAnotherThreadStopsTheStepAtItsCheckpoint) {
  engine->put_MergeSilently(VARIANT_TRUE);
  const HWND window = engine->Progress().ProgressHandlerWindow();
  std::thread progressWindow([window] { PostMessageW(window, kMsgCancelMerge, 0, 0); });
  progressWindow.join();
  bool stopped = false;
  for (int recipient = 0; recipient < 1000 && !stopped; ++recipient) {
    processMessages();  // the host's events and Word's calls serve messages meanwhile
    try {
      engine->Progress().CheckCanceled();
    } catch (const EEngineError& e) {
      EXPECT_EQ(e.Code(), 535);
      stopped = true;
    }
  }
  EXPECT_TRUE(stopped);
}

TEST(LongProgressInterval, GrowsWithTheDataToTransfer) {
  auto engine = makeObject<TMailMergeEngine>();
  struct Case {
    long long size, delivered;
    int interval;
  } cases[] = {{-1, 5, 3000},
               {1 << 20, 0, 3000},
               {100000, 1, 3000},
               {1 << 20, 1, 3000},
               {10 << 20, 1, 17000}};
  for (const Case& c : cases) {
    engine->Progress().CalcLongProgressInterval(c.size, c.delivered);
    EXPECT_EQ(engine->Progress().LongProgressInterval(), c.interval)
        << c.size << " x " << c.delivered;
  }
}

}  // namespace
}  // namespace qdx::engine
