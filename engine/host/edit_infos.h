// TEditInfo and TEditInfos: how the engine describes the documents of a job to the
// host before or after the merge (recipient, file, sender, subject, attachments and
// e-mail options), and the list of them that the edit events hand over and take
// back. Neither is creatable by the host; the engine builds them and the host may
// change the writable fields. One apartment thread.
#pragma once

#include <string>

#include "engine/host/engine_attachments.h"

namespace qdx::engine {

// The read-only fields, fixed when the engine builds the item.
struct EditInfoRecipient {
  std::u16string Account;
  std::u16string EntityID;
  std::u16string FileName;
  std::u16string FirstName;
  std::u16string LastName;
};

class TEditInfo final : public TEngineAutoObject<TEditInfo, enginew::IEditInfo> {
 public:
  // A new item with an empty attachment list, normal importance and every other
  // field empty, false or 0.
  TEditInfo();
  explicit TEditInfo(EditInfoRecipient recipient);
  static const com::DispatchMap<TEditInfo>& dispatchMap();

  HRESULT STDMETHODCALLTYPE get_Account(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_Attachments(enginew::IAttachments** value) override;
  HRESULT STDMETHODCALLTYPE put_Attachments(enginew::IAttachments* value) override;
  HRESULT STDMETHODCALLTYPE get_EntityID(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_FileName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_FirstName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_From(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_From(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_LastName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_Modified(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Modified(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_Subject(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Subject(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_ReplyToName(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_ReplyToName(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_ReplyToType(enginew::ReplyTo* value) override;
  HRESULT STDMETHODCALLTYPE put_ReplyToType(enginew::ReplyTo value) override;
  HRESULT STDMETHODCALLTYPE get_Importance(enginew::EmailImportance* value) override;
  HRESULT STDMETHODCALLTYPE put_Importance(enginew::EmailImportance value) override;
  HRESULT STDMETHODCALLTYPE get_Sensitivity(enginew::EmailSensitivity* value) override;
  HRESULT STDMETHODCALLTYPE put_Sensitivity(enginew::EmailSensitivity value) override;
  HRESULT STDMETHODCALLTYPE get_RequestDeliveryReceipt(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_RequestDeliveryReceipt(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_RequestReadReceipt(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_RequestReadReceipt(VARIANT_BOOL value) override;
  HRESULT STDMETHODCALLTYPE get_ContactEmailType(enginew::ContactEmail* value) override;
  HRESULT STDMETHODCALLTYPE put_ContactEmailType(enginew::ContactEmail value) override;
  HRESULT STDMETHODCALLTYPE get_ContactEmailCustomSQL(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_ContactEmailCustomSQL(BSTR value) override;
  HRESULT STDMETHODCALLTYPE get_MainTable(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_MainTable(BSTR value) override;

 private:
  HRESULT GetText(const std::u16string& field, BSTR* value);
  HRESULT PutText(std::u16string& field, BSTR value);
  template <typename T>
  static HRESULT GetValue(T field, T* value) {
    if (!value) return E_POINTER;
    *value = field;
    return S_OK;
  }

  EditInfoRecipient m_recipient;
  ComPtr<enginew::IAttachments> m_attachments;
  std::u16string m_contactEmailCustomSQL;
  enginew::ContactEmail m_contactEmailType = enginew::ceEmail;
  std::u16string m_from;
  enginew::EmailImportance m_importance = enginew::eiNormal;
  std::u16string m_mainTable;
  VARIANT_BOOL m_modified = VARIANT_FALSE;
  std::u16string m_replyToName;
  enginew::ReplyTo m_replyToType = enginew::toCurrentUser;
  VARIANT_BOOL m_requestDeliveryReceipt = VARIANT_FALSE;
  VARIANT_BOOL m_requestReadReceipt = VARIANT_FALSE;
  enginew::EmailSensitivity m_sensitivity = enginew::esNormal;
  std::u16string m_subject;
};

class TEditInfos final
    : public TEngineCollection<TEditInfos, enginew::IEditInfos, enginew::IEditInfo> {
 public:
  static const com::DispatchMap<TEditInfos>& dispatchMap();

  HRESULT STDMETHODCALLTYPE Add(enginew::IEditInfo** value) override;
  HRESULT STDMETHODCALLTYPE IndexOf(BSTR entityID, enginew::IEditInfo** value) override;
};

}  // namespace qdx::engine
