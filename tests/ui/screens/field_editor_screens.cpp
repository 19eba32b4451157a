// The merge-field editor on an SQL field shown as a table, beside a regular field and
// an opportunity-product table, with the SQL page and its table settings showing, then
// the other two pages.
#include <QString>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <string>

#include "shared/qdx_merge_fields.h"
#include "ui/templates/fields/field_editor.h"

bool shootFieldEditor(const std::filesystem::path& /*scratch*/,
                      const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  const std::u16string head = u" MERGEFIELD ";
  const std::u16string codes[] = {
      u"\"Contact_First Name\" <QDXMergeField source=\"CONTACT\" name=\"FIRSTNAME\" "
      u"calculated=\"false\" formatType=\"0\" formatString=\"\" version=\"6.2\"></QDXMergeField>",
      u"\"Products\" <QDXMergeField source=\"QDXSPECIAL\" name=\"QDXSPECIAL_OPPPRODUCTTABLE\" "
      u"calculated=\"false\" formatType=\"0\" formatString=\"\" version=\"6.2\"></QDXMergeField>",
      u"\"Open Orders\" <QDXMergeField source=\"QDXSPECIAL\" name=\"QDXSPECIAL_SQL\" "
      u"calculated=\"false\" formatType=\"0\" formatString=\"\" version=\"6.2\"><Parameters>"
      u"<Parameter name=\"SQL\"><![CDATA[SELECT ORDERNUMBER, ORDERDATE, TOTAL\x03"
      u"FROM SALESORDER\x03WHERE ACCOUNTID = :AccountID]]></Parameter>"
      u"<Parameter name=\"FormatAs\">3</Parameter><Parameter name=\"AutoFit\">1</Parameter>"
      u"<Parameter name=\"ApplyShading\">0</Parameter></Parameters></QDXMergeField>",
  };
  TFormFieldEditor editor;
  editor.MainTable = u"ACCOUNT";
  for (const std::u16string& code : codes) editor.MergeFields().AddField(nullptr, head + code);
  editor.MergeFields().AddDefaultParameters();
  editor.FillListView();
  auto* list = editor.findChild<QTreeWidget*>(QStringLiteral("lvFields"));
  list->setCurrentItem(list->topLevelItem(2));
  bool ok = shoot(editor, QStringLiteral("TFormFieldEditor"));
  list->setCurrentItem(list->topLevelItem(1));
  ok &= shoot(editor, QStringLiteral("TFormFieldEditor_Opportunity"));
  list->setCurrentItem(list->topLevelItem(0));
  ok &= shoot(editor, QStringLiteral("TFormFieldEditor_Regular"));
  return ok;
}
