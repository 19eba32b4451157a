// The column editor on an SQL table's columns (one row changed, so that bold shows)
// and on the opportunity-product columns, the SQL editor with a statement, and the
// identifier editor.
#include <QString>
#include <filesystem>
#include <functional>

#include "shared/mail_merge_const.h"
#include "shared/table_columns.h"
#include "ui/templates/fields/column_editor.h"
#include "ui/templates/fields/edit_id.h"
#include "ui/templates/fields/sql_editor.h"

bool shootColumnEditors(const std::filesystem::path& /*scratch*/,
                        const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  bool ok = true;
  {
    TTableColumns columns;
    const struct {
      const char16_t* caption;
      double width;
      TColumnAlignment alignment;
      TFormatType format;
      const char16_t* formatString;
    } rows[] = {{u"Order No.", 0.9, caLeftJustify, ftInteger, u""},
                {u"Ordered on", 1.1, caDefault, ftDateTime, u"dd.MM.yyyy"},
                {u"Amount including delivery and tax", 1.25, caRightJustify, ftCurrency, u""},
                {u"Status", 1.0, caCenter, ftNone, u""}};
    for (const auto& row : rows) {
      TTableColumn& column = columns.Add();
      column.Caption = row.caption;
      column.Width = row.width;
      column.Alignment = row.alignment;
      column.FormatType = row.format;
      column.FormatString = row.formatString;
      column.Position = columns.Count() - 1;
    }
    TFormColumnEditor editor;
    editor.SetColumns(columns);
    editor.SetEditable(true);
    editor.MoveColumnDownClick();
    ok &= shoot(editor, QStringLiteral("TFormColumnEditor"));
  }
  {
    TTableColumns columns;
    for (const TColumnRecord& record : kOppProductColumns) {
      TTableColumn& column = columns.Add();
      column.Caption = record.Caption;
      column.Alignment = record.Alignment;
      column.Width = record.Width;
      column.Position = columns.Count() - 1;
    }
    TFormColumnEditor editor;
    editor.setWindowTitle(QStringLiteral("Edit Columns (Standard)"));
    editor.AutoFit = true;
    editor.HideFormatColumns = true;
    editor.SetColumns(columns);
    editor.SetEditable(false);
    ok &= shoot(editor, QStringLiteral("TFormColumnEditor_Opportunity"));
  }
  {
    TFormSQLEditor editor;
    editor.SetMainTable(u"LEAD");
    editor.SetSQL(
        u"SELECT ORDERNO, ORDERDATE, AMOUNT, STATUS\x03"
        u"FROM ORDERS\x03"
        u"WHERE LEADID = :LeadID\x03"
        u"ORDER BY ORDERDATE DESC");
    ok &= shoot(editor, QStringLiteral("TFormSQLEditor"));
  }
  {
    TFormEditID editor;
    editor.SetIdentifier(u"Contact_First Name");
    ok &= shoot(editor, QStringLiteral("TFormEditID"));
  }
  return ok;
}
