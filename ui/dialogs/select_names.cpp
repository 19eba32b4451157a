#include "ui/dialogs/select_names.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/text.h"

namespace qdx {
namespace {

HWND g_selectNamesOwnerWnd = nullptr;

}  // namespace

HWND SelectNamesOwnerWnd() {
  return g_selectNamesOwnerWnd;
}

TSelectNamesDlg::TSelectNamesDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SelectNamesDlg"));
  setWindowTitle(QStringLiteral("Select Names"));
  setProperty("helpContext", 831);
  m_lists[0] = NewNamed<QListWidget>("lbRecipients");
  m_lists[1] = NewNamed<QListWidget>("lbTo");
  m_lists[2] = NewNamed<QListWidget>("lbCC");
  m_lists[3] = NewNamed<QListWidget>("lbBCC");
  for (QListWidget* list : m_lists) {
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSortingEnabled(list != m_lists[0]);
  }
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(m_lists[0], 0, 0, 3, 1);
  m_btnTo = NewNamedButton(QStringLiteral("&To ->"), QStringLiteral("btnTo"));
  auto* btnCC = NewNamedButton(QStringLiteral("&CC ->"), QStringLiteral("btnCC"));
  auto* btnBCC = NewNamedButton(QStringLiteral("&BCC ->"), QStringLiteral("btnBCC"));
  QPushButton* moves[] = {m_btnTo, btnCC, btnBCC};
  for (int i = 0; i < 3; ++i) {
    moves[i]->setAutoDefault(false);
    grid->addWidget(moves[i], i, 1, Qt::AlignTop);
    grid->addWidget(m_lists[i + 1], i, 2);
    QListWidget* target = m_lists[i + 1];
    connect(moves[i], &QPushButton::clicked, this, [this, target] { MoveTo(target); });
    target->installEventFilter(this);
    target->setContextMenuPolicy(Qt::DefaultContextMenu);
  }
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  layout->addLayout(grid, 1);
  auto* ok = NewNamedButton(QStringLiteral("OK"), QStringLiteral("btnOK"));
  ok->setDefault(true);
  auto* cancel = NewNamedButton(QStringLiteral("Cancel"), QStringLiteral("btnCancel"));
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("btnHelp"));
  ConnectHelpButton(help, this);
  layout->addLayout(NewButtonRow({ok, cancel, help}));
  m_sbMain = NewStatusBar();
  // This window's status line keeps the name its scripts know it by.
  m_sbMain->setObjectName(QStringLiteral("sbMain"));
  layout->addWidget(m_sbMain);
  layout->setContentsMargins(6, 6, 6, 0);
  resize(520, 360);
  connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(m_lists[0], &QListWidget::itemDoubleClicked, this, [this] { MoveTo(lbTo()); });
}

void TSelectNamesDlg::reject() {
  done(mrCancel);
}

void TSelectNamesDlg::SetStatusText(const QString& text) {
  m_sbMain->showMessage(text);
}

void TSelectNamesDlg::AddEntry(QListWidget* list, TContactItem* contact) {
  auto* entry = new QListWidgetItem(qs(contact->DisplayName()));
  entry->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(contact)));
  list->addItem(entry);
}

TContactItem* TSelectNamesDlg::ContactOf(const QListWidget* list, int row) {
  return reinterpret_cast<TContactItem*>(list->item(row)->data(Qt::UserRole).value<quintptr>());
}

void TSelectNamesDlg::ClearLists() {
  for (QListWidget* list : m_lists) list->clear();
}

void TSelectNamesDlg::MoveTo(QListWidget* target) {
  const bool oneTo = target == lbTo() && MaxToMode == 1;
  for (int row = lbRecipients()->count() - 1; row >= 0; --row) {
    if (!lbRecipients()->item(row)->isSelected()) continue;
    if (oneTo && lbTo()->count() > 0) {
      m_btnTo->setEnabled(false);
      break;
    }
    AddEntry(target, ContactOf(lbRecipients(), row));
    delete lbRecipients()->takeItem(row);
    if (oneTo) m_btnTo->setEnabled(false);
  }
}

void TSelectNamesDlg::Remove(QListWidget* list) {
  for (int row = list->count() - 1; row >= 0; --row) {
    if (!list->item(row)->isSelected()) continue;
    AddEntry(lbRecipients(), ContactOf(list, row));
    delete list->takeItem(row);
  }
  if (list == lbTo() && MaxToMode == 1 && lbTo()->count() == 0) m_btnTo->setEnabled(true);
}

bool TSelectNamesDlg::eventFilter(QObject* watched, QEvent* event) {
  auto* list = qobject_cast<QListWidget*>(watched);
  if (!list) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        Remove(list);
        return true;
      }
      break;
    case QEvent::ContextMenu: {
      // The entry under the mouse is the one the menu acts on.
      auto* menuEvent = static_cast<QContextMenuEvent*>(event);
      if (QListWidgetItem* item = list->itemAt(list->viewport()->mapFrom(list, menuEvent->pos()));
          item && !item->isSelected()) {
        list->clearSelection();
        item->setSelected(true);
      }
      QMenu menu;
      menu.addAction(QStringLiteral("&Remove"), this, [this, list] { Remove(list); });
      menu.exec(menuEvent->globalPos());
      return true;
    }
    case QEvent::FocusOut:
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        list->clearSelection();
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

const TQuendrelComClass& TSelectEmailNames::Class() {
  return ComClassOf<TSelectEmailNames>("TSelectEmailNames");
}

const com::DispatchMap<TSelectEmailNames>& TSelectEmailNames::dispatchMap() {
  using T = TSelectEmailNames;
  static const com::DispatchMap<T> map{
      QDX_DISP_METHOD(T, AddContactInfo),
      QDX_DISP_METHOD(T, CreateWindow),
      QDX_DISP_METHOD(T, DestroyWindow),
      QDX_DISP_METHOD(T, ShowModal),
      QDX_DISP_GET(T, MaxTo),
      QDX_DISP_PUT(T, MaxTo),
      QDX_DISP_GET(T, OwnerWnd),
      QDX_DISP_PUT(T, OwnerWnd),
      QDX_DISP_GET(T, Recipients),
      QDX_DISP_PUT(T, StatusText),
  };
  return map;
}

void TSelectEmailNames::Initialize() {
  TQuendrelAutoClass::Initialize();
  m_recipients = makeObject<TRecipients>();
}

void TSelectEmailNames::EmptyContacts() {
  if (m_form.Exists()) m_form.Get().ClearLists();
  m_contacts.Clear();
  m_recipients->Clear();
}

HRESULT TSelectEmailNames::AddContactInfo(BSTR accountID, BSTR accountName, BSTR contactID,
                                          BSTR emailAddress, BSTR firstName, BSTR lastName,
                                          BSTR opportunityID, BSTR opportunityName,
                                          VARIANT_BOOL isTo) {
  return guarded([&] {
    TSelectNamesDlg& form = m_form.Get();
    const std::u16string id = BstrText(contactID);
    if (!id.empty() && m_contacts.FindByContactID(id)) return;
    TContactItem& contact = m_contacts.Add();
    contact.AccountID = BstrText(accountID);
    contact.AccountName = BstrText(accountName);
    contact.ContactID = id;
    contact.EmailAddress = BstrText(emailAddress);
    contact.FirstName = BstrText(firstName);
    contact.LastName = BstrText(lastName);
    contact.OpportunityID = BstrText(opportunityID);
    contact.OpportunityName = BstrText(opportunityName);
    if (isTo == VARIANT_FALSE) return;
    if (form.MaxToMode != 1) {
      contact.IsIntiallyTo = true;
    } else if (form.lbTo()->count() == 0) {
      contact.IsIntiallyTo = true;
      form.btnTo()->setEnabled(false);
    }
  });
}

HRESULT TSelectEmailNames::CreateWindow() {
  return guarded([&] {
    if (!m_form.Exists()) {
      TakeHostWindowAsOwner(g_selectNamesOwnerWnd);
      m_form.Create(ParentWidgetOf(g_selectNamesOwnerWnd));
    }
    EmptyContacts();
  });
}

HRESULT TSelectEmailNames::DestroyWindow() {
  return guarded([&] {
    m_form.Destroy();
    EmptyContacts();
  });
}

HRESULT TSelectEmailNames::ShowModal(guiw::ModalResult* result) {
  return guarded([&] {
    if (!result) throw ComError(E_POINTER);
    TSelectNamesDlg& form = m_form.Get();
    form.btnTo()->setEnabled(true);
    m_contacts.SortByName();
    for (std::size_t i = 0; i < m_contacts.Count(); ++i) {
      TContactItem& contact = m_contacts.Item(i);
      QListWidget* list = form.lbRecipients();
      if (contact.IsIntiallyTo) {
        if (form.MaxToMode != 1) {
          list = form.lbTo();
        } else if (form.lbTo()->count() == 0) {
          list = form.lbTo();
          form.btnTo()->setEnabled(false);
        }
      }
      TSelectNamesDlg::AddEntry(list, &contact);
    }
    const guiw::ModalResult answer = ShowModalResult(form);
    if (answer == guiw::resOk) {
      const std::pair<QListWidget*, guiw::RecipientType> lists[] = {
          {form.lbTo(), guiw::rtTo}, {form.lbCC(), guiw::rtCC}, {form.lbBCC(), guiw::rtBCC}};
      for (const auto& [list, type] : lists)
        for (int row = 0; row < list->count(); ++row)
          m_recipients->Append(*TSelectNamesDlg::ContactOf(list, row), type);
    }
    *result = answer;
  });
}

HRESULT TSelectEmailNames::get_MaxTo(guiw::MaxTo* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = m_form.Get().MaxToMode == 1 ? guiw::maxOne : guiw::maxNoMax;
  });
}

HRESULT TSelectEmailNames::put_MaxTo(guiw::MaxTo value) {
  return guarded([&] {
    TSelectNamesDlg& form = m_form.Get();
    if (value == guiw::maxOne)
      form.MaxToMode = 1;
    else if (value == guiw::maxNoMax)
      form.MaxToMode = -1;
  });
}

HRESULT TSelectEmailNames::get_OwnerWnd(LONG* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = HandleToLong(g_selectNamesOwnerWnd);
  });
}

HRESULT TSelectEmailNames::put_OwnerWnd(LONG value) {
  return guarded([&] { g_selectNamesOwnerWnd = LongToHandle(value); });
}

HRESULT TSelectEmailNames::get_Recipients(guiw::IRecipients** value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = ComPtr<guiw::IRecipients>(m_recipients).detach();
  });
}

HRESULT TSelectEmailNames::put_StatusText(BSTR value) {
  return guarded([&] { m_form.Get().SetStatusText(qs(BstrText(value))); });
}

}  // namespace qdx
