// The front end's dialogs ask the application's help for their contexts: the main
// dialog for the page shown, the fax options for its own; recorded here in place of
// the help viewer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTabWidget>

#include "platform/win/message_box.h"
#include "tests/common/test_support.h"
#include "ui/frontend/dialog/form_mail_merge.h"
#include "ui/frontend/fax/fax_options.h"

namespace qdx {
namespace {

TEST(FrontEndHelpButtons, TheMainDialogAsksForItsPageAndTheFaxOptionsForTheirOwn) {
  static int argc = 1;
  static char name[] = "ui_frontend_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  std::vector<int> asked;
  const auto handler = test::replaceUntilExit(setHelpRequestHandler,
                                              [&asked](int context) { asked.push_back(context); });

  TFormMailMerge mailMerge;
  mailMerge.findChild<QAbstractButton*>(QStringLiteral("BTN_HELP"))->click();
  auto* pages = mailMerge.findChild<QTabWidget*>(QStringLiteral("PageControlMain"));
  ASSERT_NE(pages, nullptr);
  pages->setCurrentIndex(1);
  mailMerge.findChild<QAbstractButton*>(QStringLiteral("BTN_HELP"))->click();
  TFormFaxOptions fax;
  fax.findChild<QAbstractButton*>(QStringLiteral("cmdHelp"))->click();
  EXPECT_EQ(asked, (std::vector<int>{855, 856, 845}));
}

}  // namespace
}  // namespace qdx
