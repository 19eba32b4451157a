// The field pickers end to end: the sample letter opened in the Word window, a field
// picked from the insert-field menu and another through the insert dialog at the
// caret, the letter saved and stored as the template, and a merge through qdxhost
// that fills both fields with each recipient's values, read back by python-docx.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <optional>
#include <set>
#include <sstream>

#include "host/crmdb/crm_database.h"
#include "host/crmdb/sample_schema.h"
#include "platform/base/code_page.h"
#include "platform/com/late_bound.h"
#include "platform/win/message.h"
#include "platform/win/qt_window.h"
#include "platform/win/window.h"
#include "shared/path_mgr.h"
#include "tests/ui/templates/framer_fixture.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/framer_control.h"
#include "ui/templates/fields/field_menu.h"
#include "ui/templates/fields/insert_field_dialog.h"
#include "ui/templates/fields/schema_tree.h"
#include "ui/templates/fields/xml_menus.h"

namespace qdx {
namespace {

namespace fs = std::filesystem;
using test::FramerFixture;

constexpr char16_t kPickerUser[] = u"UPICKMERGE01";

using test::quoted;
// Each run's output alone, as the runners append to it.
int host(const std::string& args, std::string* out) {
  out->clear();
  return test::runProgram("qdxhost", args, out);
}
int sqlite(const fs::path& db, const std::string& sql, std::string* out) {
  out->clear();
  return test::runCommand("sqlite3 -separator '|' " + quoted(db) + " \"" + sql + "\"", out);
}
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class FieldPickerMerge : public FramerFixture {
 protected:
  QAction* entry(TXMLMenus& menu, const QString& caption) {
    for (QAction* action : menu.actions())
      if (action->text() == caption) return action;
    ADD_FAILURE() << "no menu entry " << caption.toStdString();
    return nullptr;
  }
  // The framer's own menu, as the editor's menu button pops it up.
  QMenu* framerMenu(QWidget* widget) {
    PostMessageW(qtWindowHandle(widget), 33071, 0, 0);
    QCoreApplication::processEvents();
    return widget->findChild<QMenu*>(QStringLiteral("FramerMenu"));
  }
};

TEST_F(FieldPickerMerge, FieldsPickedInTheWordWindowMergeEachRecipientsValues) {
  const fs::path db = dir / "crm.db";
  std::string out;
  ASSERT_EQ(host("db init " + quoted(db) + " --contacts 3", &out), 0) << out;
  ASSERT_EQ(host("register", &out), 0) << out;
  // The host keeps the schema file in the user's folder, where the dialog reads it.
  const fs::path userFolder = pathFromWide(GetMailMergeDataPath(kPickerUser));
  test::writeFile(userFolder / crmdb::kSchemaFileName, crmdb::sampleSchemaXml());

  const fs::path letter = dir / "Contact Letter.dot";
  for (const crmdb::SampleTemplate& t : crmdb::sampleTemplates())
    if (t.name == "Contact Letter") test::writeFile(letter, t.bytes);
  ASSERT_TRUE(fs::exists(letter));

  {
    QWidget window;
    window.resize(800, 600);
    TFramerControl control;
    QWidget* widget = control.Widget(&window);
    widget->resize(window.size());
    window.show();
    control.OpenDocument(Variant(u16(letter)));
    ASSERT_TRUE(control.ActiveDocument());
    auto* view = widget->findChild<QAbstractScrollArea*>();
    ASSERT_NE(view, nullptr);

    auto dataMgr = std::make_shared<TMMDataMgr>();
    dataMgr->SetTransportType(ttNative);
    dataMgr->SetConnectionStr(crmdb::connectionStringFor(db));
    TFieldMenus menus(&window, dataMgr);
    menus.UserID = kPickerUser;
    menus.Document = control.ActiveDocument();
    menus.SetMainTable(u"CONTACT");
    ASSERT_NE(menus.Menu(), nullptr);

    // The caret at the end of the letter, on a line of its own.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClicks(view, QStringLiteral("Picked: "));
    QAction* first = entry(*menus.Menu(), QStringLiteral("First Name"));
    ASSERT_NE(first, nullptr);
    first->trigger();

    QAction* more = entry(*menus.Menu(), QStringLiteral("More QDX Fields..."));
    ASSERT_NE(more, nullptr);
    more->trigger();
    TFrmInsertMMField* dialog = menus.InsertFieldDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->Tree().setCurrentItem(dialog->Tree().topLevelItem(0));
    auto* fields = dialog->findChild<QListWidget*>(QStringLiteral("lvFields"));
    const auto found = fields->findItems(QStringLiteral("Last Name"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    fields->setCurrentItem(found[0]);
    dialog->findChild<QPushButton*>(QStringLiteral("btnInsert"))->click();
    menus.FreeInsertFieldDialog();

    QMenu* menu = framerMenu(widget);
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(QStringLiteral("FileCommand3"))->trigger();
    control.CloseDocument();
  }
  EXPECT_TRUE(prompt_script::recorded().empty());

  // The saved letter becomes the template's data.
  const fs::path script = dir / "store.py";
  test::writeFile(script,
                  "import sqlite3, sys\n"
                  "db = sqlite3.connect(sys.argv[1])\n"
                  "data = open(sys.argv[2], 'rb').read()\n"
                  "db.execute(\"UPDATE PLUGIN SET DATA = ? WHERE NAME = 'Contact Letter'\", "
                  "(data,))\n"
                  "db.commit()\n");
  out.clear();
  ASSERT_EQ(test::runCommand("/usr/bin/python3 " + quoted(script) + " " + quoted(db) + " " +
                                 quoted(letter) + " 2>&1",
                             &out),
            0)
      << out;
  ASSERT_EQ(sqlite(db, "UPDATE CONTACT SET DONOTMAIL = 'F'", &out), 0) << out;
  ASSERT_EQ(sqlite(db,
                   "SELECT 'Picked: ' || FIRSTNAME || LASTNAME FROM CONTACT WHERE CONTACTID IN "
                   "('CQDX10000001', 'CQDX10000002', 'CQDX10000003')",
                   &out),
            0)
      << out;
  const std::vector<std::string> rows = lines(out);
  const std::multiset<std::string> expected(rows.begin(), rows.end());
  ASSERT_EQ(expected.size(), 3u);

  const fs::path letters = dir / "letters";
  ASSERT_EQ(host("merge --db " + quoted(db) +
                     " --template 'Contact Letter' --contacts CQDX10000001,CQDX10000002,"
                     "CQDX10000003 --to file --out " +
                     quoted(letters),
                 &out),
            0)
      << out;
  std::multiset<std::string> merged;
  for (const auto& file : fs::directory_iterator(letters)) {
    out.clear();
    ASSERT_EQ(test::runCommand("/usr/bin/python3 -c 'import docx, sys; print(docx.Document("
                               "sys.argv[1]).paragraphs[-1].text)' " +
                                   quoted(file.path()),
                               &out),
              0)
        << out;
    merged.insert(lines(out).empty() ? std::string() : lines(out).back());
  }
  EXPECT_EQ(merged, expected);
}

}  // namespace
}  // namespace qdx
