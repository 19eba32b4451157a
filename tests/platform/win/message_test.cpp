// Windows, messages, timers and waits: the behaviour the libraries rely on when they
// talk to each other and to the host through hidden windows.
#include "platform/win/message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/com/hresult.h"
#include "platform/win/process.h"
#include "tests/common/test_support.h"

namespace {

using namespace std::chrono_literals;

using qdx::test::serveMessagesUntil;
using qdx::test::waitUntil;

TEST(WindowTable, FindsHiddenWindowsByClassAndTitleIgnoringCase) {
  qdx::MessageWindow a(u"TThreadWindow", u"", {});
  qdx::MessageWindow b(u"Mail Merge Progress Handler", u"Engine", {});
  EXPECT_EQ(FindWindowW(u"tthreadwindow", nullptr), a.handle());
  EXPECT_EQ(FindWindowW(u"MAIL MERGE PROGRESS HANDLER", u"engine"), b.handle());
  EXPECT_EQ(FindWindowW(nullptr, u"Engine"), b.handle());
  EXPECT_EQ(FindWindowW(u"TfmDebug", nullptr), nullptr);
  EXPECT_EQ(FindWindowW(u"Mail Merge Progress Handler", u"Other"), nullptr);

  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(a.handle(), &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
  EXPECT_EQ(qdx::windowClassName(b.handle()), u"Mail Merge Progress Handler");

  std::vector<HWND> seen;
  EnumWindows(
      [](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, (std::vector<HWND>{b.handle(), a.handle()}));  // newest first
}

TEST(WindowTable, DestroyedWindowIsGoneAndOnlyItsThreadMayDestroyIt) {
  std::atomic<int> destroyed{0};
  HWND hwnd = qdx::createMessageWindow(u"X", u"", [&](HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_DESTROY) ++destroyed;
    return DefWindowProcW(h, m, w, l);
  });
  BOOL fromOther = TRUE;
  DWORD error = 0;
  std::thread([&] {
    fromOther = DestroyWindow(hwnd);
    error = GetLastError();
  }).join();
  EXPECT_FALSE(fromOther);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(IsWindow(hwnd));

  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0);
}

TEST(WindowTable, VisibilityAndEnabledStateFollowTheCalls) {
  HWND hwnd =
      CreateWindowExW(0, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(hwnd, nullptr);  // no class

  qdx::MessageWindow w(u"TFormProgress", u"", {});
  EXPECT_FALSE(IsWindowVisible(w.handle()));
  EXPECT_FALSE(ShowWindow(w.handle(), SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(w.handle()));
  EXPECT_TRUE(IsWindowEnabled(w.handle()));
  EXPECT_FALSE(EnableWindow(w.handle(), FALSE));
  EXPECT_FALSE(IsWindowEnabled(w.handle()));
  EXPECT_TRUE(EnableWindow(w.handle(), TRUE));
}

LRESULT classProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 1) return static_cast<LRESULT>(w * 2);
  return DefWindowProcW(h, m, w, l);
}

TEST(WindowTable, RegisteredClassesCreateWindowsWithTheirProcedure) {
  int tag;  // any address of this module serves as its instance
  auto* instance = reinterpret_cast<HINSTANCE>(&tag);
  WNDCLASSW cls;
  cls.lpfnWndProc = classProc;
  cls.hInstance = instance;
  cls.lpszClassName = u"TThreadWindow";
  ASSERT_NE(RegisterClassW(&cls), 0);
  EXPECT_EQ(RegisterClassW(&cls), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  WNDCLASSW found;
  ASSERT_TRUE(GetClassInfoW(instance, u"tthreadwindow", &found));
  EXPECT_EQ(found.lpfnWndProc, &classProc);
  HWND hwnd =
      CreateWindowExW(0, u"TThreadWindow", u"", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 21, 0), 42);
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_TRUE(UnregisterClassW(u"TThreadWindow", instance));
  EXPECT_FALSE(GetClassInfoW(instance, u"TThreadWindow", &found));
}

TEST(RegisteredMessages, SameNameSameIdAcrossThreadsFrom0xC000) {
  const UINT id = RegisterWindowMessageW(u"Quendrel.WM_USER_STARTWALKING");
  EXPECT_GE(id, 0xC000u);
  UINT fromThread = 0;
  std::thread([&] {
    fromThread = RegisterWindowMessageW(u"quendrel.wm_user_startwalking");
  }).join();
  EXPECT_EQ(fromThread, id);
  EXPECT_NE(RegisterWindowMessageW(u"Another"), id);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

TEST(PostedMessages, ArriveInOrderOnTheOwnerThread) {
  std::vector<WPARAM> got;
  DWORD handlerThread = 0;
  qdx::MessageWindow w(u"Sink", u"", [&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    if (m == 0x8004) {
      got.push_back(wp);
      handlerThread = GetCurrentThreadId();
    }
    return 0;
  });
  std::thread([&] {
    for (WPARAM i = 1; i <= 3; ++i) EXPECT_TRUE(PostMessageW(w.handle(), 0x8004, i, 0));
  }).join();
  EXPECT_TRUE(got.empty());  // nothing runs until the owner serves its queue
  qdx::processMessages();
  EXPECT_EQ(got, (std::vector<WPARAM>{1, 2, 3}));
  EXPECT_EQ(handlerThread, GetCurrentThreadId());
}

TEST(PostedMessages, ThreadMessagesAndQuitThroughGetMessage) {
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);

  const UINT walking = RegisterWindowMessageW(u"Quendrel.WM_USER_STARTWALKING");
  PostMessageW(nullptr, walking, GetCurrentThreadId(), 0);
  qdx::processMessages();  // thread messages stay for GetMessage
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, walking);
  EXPECT_EQ(msg.wParam, GetCurrentThreadId());
  EXPECT_EQ(msg.hwnd, nullptr);

  PostQuitMessage(3);
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(SentMessages, SameThreadIsADirectCall) {
  int depth = 0;
  qdx::MessageWindow w(u"Direct", u"", [&](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT {
    ++depth;
    return static_cast<LRESULT>(wp + 1);
  });
  EXPECT_EQ(SendMessageW(w.handle(), WM_USER, 41, 0), 42);
  EXPECT_EQ(depth, 1);
}

TEST(SentMessages, CrossThreadSenderBlocksUntilTheOwnerHandlesIt) {
  DWORD handlerThread = 0;
  qdx::MessageWindow w(u"Owner", u"", [&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
    if (m != 0x8FFF) return 0;
    handlerThread = GetCurrentThreadId();
    return static_cast<LRESULT>(wp * 10);
  });
  std::atomic<bool> returned{false};
  LRESULT result = 0;
  std::thread sender([&] {
    result = SendMessageW(w.handle(), 0x8FFF, 7, 0);
    returned = true;
  });
  // Nothing to wait for: the pause gives a wrong early answer time to show itself.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(returned);  // the owner has not served its queue yet
  ASSERT_TRUE(serveMessagesUntil([&] { return returned.load(); }));
  sender.join();
  EXPECT_EQ(result, 70);
  EXPECT_EQ(handlerThread, GetCurrentThreadId());
}

TEST(SentMessages, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  std::atomic<HWND> workerWindow{nullptr};
  std::atomic<bool> stop{false};
  qdx::MessageWindow mine(u"Main", u"", [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    // Sent back to the worker while the worker is itself waiting on our reply.
    return SendMessageW(workerWindow, WM_USER, 0, 0) + 1;
  });
  std::thread worker([&] {
    qdx::MessageWindow theirs(u"Worker", u"",
                              [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 100; });
    workerWindow = theirs.handle();
    EXPECT_EQ(SendMessageW(mine.handle(), WM_USER, 0, 0), 101);
    stop = true;
  });
  ASSERT_TRUE(serveMessagesUntil([&] { return stop.load(); }));
  worker.join();
}

TEST(SentMessages, TimeoutGivesUpSaysSoAndDropsTheMessage) {
  std::atomic<int> handled{0};
  qdx::MessageWindow w(u"TFormProgress", u"", [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    ++handled;
    return 5;
  });
  LRESULT ok = 1;
  DWORD error = 0;
  UINT_PTR result = 99;
  std::chrono::milliseconds waited{};
  std::thread([&] {
    const auto start = std::chrono::steady_clock::now();
    ok = SendMessageTimeoutW(w.handle(), 0x8005, 0, 0, SMTO_NORMAL, 500, &result);
    error = GetLastError();
    waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
  }).join();
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(error, ERROR_TIMEOUT);
  EXPECT_EQ(result, 0u);
  EXPECT_GE(waited, 450ms);
  qdx::processMessages();
  EXPECT_EQ(handled, 0);  // the sender gave up before it began

  // Served in time: success and the procedure's answer.
  std::atomic<bool> done{false};
  std::thread sender([&] {
    ok = SendMessageTimeoutW(w.handle(), 0x8005, 0, 0, SMTO_NORMAL, 5000, &result);
    done = true;
  });
  ASSERT_TRUE(serveMessagesUntil([&] { return done.load(); }));
  sender.join();
  EXPECT_NE(ok, 0);
  EXPECT_EQ(result, 5u);
  EXPECT_EQ(handled, 1);
}

TEST(SentMessages, CopyDataArrivesByteForByteAsACopy) {
  std::vector<BYTE> received;
  UINT_PTR receivedTag = 0;
  const void* receivedAddress = nullptr;
  qdx::MessageWindow viewer(u"TfmDebug", u"", [&](HWND, UINT m, WPARAM, LPARAM lp) -> LRESULT {
    if (m != WM_COPYDATA) return 0;
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    const auto* bytes = static_cast<const BYTE*>(cds->lpData);
    received.assign(bytes, bytes + cds->cbData);
    receivedTag = cds->dwData;
    receivedAddress = cds->lpData;
    return 1;
  });
  const std::vector<BYTE> payload{0x01, 0x03, 'a', 0x00, 0xFF, 0x00, 0x00};
  std::atomic<bool> done{false};
  LRESULT answer = 0;
  std::thread sender([&] {
    COPYDATASTRUCT cds;
    cds.dwData = 9;
    cds.cbData = static_cast<DWORD>(payload.size());
    cds.lpData = const_cast<BYTE*>(payload.data());
    answer = SendMessageW(viewer.handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    done = true;
  });
  ASSERT_TRUE(serveMessagesUntil([&] { return done.load(); }));
  sender.join();
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(received, payload);
  EXPECT_EQ(receivedTag, 9u);
  EXPECT_NE(receivedAddress, payload.data());
}

TEST(SentMessages, ToAWindowWhoseThreadEndedReturnZero) {
  HWND orphan = nullptr;
  std::thread([&] { orphan = qdx::createMessageWindow(u"Gone", u"", {}); }).join();
  EXPECT_FALSE(IsWindow(orphan));
  EXPECT_EQ(SendMessageW(orphan, WM_USER, 0, 0), 0);
}

// A send still queued when its window goes, or when the window's thread ends, must
// release the sender with 0 instead of leaving it blocked for good, and a send with a
// time-out must not report the undelivered message as handled.
TEST(SentMessages, APendingSendEndsWhenItsWindowOrItsThreadGoes) {
  struct Case {
    bool threadEnds;
    bool withTimeout;
  };
  for (const Case c :
       {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message()
                 << "thread ends " << c.threadEnds << ", time-out " << c.withTimeout);
    std::atomic<HWND> window{nullptr};
    std::atomic<bool> release{false};
    std::atomic<int> handled{0};
    std::thread owner([&] {
      HWND w =
          qdx::createMessageWindow(u"Owner", u"", [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
            if (m == WM_USER) ++handled;
            return 5;
          });
      window = w;
      waitUntil([&] { return release.load(); });  // serves nothing meanwhile
      if (!c.threadEnds) {
        DestroyWindow(w);
        qdx::processMessages();
      }
    });
    EXPECT_TRUE(waitUntil([&] { return window.load() != nullptr; }));
    std::atomic<bool> returned{false};
    LRESULT result = -1;
    DWORD error = 0;
    std::thread sender([&] {
      if (c.withTimeout) {
        UINT_PTR answer = 7;
        result = SendMessageTimeoutW(window, WM_USER, 0, 0, SMTO_NORMAL, 10000, &answer);
        error = GetLastError();
      } else {
        result = SendMessageW(window, WM_USER, 0, 0);
      }
      returned = true;
    });
    std::this_thread::sleep_for(50ms);  // as above: a wrong early answer shows itself
    EXPECT_FALSE(returned);
    release = true;
    owner.join();
    sender.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(handled, 0);
    if (c.withTimeout) {
      EXPECT_EQ(error, ERROR_INVALID_WINDOW_HANDLE);
    }
  }
}

// What a thread runs after its queue was retired at its end (the exit handlers that
// run after it, such as a library's join of its workers at process exit) finds no queue
// and gets none of its own that others could reach; waiting still works.
TEST(MessageQueues, ARetiredQueueIsNeverHandedOutAgain) {
  struct Seen {
    bool hadQueue = true;
    BOOL posted = TRUE;
    DWORD waited = WAIT_FAILED;
  };
  static Seen seen;
  struct LastWords {
    bool used = false;
    ~LastWords() {
      seen.hadQueue = qdx::hasMessageQueue();
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);  // asks for the thread's queue
      seen.posted = PostThreadMessageW(GetCurrentThreadId(), WM_USER, 0, 0);
      qdx::WaitableEvent set(qdx::EventReset::manual, qdx::EventState::set);
      qdx::WaitableEvent* events[] = {&set};
      seen.waited = MsgWaitForMultipleObjects(1, events, FALSE, 1000, QS_ALLINPUT);
    }
  };
  std::thread([] {
    // Made before the thread's queue, so it goes after it.
    thread_local LastWords words;
    words.used = true;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_TRUE(qdx::hasMessageQueue());
  }).join();
  EXPECT_FALSE(seen.hadQueue);
  EXPECT_FALSE(seen.posted);
  EXPECT_EQ(seen.waited, WAIT_OBJECT_0);
}

TEST(Timers, WindowTimersTickUntilKilled) {
  int ticks = 0;
  qdx::MessageWindow w(u"Ticker", u"", [&](HWND, UINT m, WPARAM id, LPARAM) -> LRESULT {
    if (m == WM_TIMER && id == 7) ++ticks;
    return 0;
  });
  ASSERT_NE(SetTimer(w.handle(), 7, 20, nullptr), 0u);
  ASSERT_TRUE(serveMessagesUntil([&] { return ticks >= 3; }));
  EXPECT_TRUE(KillTimer(w.handle(), 7));
  const int after = ticks;
  std::this_thread::sleep_for(60ms);  // three periods in which a live timer would tick
  qdx::processMessages();
  EXPECT_EQ(ticks, after);
  EXPECT_FALSE(KillTimer(w.handle(), 7));
}

std::atomic<int> g_threadTimerTicks{0};

TEST(Timers, ThreadTimerWithCallbackThroughGetMessage) {
  g_threadTimerTicks = 0;
  const UINT_PTR id =
      SetTimer(nullptr, 0, 15, [](HWND, UINT, UINT_PTR, DWORD) { ++g_threadTimerTicks; });
  ASSERT_NE(id, 0u);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(msg.wParam, id);
  DispatchMessageW(&msg);
  EXPECT_EQ(g_threadTimerTicks, 1);
  // Set again under its id, the same timer is reset rather than a second one added.
  EXPECT_EQ(SetTimer(nullptr, id, 15, nullptr), id);
  EXPECT_TRUE(KillTimer(nullptr, id));
  std::this_thread::sleep_for(30ms);  // two periods in which a live timer would tick
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
}

TEST(Waits, MessageAwareWaitReturnsForEventsMessagesOrTimeout) {
  qdx::WaitableEvent ended;
  qdx::WaitableEvent* events[] = {&ended};
  EXPECT_EQ(MsgWaitForMultipleObjects(1, events, FALSE, 30, QS_ALLINPUT), WAIT_TIMEOUT);

  std::thread setter([&] {
    std::this_thread::sleep_for(50ms);  // set while the wait is under way
    ended.set();
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, events, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
  setter.join();

  qdx::WaitableEvent idle;
  events[0] = &idle;
  qdx::MessageWindow w(u"W", u"", {});
  std::thread poster([&] {
    std::this_thread::sleep_for(50ms);  // posted while the wait is under way
    PostMessageW(w.handle(), WM_USER, 0, 0);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, events, FALSE, 5000, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
  poster.join();
  // A posted message does not wake a wait for sent messages only.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, events, FALSE, 30, QS_SENDMESSAGE), WAIT_TIMEOUT);
  qdx::processMessages();
}

TEST(Waits, AutoResetEventReleasesOneWaitPerSet) {
  qdx::WaitableEvent e(qdx::EventReset::automatic, qdx::EventState::set);
  EXPECT_EQ(e.wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(e.wait(10), WAIT_TIMEOUT);
}

}  // namespace
