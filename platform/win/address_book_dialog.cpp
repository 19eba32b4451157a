#include "platform/win/address_book_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qdx {
namespace {

constexpr int kNameRole = Qt::UserRole, kAddressRole = Qt::UserRole + 1;

QString toQString(const std::u16string& text) {
  return QString::fromStdU16String(text);
}

void addItem(QListWidget* list, const AddressBookEntry& entry) {
  auto* item = new QListWidgetItem(addressBookEntryText(entry), list);
  item->setData(kNameRole, toQString(entry.name));
  item->setData(kAddressRole, toQString(entry.address));
}

AddressBookEntry entryOf(const QListWidgetItem* item) {
  return {item->data(kNameRole).toString().toStdU16String(),
          item->data(kAddressRole).toString().toStdU16String()};
}

}  // namespace

QString addressBookEntryText(const AddressBookEntry& entry) {
  if (entry.address.empty()) return toQString(entry.name);
  return toQString(entry.name) + QStringLiteral(" <") + toQString(entry.address) +
         QStringLiteral(">");
}

AddressBookDialog::AddressBookDialog(const Prompt& prompt, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AddressBookDialog"));
  setWindowTitle(toQString(prompt.caption));
  auto* layout = new QVBoxLayout(this);
  auto* searchLabel = new QLabel(QStringLiteral("&Type name or select from list:"), this);
  m_search = new QLineEdit(this);
  m_search->setObjectName(QStringLiteral("EDIT_SEARCH"));
  searchLabel->setBuddy(m_search);
  layout->addWidget(searchLabel);
  layout->addWidget(m_search);

  auto* body = new QHBoxLayout;
  m_list = new QListWidget(this);
  m_list->setObjectName(QStringLiteral("LIST_ENTRIES"));
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  for (const AddressBookEntry& entry : prompt.addressEntries) addItem(m_list, entry);
  if (m_list->count() > 0) m_list->setCurrentRow(0);
  body->addWidget(m_list, 3);

  auto* wells = new QGridLayout;
  // The label's "&" marks its mnemonic, which leads to the first well.
  auto* wellsLabel = new QLabel(toQString(prompt.text), this);
  wells->addWidget(wellsLabel, 0, 0, 1, 2);
  for (std::size_t w = 0; w < prompt.wells.size(); ++w) {
    const int row = static_cast<int>(w) + 1;
    const QString n = QString::number(static_cast<int>(w));
    const QString title =
        prompt.wells[w].title.empty()
            ? QStringList{QStringLiteral("To"), QStringLiteral("Cc"), QStringLiteral("Bcc")}.value(
                  prompt.wells[w].recipientType - 1, QStringLiteral("To"))
            : toQString(prompt.wells[w].title);
    auto* button = new QPushButton(title + QStringLiteral(" ->"), this);
    button->setObjectName(QStringLiteral("BTN_WELL") + n);
    auto* list = new QListWidget(this);
    list->setObjectName(QStringLiteral("LIST_WELL") + n);
    list->installEventFilter(this);
    for (const AddressBookEntry& entry : prompt.wells[w].entries) addItem(list, entry);
    wells->addWidget(button, row, 0, Qt::AlignTop);
    wells->addWidget(list, row, 1);
    connect(button, &QPushButton::clicked, this, [this, w] { addSelectedTo(static_cast<int>(w)); });
    connect(list, &QListWidget::itemDoubleClicked, this,
            [](QListWidgetItem* item) { delete item; });
    m_wells.push_back(list);
  }
  if (m_wells.empty())
    wellsLabel->hide();
  else
    wellsLabel->setBuddy(m_wells.front());
  body->addLayout(wells, 4);
  layout->addLayout(body);

  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QDialogButtonBox::Ok);
  ok->setObjectName(QStringLiteral("BTN_OK"));
  auto* cancel = buttons->addButton(QDialogButtonBox::Cancel);
  cancel->setObjectName(QStringLiteral("BTN_CANCEL"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(m_search, &QLineEdit::textChanged, this, &AddressBookDialog::filter);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
    if (!m_wells.empty()) addSelectedTo(0);
  });
  resize(720, 420);
}

// Entries whose text holds the search text, in any case; the first is selected.
void AddressBookDialog::filter(const QString& text) {
  QListWidgetItem* first = nullptr;
  for (int i = 0; i < m_list->count(); ++i) {
    QListWidgetItem* item = m_list->item(i);
    const bool shown = item->text().contains(text, Qt::CaseInsensitive);
    item->setHidden(!shown);
    if (shown && !first) first = item;
  }
  m_list->clearSelection();
  if (first) m_list->setCurrentItem(first);
}

void AddressBookDialog::addSelectedTo(int well) {
  if (well < 0 || well >= static_cast<int>(m_wells.size())) return;
  for (QListWidgetItem* item : m_list->selectedItems()) {
    if (item->isHidden()) continue;
    const AddressBookEntry entry = entryOf(item);
    QListWidget* list = m_wells[well];
    bool present = false;
    for (int i = 0; i < list->count() && !present; ++i) present = entryOf(list->item(i)) == entry;
    if (!present) addItem(list, entry);
  }
}

bool AddressBookDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    if (auto* list = qobject_cast<QListWidget*>(watched)) {
      qDeleteAll(list->selectedItems());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

PromptAnswer AddressBookDialog::answer() const {
  PromptAnswer answer(result() == QDialog::Accepted ? IDOK : IDCANCEL);
  if (answer.result != IDOK) return answer;
  for (const QListWidget* list : m_wells) {
    std::vector<AddressBookEntry> chosen;
    for (int i = 0; i < list->count(); ++i) chosen.push_back(entryOf(list->item(i)));
    answer.wells.push_back(std::move(chosen));
  }
  return answer;
}

}  // namespace qdx
