// Our messages under Qt: dispatched by Qt's loops (modal dialogs included), Qt windows
// found by their class names, and prompts through the one hook. Offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/win/event_guard.h"
#include "platform/win/message.h"
#include "platform/win/message_box.h"
#include "platform/win/process.h"
#include "platform/win/qt_window.h"
#include "tests/common/test_support.h"

namespace {

using namespace std::chrono_literals;

QApplication& app() {
  static int argc = 1;
  static char name[] = "qdx_win_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

// Runs a modal dialog that closes itself after a safety time-out; returns whether the
// test closed it (Accepted) rather than the time-out (Rejected). running is set once
// the dialog's loop serves events.
bool runModal(QDialog& dialog, std::atomic<bool>* running = nullptr,
              std::chrono::milliseconds limit = qdx::test::kWaitLimit) {
  QTimer::singleShot(limit, &dialog, &QDialog::reject);
  if (running) QTimer::singleShot(0, &dialog, [running] { *running = true; });
  return dialog.exec() == QDialog::Accepted;
}

TEST(QtBridge, PostedMessagesReachAHiddenWindowWhileAModalDialogRuns) {
  app();
  QDialog dialog;
  std::vector<WPARAM> got;
  qdx::MessageWindow engine(u"Mail Merge Progress Handler", u"",
                            [&](HWND, UINT m, WPARAM wp, LPARAM) -> LRESULT {
                              if (m != 0x8004) return 0;
                              got.push_back(wp);
                              if (got.size() == 2) dialog.accept();
                              return 0;
                            });
  std::atomic<bool> running{false};
  std::thread poster([&] {
    qdx::test::waitUntil([&] { return running.load(); });
    PostMessageW(engine.handle(), 0x8004, 1, 0);
    PostMessageW(engine.handle(), 0x8004, 2, 0);
  });
  const bool closedByMessages = runModal(dialog, &running);
  poster.join();
  EXPECT_TRUE(closedByMessages);
  EXPECT_EQ(got, (std::vector<WPARAM>{1, 2}));
}

TEST(QtBridge, CrossThreadSendAndTimersAreServedByTheQtLoop) {
  app();
  QDialog dialog;
  int ticks = 0;
  std::atomic<LRESULT> answer{0};
  // The dialog closes at the first tick after the send was answered: both were
  // served inside its loop.
  qdx::MessageWindow window(u"TThreadWindow", u"", [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m == WM_TIMER && ++ticks && answer == 77) dialog.accept();
    return m == 0x8FFF ? 77 : 0;
  });
  SetTimer(window.handle(), 1, 20, nullptr);
  std::atomic<bool> running{false};
  std::thread sender([&] {
    qdx::test::waitUntil([&] { return running.load(); });
    answer = SendMessageW(window.handle(), 0x8FFF, 0, 0);
  });
  EXPECT_TRUE(runModal(dialog, &running));
  sender.join();
  EXPECT_EQ(answer, 77);
  EXPECT_GT(ticks, 0);
  KillTimer(window.handle(), 1);
}

TEST(QtBridge, RegisteredQtWindowIsFoundAndReceivesMessages) {
  app();
  auto form = std::make_unique<QDialog>();
  form->setWindowTitle("Mail Merge Progress");
  int repaints = 0;
  HWND hwnd = qdx::registerQtWindow(form.get(), u"TFormProgress",
                                    [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
                                      if (m == 0x8005) ++repaints;
                                      return 0;
                                    });
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(qdx::qtWindowHandle(form.get()), hwnd);
  EXPECT_EQ(qdx::qtWindowWidget(hwnd), form.get());
  EXPECT_EQ(FindWindowW(u"TFormProgress", nullptr), hwnd);
  EXPECT_EQ(qdx::windowText(hwnd), u"Mail Merge Progress");
  EXPECT_FALSE(IsWindowVisible(hwnd));
  form->show();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  form->setEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(hwnd));

  std::thread sender([hwnd] {
    UINT_PTR result = 1;
    EXPECT_NE(SendMessageTimeoutW(hwnd, 0x8005, 0, 0, SMTO_NORMAL, 30000, &result), 0);
  });
  qdx::test::waitUntil([&] { return repaints != 0; }, qdx::test::kWaitLimit,
                       [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
  sender.join();
  EXPECT_EQ(repaints, 1);

  // The engine hides the window through the table; the widget follows.
  ShowWindow(hwnd, SW_HIDE);
  EXPECT_FALSE(form->isVisible());
  form.reset();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(FindWindowW(u"TFormProgress", nullptr), nullptr);
}

TEST(Prompts, ScriptedAnswersAreUsedInOrderAndRecorded) {
  app();
  qdx::prompt_script::clear();
  qdx::prompt_script::pushAnswer(IDNO);
  qdx::prompt_script::pushAnswer(IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, u"Cancel the merge?", u"Mail Merge", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"Again?", u"Mail Merge", MB_YESNO), IDYES);
  MessageBeep(MB_ICONEXCLAMATION);
  const auto recorded = qdx::prompt_script::recorded();
  ASSERT_EQ(recorded.size(), 2u);  // the beep found no answer left: a Qt beep, unrecorded
  EXPECT_EQ(recorded[0].text, u"Cancel the merge?");
  EXPECT_EQ(recorded[0].caption, u"Mail Merge");
  EXPECT_EQ(recorded[1].type, MB_YESNO);
}

TEST(Prompts, ForcedScriptGivesTheDefaultButtonOrCancel) {
  qdx::prompt_script::clear();
  qdx::prompt_script::force(true);
  struct Case {
    UINT type;
    int expected;
  };
  const Case cases[] = {
      {MB_OK, IDOK},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_OKCANCEL | MB_ICONQUESTION, IDOK},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", c.type), c.expected) << std::hex << c.type;
  qdx::Prompt file;
  file.kind = qdx::PromptKind::SaveFile;
  EXPECT_EQ(qdx::promptForFile(file), u"");
  qdx::prompt_script::pushAnswer(qdx::PromptAnswer{IDOK, u"/tmp/x.txt"});
  EXPECT_EQ(qdx::promptForFile(file), u"/tmp/x.txt");
  EXPECT_EQ(qdx::prompt_script::recorded().size(), std::size(cases) + 2);
  qdx::prompt_script::force(false);
}

TEST(Prompts, AHandlerReplacesTheHook) {
  const auto handler = qdx::test::replaceUntilExit(qdx::setPromptHandler, [](const qdx::Prompt& p) {
    return qdx::PromptAnswer{p.text == u"yes?" ? IDYES : IDNO, {}};
  });
  EXPECT_EQ(MessageBoxW(nullptr, u"yes?", nullptr, MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, u"no?", nullptr, MB_YESNO), IDNO);
}

// A handler's exception stops at the guard: an error box with its message, the event
// loop and the window go on. Installs are counted, so that each event is delivered once.
TEST(EventGuard, AnExceptionInAHandlerBecomesAnErrorBoxAndTheLoopGoesOn) {
  app();
  qdx::prompt_script::force(true);
  qdx::prompt_script::clear();
  qdx::InstallEventGuard();
  qdx::InstallEventGuard();
  QDialog dialog;
  auto* button = new QPushButton(QStringLiteral("Go"), &dialog);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] {
    ++clicks;
    throw std::runtime_error("The group request failed.");
  });
  // A timer's slot and a click, both delivered as events.
  QTimer::singleShot(0, &dialog, [&] {
    const QPointF at(button->rect().center());
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent click(type, at, button->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(button, &click);
    }
  });
  QTimer::singleShot(0, &dialog, [&] { throw std::runtime_error("A timer failed."); });
  QTimer::singleShot(0, &dialog, &QDialog::accept);
  EXPECT_TRUE(runModal(dialog));
  EXPECT_EQ(clicks, 1);
  std::vector<std::u16string> boxes;
  for (const qdx::Prompt& p : qdx::prompt_script::recorded()) {
    boxes.push_back(p.text);
    EXPECT_EQ(p.type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  }
  EXPECT_EQ(boxes, (std::vector<std::u16string>{u"The group request failed.", u"A timer failed."}));
  qdx::RemoveEventGuard();
  EXPECT_TRUE(qdx::EventGuardInstalled());
  qdx::RemoveEventGuard();
  EXPECT_FALSE(qdx::EventGuardInstalled());
  qdx::prompt_script::force(false);
}

}  // namespace
