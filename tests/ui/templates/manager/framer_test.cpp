// The host's document-framer control, driven through TFramerControl as the template
// windows drive it: Word opened in the control's window, its events, and its menu.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <cstdlib>
#include <optional>
#include <set>
#include <vector>

#include "platform/com/late_bound.h"
#include "platform/com/ole_error.h"
#include "platform/win/message.h"
#include "platform/win/qt_window.h"
#include "platform/win/window.h"
#include "platform/word/server/word_typelib.h"
#include "tests/common/test_support.h"
#include "tests/platform/word/word_fixture.h"
#include "tests/ui/templates/framer_fixture.h"
#include "ui/framework/framer_control.h"

namespace qdx {
namespace {

using test::FramerFixture;

class Framer : public FramerFixture {
 protected:
  void SetUp() override {
    FramerFixture::SetUp();
    control.emplace();
    control->OnFileCommand = [this](int item, bool& cancel) {
      commands.push_back(item);
      cancel = cancelCommands;
    };
    control->OnDocumentOpened = [this](const std::u16string& file, IDispatch* document) {
      opened.push_back(file);
      openedDocument = document;
    };
    control->OnDocumentClosed = [this] { ++closed; };
    host.resize(600, 400);
    widget = control->Widget(&host);
    widget->resize(host.size());
    host.show();
  }
  void TearDown() override {
    control.reset();
    FramerFixture::TearDown();
  }

  // The menu that message 33071 pops up, as the template editor's menu button posts it.
  QMenu* menu() {
    PostMessageW(qtWindowHandle(widget), 33071, 0, 0);
    QCoreApplication::processEvents();
    return widget->findChild<QMenu*>(QStringLiteral("FramerMenu"));
  }
  std::u16string text() {
    return LateBound(LateBound(control->ActiveDocument()).call(u"Range")).get(u"Text").toString();
  }
  QAbstractScrollArea* view() { return widget->findChild<QAbstractScrollArea*>(); }

  QWidget host;
  std::optional<TFramerControl> control;
  QWidget* widget = nullptr;
  std::vector<int> commands;
  bool cancelCommands = false;
  std::vector<std::u16string> opened;
  IDispatch* openedDocument = nullptr;
  int closed = 0;
};

TEST_F(Framer, OpensWordInItsWindowSavesFromItsMenuAndCloses) {
  const std::filesystem::path letter = writeLetter();
  control->OpenDocument(Variant(u16(letter)));
  ASSERT_EQ(opened, std::vector<std::u16string>{u16(letter)});
  ComPtr<IDispatch> document = control->ActiveDocument();
  ASSERT_TRUE(document);
  EXPECT_EQ(openedDocument, document.get());
  ComPtr<IUnknown> asDocument;
  EXPECT_EQ(document->QueryInterface(word::server::IWdDocument::iid, asDocument.putVoid()), S_OK);
  ASSERT_NE(view(), nullptr);

  // What the user types goes into the document; Save from the menu writes it unless
  // the host cancels the command.
  view()->setFocus();
  QTest::keyClicks(view(), "Hello ");
  ASSERT_EQ(text().substr(0, 6), u"Hello ");
  const std::string before = word::test::entryText(letter, "word/document.xml");
  cancelCommands = true;
  menu()->findChild<QAction*>(QStringLiteral("FileCommand3"))->trigger();
  EXPECT_EQ(word::test::entryText(letter, "word/document.xml"), before);
  cancelCommands = false;
  menu()->findChild<QAction*>(QStringLiteral("FileCommand3"))->trigger();
  EXPECT_EQ(commands, (std::vector<int>{3, 3}));
  EXPECT_NE(word::test::entryText(letter, "word/document.xml").find(">Hello "), std::string::npos);

  control->CloseDocument();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(control->ActiveDocument());
  EXPECT_EQ(view(), nullptr);
}

TEST_F(Framer, ADocumentOpenedReadOnlyRefusesTypingAndABadFileFails) {
  const std::filesystem::path letter = writeLetter();
  control->OpenDocumentReadOnly(Variant(u16(letter)), Variant(true));
  const std::u16string shown = text();
  QTest::keyClicks(view(), "typed");
  EXPECT_EQ(text(), shown);

  // Opening another replaces the first, which is closed.
  const std::filesystem::path missing = dir / "missing.dot";
  EXPECT_THROW(control->OpenDocument(Variant(u16(missing))), EOleSysError);
  EXPECT_EQ(closed, 1);
  EXPECT_THROW(
      control->OpenDocumentAs(Variant(u16(letter)), Variant(true), Variant(u"Excel.Sheet")),
      EOleSysError);
}

// The menu has editing, formatting and the view, then exactly the file commands the
// control has (Save, Print, Properties) that the host left enabled; Print is greyed
// with its reason where it cannot run.
TEST_F(Framer, ItsMenuOffersTheEnabledFileCommandsItHas) {
  // What the control can print with is looked up once per process, by an earlier case too.
  if (test::ranInFreshProcess()) return;
  std::optional<test::ScopedEnv> noOffice(std::in_place, "QDX_SOFFICE", "/nonexistent/soffice");
  control->OpenDocument(Variant(u16(writeLetter())));
  struct Case {
    std::vector<int> disabled;
    std::set<std::string> shown;
  };
  const Case cases[] = {{{}, {"FileCommand3", "FileCommand5", "FileCommand7"}},
                        {{0, 1, 2, 4, 6}, {"FileCommand3", "FileCommand5", "FileCommand7"}},
                        {{3, 7}, {"FileCommand5"}},
                        {{0, 1, 2, 3, 4, 5, 6, 7}, {}}};
  for (const Case& c : cases) {
    for (int item = 0; item < 8; ++item) control->EnableCommand(item, 1);
    for (int item : c.disabled) control->EnableCommand(item, 0);
    QMenu* shown = menu();
    ASSERT_NE(shown, nullptr);
    std::set<std::string> commands;
    std::vector<std::string> menus;
    for (QAction* action : shown->actions()) {
      if (action->objectName().startsWith(QStringLiteral("FileCommand")))
        commands.insert(action->objectName().toStdString());
      if (action->menu()) menus.push_back(action->text().remove('&').toStdString());
    }
    EXPECT_EQ(commands, c.shown);
    EXPECT_EQ(menus, (std::vector<std::string>{"Edit", "Format", "View"}));
    if (QAction* print = shown->findChild<QAction*>(QStringLiteral("FileCommand5"))) {
      EXPECT_FALSE(print->isEnabled());
      EXPECT_TRUE(print->text().contains(QStringLiteral("LibreOffice")))
          << print->text().toStdString();
    }
    shown->close();
    QCoreApplication::processEvents();
  }
  noOffice.reset();
  // The view's choice goes to Word's window of the document.
  for (QAction* action : menu()->findChildren<QAction*>())
    if (action->text() == QStringLiteral("&Normal")) action->trigger();
  EXPECT_EQ(LateBound(LateBound(control->ActiveDocument()).object(u"ActiveWindow").get(u"View"))
                .get(u"Type")
                .toInt32(),
            1);
}

TEST_F(Framer, TheCaptionShowsWhileTheTitlebarIsOn) {
  control->SetCaption(u"Contact Letter");
  auto* title = widget->findChild<QLabel*>(QStringLiteral("Titlebar"));
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->isVisible());
  EXPECT_EQ(title->text(), QStringLiteral("Contact Letter"));
  EXPECT_EQ(control->Caption(), u"Contact Letter");
  control->SetTitlebar(false);
  EXPECT_FALSE(title->isVisible());
  EXPECT_FALSE(control->Titlebar());
}

}  // namespace
}  // namespace qdx
