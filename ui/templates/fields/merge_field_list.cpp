#include "ui/templates/fields/merge_field_list.h"

#include <QTreeWidget>
#include <array>

#include "platform/base/convert.h"
#include "platform/base/unicode.h"
#include "shared/qdx_merge_fields.h"
#include "ui/framework/text.h"

// Outside any namespace, as the resource's initialiser is declared there.
static void initFieldIconResources() {
  Q_INIT_RESOURCE(field_icons);
}

namespace qdx {

namespace {

constexpr std::array<const char*, 11> kImages = {
    ":/merge_fields/BITMAP_REGULAR",     ":/merge_fields/BITMAP_OPPORTUNITY",
    ":/merge_fields/BITMAP_SQL",         ":/merge_fields/BITMAP_CUSTOM",
    ":/merge_fields/BITMAP_OUTLOOK",     ":/merge_fields/BITMAP_EMAILOPTIONS",
    ":/merge_fields/BITMAP_SQLBULLLIST", ":/merge_fields/BITMAP_SQLIMAGE",
    ":/merge_fields/BITMAP_SQLNUMLIST",  ":/merge_fields/BITMAP_SQLTABLE",
    ":/merge_fields/BITMAP_SQLTEXT"};
constexpr int kFirstSqlFormatImage = 6;
constexpr int kSqlFormatCount = 5;
constexpr int kSqlTextFormat = 4;

}  // namespace

QIcon MergeFieldImage(int index) {
  if (index < 0 || index >= static_cast<int>(kImages.size())) return {};
  static const bool loaded = (initFieldIconResources(), true);
  (void)loaded;
  return QIcon(QString::fromLatin1(kImages[static_cast<std::size_t>(index)]));
}

int MergeFieldImageIndex(const TQDXMergeField& field) {
  if (field.Type_ != ftSpecialSQL) return static_cast<int>(field.Type_);
  // A missing value is no integer either.
  const TMergeFieldParameter* formatAs = field.Parameters.FindByName(u"FormatAs");
  int value = 0;
  if (!formatAs || !TryStrToInt(utf16ToUtf8(formatAs->Value), value)) value = kSqlTextFormat;
  // Another integer is no format the editor offers: the field keeps its type's icon.
  if (value < 0 || value >= kSqlFormatCount) return static_cast<int>(field.Type_);
  return kFirstSqlFormatImage + value;
}

void FillListView(TQDXMergeFields& fields, QTreeWidget& list) {
  const bool updates = list.updatesEnabled();
  list.setUpdatesEnabled(false);
  list.clear();
  QTreeWidgetItem* first = nullptr;
  QTreeWidgetItem* firstNew = nullptr;
  for (int i = 0; i < fields.Count(); ++i) {
    TQDXMergeField& field = fields.GetItem(i);
    auto* row = new QTreeWidgetItem(&list);
    row->setText(0, qs(field.Caption));
    row->setIcon(0, MergeFieldImage(MergeFieldImageIndex(field)));
    row->setText(1, qs(TQDXMergeFields::TypeCaption(field.Type_)));
    row->setText(2, QString::number(i + 1));
    row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(&field)));
    field.ListItem = row;
    if (!first) first = row;
    if (!firstNew && field.New) firstNew = row;
  }
  if (QTreeWidgetItem* current = firstNew ? firstNew : first) {
    list.setCurrentItem(current);
    current->setSelected(true);
  }
  list.setUpdatesEnabled(updates);
}

TQDXMergeField* MergeFieldOfListItem(const QTreeWidgetItem* item) {
  if (!item) return nullptr;
  return static_cast<TQDXMergeField*>(item->data(0, Qt::UserRole).value<void*>());
}

}  // namespace qdx
