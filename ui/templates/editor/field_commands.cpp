#include "ui/templates/editor/field_commands.h"

#include <QMenu>

#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/templates/fields/field_editor.h"
#include "ui/templates/fields/main_table_check.h"

namespace qdx {

namespace {

constexpr char16_t kSavePosition[] = u"QDX_SAVEPOSITION";

void insertSpecialField(const ComPtr<IDispatch>& document, TSpecialField special) {
  switch (special) {
    case TSpecialField::OppProductTable:
      TFormFieldEditor::InsertOppProductTableField(document);
      return;
    case TSpecialField::SqlBulletedList:
      TFormFieldEditor::InsertSQLField(document, 0);
      return;
    case TSpecialField::SqlImage:
      TFormFieldEditor::InsertSQLField(document, 1);
      return;
    case TSpecialField::SqlNumberedList:
      TFormFieldEditor::InsertSQLField(document, 2);
      return;
    case TSpecialField::SqlTable:
      TFormFieldEditor::InsertSQLField(document, 3);
      return;
    case TSpecialField::SqlText:
      TFormFieldEditor::InsertSQLField(document, 4);
      return;
    case TSpecialField::Custom:
      TFormFieldEditor::InsertCustomField(document);
      return;
  }
}

void removeSavePosition(const LateBound& bookmarks) {
  if (bookmarks.call(u"Exists", {Variant(kSavePosition)}).toBool())
    bookmarks.object(u"Item", {Variant(kSavePosition)}).call(u"Delete");
}

}  // namespace

void RunFieldEditorCommand(const ComPtr<IDispatch>& document, QWidget* owner,
                           TFormFieldEditor*& editor, WideStringView mainTable,
                           std::optional<TSpecialField> special) {
  if (!document) return;
  const LateBound doc(document);
  const LateBound window = doc.object(u"ActiveWindow");
  const Variant vertical = window.get(u"VerticalPercentScrolled");
  const Variant horizontal = window.get(u"HorizontalPercentScrolled");
  const LateBound bookmarks = doc.object(u"Bookmarks");
  // Marks the insertion point: fields before it may change length meanwhile.
  bookmarks.call(u"Add", {Variant(kSavePosition)});
  try {
    if (editor) editor->deleteLater();
    // The owner frees the editor when it goes.
    editor = new TFormFieldEditor(owner);
    editor->MainTable = mainTable;
    if (special) insertSpecialField(document, *special);
    TQDXMergeFields& fields = editor->MergeFields();
    CollectMergeFields(document.get(), fields);
    if (special || fields.Count() > 0) {
      fields.AddDefaultParameters();
      editor->FillListView();
    }
    ShowModalFix(*editor);
    window.put(u"VerticalPercentScrolled", vertical);
    window.put(u"HorizontalPercentScrolled", horizontal);
  } catch (...) {
    // The error goes on; the mark must not stay behind in the user's template.
    try {
      removeSavePosition(bookmarks);
    } catch (...) {  // the first error is the one to report
    }
    throw;
  }
  if (bookmarks.call(u"Exists", {Variant(kSavePosition)}).toBool())
    bookmarks.object(u"Item", {Variant(kSavePosition)}).call(u"Select");
  removeSavePosition(bookmarks);
}

void FillSpecialFieldMenu(QMenu& menu, std::function<void(TSpecialField)> onItem) {
  menu.setObjectName(QStringLiteral("PopupMenuSpecialField"));
  const auto item = [&](QMenu& in, const char* name, const char* caption, TSpecialField kind) {
    QAction* action = NewMenuItem(&in, name, QString::fromUtf8(caption));
    QObject::connect(action, &QAction::triggered, &menu, [onItem, kind] { onItem(kind); });
  };
  item(menu, "ITM_OPPPRODUCTTABLE", "&Opportunity Product Table", TSpecialField::OppProductTable);
  menu.addSeparator();
  auto* sql = NewNamed<QMenu>("ITM_SQL", &menu);
  sql->setTitle(QStringLiteral("&SQL"));
  sql->menuAction()->setObjectName(QStringLiteral("ITM_SQL"));
  menu.addMenu(sql);
  item(*sql, "ITM_SQL_TEXT", "&Text", TSpecialField::SqlText);
  item(*sql, "ITM_SQL_IMAGE", "&Image", TSpecialField::SqlImage);
  item(*sql, "ITM_SQL_TABLE", "T&able", TSpecialField::SqlTable);
  item(*sql, "ITM_SQL_BULLLIST", "&Bulleted List", TSpecialField::SqlBulletedList);
  item(*sql, "ITM_SQL_NUMLIST", "&Numbered List", TSpecialField::SqlNumberedList);
  menu.addSeparator();
  item(menu, "ITM_CUSTOM", "&Custom", TSpecialField::Custom);
}

}  // namespace qdx
