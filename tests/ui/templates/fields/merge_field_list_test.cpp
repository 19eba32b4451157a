// The merge-field editor's list: one row per field with its icon, type and position,
// rows and fields pointing at each other, and the row that starts current.
#include "ui/templates/fields/merge_field_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTreeWidget>
#include <optional>

#include "platform/base/unicode.h"
#include "shared/qdx_merge_fields.h"

namespace qdx {
namespace {

class MergeFieldList : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_templates_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  // A field of that element name, with FormatAs when given and new when asked.
  TQDXMergeField& add(const std::u16string& caption, const std::u16string& name,
                      const std::u16string* formatAs = nullptr, bool isNew = false) {
    std::u16string code = u" MERGEFIELD \"" + caption + u"\" <QDXMergeField source=\"CONTACT\"" +
                          (isNew ? u" new=\"true\"" : u"") + u" name=\"" + name +
                          u"\" calculated=\"false\" formatType=\"0\" formatString=\"\">";
    if (formatAs)
      code +=
          u"<Parameters><Parameter name=\"FormatAs\">" + *formatAs + u"</Parameter></Parameters>";
    return fields.AddField(nullptr, code + u"</QDXMergeField> ");
  }
  static QImage image(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

  TQDXMergeFields fields;
  QTreeWidget list;
};

TEST_F(MergeFieldList, EachFieldShowsTheIconOfItsTypeOrSqlFormat) {
  struct Case {
    std::u16string name;
    std::optional<std::u16string> formatAs;
    int image;
  };
  const Case cases[] = {
      {u"FIRSTNAME", {}, 0},
      {u"QDXSPECIAL_OPPPRODUCTTABLE", {}, 1},
      {u"QDXSPECIAL_CUSTOM", {}, 3},
      {u"OUTLOOK_SIGNATURE", {}, 4},
      {u"QDXSPECIAL_EMAILOPTIONS", {}, 5},
      {u"QDXSPECIAL_SQL", u"0", 6},
      {u"QDXSPECIAL_SQL", u"1", 7},
      {u"QDXSPECIAL_SQL", u"2", 8},
      {u"QDXSPECIAL_SQL", u"3", 9},
      {u"QDXSPECIAL_SQL", u"4", 10},
      // No integer, or none at all, is shown as text; an unknown integer as plain SQL.
      {u"QDXSPECIAL_SQL", u"table", 10},
      {u"QDXSPECIAL_SQL", {}, 10},
      {u"QDXSPECIAL_SQL", u"7", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.name) + " " + utf16ToUtf8(c.formatAs.value_or(u"-")));
    TQDXMergeField& field = add(u"F", c.name, c.formatAs ? &*c.formatAs : nullptr);
    EXPECT_EQ(MergeFieldImageIndex(field), c.image);
  }
  FillListView(fields, list);
  ASSERT_EQ(list.topLevelItemCount(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    SCOPED_TRACE(i);
    const QImage shown = image(list.topLevelItem(i)->icon(0));
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown, image(MergeFieldImage(cases[i].image)));
  }
  // The eleven icons are distinct pictures; nothing lies beyond them.
  for (int i = 0; i < 11; ++i)
    for (int j = i + 1; j < 11; ++j)
      EXPECT_NE(image(MergeFieldImage(i)), image(MergeFieldImage(j)));
  EXPECT_TRUE(MergeFieldImage(11).isNull());
  EXPECT_TRUE(MergeFieldImage(-1).isNull());
}

TEST_F(MergeFieldList, RowsAndFieldsPointAtEachOtherAndTheFirstNewFieldIsCurrent) {
  const std::u16string table = u"3";
  add(u"Contact_First Name", u"FIRSTNAME");
  add(u"Products", u"QDXSPECIAL_SQL", &table);
  add(u"Contact_Last Name", u"LASTNAME", nullptr, true);
  add(u"Signature", u"OUTLOOK_SIGNATURE", nullptr, true);
  list.addTopLevelItem(new QTreeWidgetItem(QStringList{"stale"}));
  FillListView(fields, list);

  ASSERT_EQ(list.topLevelItemCount(), 4);
  const char* expected[][3] = {{"Contact_First Name", "Regular", "1"},
                               {"Products", "SQL", "2"},
                               {"Contact_Last Name", "Regular", "3"},
                               {"Signature", "Outlook Signature", "4"}};
  for (int i = 0; i < 4; ++i) {
    QTreeWidgetItem* row = list.topLevelItem(i);
    for (int column = 0; column < 3; ++column)
      EXPECT_EQ(row->text(column).toStdString(), expected[i][column]);
    EXPECT_EQ(fields.GetItem(i).ListItem, row);
    EXPECT_EQ(MergeFieldOfListItem(row), &fields.GetItem(i));
  }
  EXPECT_EQ(list.currentItem(), list.topLevelItem(2));
  EXPECT_EQ(list.selectedItems(), QList<QTreeWidgetItem*>{list.topLevelItem(2)});

  // Without a new field the first row starts current; an empty list has none.
  fields.GetItem(2).New = false;
  fields.GetItem(3).New = false;
  FillListView(fields, list);
  EXPECT_EQ(list.currentItem(), list.topLevelItem(0));
  TQDXMergeFields none;
  FillListView(none, list);
  EXPECT_EQ(list.topLevelItemCount(), 0);
  EXPECT_EQ(list.currentItem(), nullptr);
  EXPECT_EQ(MergeFieldOfListItem(nullptr), nullptr);
}

}  // namespace
}  // namespace qdx
