// A program with a QApplication that never linked the platform's widgets library still
// gets its Qt windows worked: the platform library loads the widgets library the first
// time a form needs it. This program must call nothing of that library itself.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include "platform/win/library_loader.h"
#include "platform/win/message_box.h"

namespace {

bool widgetsLibraryLoaded() {
  const std::string path = qdx::platformLibraryPath("libqdxwidgets.so").string();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) ::dlclose(handle);  // drops only the count NOLOAD added
  return handle != nullptr;
}

TEST(WidgetsOnDemand, AScriptedFormLoadsTheWidgetsLibraryThatShowsAndHidesIt) {
  ASSERT_FALSE(widgetsLibraryLoaded()) << "this program must not link the widgets library";
  // Without a QApplication no widget can exist, so nothing loads.
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(MessageBoxW(nullptr, u"Go on?", u"Test", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_FALSE(widgetsLibraryLoaded());

  int argc = 1;
  char name[] = "platform_widgets_tests";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QDialog form;
  bool shownWhileWorked = false;
  qdx::PromptAnswer answer(IDCANCEL, u"kept");
  answer.workForm = [&](QWidget& worked) {
    shownWhileWorked = &worked == &form && form.isVisible();
    return IDOK;
  };
  qdx::prompt_script::pushAnswer(answer);
  qdx::Prompt prompt;
  prompt.kind = qdx::PromptKind::ModalForm;
  prompt.form = &form;
  const qdx::PromptAnswer given = qdx::showPrompt(prompt);
  EXPECT_TRUE(widgetsLibraryLoaded());
  EXPECT_TRUE(shownWhileWorked);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(given.result, IDOK);
  EXPECT_EQ(given.fileName, u"kept");
  qdx::prompt_script::clear();
}

}  // namespace
