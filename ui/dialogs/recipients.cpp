#include "ui/dialogs/recipients.h"

#include "platform/com/bstr.h"
#include "platform/vcl/classes.h"

namespace qdx {

const com::DispatchMap<TRecipient>& TRecipient::dispatchMap() {
  using T = TRecipient;
  static const com::DispatchMap<T> map{
      QDX_DISP_GET(T, AccountID),     QDX_DISP_GET(T, AccountName),     QDX_DISP_GET(T, ContactID),
      QDX_DISP_GET(T, EmailAddress),  QDX_DISP_GET(T, FirstName),       QDX_DISP_GET(T, LastName),
      QDX_DISP_GET(T, OpportunityID), QDX_DISP_GET(T, OpportunityName), QDX_DISP_GET(T, Type_),
  };
  return map;
}

HRESULT TRecipient::text(BSTR* value, const std::u16string& field) {
  if (!value) return E_POINTER;
  return guarded([&] { *value = NewBstr(field); });
}

HRESULT TRecipient::get_AccountID(BSTR* value) {
  return text(value, m_contact.AccountID);
}
HRESULT TRecipient::get_AccountName(BSTR* value) {
  return text(value, m_contact.AccountName);
}
HRESULT TRecipient::get_ContactID(BSTR* value) {
  return text(value, m_contact.ContactID);
}
HRESULT TRecipient::get_EmailAddress(BSTR* value) {
  return text(value, m_contact.EmailAddress);
}
HRESULT TRecipient::get_FirstName(BSTR* value) {
  return text(value, m_contact.FirstName);
}
HRESULT TRecipient::get_LastName(BSTR* value) {
  return text(value, m_contact.LastName);
}
HRESULT TRecipient::get_OpportunityID(BSTR* value) {
  return text(value, m_contact.OpportunityID);
}
HRESULT TRecipient::get_OpportunityName(BSTR* value) {
  return text(value, m_contact.OpportunityName);
}

HRESULT TRecipient::get_Type_(guiw::RecipientType* value) {
  if (!value) return E_POINTER;
  *value = m_type;
  return S_OK;
}

const com::DispatchMap<TRecipients>& TRecipients::dispatchMap() {
  using T = TRecipients;
  static const com::DispatchMap<T> map{
      QDX_DISP_GET(T, Count),    QDX_DISP_GET(T, Item),       QDX_DISP_GET(T, _NewEnum),
      QDX_DISP_METHOD(T, Clear), QDX_DISP_METHOD(T, GetItem),
  };
  return map;
}

void TRecipients::Append(const TContactItem& contact, guiw::RecipientType type) {
  m_items.push_back(makeObject<TRecipient>(contact, type));
}

const ComPtr<guiw::IRecipient>& TRecipients::at(LONG index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_items.size())
    throw vcl::EListError(vcl::msg::kListIndexError, {static_cast<int>(index)});
  return m_items[static_cast<std::size_t>(index)];
}

HRESULT TRecipients::get_Count(LONG* value) {
  if (!value) return E_POINTER;
  *value = static_cast<LONG>(m_items.size());
  return S_OK;
}

HRESULT TRecipients::get_Item(LONG index, guiw::IRecipient** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return guarded([&] { *value = ComPtr<guiw::IRecipient>(at(index)).detach(); });
}

HRESULT TRecipients::GetItem(LONG index, guiw::IRecipient** value) {
  return get_Item(index, value);
}

HRESULT TRecipients::get__NewEnum(IUnknown** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return guarded([&] {
    *value = makeObject<TEnumVariantCollection>(ComPtr<IVariantCollection>(this)).detach();
  });
}

HRESULT TRecipients::Clear() {
  m_items.clear();
  return S_OK;
}

ComPtr<IUnknown> TRecipients::GetController() {
  return ComPtr<IUnknown>(identity());
}

Variant TRecipients::GetEnumerableItem(const Variant& index) {
  return Variant(static_cast<IDispatch*>(at(index.toInt32()).get()));
}

}  // namespace qdx
