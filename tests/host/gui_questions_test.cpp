// The printer question of `qdxhost merge --gui` as its event sink answers it: the
// engine asks it only in sales-process runs, which qdxhost does not start, so the
// event is handed over here. The library's Select Printer window lists the private
// CUPS scheduler's queue and is worked offscreen through the prompt hook. The host's
// window behind them says what they reach, and as whom.
#include "host/client/gui_questions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include "host/client/engine_login.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "platform/win/message_box.h"
#include "tests/common/cups_fixture.h"
#include "tests/common/test_support.h"
#include "typelibs/qdxmmenginew.h"

namespace qdx::test {
namespace {

class GuiQuestions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "host_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  // The library joins the test thread's apartment for as long as it is loaded, which is
  // the rest of the process: each case has a process of its own.
  void SetUp() override {
    if (ranInFreshProcess()) return;
    ASSERT_EQ(registerServerInProcess(libDir() / "QDXMMGUIW.so"), S_OK);
    prompt_script::clear();
    prompt_script::force(true);
  }
  void TearDown() override {
    prompt_script::force(false);
    prompt_script::clear();
    removeClassRegistrations();
  }
  ComApartment m_apartment;
};

TEST_F(GuiQuestions, ThePrinterQuestionIsAnsweredWithTheChosenPrinterOrCanceled) {
  if (ranInFreshProcess()) return;
  PrivateCups cups(makeTempDir("cups"), "Office_Laser");
  ASSERT_TRUE(cups.ready()) << cups.error();
  struct Case {
    const char* button;
    const char16_t* name;
    Variant value;
  };
  const Case cases[] = {{"BTN_OK", u"Printer", Variant(u"Office_Laser")},
                        {"cmdCancel", u"Canceled", Variant(true)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    QString title;
    PromptAnswer answer;
    answer.workForm = [&](QWidget& form) {
      title = form.windowTitle();
      EXPECT_EQ(form.findChild<QComboBox*>("ComboBoxPrinters")->currentText(),
                QStringLiteral("Office_Laser"));
      form.findChild<QPushButton*>(c.button)->click();
      return static_cast<QDialog&>(form).result();
    };
    prompt_script::pushAnswer(answer);
    const DispatchEvent event{enginew::kOnSelectPrinter,
                              {Variant(u"Select Document Printer"), Variant()}};
    host::EngineLogin login;
    login.connection = u"unused";
    login.user = u"ADMIN";
    const std::optional<host::BagAnswers> answers = host::answerQuestion(event, login);
    ASSERT_TRUE(answers);
    ASSERT_EQ(answers->size(), 1u);
    EXPECT_EQ(std::u16string((*answers)[0].first), c.name);
    EXPECT_EQ((*answers)[0].second.toString(), c.value.toString());
    EXPECT_EQ((*answers)[0].second.vt, c.value.vt);
    EXPECT_EQ(title, QStringLiteral("Select Document Printer"));
  }
  // Each question had its window; another event has none.
  EXPECT_EQ(prompt_script::recorded().size(), 2u);
  EXPECT_FALSE(
      host::answerQuestion(DispatchEvent{enginew::kOnRequestRefresh, {}}, host::EngineLogin()));
  EXPECT_EQ(prompt_script::recorded().size(), 2u);
}

TEST(EngineLoginTest, TheHostWindowNamesWhatTheWindowsReachAndNeverAPassword) {
  struct Case {
    std::u16string connection;
    int transportType;
    std::u16string user, said;
  };
  const Case cases[] = {
      {u"Provider=SQLite;Data Source=/srv/crm/crm.db", 1, u"ADMIN",
       u"Database /srv/crm/crm.db, signed in as ADMIN"},
      {u"Provider=PostgreSQL;Host=db.example;Port=5433;Database=crm;User ID=crm;"
       u"Password=s3cret",
       1, u"UQDX10000001",
       u"PostgreSQL database crm on db.example:5433, signed in as UQDX10000001"},
      {u"provider=postgresql;Initial Catalog=sales;PWD=s3cret", 1, u"ADMIN",
       u"PostgreSQL database sales on the local server, signed in as ADMIN"},
      {u"http://crm.example/mailmerge.aspx", 0, u"U7",
       u"Web server http://crm.example/mailmerge.aspx, signed in as U7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.said));
    host::EngineLogin login;
    login.connection = c.connection;
    login.transportType = c.transportType;
    login.user = c.user;
    EXPECT_EQ(host::describeSignIn(login), c.said);
  }
}

}  // namespace
}  // namespace qdx::test
