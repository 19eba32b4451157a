// The address book of `qdxhost gui addressbook` over the mail stand-in, on the sample
// database: its entries come from `qdxhost db init`, its dialog is worked offscreen
// through the prompt hook, and the chosen lines are printed.
#include "host/client/gui_addressbook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <sstream>

#include "platform/win/message_box.h"
#include "tests/common/test_support.h"

namespace qdx::test {
namespace {

class GuiAddressBook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "host_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    std::string out;
    ASSERT_EQ(runProgram("qdxhost", "db init --contacts 5 --force", &out), 0) << out;
    ASSERT_EQ(runProgram("qdxhost", "register", &out), 0) << out;
    prompt_script::clear();
  }
  void TearDown() override { prompt_script::clear(); }
};

TEST_F(GuiAddressBook, ModeFiveShowsTheSampleEntriesAndPrintsTheWellsAsChosen) {
  // The user looks a colleague up, adds her to BCC, removes the pre-filled CC line
  // and presses OK.
  PromptAnswer answer(IDOK);
  answer.workForm = [](QWidget& form) {
    form.findChild<QLineEdit*>("EDIT_SEARCH")->setText("pmoreno@");
    auto* entries = form.findChild<QListWidget*>("LIST_ENTRIES");
    entries->currentItem()->setSelected(true);
    form.findChild<QPushButton*>("BTN_WELL1")->click();
    auto* cc = form.findChild<QListWidget*>("LIST_WELL0");
    cc->item(1)->setSelected(true);
    delete cc->takeItem(1);
    form.findChild<QPushButton*>("BTN_OK")->click();
    return IDOK;
  };
  prompt_script::pushAnswer(answer);
  std::ostringstream out;
  ASSERT_EQ(
      host::RunGuiAddressBook(5, out,
                              {TWideStringList{},
                               {u"Lee Hughes <LHughes@example.com>", u"Old <old@example.com>"},
                               {u"J\u00f6rg <joerg@example.com>"}}),
      0);
  EXPECT_EQ(out.str(),
            "CC: Lee Hughes <LHughes@example.com>\n"
            "BCC: J\xc3\xb6rg <joerg@example.com>\n"
            "BCC: Pat Moreno <PMoreno@example.com>\n");

  const auto prompts = prompt_script::recorded();
  ASSERT_EQ(prompts.size(), 1u);
  const Prompt& shown = prompts[0];
  EXPECT_EQ(shown.kind, PromptKind::AddressBook);
  EXPECT_EQ(shown.caption, u"Address Book");
  ASSERT_EQ(shown.wells.size(), 2u);
  EXPECT_EQ(shown.wells[0].title, u"CC");
  EXPECT_EQ(shown.wells[0].entries.size(), 2u);
  EXPECT_EQ(shown.wells[1].title, u"BCC");
  EXPECT_EQ(shown.wells[1].entries,
            (std::vector<AddressBookEntry>{{u"J\u00f6rg", u"joerg@example.com"}}));
  // The four sample users, then the contacts with an address.
  ASSERT_GT(shown.addressEntries.size(), 4u);
  EXPECT_EQ(shown.addressEntries[0],
            (AddressBookEntry{u"Admin Administrator", u"AAdministrator@example.com"}));
}

TEST_F(GuiAddressBook, CancelPrintsNothingChosen) {
  prompt_script::pushAnswer(IDCANCEL);
  std::ostringstream out;
  EXPECT_EQ(host::RunGuiAddressBook(4, out), 1);
  EXPECT_EQ(out.str(), "Cancelled.\n");
  ASSERT_EQ(prompt_script::recorded().size(), 1u);
  EXPECT_EQ(prompt_script::recorded()[0].wells.at(0).title, u"From");
}

}  // namespace
}  // namespace qdx::test
