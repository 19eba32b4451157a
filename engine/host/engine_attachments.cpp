#include "engine/host/engine_attachments.h"

#include "platform/com/com_error.h"

namespace qdx::engine {

using enginew::IAttachment;

const com::DispatchMap<TAttachments>& TAttachments::dispatchMap() {
  static const com::DispatchMap<TAttachments> map{
      QDX_DISP_METHOD(TAttachments, Add),     QDX_DISP_METHOD(TAttachments, Clear),
      QDX_DISP_METHOD(TAttachments, Delete),  QDX_DISP_GET(TAttachments, Count),
      QDX_DISP_GET(TAttachments, Item),       QDX_DISP_GET(TAttachments, _NewEnum),
      QDX_DISP_METHOD(TAttachments, GetItem),
  };
  return map;
}

HRESULT TAttachments::Add(IAttachment** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return guarded([&] {
    ComPtr<IAttachment> item(makeObject<TAttachment>().get());
    m_items.push_back(item);
    *value = item.detach();
    return S_OK;
  });
}

AttachmentFields ReadAttachment(IAttachment& item) {
  AttachmentFields fields;
  enginew::AttachmentType type = enginew::atRegularAttachment;
  throwIfFailed(item.get_AttachmentType(&type));
  fields.AttachmentType = type;
  auto text = [](HRESULT (IAttachment::*get)(BSTR*), IAttachment& from) {
    Bstr value;
    throwIfFailed((from.*get)(value.put()));
    return value.str();
  };
  fields.FileID = text(&IAttachment::get_FileID, item);
  fields.FileName = text(&IAttachment::get_FileName, item);
  fields.FullPath = text(&IAttachment::get_FullPath, item);
  fields.PluginAttachID = text(&IAttachment::get_PluginAttachID, item);
  return fields;
}

void AddAttachment(enginew::IAttachments& list, const AttachmentFields& fields) {
  ComPtr<IAttachment> item;
  throwIfFailed(list.Add(item.put()));
  throwIfFailed(
      item->put_AttachmentType(static_cast<enginew::AttachmentType>(fields.AttachmentType)));
  throwIfFailed(item->put_FileID(Bstr(fields.FileID).get()));
  throwIfFailed(item->put_FileName(Bstr(fields.FileName).get()));
  throwIfFailed(item->put_FullPath(Bstr(fields.FullPath).get()));
  throwIfFailed(item->put_PluginAttachID(Bstr(fields.PluginAttachID).get()));
}

}  // namespace qdx::engine
