// The Word stand-in's document window: what it shows of a template, the window
// settings it follows, and that showing a document never changes it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextTable>
#include <memory>

#include "platform/com/inplace_widget.h"
#include "platform/word/engine/document.h"
#include "platform/word/view/view_library.h"
#include "platform/word/view/word_document_view.h"
#include "tests/common/test_support.h"
#include "tests/platform/word/automation_fixture.h"
#include "tests/platform/word/word_fixture.h"

namespace qdx::word::test {
namespace {

using view::MirrorParagraph;
using view::WordDocumentView;

void ensureApplication() {
  static int argc = 1;
  static char name[] = "platform_word_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

class WordView : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureApplication();
    file = writeWordTemplate(dir);
    doc = WordDocument::open(file);
  }
  std::unique_ptr<WordDocumentView> makeView() {
    auto v = std::make_unique<WordDocumentView>(doc, nullptr);
    v->resize(900, 700);
    return v;
  }

  std::filesystem::path dir = qdx::test::makeTempDir("view");
  std::filesystem::path file;
  std::shared_ptr<WordDocument> doc;
};

std::vector<QString> chipTexts(QTextDocument& text) {
  std::vector<QString> chips;
  for (QTextBlock b = text.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().objectType() == view::kChipObjectType)
        for (int i = 0; i < it.fragment().length(); ++i)
          chips.push_back(it.fragment().charFormat().property(view::kChipTextProperty).toString());
  return chips;
}

TEST_F(WordView, ShowsTheMainStoryWithEachOutermostFieldAsOneChip) {
  auto v = makeView();
  const view::Mirror& mirror = v->mirror();
  // The mirror gives back the story's text exactly, chips standing for their results.
  EXPECT_EQ(mirror.storyText(), doc->story().text());
  // Four outermost fields: the split MERGEFIELD, the simple one, the IF (its nested
  // MERGEFIELD is inside the one chip) and the one in the table.
  EXPECT_EQ(chipTexts(v->textDocument()),
            (std::vector<QString>{QStringLiteral("«FIRSTNAME»"), QStringLiteral("«ORDERNO»"),
                                  QStringLiteral("tomorrow"), QStringLiteral("«ITEM»")}));
  // The text box's text is not in the main story, and not shown.
  EXPECT_FALSE(v->textDocument().toPlainText().contains(QStringLiteral("Boxed note")));
  // Each field's chip maps to the field's whole span in the story.
  for (const FieldNodes& f : doc->fields()) {
    if (f.depth != 0) continue;
    const auto span = doc->story().fieldSpan(f.key());
    ASSERT_TRUE(span);
    const int at = mirror.toView(span->first);
    EXPECT_EQ(mirror.toView(span->second - 1), at);
    EXPECT_EQ(mirror.toStory(at), static_cast<long>(span->first));
    EXPECT_EQ(v->textDocument().characterAt(at), QChar::ObjectReplacementCharacter);
  }
}

TEST_F(WordView, FormatsRunsThroughTheStyleSheetAndParagraphsByTheirProperties) {
  auto v = makeView();
  QTextDocument& text = v->textDocument();
  const auto& paras = v->mirror().paragraphs();
  ASSERT_GE(paras.size(), 3u);
  // The heading: centred, bold, 18 points and coloured through its style.
  const QTextBlock title = paras[0].block;
  EXPECT_EQ(title.text(), QStringLiteral("Order confirmation"));
  EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  const QTextCharFormat heading = title.begin().fragment().charFormat();
  EXPECT_EQ(heading.fontWeight(), QFont::Bold);
  EXPECT_DOUBLE_EQ(heading.fontPointSize(), 18);
  EXPECT_EQ(heading.foreground().color(), QColor(0x1f, 0x38, 0x64));
  // Direct formatting over the defaults: a bold run at 11 points, an italic one.
  QTextCursor c(&text);
  c.setPosition(paras[1].block.position() + 1);
  EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
  EXPECT_DOUBLE_EQ(c.charFormat().fontPointSize(), 11);
  EXPECT_EQ(c.charFormat().fontFamilies().toStringList().value(0), QStringLiteral("DejaVu Sans"));
  c.setPosition(paras[2].block.position() + 1);
  EXPECT_TRUE(c.charFormat().fontItalic());
  EXPECT_EQ(paras[2].block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
}

TEST_F(WordView, ShowsTablesWithTheirGridAndSpansAndInlinePictures) {
  auto v = makeView();
  QTextDocument& text = v->textDocument();
  QTextTable* table = nullptr;
  for (QTextFrame* f : text.rootFrame()->childFrames())
    if ((table = qobject_cast<QTextTable*>(f))) break;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 2);
  EXPECT_EQ(table->cellAt(1, 0).columnSpan(), 2);
  EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("Item"));
  EXPECT_EQ(table->format().columnWidthConstraints().value(0).rawValue(), 200);  // 3000 twips
  // The picture: one image at its extent (one inch by half an inch).
  bool found = false;
  for (QTextBlock b = text.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) {
        const QTextImageFormat image = it.fragment().charFormat().toImageFormat();
        EXPECT_EQ(image.width(), 96);
        EXPECT_EQ(image.height(), 48);
        EXPECT_FALSE(text.resource(QTextDocument::ImageResource, QUrl(image.name())).isNull());
        found = true;
      }
  EXPECT_TRUE(found);
}

TEST_F(WordView, PrintLayoutDrawsPagesOfTheLastSectionAndNormalViewFlows) {
  auto v = makeView();
  const view::PageSetup& page = v->mirror().page();
  EXPECT_NEAR(page.size.width(), 11906 / 15.0, 0.01);  // A4
  EXPECT_NEAR(page.size.height(), 16838 / 15.0, 0.01);
  EXPECT_NEAR(page.margins.left(), 96, 0.01);
  EXPECT_TRUE(v->showsPages());
  EXPECT_EQ(v->textDocument().pageSize(), page.size);
  EXPECT_EQ(v->pageCount(), 1);

  WindowSettings s = doc->window();
  s.viewType = 1;
  doc->setWindow(s);
  EXPECT_FALSE(v->showsPages());
  EXPECT_LT(v->textDocument().pageSize().height(), 0);
  EXPECT_DOUBLE_EQ(v->zoom(), 1.0);
  s.pageFit = 2;
  doc->setWindow(s);
  EXPECT_NEAR(v->zoom() * v->textDocument().pageSize().width(), v->viewport()->width() - 32, 0.5);
}

TEST_F(WordView, ShowingAndSavingWithoutAnEditKeepsEveryPartsBytes) {
  const std::string before = rawEntry(file, "word/document.xml");
  {
    auto v = makeView();
    v->show();
    QApplication::processEvents();
    v->grab();  // paints every page
    v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum());
  }
  EXPECT_TRUE(doc->saved());
  doc->save();
  EXPECT_EQ(rawEntry(file, "word/document.xml"), before);
}

TEST_F(WordView, FollowsAutomationEditsOfTheStory) {
  auto v = makeView();
  auto range = doc->newRange(0, 0);
  doc->setText(*range, u"New first line\r");
  EXPECT_EQ(v->mirror().storyText(), doc->story().text());
  EXPECT_EQ(v->mirror().paragraphs().front().block.text(), QStringLiteral("New first line"));
}

// A character no installed font draws shows as the replacement mark, where Qt would
// draw an empty "missing" glyph; names in the scripts the setup installs fonts for
// show as they are, and the document keeps every character.
TEST_F(WordView, ACharacterNoFontDrawsShowsTheReplacementMark) {
  auto v = makeView();
  // U+0378 is unassigned and U+10FFFD private, beyond the Basic Multilingual Plane.
  const std::u16string line = u"Zoë Łucja Ελένη Петрова 王小明 \u0378 \U0010FFFD end";
  doc->setText(*doc->newRange(0, 0), line + u"\r");
  EXPECT_EQ(v->mirror().paragraphs().front().block.text().toStdU16String(),
            u"Zoë Łucja Ελένη Петрова 王小明 \uFFFD \uFFFD\u200C end");
  EXPECT_EQ(doc->story().text().substr(0, line.size()), line);
  // The mark stands for the pair whole: the caret never goes between its halves.
  const int mark = static_cast<int>(line.find(u"\U0010FFFD"));
  const QTextBlock block = v->mirror().paragraphs().front().block;
  EXPECT_EQ(block.layout()->nextCursorPosition(mark), mark + 2);
}

// ---- through the automation server -------------------------------------------------

class WordWindowAutomation : public WordAutomation {
 protected:
  void SetUp() override {
    ensureApplication();
    WordAutomation::SetUp();
  }

  // The view the document makes in parent, reached as any caller reaches it.
  static std::unique_ptr<QWidget> viewIn(Late& doc, QWidget& parent) {
    ComPtr<IInPlaceWidget> inPlace;
    EXPECT_EQ(doc.get()->QueryInterface(IInPlaceWidget::iid, inPlace.putVoid()), S_OK);
    QWidget* made = nullptr;
    if (inPlace) {
      EXPECT_EQ(inPlace->CreateInPlaceWidget(&parent, &made), S_OK);
    }
    return std::unique_ptr<QWidget>(made);
  }
};

// The view, and Qt's GUI libraries with it, come with the first document shown: a job
// that only reads, sets and saves documents never maps its library.
TEST_F(WordWindowAutomation, TheViewLibraryIsMappedOnlyWhenADocumentIsShown) {
  const std::filesystem::path library = qdx::test::libDir() / kWordViewLibrary;
  const auto mapped = [&] { return dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr; };
  // A case run earlier in this process may have shown one already (not so under ctest,
  // nor in a whole run, where this case comes first).
  if (mapped()) GTEST_SKIP() << "a view was shown earlier in this process";
  Late doc = open(writeWordTemplate(dir), 0);
  doc.obj(u"ActiveWindow").obj(u"View").set(u"Type", Variant(1));
  doc.call(u"SaveAs", {Variant(u16(dir / "saved.doc")), Variant(0)});
  EXPECT_FALSE(mapped());

  QWidget parent;
  const std::unique_ptr<QWidget> view = viewIn(doc, parent);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(mapped());
}

TEST_F(WordWindowAutomation, WindowSettingsAreKeptWithoutAViewAndAppliedToOne) {
  const auto file = writeWordTemplate(dir);
  Late doc = open(file, 0);
  Late window = doc.obj(u"ActiveWindow");
  EXPECT_EQ(window.obj(u"View").prop(u"Type").toInt32(), 3);
  window.obj(u"View").set(u"Type", Variant(1));
  window.obj(u"View").obj(u"Zoom").set(u"PageFit", Variant(2));
  window.set(u"DisplayRulers", Variant(false));
  window.set(u"VerticalPercentScrolled", Variant(50));
  word->obj(u"Browser").set(u"Target", Variant(6));
  EXPECT_EQ(doc.obj(u"ActiveWindow").obj(u"View").prop(u"Type").toInt32(), 1);
  EXPECT_EQ(window.obj(u"View").obj(u"Zoom").prop(u"PageFit").toInt32(), 2);
  EXPECT_FALSE(window.prop(u"DisplayRulers").toBool());
  EXPECT_EQ(word->obj(u"Browser").prop(u"Target").toInt32(), 6);
  EXPECT_THROW(window.obj(u"View").set(u"Type", Variant(9)), AutomationFailure);
  EXPECT_THROW(window.set(u"VerticalPercentScrolled", Variant(101)), AutomationFailure);

  // The document makes its view in the caller's window; the view follows the settings.
  ComPtr<IInPlaceWidget> inPlace;
  ASSERT_EQ(doc.get()->QueryInterface(IInPlaceWidget::iid, inPlace.putVoid()), S_OK);
  QWidget parent;
  parent.resize(800, 600);
  QWidget* made = nullptr;
  EXPECT_EQ(inPlace->CreateInPlaceWidget(nullptr, &made), E_INVALIDARG);
  ASSERT_EQ(inPlace->CreateInPlaceWidget(&parent, &made), S_OK);
  // The server's view is its own build of the class: reach it as any caller does.
  std::unique_ptr<QWidget> owned(made);
  auto* view = dynamic_cast<QAbstractScrollArea*>(made);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->objectName(), QStringLiteral("WordDocumentView"));
  EXPECT_EQ(view->parentWidget(), &parent);
  view->resize(800, 600);
  QWidget* ruler = view->findChild<QWidget*>(QStringLiteral("Ruler"));
  ASSERT_NE(ruler, nullptr);
  EXPECT_FALSE(ruler->isVisibleTo(view));
  // Normal view: flowing text on a sheet as long as the text, the desk below it.
  const QColor desk = view->grab().toImage().pixelColor(400, 500);
  EXPECT_NE(desk, QColor(Qt::white));
  window.obj(u"View").set(u"Type", Variant(3));
  window.set(u"DisplayRulers", Variant(true));
  EXPECT_TRUE(ruler->isVisibleTo(view));
  // Print layout: a whole page there.
  EXPECT_EQ(view->grab().toImage().pixelColor(400, 500), QColor(Qt::white));
  // Scrolling in the view is what the window reports.
  view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
  EXPECT_EQ(window.prop(u"VerticalPercentScrolled").toInt32(), 100);
  owned.reset();  // as its owner may; the document goes on
  EXPECT_EQ(doc.prop(u"Name").toString(), u"template.dot");
}

// What automation does reaches the view made for it: Field.Select brings the field
// into sight, screen updating off keeps the picture until it is back on, and a
// document opened read-only refuses the user's edits.
TEST_F(WordWindowAutomation, SelectingAFieldHoldingTheScreenAndReadOnlyReachTheView) {
  const auto file = writeWordTemplate(dir);
  Late doc(
      word->obj(u"Documents")
          .call(u"Open", {}, {{u"FileName", Variant(u16(file))}, {u"ReadOnly", Variant(true)}}));
  QWidget parent;
  const std::unique_ptr<QWidget> owned = viewIn(doc, parent);
  auto* view = dynamic_cast<QAbstractScrollArea*>(owned.get());
  ASSERT_NE(view, nullptr);
  view->resize(400, 200);
  QScrollBar* bar = view->verticalScrollBar();
  ASSERT_EQ(bar->value(), 0);

  // The last field, in the table, is below what a short window shows.
  Late fields = doc.obj(u"Fields");
  const int last = fields.prop(u"Count").toInt32();
  Late(fields.call(u"Item", {Variant(last)})).call(u"Select");
  const int down = bar->value();
  EXPECT_GT(down, 0);
  EXPECT_GT(doc.obj(u"ActiveWindow").prop(u"VerticalPercentScrolled").toInt32(), 0);

  const QImage shown = view->viewport()->grab().toImage();
  word->set(u"ScreenUpdating", Variant(false));
  Late(fields.call(u"Item", {Variant(1)})).call(u"Select");
  EXPECT_LT(bar->value(), down);
  Late(doc.call(u"Range", {Variant(0), Variant(0)})).call(u"InsertAfter", {Variant(u"Held ")});
  EXPECT_EQ(view->viewport()->grab().toImage(), shown);
  word->set(u"ScreenUpdating", Variant(true));
  EXPECT_NE(view->viewport()->grab().toImage(), shown);

  const std::u16string text = doc.obj(u"Range").prop(u"Text").toString();
  QTest::keyClicks(view, QStringLiteral("abc"));
  QTest::keyClick(view, Qt::Key_Delete);
  EXPECT_EQ(doc.obj(u"Range").prop(u"Text").toString(), text);
}

}  // namespace
}  // namespace qdx::word::test
