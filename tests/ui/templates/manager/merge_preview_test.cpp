// The Document Preview window: the framer showing a document read-only in print
// layout fitted to the window, its error texts through the prompt hook, and no key
// reaching the document.
#include "ui/templates/manager/merge_preview.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QTest>

#include "platform/com/late_bound.h"
#include "platform/win/qt_window.h"
#include "tests/ui/templates/framer_fixture.h"
#include "ui/framework/framer_control.h"
#include "ui/framework/owner_window.h"

namespace qdx {
namespace {

using test::FramerFixture;

class MergePreview : public FramerFixture {};

TEST_F(MergePreview, NoNameOrAMissingFileIsReportedAndLeavesTheWindowEmpty) {
  const std::filesystem::path letter = writeLetter();
  std::filesystem::remove(letter);
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"", u"The file name was not defined."},
      {u16(letter), u"The file \"" + u16(letter) + u"\" could not be found."}};
  for (const auto& [name, message] : cases) {
    prompt_script::clear();
    TFormMergePreview form;
    form.OpenDocument(name);
    // An error beep, then the box.
    const std::vector<Prompt> prompts = prompt_script::recorded();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0].kind, PromptKind::Beep);
    EXPECT_EQ(prompts[1].text, message);
    EXPECT_EQ(prompts[1].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(form.Framer(), nullptr);
  }
}

TEST_F(MergePreview, ShowsTheDocumentReadOnlyInPrintLayoutFittedAndIgnoresKeys) {
  const std::filesystem::path letter = writeLetter();
  TFormMergePreview form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Document Preview"));
  EXPECT_EQ(form.size(), QSize(765, 540));
  form.OpenDocument(u16(letter));
  EXPECT_TRUE(prompt_script::recorded().empty());
  ASSERT_NE(form.Framer(), nullptr);
  const LateBound document(form.Framer()->ActiveDocument());
  const LateBound view = document.object(u"ActiveWindow").object(u"View");
  EXPECT_EQ(view.get(u"Type").toInt32(), 3);
  EXPECT_EQ(view.object(u"Zoom").get(u"PageFit").toInt32(), 2);
  EXPECT_FALSE(form.Framer()->Titlebar());
  EXPECT_EQ(form.Framer()->BorderStyle(), 0);

  form.show();
  auto* shown = form.findChild<QAbstractScrollArea*>();
  ASSERT_NE(shown, nullptr);
  const std::u16string text = LateBound(document.call(u"Range")).get(u"Text").toString();
  QTest::keyClicks(shown, "typed");
  QTest::keyClick(shown, Qt::Key_Delete);
  EXPECT_EQ(LateBound(document.call(u"Range")).get(u"Text").toString(), text);
  // Without the window's filter the document still refuses: it was opened read-only.
  qApp->removeEventFilter(&form);
  QTest::keyClicks(shown, "typed");
  EXPECT_EQ(LateBound(document.call(u"Range")).get(u"Text").toString(), text);
}

TEST_F(MergePreview, ShowMergePreviewShowsTheWindowModallyParentedToTheOwner) {
  QWidget owner;
  const HWND handle = registerQtWindow(&owner, u"TmdiMain");
  SetLibraryOwnerWnd(handle);
  const std::filesystem::path letter = writeLetter();
  bool worked = false;
  PromptAnswer answer(IDCANCEL);
  answer.workForm = [&](QWidget& form) {
    worked = true;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Document Preview"));
    EXPECT_EQ(form.parentWidget(), &owner);
    EXPECT_NE(form.findChild<QAbstractScrollArea*>(), nullptr);
    return IDCANCEL;
  };
  prompt_script::pushAnswer(answer);
  ShowMergePreview(u16(letter));
  EXPECT_TRUE(worked);
  SetLibraryOwnerWnd(nullptr);
}

}  // namespace
}  // namespace qdx
