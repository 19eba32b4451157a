// Editing in the Word stand-in's document window, driven by key presses as a
// user types: every edit is a story edit, and what the view does not show it
// never changes (the other parts, the fields, the body elements not touched).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include "platform/base/unicode.h"
#include "platform/word/engine/document.h"
#include "platform/word/engine/fields.h"
#include "platform/word/engine/package.h"
#include "platform/word/engine/xml_util.h"
#include "platform/word/view/word_document_view.h"
#include "tests/common/test_support.h"
#include "tests/platform/word/word_fixture.h"

namespace qdx::word::test {
namespace {

using view::WordDocumentView;

void ensureApplication() {
  static int argc = 1;
  static char name[] = "platform_word_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

// Each outermost field's nodes as XML: begin run to end run, or the simple field.
std::vector<std::string> fieldXml(WordDocument& doc) {
  std::vector<std::string> out;
  for (const FieldNodes& f : doc.fields()) {
    if (f.depth != 0) continue;
    if (f.isSimple()) {
      out.push_back(nodeXml(f.simple));
      continue;
    }
    std::string xml;
    const pugi::xml_node last = enclosingRun(f.end);
    for (pugi::xml_node n = enclosingRun(f.begin); n; n = n.next_sibling()) {
      xml += nodeXml(n);
      if (n == last) break;
    }
    out.push_back(xml);
  }
  return out;
}

std::vector<std::string> bodyXml(WordDocument& doc) {
  std::vector<std::string> out;
  for (pugi::xml_node n : doc.mainXml().document_element().child("w:body").children())
    if (n.type() == pugi::node_element) out.push_back(nodeXml(n));
  return out;
}

std::pair<std::size_t, std::size_t> span(WordDocument& doc, int field) {
  std::vector<FieldNodes> outer;
  for (const FieldNodes& f : doc.fields())
    if (f.depth == 0) outer.push_back(f);
  return *doc.story().fieldSpan(outer.at(field).key());
}

std::size_t find(WordDocument& doc, std::u16string_view text) {
  const std::size_t at = doc.story().text().find(text);
  if (at == std::u16string::npos) throw std::runtime_error("fixture text not found");
  return at;
}

struct EditCase {
  const char* name;
  // Where the selection stands before the keys (start, end).
  std::function<std::pair<std::size_t, std::size_t>(WordDocument&)> select;
  std::function<void(QWidget&)> keys;
  // The story text afterwards: the original with [at, at + removed) replaced.
  std::function<std::size_t(WordDocument&)> at;
  std::size_t removed;
  std::u16string inserted;
  // Body elements the edit may change (first, last, by index in the original)
  // and how many stand in their place afterwards; none for an edit refused.
  int firstTouched, lastTouched, touchedAfter;
  std::vector<int> deletedFields;  // outermost fields, by index
  // LibreOffice reads the result too: it is slow to start, so one case does.
  bool readByLibreOffice = false;
};

void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

void typeKeys(QWidget& w, const char* text) {
  QTest::keyClicks(&w, QString::fromUtf8(text));
}

void key(QWidget& w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
  QTest::keyClick(&w, k, m);
}

// Body elements of the fixture: 0 title, 1 "Dear «FIRSTNAME»,", 2 "Your order
// «ORDERNO» ships «IF»." 3 the table, 4 the picture paragraph, 5 the section.
// Outermost fields: 0 FIRSTNAME, 1 ORDERNO, 2 IF, 3 ITEM (in a cell).
std::vector<EditCase> editCases() {
  auto at = [](std::size_t pos) {
    return [pos](WordDocument&) -> std::pair<std::size_t, std::size_t> { return {pos, pos}; };
  };
  auto dear = [](WordDocument& d) { return find(d, u"Dear"); };
  auto order = [](WordDocument& d) { return find(d, u"Your order"); };
  return {
      {"TypeInABoldRun",
       [=](WordDocument& d) { return at(dear(d) + 2)(d); },
       [](QWidget& w) { typeKeys(w, "xy"); },
       [=](WordDocument& d) { return dear(d) + 2; },
       0,
       u"xy",
       1,
       1,
       1,
       {}},
      {"TypeJustBeforeAChip",
       [](WordDocument& d) {
         return std::pair{span(d, 0).first, span(d, 0).first};
       },
       [](QWidget& w) { typeKeys(w, "Ms "); },
       [](WordDocument& d) { return span(d, 0).first; },
       0,
       u"Ms ",
       1,
       1,
       1,
       {}},
      {"TypeJustAfterAChip",
       [](WordDocument& d) {
         return std::pair{span(d, 0).second, span(d, 0).second};
       },
       [](QWidget& w) { typeKeys(w, "!"); },
       [](WordDocument& d) { return span(d, 0).second; },
       0,
       u"!",
       1,
       1,
       1,
       {}},
      {"EnterMidWord",
       [=](WordDocument& d) { return at(dear(d) + 2)(d); },
       [](QWidget& w) { key(w, Qt::Key_Return); },
       [=](WordDocument& d) { return dear(d) + 2; },
       0,
       u"\r",
       1,
       1,
       2,
       {}},
      {"EnterBeforeAChip",
       [](WordDocument& d) {
         return std::pair{span(d, 0).first, span(d, 0).first};
       },
       [](QWidget& w) { key(w, Qt::Key_Return); },
       [](WordDocument& d) { return span(d, 0).first; },
       0,
       u"\r",
       1,
       1,
       2,
       {}},
      {"BackspaceIntoAChipTakesTheField",
       [](WordDocument& d) {
         return std::pair{span(d, 0).second, span(d, 0).second};
       },
       [](QWidget& w) { key(w, Qt::Key_Backspace); },
       [](WordDocument& d) { return span(d, 0).first; },
       11,
       u"",
       1,
       1,
       1,
       {0}},
      {"DeleteASelectionHalfOverAChip",
       [=](WordDocument& d) {
         return std::pair{dear(d) + 2, span(d, 0).first + 3};
       },
       [](QWidget& w) { key(w, Qt::Key_Delete); },
       [=](WordDocument& d) { return dear(d) + 2; },
       3 + 11,
       u"",
       1,
       1,
       1,
       {0}},
      {"BackspaceJoinsTwoParagraphsHoldingFields",
       [=](WordDocument& d) { return at(order(d))(d); },
       [](QWidget& w) { key(w, Qt::Key_Backspace); },
       [=](WordDocument& d) { return order(d) - 1; },
       1,
       u"",
       1,
       2,
       1,
       {}},
      {"BoldOverAChipLeavesTheFieldAlone",
       [=](WordDocument& d) {
         return std::pair{order(d), find(d, u"ships") + 5};
       },
       [](QWidget& w) { key(w, Qt::Key_B, Qt::ControlModifier); },
       [=](WordDocument& d) { return order(d); },
       0,
       u"",
       2,
       2,
       1,
       {}},
      {"TypeInACell",
       [](WordDocument& d) {
         return std::pair{find(d, u"Item"), find(d, u"Item")};
       },
       [](QWidget& w) { typeKeys(w, "New "); },
       [](WordDocument& d) { return find(d, u"Item"); },
       0,
       u"New ",
       3,
       3,
       1,
       {}},
      {"BackspaceAtACellStartIsRefused",
       [](WordDocument& d) {
         return std::pair{span(d, 3).first, span(d, 3).first};
       },
       [](QWidget& w) { key(w, Qt::Key_Backspace); },
       [](WordDocument&) { return 0; },
       0,
       u"",
       -1,
       -1,
       0,
       {}},
      {"PasteThreeLines",
       [](WordDocument& d) {
         const std::size_t end = find(d, u"Order confirmation") + 18;
         return std::pair{end, end};
       },
       [](QWidget& w) {
         QApplication::clipboard()->setText(QStringLiteral("one\ntwo\nthree"));
         key(w, Qt::Key_V, Qt::ControlModifier);
       },
       [](WordDocument& d) { return find(d, u"Order confirmation") + 18; },
       0,
       u"one\rtwo\rthree",
       0,
       0,
       3,
       {},
       true},
  };
}

class WordViewEditing : public ::testing::TestWithParam<EditCase> {
 protected:
  void SetUp() override { ensureApplication(); }
  std::filesystem::path dir = qdx::test::makeTempDir("edit");
};

TEST_P(WordViewEditing, ChangesOnlyWhatTheEditTouches) {
  const EditCase& c = GetParam();
  const auto file = writeWordTemplate(dir);
  const auto stored = dir / "stored.dot";
  std::filesystem::copy_file(file, stored);
  auto original = WordDocument::open(stored);
  const std::u16string text = original->story().text();
  const std::vector<std::string> fields = fieldXml(*original);
  const std::vector<std::string> body = bodyXml(*original);
  const std::vector<std::string> parts = Package::open(stored).partNames();

  auto doc = WordDocument::open(file);
  {
    WordDocumentView v(doc, nullptr);
    v.resize(900, 700);
    v.show();
    const auto [start, end] = c.select(*doc);
    doc->selection()->start = start;
    doc->selection()->end = end;
    c.keys(v);
    EXPECT_EQ(v.mirror().storyText(), doc->story().text());
  }
  doc->save();

  // Every part but the main one keeps its stored bytes.
  auto saved = WordDocument::open(file);
  for (const std::string& part : parts) {
    if (part != "word/document.xml") {
      EXPECT_EQ(rawEntry(file, part), rawEntry(stored, part)) << part;
    }
  }
  std::u16string expected = text;
  expected.replace(c.at(*original), c.removed, c.inserted);
  EXPECT_EQ(saved->story().text(), expected);
  // The fields left serialise as they did, in order.
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (std::find(c.deletedFields.begin(), c.deletedFields.end(), static_cast<int>(i)) ==
        c.deletedFields.end())
      kept.push_back(fields[i]);
  EXPECT_EQ(fieldXml(*saved), kept);
  // So does every body element the edit did not touch.
  const std::vector<std::string> after = bodyXml(*saved);
  if (c.firstTouched < 0) {
    EXPECT_EQ(after, body);
  } else {
    ASSERT_EQ(after.size(), body.size() - (c.lastTouched - c.firstTouched + 1) + c.touchedAfter);
    for (int i = 0; i < c.firstTouched; ++i) EXPECT_EQ(after[i], body[i]) << i;
    for (std::size_t i = c.lastTouched + 1, j = c.firstTouched + c.touchedAfter; i < body.size();
         ++i, ++j)
      EXPECT_EQ(after[j], body[i]) << i;
  }
  // An independent reader opens the result (as a document: it refuses templates).
  saved->saveAs(dir / "check.docx", kFormatDocument);
  std::string docx;
  EXPECT_TRUE(readWithPythonDocx(dir / "check.docx", docx)) << docx;
  if (c.readByLibreOffice) {
    if (!std::filesystem::exists("/usr/bin/soffice"))
      GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    std::string inserted = utf16ToUtf8(c.inserted);
    std::replace(inserted.begin(), inserted.end(), '\r', '\n');
    const std::string text = readWithLibreOffice({dir / "check.docx"}).at("check");
    EXPECT_NE(text.find(inserted), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WordViewEditing, ::testing::ValuesIn(editCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WordViewSaving, SavingWithoutAnEditKeepsTheMainPartsBytes) {
  ensureApplication();
  const auto dir = qdx::test::makeTempDir("edit");
  const auto file = writeWordTemplate(dir);
  const std::string before = rawEntry(file, "word/document.xml");
  auto doc = WordDocument::open(file);
  {
    WordDocumentView v(doc, nullptr);
    v.resize(900, 700);
    v.show();
    doc->selection()->start = doc->selection()->end = 3;
    // Moving about and a refused edit change nothing.
    key(v, Qt::Key_Right, Qt::ShiftModifier);
    key(v, Qt::Key_Down);
    key(v, Qt::Key_End);
    doc->selection()->start = doc->selection()->end = span(*doc, 3).first;
    key(v, Qt::Key_Backspace);
  }
  EXPECT_TRUE(doc->saved());
  doc->save();
  EXPECT_EQ(rawEntry(file, "word/document.xml"), before);
}

TEST(WordViewSaving, ProtectedDocumentsRefuseEdits) {
  ensureApplication();
  const auto dir = qdx::test::makeTempDir("edit");
  auto doc = WordDocument::open(writeWordTemplate(dir));
  doc->protect(3);
  const std::u16string text = doc->story().text();
  WordDocumentView v(doc, nullptr);
  doc->selection()->start = doc->selection()->end = 3;
  typeKeys(v, "abc");
  key(v, Qt::Key_Return);
  key(v, Qt::Key_Delete);
  EXPECT_EQ(doc->story().text(), text);
}

// The cases' edits one after another, then undone to the start: the main part
// is the stored one again, byte for byte; redone, they are all back.
TEST(WordViewSaving, UndoToTheStartRestoresThePartAndRedoTheEdits) {
  ensureApplication();
  const auto dir = qdx::test::makeTempDir("edit");
  const auto file = writeWordTemplate(dir);
  const std::string stored = rawEntry(file, "word/document.xml");
  auto doc = WordDocument::open(file);
  const std::u16string text = doc->story().text();
  std::u16string edited;
  {
    WordDocumentView v(doc, nullptr);
    v.resize(900, 700);
    int applied = 0;
    for (const EditCase& c : editCases()) {
      std::pair<std::size_t, std::size_t> at;
      try {
        at = c.select(*doc);
      } catch (const std::exception&) {
        continue;  // an earlier edit took the text or field this one starts from
      }
      doc->selection()->start = at.first;
      doc->selection()->end = at.second;
      c.keys(v);
      ++applied;
    }
    EXPECT_GE(applied, 8);
    edited = doc->story().text();
    ASSERT_NE(edited, text);
    for (int i = 0; i < 40; ++i) key(v, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->story().text(), text);
    EXPECT_EQ(v.mirror().storyText(), text);
    EXPECT_TRUE(doc->saved());
    doc->save();
    EXPECT_EQ(rawEntry(file, "word/document.xml"), stored);
    for (int i = 0; i < 40; ++i) key(v, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(doc->story().text(), edited);
    EXPECT_FALSE(doc->saved());
  }
}

TEST(WordViewSaving, CtrlPageDownGoesFieldToFieldWhileTheBrowserBrowsesFields) {
  ensureApplication();
  const auto dir = qdx::test::makeTempDir("edit");
  auto doc = WordDocument::open(writeWordTemplate(dir));
  WordDocumentView v(doc, nullptr);
  v.resize(900, 700);
  int target = 1;  // pages
  v.setBrowseTarget([&] { return target; });
  doc->selection()->start = doc->selection()->end = 0;
  key(v, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(doc->selection()->end, 0u);
  target = 6;
  key(v, Qt::Key_PageDown, Qt::ControlModifier);
  key(v, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(std::pair(doc->selection()->start, doc->selection()->end), span(*doc, 1));
  key(v, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(std::pair(doc->selection()->start, doc->selection()->end), span(*doc, 0));
  // Typing over the selected field replaces it whole.
  const std::size_t fields = fieldXml(*doc).size();
  typeKeys(v, "X");
  EXPECT_EQ(fieldXml(*doc).size(), fields - 1);
}

TEST(WordViewSaving, AnAutomationEditEndsTheViewsHistory) {
  ensureApplication();
  const auto dir = qdx::test::makeTempDir("edit");
  auto doc = WordDocument::open(writeWordTemplate(dir));
  WordDocumentView v(doc, nullptr);
  doc->selection()->start = doc->selection()->end = 2;
  typeKeys(v, "zz");
  auto range = doc->newRange(0, 0);
  doc->setText(*range, u"From outside ");
  const std::u16string text = doc->story().text();
  key(v, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(doc->story().text(), text);
  EXPECT_EQ(v.mirror().storyText(), text);
}

// A seeded run of edits at random places: after each step the view shows the
// story, and every field is whole or gone.
TEST(WordViewSaving, RandomEditsKeepTheFieldRule) {
  ensureApplication();
  const auto dir = qdx::test::makeTempDir("edit");
  auto doc = WordDocument::open(writeWordTemplate(dir));
  const std::vector<std::string> fields = fieldXml(*doc);
  WordDocumentView v(doc, nullptr);
  v.resize(900, 700);
  std::mt19937 random(49);
  for (int step = 0; step < 150; ++step) {
    const std::size_t length = doc->storyLength();
    std::size_t a = random() % length, b = random() % length;
    if (random() % 2) b = a;
    doc->selection()->start = std::min(a, b);
    doc->selection()->end = std::max(a, b);
    switch (random() % 6) {
      case 0:
        typeKeys(v, "ab");
        break;
      case 1:
        key(v, Qt::Key_Return);
        break;
      case 2:
        key(v, Qt::Key_Backspace);
        break;
      case 3:
        key(v, Qt::Key_Delete);
        break;
      case 4:
        key(v, Qt::Key_B, Qt::ControlModifier);
        break;
      default:
        key(v, Qt::Key_Tab);
        break;
    }
    ASSERT_EQ(v.mirror().storyText(), doc->story().text()) << "step " << step;
    // What is left of the fields is a run of the original ones, unchanged.
    std::size_t next = 0;
    for (const std::string& f : fieldXml(*doc)) {
      while (next < fields.size() && fields[next] != f) ++next;
      ASSERT_LT(next, fields.size()) << "step " << step << ": a field changed: " << f;
      ++next;
    }
  }
}

}  // namespace
}  // namespace qdx::word::test
