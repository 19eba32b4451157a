// Each dialog's Help button and F1 ask the application's help for the context the
// dialog carries (the one help routine); the request is recorded here in place of the
// help viewer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <functional>
#include <memory>

#include "platform/win/message_box.h"
#include "ui/dialogs/address_labels.h"
#include "ui/dialogs/count.h"
#include "ui/dialogs/edit_message.h"
#include "ui/dialogs/edit_notes.h"
#include "ui/dialogs/lookup.h"
#include "ui/dialogs/pick_list.h"
#include "ui/dialogs/select_address_type.h"
#include "ui/dialogs/select_name.h"
#include "ui/dialogs/select_names.h"
#include "ui/framework/mm_help.h"

namespace qdx {
namespace {

class HelpButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "ui_dialogs_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    prompt_script::force(true);
    m_previous = setHelpRequestHandler([this](int context) { m_asked.push_back(context); });
  }
  void TearDown() override {
    setHelpRequestHandler(std::move(m_previous));
    prompt_script::force(false);
  }

  HelpRequestHandler m_previous;
  std::vector<int> m_asked;
};

TEST_F(HelpButtons, EachDialogsHelpAsksForItsContext) {
  struct Case {
    const char* dialog;
    std::function<std::unique_ptr<QWidget>()> make;
    const char* button;
    int context;
  };
  const Case cases[] = {
      {"address labels", [] { return std::make_unique<TFormAddressLabels>(); }, "BTN_HELP", 847},
      {"lookup", [] { return std::make_unique<TFormLookup>(); }, "BTN_HELP", 859},
      {"count", [] { return std::make_unique<TFormCount>(); }, "BTN_HELP", 852},
      {"pick list", [] { return std::make_unique<TFormPickList>(); }, "BTN_HELP", 858},
      {"notes", [] { return std::make_unique<TFormEditNotes>(); }, "BTN_HELP", 860},
      {"message", [] { return std::make_unique<TFormEditMessage>(); }, "BTN_HELP", 0},
      {"select name", [] { return std::make_unique<TMMSelectName>(nullptr); }, "cmdHelp", 831},
      {"select names", [] { return std::make_unique<TSelectNamesDlg>(nullptr); }, "btnHelp", 831},
      {"address type", [] { return std::make_unique<TmmSelectAddressType>(nullptr); }, "cmdHelp",
       840},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    m_asked.clear();
    const std::unique_ptr<QWidget> window = c.make();
    auto* help = window->findChild<QAbstractButton*>(QString::fromLatin1(c.button));
    ASSERT_NE(help, nullptr);
    help->click();
    EXPECT_EQ(m_asked, std::vector<int>{c.context});
  }
}

// F1 goes through the library's help handler: the context of the window the key was
// pressed in.
TEST_F(HelpButtons, F1AsksForTheContextOfItsWindow) {
  HelpStartup(std::filesystem::temp_directory_path());
  THelpHandler* handler = SetHelpHandler();
  ASSERT_NE(handler, nullptr);
  setHelpRequestHandler([this](int context) { m_asked.push_back(context); });
  TFormEditNotes notes;
  notes.show();
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(&notes, &f1);
  notes.hide();
  EXPECT_EQ(m_asked, std::vector<int>{860});
  HelpShutdown();
}

}  // namespace
}  // namespace qdx
