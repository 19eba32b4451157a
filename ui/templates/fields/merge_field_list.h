// The report list of a template's merge fields that the merge-field editor shows:
// one row per field with its type's icon, caption, type and position. GUI thread only.
#pragma once

#include <QIcon>

class QTreeWidget;
class QTreeWidgetItem;

namespace qdx {

class TQDXMergeField;
class TQDXMergeFields;

// The eleven icons, by index: the six field types in their order, then an SQL field
// shown as bulleted list, image, numbered list, table and text. A null icon outside.
QIcon MergeFieldImage(int index);
// The icon index of a field: its type, or 6 to 10 for an SQL field by its FormatAs
// (a value that is no integer counts as text).
int MergeFieldImageIndex(const TQDXMergeField& field);

// Clears the list and fills it with the collection's fields in order; each row keeps
// its field (Qt::UserRole) and each field its row. The first new field, or else the
// first row, is made current and selected.
void FillListView(TQDXMergeFields& fields, QTreeWidget& list);
// The field a row of that list shows; null for a row it did not fill.
TQDXMergeField* MergeFieldOfListItem(const QTreeWidgetItem* item);

}  // namespace qdx
