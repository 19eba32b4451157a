// The template editor's merge-field commands: "Edit Fields" opens the merge-field
// editor on every product merge field of the open Word document; the items of the
// "Insert Special Field" menu first insert a new special field at the insertion point
// and open the editor with it. Both keep the user's place: the scroll position of the
// document's window and the insertion point (held by the bookmark
// "QDX_SAVEPOSITION" while the dialog is open) survive the dialog. GUI thread only.
#pragma once

#include <functional>
#include <optional>

#include "platform/base/types.h"
#include "platform/com/unknown.h"

struct IDispatch;
class QMenu;
class QWidget;

namespace qdx {

class TFormFieldEditor;

// The items of PopupMenuSpecialField, by what they insert.
enum class TSpecialField {
  OppProductTable,  // ITM_OPPPRODUCTTABLE
  SqlBulletedList,  // ITM_SQL_BULLLIST, FormatAs 0
  SqlImage,         // ITM_SQL_IMAGE, FormatAs 1
  SqlNumberedList,  // ITM_SQL_NUMLIST, FormatAs 2
  SqlTable,         // ITM_SQL_TABLE, FormatAs 3
  SqlText,          // ITM_SQL_TEXT, FormatAs 4
  Custom,           // ITM_CUSTOM
};

// The algorithm of BTN_EDITFIELDSClick (no special field) and of the seven item
// handlers. document is the framer's Word document; nothing happens without one.
// The editor is created with owner as its parent and kept in editor until the next
// command or until the owner goes (it is the owner's child); the previous one is
// freed first. Errors of Word or of the editor propagate, the bookmark removed.
void RunFieldEditorCommand(const ComPtr<IDispatch>& document, QWidget* owner,
                           TFormFieldEditor*& editor, WideStringView mainTable,
                           std::optional<TSpecialField> special = std::nullopt);

// Fills menu (the drop-down menu of BTN_INSERTSPECIAL, "PopupMenuSpecialField") with
// its items and the SQL submenu "ITM_SQL", each item named after its handler
// (ITM_OPPPRODUCTTABLE...); a triggered item calls onItem with what it inserts. The captions
// are English: the window that holds the menu translates them with its other captions.
void FillSpecialFieldMenu(QMenu& menu, std::function<void(TSpecialField)> onItem);

}  // namespace qdx
