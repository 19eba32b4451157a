// The merge-field editor's field list with one field of each type and each SQL format,
// so that every icon shows beside its caption.
#include <QHeaderView>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <string>

#include "shared/qdx_merge_fields.h"
#include "ui/templates/fields/merge_field_list.h"

bool shootMergeFieldList(const std::filesystem::path& /*scratch*/,
                         const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  struct Row {
    const char16_t* caption;
    const char16_t* name;
    const char16_t* formatAs;
  };
  const Row rows[] = {
      {u"Contact_First Name", u"FIRSTNAME", nullptr},
      {u"Products", u"QDXSPECIAL_OPPPRODUCTTABLE", nullptr},
      {u"Open orders", u"QDXSPECIAL_SQL", u"7"},
      {u"Loyalty code", u"QDXSPECIAL_CUSTOM", nullptr},
      {u"Signature", u"OUTLOOK_SIGNATURE", nullptr},
      {u"E-mail options", u"QDXSPECIAL_EMAILOPTIONS", nullptr},
      {u"Branches", u"QDXSPECIAL_SQL", u"0"},
      {u"Logo", u"QDXSPECIAL_SQL", u"1"},
      {u"Steps", u"QDXSPECIAL_SQL", u"2"},
      {u"Orders", u"QDXSPECIAL_SQL", u"3"},
      {u"Manager", u"QDXSPECIAL_SQL", u"4"},
  };
  TQDXMergeFields fields;
  for (const Row& row : rows) {
    std::u16string code = std::u16string(u" MERGEFIELD \"") + row.caption +
                          u"\" <QDXMergeField source=\"CONTACT\" name=\"" + row.name +
                          u"\" calculated=\"false\" formatType=\"0\" formatString=\"\">";
    if (row.formatAs)
      code += std::u16string(u"<Parameters><Parameter name=\"FormatAs\">") + row.formatAs +
              u"</Parameter></Parameters>";
    fields.AddField(nullptr, code + u"</QDXMergeField> ");
  }
  QTreeWidget list;
  list.setObjectName(QStringLiteral("lvFields"));
  list.setRootIsDecorated(false);
  list.setAllColumnsShowFocus(true);
  list.setHeaderLabels(
      {QStringLiteral("Field"), QStringLiteral("Type"), QStringLiteral("Position")});
  list.header()->resizeSection(0, 160);
  list.header()->resizeSection(1, 190);
  list.resize(440, 300);
  FillListView(fields, list);
  return shoot(list, QStringLiteral("MergeFieldList"));
}
