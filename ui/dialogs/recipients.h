// TRecipient and TRecipients: the recipients the Select Names window hands back, each
// fixed when made, in an ordered list that page script may walk with For Each. Made
// only by SelectEmailNames (no class factory). Apartment thread.
#pragma once

#include <vector>

#include "platform/com/server/automation.h"
#include "shared/enum_variant_collection.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/contact_items.h"

namespace qdx {

class TRecipient final : public com::AutomationObject<TRecipient, guiw::IRecipient> {
 public:
  TRecipient(const TContactItem& contact, guiw::RecipientType type)
      : m_contact(contact), m_type(type) {}
  static const tlb::LibraryDef& typeLibrary() { return guiw::typeLibrary(); }
  static const com::DispatchMap<TRecipient>& dispatchMap();

  HRESULT STDMETHODCALLTYPE get_AccountID(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_AccountName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_ContactID(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_EmailAddress(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_FirstName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_LastName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_OpportunityID(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_OpportunityName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_Type_(guiw::RecipientType* value) override;

 private:
  HRESULT text(BSTR* value, const std::u16string& field);

  const TContactItem m_contact;  // a copy: the contacts may go first
  const guiw::RecipientType m_type;
};

class TRecipients final
    : public com::AutomationObject<TRecipients, guiw::IRecipients, IVariantCollection> {
 public:
  static const tlb::LibraryDef& typeLibrary() { return guiw::typeLibrary(); }
  static const com::DispatchMap<TRecipients>& dispatchMap();

  void Append(const TContactItem& contact, guiw::RecipientType type);

  HRESULT STDMETHODCALLTYPE get_Count(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_Item(LONG index, guiw::IRecipient** value) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) override;
  HRESULT STDMETHODCALLTYPE Clear() override;
  HRESULT STDMETHODCALLTYPE GetItem(LONG index, guiw::IRecipient** value) override;

  // IVariantCollection
  ComPtr<IUnknown> GetController() override;
  LONG GetEnumerableCount() override { return static_cast<LONG>(m_items.size()); }
  Variant GetEnumerableItem(const Variant& index) override;

 private:
  // The platform's list-index error outside 0 to Count - 1.
  const ComPtr<guiw::IRecipient>& at(LONG index) const;

  std::vector<ComPtr<guiw::IRecipient>> m_items;
};

}  // namespace qdx
