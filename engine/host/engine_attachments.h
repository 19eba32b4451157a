// TAttachment and TAttachments: the engine's list of files to attach to an e-mail,
// as the host hands it to a template run and as each edit information carries it.
// The list is creatable by the host ("QDXMMEngineW.Attachments"); its items are
// made only by its Add. One apartment thread.
#pragma once

#include <string>

#include "engine/engine_collection.h"

namespace qdx::engine {

class TAttachment final : public TEngineAutoObject<TAttachment, enginew::IAttachment> {
 public:
  static const com::DispatchMap<TAttachment>& dispatchMap();

  HRESULT STDMETHODCALLTYPE get_AttachmentType(enginew::AttachmentType* value) override;
  HRESULT STDMETHODCALLTYPE put_AttachmentType(enginew::AttachmentType value) override;
  HRESULT STDMETHODCALLTYPE get_FileID(BSTR* value) override { return GetText(m_fileID, value); }
  HRESULT STDMETHODCALLTYPE put_FileID(BSTR value) override { return PutText(m_fileID, value); }
  HRESULT STDMETHODCALLTYPE get_FileName(BSTR* value) override {
    return GetText(m_fileName, value);
  }
  HRESULT STDMETHODCALLTYPE put_FileName(BSTR value) override { return PutText(m_fileName, value); }
  HRESULT STDMETHODCALLTYPE get_FullPath(BSTR* value) override {
    return GetText(m_fullPath, value);
  }
  HRESULT STDMETHODCALLTYPE put_FullPath(BSTR value) override { return PutText(m_fullPath, value); }
  HRESULT STDMETHODCALLTYPE get_PluginAttachID(BSTR* value) override {
    return GetText(m_pluginAttachID, value);
  }
  HRESULT STDMETHODCALLTYPE put_PluginAttachID(BSTR value) override {
    return PutText(m_pluginAttachID, value);
  }

 private:
  HRESULT GetText(const std::u16string& field, BSTR* value);
  HRESULT PutText(std::u16string& field, BSTR value);

  enginew::AttachmentType m_attachmentType = enginew::atRegularAttachment;
  std::u16string m_fileID;
  std::u16string m_fileName;
  std::u16string m_fullPath;
  std::u16string m_pluginAttachID;
};

class TAttachments final
    : public TEngineCollection<TAttachments, enginew::IAttachments, enginew::IAttachment> {
 public:
  static const com::DispatchMap<TAttachments>& dispatchMap();

  // A new item of type 0 with empty texts, appended.
  HRESULT STDMETHODCALLTYPE Add(enginew::IAttachment** value) override;

 protected:
  std::u16string errorSource() const override { return enginew::kAttachmentsProgId; }
};

// The five fields of one attachment, as the merge document and the edit
// information both carry them.
struct AttachmentFields {
  LONG AttachmentType = 0;
  std::u16string FileID;
  std::u16string FileName;
  std::u16string FullPath;
  std::u16string PluginAttachID;
};

// Read through the item's interface; a failed read raises ComError.
AttachmentFields ReadAttachment(enginew::IAttachment& item);
// A new item appended to list with the fields.
void AddAttachment(enginew::IAttachments& list, const AttachmentFields& fields);

}  // namespace qdx::engine
