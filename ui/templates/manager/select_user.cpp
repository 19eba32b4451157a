#include "ui/templates/manager/select_user.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "shared/form_translator.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {
namespace {

constexpr int kHelpContext = 857;
// Each row carries its user id as hidden data of its first column.
constexpr int kIdRole = Qt::UserRole;

}  // namespace

TFormSelectUser::TFormSelectUser() {
  setObjectName(QStringLiteral("FormSelectUser"));
  setWindowTitle(QStringLiteral("Select User"));
  setProperty("helpContext", kHelpContext);
  m_list = NewNamed<QTreeWidget>("ListViewUsers", this);
  m_list->setColumnCount(2);
  m_list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Title")});
  m_list->setColumnWidth(0, 145);
  m_list->setColumnWidth(1, 160);
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->header()->setSectionsClickable(true);
  m_list->header()->setStretchLastSection(false);
  auto* ok = NewNamedButton(QStringLiteral("OK"), QStringLiteral("BTN_OK"));
  auto* cancel = NewNamedButton(QStringLiteral("Cancel"), QStringLiteral("BTN_CANCEL"));
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("BTN_HELP"));
  ok->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addLayout(NewButtonRow({ok, cancel, help}));
  TQDXTranslatorBase(this).TranslateForm();
  resize(360, 320);

  connect(ok, &QPushButton::clicked, this, [this] { BTN_OKClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  ConnectHelpButton(help, this);
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { ListViewUsersDblClick(); });
  connect(m_list->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { ListViewUsersColumnClick(column); });
  // Windows opened from the chooser take it as their parent.
  m_ownerScope = std::make_unique<TOwnerWindowScope>(this, u"TFormSelectUser");
}

TFormSelectUser::~TFormSelectUser() = default;

void TFormSelectUser::LoadLeaders(const TLeaders& leaders) {
  m_list->clear();
  for (std::size_t i = 0; i < leaders.Count(); ++i) {
    const TLeader& leader = leaders.GetItem(i);
    auto* row = new QTreeWidgetItem(m_list);
    row->setText(0, qs(leader.Name));
    row->setText(1, qs(leader.Title));
    row->setData(0, kIdRole, qs(WideTrim(leader.ID)));
  }
  sortRows();
}

void TFormSelectUser::SetSelectedUserID(WideStringView id) {
  if (id == m_selectedID) return;
  m_selectedID = WideString(id);
  const QString wanted = qs(m_selectedID);
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = m_list->topLevelItem(i);
    if (row->data(0, kIdRole).toString().compare(wanted, Qt::CaseInsensitive) != 0) continue;
    m_list->setCurrentItem(row);
    m_list->scrollToItem(row);
    return;
  }
}

void TFormSelectUser::BTN_OKClick() {
  takeSelection();
  accept();
}

void TFormSelectUser::ListViewUsersDblClick() {
  if (!m_list->currentItem() || !m_list->currentItem()->isSelected()) return;
  takeSelection();
  accept();
}

void TFormSelectUser::ListViewUsersColumnClick(int column) {
  m_sortColumn = column;
  m_ascending = !m_ascending;
  sortRows();
}

void TFormSelectUser::showEvent(QShowEvent* event) {
  TQdxDialog::showEvent(event);
  // After the layout has settled, as the list's scroll bar is known only then.
  QTimer::singleShot(0, this, [this] { fitTitleColumn(); });
}

void TFormSelectUser::takeSelection() {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) {
    m_selectedID.clear();
    m_selectedName.clear();
    return;
  }
  m_selectedID = selected.front()->data(0, kIdRole).toString().toStdU16String();
  m_selectedName = selected.front()->text(0).toStdU16String();
}

void TFormSelectUser::sortRows() {
  // Case-sensitive, in the locale's order.
  QList<QTreeWidgetItem*> rows;
  while (m_list->topLevelItemCount() > 0) rows.append(m_list->takeTopLevelItem(0));
  const int column = m_sortColumn == 1 ? 1 : 0;
  std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    const int order = QString::localeAwareCompare(a->text(column), b->text(column));
    return m_ascending ? order < 0 : order > 0;
  });
  m_list->addTopLevelItems(rows);
}

void TFormSelectUser::fitTitleColumn() {
  QScrollBar* bar = m_list->verticalScrollBar();
  if (!bar->isVisible()) return;
  const int needed =
      m_list->columnWidth(0) + m_list->columnWidth(1) + bar->width() + 2 * m_list->frameWidth();
  const int excess = needed - m_list->width();
  if (excess > 0) m_list->setColumnWidth(1, std::max(20, m_list->columnWidth(1) - excess));
}

}  // namespace qdx
