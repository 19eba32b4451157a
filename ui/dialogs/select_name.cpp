#include "ui/dialogs/select_name.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "shared/wide_string_util.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/text.h"

namespace qdx {
namespace {

HWND g_selectNameOwnerWnd = nullptr;

}  // namespace

HWND SelectNameOwnerWnd() {
  return g_selectNameOwnerWnd;
}

TMMSelectName::TMMSelectName(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MMSelectName"));
  setWindowTitle(QStringLiteral("Select Name"));
  setProperty("helpContext", 831);
  auto* layout = new QHBoxLayout(this);
  m_lbNames = NewNamed<QListWidget>("lbNames");
  m_lbNames->setSortingEnabled(false);
  layout->addWidget(m_lbNames, 1);
  auto* buttons = new QVBoxLayout;
  auto* merge = NewNamedButton(QStringLiteral("&Merge"), QStringLiteral("cmdMerge"));
  merge->setDefault(true);
  auto* cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("cmdCancel"));
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("cmdHelp"));
  buttons->addWidget(merge);
  buttons->addWidget(cancel);
  ConnectHelpButton(help, this);
  buttons->addWidget(help);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  resize(360, 260);
  connect(merge, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(m_lbNames, &QListWidget::itemDoubleClicked, this, [this] { done(mrOk); });
}

void TMMSelectName::reject() {
  done(mrCancel);
}

void TMMSelectName::AddContactInfo(const TContactItem& contact) {
  if (!contact.OpportunityID.empty())
    for (const std::u16string& id : m_contactIDs)
      if (!id.empty() && WideCompareText(id, contact.ContactID) == 0) return;
  auto* entry = new QListWidgetItem(qs(contact.DisplayName()));
  // The id as given: a label's characters are never narrowed.
  entry->setData(Qt::UserRole, qs(contact.ContactID));
  m_lbNames->addItem(entry);
  m_contactIDs.push_back(contact.ContactID);
  m_contacts.Add() = contact;
}

const TContactItem* TMMSelectName::SelectedContact() const {
  const QList<QListWidgetItem*> selected = m_lbNames->selectedItems();
  if (selected.isEmpty()) return nullptr;
  return m_contacts.FindByContactID(
      selected.front()->data(Qt::UserRole).toString().toStdU16String());
}

void TMMSelectName::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_lbNames->count() > 0 && m_lbNames->selectedItems().isEmpty()) m_lbNames->setCurrentRow(0);
}

const TQuendrelComClass& TSelectName::Class() {
  return ComClassOf<TSelectName>("TSelectName");
}

const com::DispatchMap<TSelectName>& TSelectName::dispatchMap() {
  using T = TSelectName;
  static const com::DispatchMap<T> map{
      QDX_DISP_METHOD(T, AddContactInfo),
      QDX_DISP_METHOD(T, CreateWindow),
      QDX_DISP_METHOD(T, DestroyWindow),
      QDX_DISP_METHOD(T, ShowModal),
      QDX_DISP_GET(T, OwnerWnd),
      QDX_DISP_PUT(T, OwnerWnd),
      QDX_DISP_GET(T, SelectedAccountID),
      QDX_DISP_GET(T, SelectedAccountName),
      QDX_DISP_GET(T, SelectedContactID),
      QDX_DISP_GET(T, SelectedFirstName),
      QDX_DISP_GET(T, SelectedLastName),
      QDX_DISP_GET(T, SelectedOpportunityID),
      QDX_DISP_GET(T, SelectedOpportunityName),
  };
  return map;
}

HRESULT TSelectName::AddContactInfo(BSTR accountID, BSTR accountName, BSTR contactID,
                                    BSTR firstName, BSTR lastName, BSTR opportunityID,
                                    BSTR opportunityName) {
  return guarded([&] {
    TContactItem contact;
    contact.AccountID = BstrText(accountID);
    contact.AccountName = BstrText(accountName);
    contact.ContactID = BstrText(contactID);
    contact.FirstName = BstrText(firstName);
    contact.LastName = BstrText(lastName);
    contact.OpportunityID = BstrText(opportunityID);
    contact.OpportunityName = BstrText(opportunityName);
    m_form.Get().AddContactInfo(contact);
  });
}

HRESULT TSelectName::CreateWindow() {
  return guarded([&] {
    if (m_form.Exists()) return;
    TakeHostWindowAsOwner(g_selectNameOwnerWnd);
    m_form.Create(ParentWidgetOf(g_selectNameOwnerWnd));
  });
}

HRESULT TSelectName::DestroyWindow() {
  return guarded([&] { m_form.Destroy(); });
}

HRESULT TSelectName::ShowModal(guiw::ModalResult* result) {
  return guarded([&] {
    if (!result) throw ComError(E_POINTER);
    *result = ShowModalResult(m_form.Get());
  });
}

HRESULT TSelectName::get_OwnerWnd(LONG* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = HandleToLong(g_selectNameOwnerWnd);
  });
}

HRESULT TSelectName::put_OwnerWnd(LONG value) {
  return guarded([&] { g_selectNameOwnerWnd = LongToHandle(value); });
}

HRESULT TSelectName::selected(BSTR* value, std::u16string TContactItem::*field) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    const TContactItem* contact = m_form.Get().SelectedContact();
    *value = NewBstr(contact ? contact->*field : std::u16string());
  });
}

HRESULT TSelectName::get_SelectedAccountID(BSTR* value) {
  return selected(value, &TContactItem::AccountID);
}
HRESULT TSelectName::get_SelectedAccountName(BSTR* value) {
  return selected(value, &TContactItem::AccountName);
}
HRESULT TSelectName::get_SelectedContactID(BSTR* value) {
  return selected(value, &TContactItem::ContactID);
}
HRESULT TSelectName::get_SelectedFirstName(BSTR* value) {
  return selected(value, &TContactItem::FirstName);
}
HRESULT TSelectName::get_SelectedLastName(BSTR* value) {
  return selected(value, &TContactItem::LastName);
}
HRESULT TSelectName::get_SelectedOpportunityID(BSTR* value) {
  return selected(value, &TContactItem::OpportunityID);
}
HRESULT TSelectName::get_SelectedOpportunityName(BSTR* value) {
  return selected(value, &TContactItem::OpportunityName);
}

}  // namespace qdx
