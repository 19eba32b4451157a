// The template editor's Edit Fields and Insert Special Field commands on a Word
// stand-in document: the user's place survives the dialog, the position mark never
// stays behind, Cancel takes a new special field out again, and fields the user did
// not touch keep their code exactly.
#include "ui/templates/editor/field_commands.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QStackedWidget>
#include <algorithm>

#include "tests/ui/templates/field_editor_fixture.h"

namespace qdx {
namespace {

using test::FieldEditorFixture;

class FieldCommands : public FieldEditorFixture {
 protected:
  LateBound window() const { return doc().object(u"ActiveWindow"); }
  bool markExists() const {
    return doc().object(u"Bookmarks").call(u"Exists", {Variant(u"QDX_SAVEPOSITION")}).toBool();
  }
  // The caret just before the first occurrence of text.
  void caretBefore(const std::u16string& text) {
    const LateBound selection = LateBound(word).object(u"Selection");
    const LateBound find = selection.object(u"Find");
    find.call(u"Execute", {}, {{u"FindText", Variant(text)}, {u"Forward", Variant(true)}});
    ASSERT_TRUE(find.get(u"Found").toBool());
    selection.call(u"Collapse", {Variant(1)});
  }
  std::u16string textAtCaret(int length) const {
    const int start = caret();
    return LateBound(doc().call(u"Range", {Variant(start), Variant(start + length)}))
        .get(u"Text")
        .toString();
  }
  int caret() const { return LateBound(word).object(u"Selection").get(u"Start").toInt32(); }
  // Runs a command with the form worked by work.
  void run(std::optional<TSpecialField> special, std::function<int(TFormFieldEditor&)> work) {
    workNextForm([work](QWidget& form) { return work(static_cast<TFormFieldEditor&>(form)); });
    RunFieldEditorCommand(document, &owner, shown, u"OPPORTUNITY", special);
  }
  template <typename T>
  static T* in(QWidget& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  QWidget owner;
  TFormFieldEditor* shown = nullptr;
};

TEST_F(FieldCommands, EditFieldsKeepsTheCaretAndScrollWhenFieldsBeforeItGrow) {
  appendText(u"Your orders: ");
  appendField(test::sqlCode(u"Orders", u"SELECT 1"));
  appendText(u", see TAIL here.");
  caretBefore(u"TAIL");
  const int before = caret();
  window().put(u"VerticalPercentScrolled", Variant(40));
  window().put(u"HorizontalPercentScrolled", Variant(10));

  run(std::nullopt, [this](TFormFieldEditor& form) {
    EXPECT_EQ(form.MainTable, u"OPPORTUNITY");
    // The field shows its identifier, which grows.
    in<QLineEdit>(form, "edtSqlIdentifier")->setText(QStringLiteral("Open Orders Of The Account"));
    // Word scrolls to the fields the editor selects.
    window().put(u"VerticalPercentScrolled", Variant(90));
    window().put(u"HorizontalPercentScrolled", Variant(0));
    form.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    return static_cast<int>(QDialog::Accepted);
  });
  EXPECT_NE(fieldCodes()[0].find(u"\"Open Orders Of The Account\""), std::u16string::npos);
  EXPECT_GT(caret(), before);
  EXPECT_EQ(textAtCaret(4), u"TAIL");
  EXPECT_EQ(window().get(u"VerticalPercentScrolled").toInt32(), 40);
  EXPECT_EQ(window().get(u"HorizontalPercentScrolled").toInt32(), 10);
  EXPECT_FALSE(markExists());
  EXPECT_TRUE(messageTexts().empty());
}

TEST_F(FieldCommands, EditFieldsListsOnlyProductMergeFields) {
  appendField(u"\"Plain\" \\* MERGEFORMAT");
  appendText(u"Text");
  bool worked = false;
  run(std::nullopt, [&](TFormFieldEditor& form) {
    worked = true;
    EXPECT_EQ(in<QTreeWidget>(form, "lvFields")->topLevelItemCount(), 0);
    EXPECT_EQ(in<QStackedWidget>(form, "pcFieldTypes")->currentIndex(), 6);
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_TRUE(worked);
  EXPECT_EQ(fieldCodes().size(), 1u);
  EXPECT_FALSE(markExists());
}

TEST_F(FieldCommands, TheMarkGoesAlsoWhenAFieldCannotBeRead) {
  appendField(u"\"Broken\" <QDXMergeField source=\"CONTACT\" name=\"X\"><Parameters>");
  EXPECT_THROW(run(std::nullopt, [](TFormFieldEditor&) { return 0; }), EQDXMergeFieldsError);
  EXPECT_FALSE(markExists());
}

TEST_F(FieldCommands, CancelTakesTheNewSpecialFieldOutAgain) {
  appendText(u"Orders: ");
  QMenu menu;
  std::optional<TSpecialField> chosen;
  FillSpecialFieldMenu(menu, [&](TSpecialField item) { chosen = item; });
  menu.findChild<QAction*>(QStringLiteral("ITM_SQL_TABLE"))->trigger();
  ASSERT_EQ(chosen, TSpecialField::SqlTable);

  run(chosen, [](TFormFieldEditor& form) {
    EXPECT_TRUE(form.CurrentField() && form.CurrentField()->New);
    EXPECT_EQ(in<QStackedWidget>(form, "pcFieldTypes")->currentIndex(), 2);
    EXPECT_EQ(in<QStackedWidget>(form, "pcSqlFormat")->currentIndex(), 3);
    form.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
    return static_cast<int>(QDialog::Rejected);
  });
  EXPECT_TRUE(fieldCodes().empty());
  EXPECT_FALSE(markExists());
}

TEST_F(FieldCommands, FieldsNotEditedKeepTheirCodeByteForByte) {
  // Attribute order, spacing and parameters as an older tool left them.
  appendField(
      u"\"Contact_Last Name\"  <QDXMergeField name=\"LASTNAME\" source=\"CONTACT\" "
      u"formatString=\"\" formatType=\"0\" calculated=\"false\"/>");
  appendText(u" and ");
  appendField(test::sqlCode(u"Orders", u"select 1", 3));
  appendText(u" then ");
  const std::vector<std::u16string> before = fieldCodes();

  run(TSpecialField::Custom, [](TFormFieldEditor& form) {
    in<QLineEdit>(form, "edtCustomIdentifier")->setText(QStringLiteral("Greeting"));
    form.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    return static_cast<int>(QDialog::Accepted);
  });
  // The new field went in at the caret, wherever that is; the others are unchanged.
  std::vector<std::u16string> after = fieldCodes();
  ASSERT_EQ(after.size(), 3u);
  for (const std::u16string& code : before) {
    const auto same = std::find(after.begin(), after.end(), code);
    ASSERT_NE(same, after.end()) << utf16ToUtf8(code);
    after.erase(same);
  }
  EXPECT_NE(after[0].find(u"MERGEFIELD \"Greeting\""), std::u16string::npos);
  EXPECT_EQ(after[0].find(u"new=\"true\""), std::u16string::npos);
  EXPECT_NE(after[0].find(u"<![CDATA[Greeting]]>"), std::u16string::npos);
  EXPECT_FALSE(markExists());
}

}  // namespace
}  // namespace qdx
