// The column editor of table merge fields: the list's exchange, the positions after
// adding, removing and moving, the checks of edited cells, and what the opportunity
// lists hide and lock.
#include "ui/templates/fields/column_editor.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include "platform/base/unicode.h"
#include "platform/win/message_box.h"

namespace qdx {
namespace {

enum { kCaption = 1, kColumn = 2, kWidth = 3, kAlignment = 4, kFormatType = 5, kFormatString = 6 };

class ColumnEditor : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_templates_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    prompt_script::clear();
    prompt_script::force(true);
  }
  void TearDown() override { prompt_script::force(false); }

  // Columns captioned by the letters, at the given positions (their order by default).
  static TTableColumns columns(const std::string& captions, std::vector<int> positions = {}) {
    TTableColumns list;
    for (std::size_t i = 0; i < captions.size(); ++i) {
      TTableColumn& column = list.Add();
      column.Caption = utf8ToUtf16(captions.substr(i, 1));
      column.Position = positions.empty() ? static_cast<int>(i) : positions[i];
    }
    return list;
  }
  static std::string captions(const TTableColumns& list) {
    std::string out;
    for (int i = 0; i < list.Count(); ++i) out += utf16ToUtf8(list.GetItem(i).Caption);
    return out;
  }
  static std::vector<int> positions(const TTableColumns& list) {
    std::vector<int> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.GetItem(i).Position);
    return out;
  }

  QTableView& grid() { return *editor.findChild<QTableView*>(QStringLiteral("vstColumns")); }
  QString cell(int row, int column) { return grid().model()->index(row, column).data().toString(); }
  bool bold(int row) {
    return grid().model()->index(row, kCaption).data(Qt::FontRole).value<QFont>().bold();
  }
  bool edit(int row, int column, const QString& text) {
    return grid().model()->setData(grid().model()->index(row, column), text, Qt::EditRole);
  }
  // The cell editor the grid shows; released ones linger hidden until deleted.
  template <class T>
  T* openEditor(const char* name) {
    for (T* editorControl : grid().findChildren<T*>(QLatin1String(name)))
      if (!editorControl->isHidden()) return editorControl;
    return nullptr;
  }
  QAction* action(const char* name) { return editor.findChild<QAction*>(QLatin1String(name)); }
  void show(const TTableColumns& list) {
    editor.SetColumns(list);
    editor.SetEditable(true);
  }

  TFormColumnEditor editor;
};

TEST(TableColumns, ExchangeMovesEveryPropertyAndNamesTheFirstBadIndex) {
  TTableColumns list;
  for (const char16_t* caption : {u"A", u"B", u"C"}) {
    TTableColumn& column = list.Add();
    column.Caption = caption;
    column.Position = list.Count() - 1;
    column.Width = list.Count();
  }
  list.GetItem(0).Alignment = caCenter;
  list.GetItem(0).FormatType = ftCurrency;
  list.GetItem(0).FormatString = u"#,##0";
  list.Exchange(0, 2);
  EXPECT_EQ(list.GetItem(0).Caption, u"C");
  EXPECT_EQ(list.GetItem(0).Position, 2);
  EXPECT_EQ(list.GetItem(2).Caption, u"A");
  EXPECT_EQ(list.GetItem(2).Position, 0);
  EXPECT_EQ(list.GetItem(2).Width, 1.0);
  EXPECT_EQ(list.GetItem(2).Alignment, caCenter);
  EXPECT_EQ(list.GetItem(2).FormatType, ftCurrency);
  EXPECT_EQ(list.GetItem(2).FormatString, u"#,##0");

  const struct {
    int first, second;
    const char* message;
  } bad[] = {{-1, 1, "List index out of bounds (-1)"},
             {0, 3, "List index out of bounds (3)"},
             {5, -2, "List index out of bounds (5)"}};
  for (const auto& c : bad) {
    try {
      list.Exchange(c.first, c.second);
      ADD_FAILURE() << c.message;
    } catch (const ETableColumnsError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetItem(0).Caption, u"C");
}

TEST_F(ColumnEditor, ShowsACopyInPositionOrderAndFocusesTheFirstRow) {
  const TTableColumns given = columns("ABC", {2, 0, 1});
  show(given);
  EXPECT_EQ(captions(editor.Columns), "BCA");
  EXPECT_EQ(cell(0, kCaption), "B");
  EXPECT_EQ(cell(2, kColumn), "3");
  EXPECT_EQ(cell(0, kWidth), "1.00");
  EXPECT_EQ(cell(0, kAlignment), "(default)");
  EXPECT_EQ(cell(0, kFormatType), "(none)");
  EXPECT_EQ(grid().currentIndex().row(), 0);
  EXPECT_FALSE(editor.Modified);
  editor.AddColumnClick();
  EXPECT_EQ(given.Count(), 3) << "the caller's list is not the dialog's";
}

TEST_F(ColumnEditor, AddRemoveAndMoveKeepPositionsWithoutGaps) {
  struct Case {
    const char* name;
    std::string start;
    int focus;
    void (TFormColumnEditor::*click)();
    std::string captions;
    std::vector<int> positions;
    int focused;
    std::vector<int> boldRows;
  };
  const Case cases[] = {
      {"add to three",
       "ABC",
       1,
       &TFormColumnEditor::AddColumnClick,
       "ABCColumn4",
       {0, 1, 2, 3},
       3,
       {}},
      {"remove the second of five",
       "ABCDE",
       1,
       &TFormColumnEditor::RemoveColumnClick,
       "ACDE",
       {0, 1, 2, 3},
       0,
       {}},
      {"remove the first", "ABC", 0, &TFormColumnEditor::RemoveColumnClick, "BC", {0, 1}, 0, {}},
      {"move the second up",
       "ABC",
       1,
       &TFormColumnEditor::MoveColumnUpClick,
       "BAC",
       {0, 1, 2},
       0,
       {0, 1}},
      {"move the second down",
       "ABC",
       1,
       &TFormColumnEditor::MoveColumnDownClick,
       "ACB",
       {0, 1, 2},
       2,
       {1, 2}},
      {"move the first up",
       "ABC",
       0,
       &TFormColumnEditor::MoveColumnUpClick,
       "ABC",
       {0, 1, 2},
       0,
       {}},
      {"move the last down",
       "ABC",
       2,
       &TFormColumnEditor::MoveColumnDownClick,
       "ABC",
       {0, 1, 2},
       2,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editor.Modified = false;
    show(columns(c.start));
    grid().setCurrentIndex(grid().model()->index(c.focus, kCaption));
    (editor.*c.click)();
    EXPECT_TRUE(editor.Modified);
    EXPECT_EQ(captions(editor.Columns), c.captions);
    EXPECT_EQ(positions(editor.Columns), c.positions);
    EXPECT_EQ(grid().model()->rowCount(), editor.Columns.Count());
    for (int row = 0; row < editor.Columns.Count(); ++row) {
      EXPECT_EQ(cell(row, kColumn), QString::number(row + 1));
      const bool expectBold =
          std::find(c.boldRows.begin(), c.boldRows.end(), row) != c.boldRows.end();
      EXPECT_EQ(bold(row), expectBold) << "row " << row;
    }
    EXPECT_EQ(grid().currentIndex().row(), c.focused);
  }
  // The new column's defaults.
  show(columns("ABC"));
  editor.AddColumnClick();
  EXPECT_EQ(cell(3, kWidth), "1.00");
  EXPECT_EQ(editor.Columns.GetItem(3).Alignment, caDefault);
  EXPECT_EQ(editor.Columns.GetItem(3).FormatType, ftNone);
}

TEST_F(ColumnEditor, RemoveAndMoveWithoutAFocusedRowDoNothing) {
  show(columns("AB"));
  grid().setCurrentIndex(QModelIndex());
  editor.RemoveColumnClick();
  editor.MoveColumnDownClick();
  EXPECT_EQ(captions(editor.Columns), "AB");
  EXPECT_FALSE(editor.Modified);
}

TEST_F(ColumnEditor, EditedCellsAreCheckedAndStored) {
  struct Case {
    int column;
    QString text;
    const char* stored;  // the cell afterwards
    bool modified;
    bool refused;  // with the error box
  };
  const Case cases[] = {
      {kCaption, "Total!", "A", false, true},
      {kCaption, "<b>", "A", false, true},
      {kCaption, "Q[1]", "A", false, true},
      {kCaption, "Price & Tax", "Price & Tax", true, false},
      {kFormatString, "#,##0 >", "", false, true},
      {kFormatString, "0.00", "0.00", true, false},
      {kWidth, "abc", "1.00", true, false},
      {kWidth, "1,75", "1.75", true, false},
      {kAlignment, "right", "Right", true, false},
      {kAlignment, "Justified", "(default)", false, false},
      {kFormatType, "CURRENCY", "Currency", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    TTableColumns list = columns("AB");
    list.GetItem(0).Width = 2.5;
    show(list);
    editor.Modified = false;
    prompt_script::clear();
    edit(0, c.column, c.text);
    EXPECT_EQ(cell(0, c.column), c.stored);
    EXPECT_EQ(editor.Modified, c.modified);
    const auto boxes = prompt_script::recorded();
    ASSERT_EQ(boxes.size(), c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(boxes[0].text,
                u"The following characters cannot be used: \"<\", \">\", \"[\", \"]\", and \"!\".");
    }
    EXPECT_EQ(bold(0), c.modified) << "a stored change is drawn bold";
  }
  EXPECT_EQ(editor.Columns.GetItem(0).FormatType, ftCurrency);
}

TEST_F(ColumnEditor, TheInPlaceEditorsEndOnEnterAndCancelOnEscape) {
  TTableColumns list = columns("AB");
  list.GetItem(1).Alignment = caCenter;
  show(list);
  editor.show();
  grid().edit(grid().model()->index(0, kCaption));
  auto* line = openEditor<QLineEdit>("edtCell");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), "A");
  line->setText("Amount");
  QTest::keyClick(line, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(editor.Columns.GetItem(0).Caption, u"Amount");
  EXPECT_TRUE(editor.isVisible()) << "Enter ends the edit, not the dialog";

  editor.Modified = false;
  grid().edit(grid().model()->index(0, kCaption));
  line = openEditor<QLineEdit>("edtCell");
  ASSERT_NE(line, nullptr);
  line->setText("Lost");
  QTest::keyClick(line, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(editor.Columns.GetItem(0).Caption, u"Amount");
  EXPECT_FALSE(editor.Modified);
  EXPECT_TRUE(editor.isVisible()) << "Escape during an edit only cancels it";

  grid().edit(grid().model()->index(1, kAlignment));
  auto* drop = openEditor<QComboBox>("cboCell");
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(drop->count(), 4);
  EXPECT_EQ(drop->currentText(), "Center");
  drop->setCurrentIndex(1);
  QTest::keyClick(drop, Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(editor.Columns.GetItem(1).Alignment, caLeftJustify) << "Down ends the edit";

  // Adding while an edit is open cancels the edit first.
  grid().edit(grid().model()->index(0, kFormatString));
  line = openEditor<QLineEdit>("edtCell");
  ASSERT_NE(line, nullptr);
  line->setText("kept?");
  editor.AddColumnClick();
  QApplication::processEvents();
  EXPECT_EQ(editor.Columns.GetItem(0).FormatString, u"");
  EXPECT_EQ(editor.Columns.Count(), 3);
  editor.reject();
}

TEST_F(ColumnEditor, OpportunityListsHideTheFormatCellsAndLockTheButtons) {
  editor.AutoFit = true;
  editor.HideFormatColumns = true;
  editor.SetColumns(columns("ABC"));
  editor.SetEditable(false);
  EXPECT_TRUE(grid().isColumnHidden(kWidth));
  EXPECT_TRUE(grid().isColumnHidden(kFormatType));
  EXPECT_TRUE(grid().isColumnHidden(kFormatString));
  EXPECT_FALSE(grid().isColumnHidden(kAlignment));
  for (const char* name :
       {"actAddColumn", "actRemoveColumn", "actMoveColumnUp", "actMoveColumnDown"}) {
    ASSERT_NE(action(name), nullptr) << name;
    EXPECT_FALSE(action(name)->isEnabled()) << name;
  }
  editor.AddColumnClick();
  editor.RemoveColumnClick();
  editor.MoveColumnDownClick();
  EXPECT_EQ(captions(editor.Columns), "ABC");
  EXPECT_FALSE(editor.Modified);

  // An SQL table shows every cell again.
  editor.AutoFit = false;
  editor.HideFormatColumns = false;
  editor.SetColumns(columns("AB"));
  EXPECT_FALSE(grid().isColumnHidden(kWidth));
  EXPECT_FALSE(grid().isColumnHidden(kFormatString));
}

TEST_F(ColumnEditor, CellsAlternateTheTwoPaletteColours) {
  show(columns("A"));
  const QPalette palette = editor.palette();
  for (int column = kCaption; column <= kFormatString; ++column) {
    const auto role = column % 2 ? QPalette::ToolTipBase : QPalette::Light;
    EXPECT_EQ(grid().model()->index(0, column).data(Qt::BackgroundRole).value<QBrush>().color(),
              palette.color(role))
        << column;
  }
}

}  // namespace
}  // namespace qdx
