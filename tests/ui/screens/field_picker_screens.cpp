// The insert-merge-field dialog on the fixture schema with a join branch open, and
// the insert-field menu customiser on the sample database's contact menu.
#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "host/crmdb/sample_menus.h"
#include "platform/base/unicode.h"
#include "shared/path_mgr.h"
#include "ui/templates/fields/customize_menu.h"
#include "ui/templates/fields/insert_field_dialog.h"
#include "ui/templates/fields/local_join.h"
#include "ui/templates/fields/merge_format.h"

bool shootFieldPickers(const std::filesystem::path& scratch,
                       const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  constexpr char16_t kUser[] = u"SCREENS";
  const std::filesystem::path folder = pathFromWide(GetMailMergeDataPath(kUser));
  std::error_code ec;
  std::filesystem::copy_file(
      std::filesystem::path(QDX_SOURCE_DIR) / "tests/ui/templates/field_picker_schema.xml",
      folder / "QDDBSchema.xml", std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return false;
  bool ok = true;
  {
    TFrmInsertMMField dialog;
    dialog.UserFolder = kUser;
    dialog.SetShowAllJoins(false);
    dialog.SetMainTable(u"CONTACT");
    dialog.AddressTable = u"ADDRESS";
    dialog.SetInsertMode();
    QTreeWidgetItem* account = dialog.Tree().topLevelItem(0)->child(0);
    account->setExpanded(true);
    dialog.Tree().setCurrentItem(account);
    ok &= shoot(dialog, QStringLiteral("TFrmInsertMMField"));
  }
  {
    // A join from the contact's account id to the account table, as the user sets it up.
    TfrmLocalJoin join;
    join.SchemaFile = folder / "QDDBSchema.xml";
    join.SetFromTable(u"CONTACT");
    join.SetFromField(u"ACCOUNTID");
    join.show();
    auto* tables = join.findChild<QComboBox*>(QStringLiteral("cboToTable"));
    if (tables)
      tables->setCurrentIndex(
          std::max(0, tables->findText(QStringLiteral("Account"), Qt::MatchContains)));
    ok &= shoot(join, QStringLiteral("TfrmLocalJoin"));
  }
  {
    TMergeFormat format;
    format.FormatType = 2;
    ok &= shoot(format, QStringLiteral("TMergeFormat"));
  }
  const std::filesystem::path menu = scratch / "QDXDBMenus_CONTACT.xml";
  for (const crmdb::SampleFieldMenu& m : crmdb::sampleFieldMenus())
    if (m.mainTable == "CONTACT") std::ofstream(menu, std::ios::binary) << m.xml;
  TuCustomizeMenu customizer;
  customizer.FileName = wideFromPath(menu);
  customizer.MainTable = u"CONTACT";
  customizer.UserID = kUser;
  ok &= shoot(customizer, QStringLiteral("TuCustomizeMenu"));
  return ok;
}
