// TAttachmentOf: one file to attach, as an automation object: its kind and four
// texts. The merge document's lists and the engine's lists hand out the same
// object, each under its own library's IAttachment and type information; AutoObject
// is that library's automation base (TDocAutoObject, the engine's
// TEngineAutoObject), which also brings the library's error rule. Texts are kept
// as UTF-16, so a name in any script comes back as it was given. Made only by the
// lists that hold them, never through a class factory. One apartment thread.
#pragma once

#include <string>

#include "document/attachments.h"
#include "platform/com/bstr.h"
#include "platform/com/server/automation.h"

namespace qdx::doc {

namespace detail {
// The library's AttachmentType enumeration, as its IAttachment takes it.
template <typename Iface, typename Kind>
Kind attachmentKindOf(HRESULT (Iface::*)(Kind));
}  // namespace detail

template <template <typename, typename, bool, typename...> class AutoObject, typename Iface>
class TAttachmentOf final : public AutoObject<TAttachmentOf<AutoObject, Iface>, Iface, false> {
 public:
  using Kind = decltype(detail::attachmentKindOf(&Iface::put_AttachmentType));

  // A regular attachment with empty texts.
  TAttachmentOf() = default;
  // EAttachmentError for a type outside 0 to 2.
  TAttachmentOf(LONG attachmentType, std::u16string fileID, std::u16string fileName,
                std::u16string fullPath, std::u16string pluginAttachID)
      : m_attachmentType(AttachmentKindFromType(attachmentType)),
        m_fileID(std::move(fileID)),
        m_fileName(std::move(fileName)),
        m_fullPath(std::move(fullPath)),
        m_pluginAttachID(std::move(pluginAttachID)) {}

  static const com::DispatchMap<TAttachmentOf>& dispatchMap() {
    static const com::DispatchMap<TAttachmentOf> map{
        QDX_DISP_GET(TAttachmentOf, AttachmentType), QDX_DISP_PUT(TAttachmentOf, AttachmentType),
        QDX_DISP_GET(TAttachmentOf, FileID),         QDX_DISP_PUT(TAttachmentOf, FileID),
        QDX_DISP_GET(TAttachmentOf, FileName),       QDX_DISP_PUT(TAttachmentOf, FileName),
        QDX_DISP_GET(TAttachmentOf, FullPath),       QDX_DISP_PUT(TAttachmentOf, FullPath),
        QDX_DISP_GET(TAttachmentOf, PluginAttachID), QDX_DISP_PUT(TAttachmentOf, PluginAttachID),
    };
    return map;
  }

  HRESULT STDMETHODCALLTYPE get_AttachmentType(Kind* value) override {
    if (!value) return E_POINTER;
    *value = static_cast<Kind>(m_attachmentType);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AttachmentType(Kind value) override {
    // Only the three kinds have a stored form; refuse the rest here rather than when
    // the list is stored.
    return this->guarded([&] { m_attachmentType = AttachmentKindFromType(value); });
  }
  HRESULT STDMETHODCALLTYPE get_FileID(BSTR* value) override { return getText(m_fileID, value); }
  HRESULT STDMETHODCALLTYPE put_FileID(BSTR value) override { return putText(m_fileID, value); }
  HRESULT STDMETHODCALLTYPE get_FileName(BSTR* value) override {
    return getText(m_fileName, value);
  }
  HRESULT STDMETHODCALLTYPE put_FileName(BSTR value) override { return putText(m_fileName, value); }
  HRESULT STDMETHODCALLTYPE get_FullPath(BSTR* value) override {
    return getText(m_fullPath, value);
  }
  HRESULT STDMETHODCALLTYPE put_FullPath(BSTR value) override { return putText(m_fullPath, value); }
  HRESULT STDMETHODCALLTYPE get_PluginAttachID(BSTR* value) override {
    return getText(m_pluginAttachID, value);
  }
  HRESULT STDMETHODCALLTYPE put_PluginAttachID(BSTR value) override {
    return putText(m_pluginAttachID, value);
  }

 private:
  HRESULT getText(const std::u16string& text, BSTR* value) {
    if (!value) return E_POINTER;
    return this->guarded([&] { *value = NewBstr(text); });
  }
  HRESULT putText(std::u16string& text, BSTR value) {
    return this->guarded([&] { text = BstrText(value); });
  }

  TAttachmentKind m_attachmentType = akRegularAttachment;
  std::u16string m_fileID, m_fileName, m_fullPath, m_pluginAttachID;
};

}  // namespace qdx::doc
