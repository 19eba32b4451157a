// The progress window of a merge job: its setters, the engine's two messages (the
// second from another thread, as the long-progress thread sends it), the Cancel
// action with and without host sinks, and the ProgressDlg object as a host reaches
// it through the registered library.
#include "ui/dialogs/progress_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <thread>

#include "platform/com/com_error.h"
#include "platform/com/connection.h"
#include "platform/com/event_connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/win/message.h"
#include "platform/win/message_box.h"
#include "platform/win/qt_window.h"
#include "shared/progress_messages.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

class ProgressWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_dialogs_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    prompt_script::clear();
    prompt_script::force(true);
  }
  void TearDown() override { prompt_script::force(false); }

  // The engine's progress-handler window, counting the cancel requests it receives.
  struct Engine {
    int cancels = 0;
    MessageWindow window{u"TQdxTestProgressHandler", u"Mail Merge Progress Handler",
                         [this](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                           if (m == kMsgCancelMerge) ++cancels;
                           return DefWindowProcW(w, m, wp, lp);
                         }};
  };

  static std::vector<std::u16string> boxes() {
    std::vector<std::u16string> texts;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox) texts.push_back(p.text);
    return texts;
  }

  // Sends 0x8006 count times from another thread while this one serves its messages.
  static void longProgress(HWND form, int count) {
    std::atomic<bool> done{false};
    std::thread sender([&] {
      for (int i = 0; i < count; ++i) {
        UINT_PTR ignored = 0;
        SendMessageTimeoutW(form, kMsgLongProgress, 0, 0, SMTO_NORMAL, 5000, &ignored);
      }
      done = true;
    });
    while (!done) processMessages();
    sender.join();
  }

  // Counts the paint events of a widget.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  };
};

TEST_F(ProgressWindow, SettersApplyOnlyChangedValues) {
  TFormProgress form;
  auto* bar = form.findChild<QProgressBar*>("ProgressBarMain");
  // The first maximum of 0 equals the stored one: the bar keeps its range.
  form.SetProgressMax(0);
  EXPECT_EQ(bar->maximum(), 100);
  form.SetProgressMax(50);
  EXPECT_EQ(bar->maximum(), 50);
  form.SetProgressMax(0);
  EXPECT_EQ(bar->maximum(), 0);

  // An empty text on a label never set changes nothing.
  auto* label2 = form.findChild<QLabel*>("LabelMessage2");
  form.SetMessage2(u"");
  EXPECT_TRUE(label2->isHidden());

  form.show();
  QApplication::processEvents();
  PaintCounter counter;
  label2->installEventFilter(&counter);
  form.SetMessage2(u"Merging Zoë Ångström");
  QApplication::processEvents();
  const int afterFirst = counter.paints;
  EXPECT_GE(afterFirst, 1);
  EXPECT_FALSE(label2->isHidden());
  // Shown as given, whatever its script.
  EXPECT_EQ(label2->text(), QStringLiteral("Merging Zoë Ångström"));
  form.SetMessage2(u"Merging Zoë Ångström");
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, afterFirst);

  form.SetShowProgress(false);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_TRUE(form.findChild<QLabel*>("LabelTotal")->isHidden());
  EXPECT_TRUE(form.findChild<QProgressBar*>("ProgressBarTotal")->isHidden());
  form.SetEnableCancel(false);
  EXPECT_FALSE(form.findChild<QPushButton*>("BTN_CANCEL")->isEnabled());
  form.hide();
}

TEST_F(ProgressWindow, LongProgressFromAnotherThreadClimbsTowardsNinety) {
  struct Case {
    const char* name;
    int max, start, messages, position, bar;
  };
  const Case cases[] = {
      {"from 0 it stops at 90", 100, 0, 20, 90, 90},
      {"at 88 it moves to 93", 100, 88, 1, 93, 93},
      {"at 90 nothing changes", 100, 90, 3, 90, 90},
      // A full bar of 50 stays full; the stored position goes to 55 once.
      {"over a maximum of 50", 50, 50, 3, 55, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFormProgress form;
    form.SetProgressMax(c.max);
    form.SetProgressPosition(c.start);
    longProgress(form.Handle(), c.messages);
    EXPECT_EQ(form.ProgressPosition(), c.position);
    EXPECT_EQ(form.findChild<QProgressBar*>("ProgressBarMain")->value(), c.bar);
  }
}

TEST_F(ProgressWindow, CancelPostsToTheEngineWhateverTheSinksAnswer) {
  Engine engine;
  int calls = 0;
  HRESULT sinkResult = S_OK;
  TFormProgress* current = nullptr;
  bool pressAgain = false;
  auto sink = makeObject<EventSink>(GUID_NULL, [&](const DispatchEvent& e) {
    EXPECT_EQ(e.id, 1);
    ++calls;
    if (pressAgain) current->BTN_CANCELClick();  // a nested press is ignored
    return sinkResult;
  });
  auto provider = [&](std::u16string_view name) {
    EXPECT_EQ(name, u"OnCancel");
    return ComPtr<IDispatch>(sink);
  };

  struct Case {
    const char* name;
    bool shown;    // the provider is set by Show
    HWND handler;  // the engine's window, or none
    HRESULT sinkResult;
    bool byClose;  // the title bar's close command
    bool pressAgain;
    int calls, cancels;
    std::vector<std::u16string> boxes;
  };
  const Case cases[] = {
      {"before Show", false, engine.window.handle(), S_OK, false, false, 0, 1, {}},
      {"after Show", true, engine.window.handle(), S_OK, false, false, 1, 1, {}},
      {"without a handler window",
       true,
       nullptr,
       S_OK,
       false,
       false,
       1,
       0,
       {u"Unable to cancel Mail Merge."}},
      {"a failing sink",
       true,
       engine.window.handle(),
       E_ACCESSDENIED,
       false,
       false,
       1,
       1,
       {u"(failure)"}},
      {"by the close command", true, engine.window.handle(), S_OK, true, false, 1, 1, {}},
      {"pressed again from the sink", true, engine.window.handle(), S_OK, false, true, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompt_script::clear();
    engine.cancels = 0;
    calls = 0;
    sinkResult = c.sinkResult;
    pressAgain = c.pressAgain;
    TFormProgress form;
    current = &form;
    form.SetProgressHandlerWnd(c.handler);
    if (c.shown) form.SetEventSinkProvider(provider);
    form.show();
    if (c.byClose)
      form.close();
    else
      form.findChild<QPushButton*>("BTN_CANCEL")->click();
    processMessages();
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(engine.cancels, c.cancels);
    // The window stays: the engine hides it once the job has stopped.
    EXPECT_TRUE(form.isVisible());
    const std::vector<std::u16string> shown = boxes();
    ASSERT_EQ(shown.size(), c.boxes.size());
    if (c.sinkResult != S_OK) {
      EXPECT_FALSE(shown[0].empty());
    } else {
      EXPECT_EQ(shown, c.boxes);
    }
    form.hide();
  }
}

// As a host reaches it: the registered library, the object by ProgID, OnCancel to the
// host's sink when the user presses Cancel.
class ProgressDlgObject : public ProgressWindow {
 protected:
  ComApartment m_apartment;
  void SetUp() override {
    ProgressWindow::SetUp();
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMGUIW.so"), S_OK);
  }
  void TearDown() override {
    test::removeClassRegistrations();
    ProgressWindow::TearDown();
  }
};

TEST_F(ProgressDlgObject, TheHostsSinkHearsOfCancelAndTheEngineIsAsked) {
  Engine engine;
  const LateBound progress(createInstanceByName(guiw::kProgressDlgProgId).query<IDispatch>());
  // OwnerWnd and CreateWindow alone make no window.
  progress.call(u"CreateWindow");
  progress.put(u"OwnerWnd", Variant(0));
  EXPECT_EQ(progress.get(u"OwnerWnd").toInt32(), 0);
  EXPECT_EQ(FindWindowW(kProgressFormClass, nullptr), nullptr);

  int cancels = 0;
  auto sink = makeObject<EventSink>(guiw::DIID_IProgressDlgEvents, [&](const DispatchEvent& e) {
    if (e.id == guiw::kOnCancel) ++cancels;
    return S_OK;
  });
  EventConnection events;
  ASSERT_EQ(events.advise(progress.dispatch(), guiw::DIID_IProgressDlgEvents,
                          static_cast<IDispatch*>(sink.get())),
            S_OK);

  progress.put(u"Message1", Variant(u"Merging"));
  HWND window = FindWindowW(kProgressFormClass, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(progress.get(u"Message1").toString(), u"Merging");
  progress.put(u"ProgressHandlerWnd",
               Variant(static_cast<int>(reinterpret_cast<std::uintptr_t>(engine.window.handle()))));
  progress.put(u"ProgressMax", Variant(200));
  EXPECT_EQ(progress.get(u"ProgressMax").toInt32(), 200);
  // A value without a Boolean reading fails and leaves the flag.
  EXPECT_THROW(progress.put(u"ShowProgress", Variant(u"maybe")), std::exception);
  EXPECT_TRUE(progress.get(u"ShowProgress").toBool());
  progress.put(u"ShowProgress", Variant(false));
  EXPECT_FALSE(progress.get(u"ShowProgress").toBool());

  progress.call(u"Show");
  EXPECT_TRUE(IsWindowVisible(window));
  auto* form = qtWindowWidget(window);
  ASSERT_NE(form, nullptr);
  form->findChild<QPushButton*>("BTN_CANCEL")->click();
  processMessages();
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(engine.cancels, 1);
  // Close only hides: the window stays made.
  progress.call(u"Close");
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(engine.cancels, 1);
  EXPECT_EQ(FindWindowW(kProgressFormClass, nullptr), window);
  events.disconnect();
}

}  // namespace
}  // namespace qdx
