#include "engine/host/edit_infos.h"

#include "platform/com/com_error.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

using enginew::IEditInfo;

TEditInfo::TEditInfo() : TEditInfo(EditInfoRecipient{}) {}

TEditInfo::TEditInfo(EditInfoRecipient recipient)
    : m_recipient(std::move(recipient)), m_attachments(makeObject<TAttachments>().get()) {}

const com::DispatchMap<TEditInfo>& TEditInfo::dispatchMap() {
  static const com::DispatchMap<TEditInfo> map{
      QDX_DISP_GET(TEditInfo, Account),
      QDX_DISP_GET(TEditInfo, Attachments),
      QDX_DISP_PUT(TEditInfo, Attachments),
      QDX_DISP_GET(TEditInfo, EntityID),
      QDX_DISP_GET(TEditInfo, FileName),
      QDX_DISP_GET(TEditInfo, FirstName),
      QDX_DISP_GET(TEditInfo, From),
      QDX_DISP_PUT(TEditInfo, From),
      QDX_DISP_GET(TEditInfo, LastName),
      QDX_DISP_GET(TEditInfo, Modified),
      QDX_DISP_PUT(TEditInfo, Modified),
      QDX_DISP_GET(TEditInfo, Subject),
      QDX_DISP_PUT(TEditInfo, Subject),
      QDX_DISP_GET(TEditInfo, ReplyToName),
      QDX_DISP_PUT(TEditInfo, ReplyToName),
      QDX_DISP_GET(TEditInfo, ReplyToType),
      QDX_DISP_PUT(TEditInfo, ReplyToType),
      QDX_DISP_GET(TEditInfo, Importance),
      QDX_DISP_PUT(TEditInfo, Importance),
      QDX_DISP_GET(TEditInfo, Sensitivity),
      QDX_DISP_PUT(TEditInfo, Sensitivity),
      QDX_DISP_GET(TEditInfo, RequestDeliveryReceipt),
      QDX_DISP_PUT(TEditInfo, RequestDeliveryReceipt),
      QDX_DISP_GET(TEditInfo, RequestReadReceipt),
      QDX_DISP_PUT(TEditInfo, RequestReadReceipt),
      QDX_DISP_GET(TEditInfo, ContactEmailType),
      QDX_DISP_PUT(TEditInfo, ContactEmailType),
      QDX_DISP_GET(TEditInfo, ContactEmailCustomSQL),
      QDX_DISP_PUT(TEditInfo, ContactEmailCustomSQL),
      QDX_DISP_GET(TEditInfo, MainTable),
      QDX_DISP_PUT(TEditInfo, MainTable),
  };
  return map;
}

HRESULT TEditInfo::GetText(const std::u16string& field, BSTR* value) {
  if (!value) return E_POINTER;
  return guarded([&] {
    *value = NewBstr(field);
    return S_OK;
  });
}

HRESULT TEditInfo::PutText(std::u16string& field, BSTR value) {
  return guarded([&] {
    field = BstrText(value);
    return S_OK;
  });
}

HRESULT TEditInfo::get_Account(BSTR* value) {
  return GetText(m_recipient.Account, value);
}
HRESULT TEditInfo::get_EntityID(BSTR* value) {
  return GetText(m_recipient.EntityID, value);
}
HRESULT TEditInfo::get_FileName(BSTR* value) {
  return GetText(m_recipient.FileName, value);
}
HRESULT TEditInfo::get_FirstName(BSTR* value) {
  return GetText(m_recipient.FirstName, value);
}
HRESULT TEditInfo::get_LastName(BSTR* value) {
  return GetText(m_recipient.LastName, value);
}

HRESULT TEditInfo::get_Attachments(enginew::IAttachments** value) {
  if (!value) return E_POINTER;
  ComPtr<enginew::IAttachments> copy = m_attachments;
  *value = copy.detach();
  return S_OK;
}

HRESULT TEditInfo::put_Attachments(enginew::IAttachments* value) {
  m_attachments = value;
  return S_OK;
}

HRESULT TEditInfo::get_From(BSTR* value) {
  return GetText(m_from, value);
}
HRESULT TEditInfo::put_From(BSTR value) {
  return PutText(m_from, value);
}
HRESULT TEditInfo::get_Modified(VARIANT_BOOL* value) {
  return GetValue(m_modified, value);
}
HRESULT TEditInfo::put_Modified(VARIANT_BOOL value) {
  m_modified = value;
  return S_OK;
}
HRESULT TEditInfo::get_Subject(BSTR* value) {
  return GetText(m_subject, value);
}
HRESULT TEditInfo::put_Subject(BSTR value) {
  return PutText(m_subject, value);
}
HRESULT TEditInfo::get_ReplyToName(BSTR* value) {
  return GetText(m_replyToName, value);
}
HRESULT TEditInfo::put_ReplyToName(BSTR value) {
  return PutText(m_replyToName, value);
}
HRESULT TEditInfo::get_ReplyToType(enginew::ReplyTo* value) {
  return GetValue(m_replyToType, value);
}
HRESULT TEditInfo::put_ReplyToType(enginew::ReplyTo value) {
  m_replyToType = value;
  return S_OK;
}
HRESULT TEditInfo::get_Importance(enginew::EmailImportance* value) {
  return GetValue(m_importance, value);
}
HRESULT TEditInfo::put_Importance(enginew::EmailImportance value) {
  m_importance = value;
  return S_OK;
}
HRESULT TEditInfo::get_Sensitivity(enginew::EmailSensitivity* value) {
  return GetValue(m_sensitivity, value);
}
HRESULT TEditInfo::put_Sensitivity(enginew::EmailSensitivity value) {
  m_sensitivity = value;
  return S_OK;
}
HRESULT TEditInfo::get_RequestDeliveryReceipt(VARIANT_BOOL* value) {
  return GetValue(m_requestDeliveryReceipt, value);
}
HRESULT TEditInfo::put_RequestDeliveryReceipt(VARIANT_BOOL value) {
  m_requestDeliveryReceipt = value;
  return S_OK;
}
HRESULT TEditInfo::get_RequestReadReceipt(VARIANT_BOOL* value) {
  return GetValue(m_requestReadReceipt, value);
}
HRESULT TEditInfo::put_RequestReadReceipt(VARIANT_BOOL value) {
  m_requestReadReceipt = value;
  return S_OK;
}
HRESULT TEditInfo::get_ContactEmailType(enginew::ContactEmail* value) {
  return GetValue(m_contactEmailType, value);
}
HRESULT TEditInfo::put_ContactEmailType(enginew::ContactEmail value) {
  m_contactEmailType = value;
  return S_OK;
}
HRESULT TEditInfo::get_ContactEmailCustomSQL(BSTR* value) {
  return GetText(m_contactEmailCustomSQL, value);
}
HRESULT TEditInfo::put_ContactEmailCustomSQL(BSTR value) {
  return PutText(m_contactEmailCustomSQL, value);
}
HRESULT TEditInfo::get_MainTable(BSTR* value) {
  return GetText(m_mainTable, value);
}
HRESULT TEditInfo::put_MainTable(BSTR value) {
  return PutText(m_mainTable, value);
}

const com::DispatchMap<TEditInfos>& TEditInfos::dispatchMap() {
  static const com::DispatchMap<TEditInfos> map{
      QDX_DISP_METHOD(TEditInfos, Add),    QDX_DISP_METHOD(TEditInfos, Clear),
      QDX_DISP_METHOD(TEditInfos, Delete), QDX_DISP_METHOD(TEditInfos, IndexOf),
      QDX_DISP_GET(TEditInfos, Count),     QDX_DISP_GET(TEditInfos, Item),
      QDX_DISP_GET(TEditInfos, _NewEnum),  QDX_DISP_METHOD(TEditInfos, GetItem),
  };
  return map;
}

HRESULT TEditInfos::Add(IEditInfo** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return guarded([&] {
    ComPtr<IEditInfo> item(makeObject<TEditInfo>().get());
    m_items.push_back(item);
    *value = item.detach();
    return S_OK;
  });
}

HRESULT TEditInfos::IndexOf(BSTR entityID, IEditInfo** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return guarded([&] {
    const std::u16string wanted = BstrText(entityID);
    for (const ComPtr<IEditInfo>& item : m_items) {
      Bstr id;
      throwIfFailed(item->get_EntityID(id.put()));
      if (WideCompareText(id.str(), wanted) == 0) {
        ComPtr<IEditInfo> found = item;
        *value = found.detach();
        break;
      }
    }
    return S_OK;
  });
}

}  // namespace qdx::engine
