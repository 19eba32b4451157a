// TTemplateEditorObject (coclass TemplateEditor): the host's door to the template
// manager window and, through it, to the template editor. The host creates it, calls
// CreateWindow, sets connection and user, adds its cookies, connects a sink and shows
// the window or calls one of the editing methods; the window's requests reach that
// sink as ITemplateEditorEvents, but only once Show or ShowModal has bound them.
// Every setting lives in the window, so a new window starts afresh. Apartment
// thread, which owns the window.
#pragma once

#include "platform/com/variant.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/window_object.h"
#include "ui/framework/connection_points.h"
#include "ui/framework/messages.h"

namespace qdx {

// Complete in the object's source and in whoever reaches the window through Form();
// kept out of this header because the template manager's headers do not mix with
// those of the address-labels window, which the library's start-up also includes.
class TFormTemplates;

namespace template_editor_object_msg {
inline constexpr const auto& kNotCreated = ui_msg::kTemplatesWindowNotCreated;
inline constexpr char kFileMissing[] = "The file \"%s\" does not exist.";
}  // namespace template_editor_object_msg

// The text settings of the window the object reads and writes as they are.
#define QDX_TEMPLATEEDITOR_TEXT_FIELDS(X) \
  X(AttachmentPath)                       \
  X(ConnectionString)                     \
  X(LibraryPath)                          \
  X(Password)                             \
  X(UserID)                               \
  X(UserName)                             \
  X(SiteCode)                             \
  X(BaseKeyCode)                          \
  X(BaseEMailPluginID)                    \
  X(BaseFAXPluginID)                      \
  X(BaseLetterPluginID)                   \
  X(CurrentEntityName)                    \
  X(CurrentEntityType)

// Its switches: those kept as fields, and those the window acts on through a setter.
#define QDX_TEMPLATEEDITOR_FLAG_FIELDS(X) \
  X(ShowPreviewButton)                    \
  X(ShowQDXMergeButton)                   \
  X(ShowAllTemplates)
#define QDX_TEMPLATEEDITOR_FLAG_SETTERS(X) \
  X(ShowMailMergePreviewButton)            \
  X(AllowSelectOnly)                       \
  X(Manage)

// The window's selected template, read only.
#define QDX_TEMPLATEEDITOR_SELECTED_TEXTS(X) \
  X(SelectedTemplatePluginID)                \
  X(SelectedTemplateName)                    \
  X(SelectedTemplateOwner)                   \
  X(SelectedTemplateFamily)                  \
  X(SelectedTemplateMainTable)               \
  X(SelectedCacheFileName)

class TTemplateEditorObject final
    : public TQuendrelAutoClass<TTemplateEditorObject, TQuendrelAutoObjectWithEvents,
                                guiw::ITemplateEditor> {
 public:
  static const TQuendrelComClass& Class();
  static const com::DispatchMap<TTemplateEditorObject>& dispatchMap();

  TTemplateEditorObject();
  // Frees the window, where its type is complete.
  ~TTemplateEditorObject();

  HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) override;
  HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) override;
  HRESULT STDMETHODCALLTYPE CreateWindow() override;
  HRESULT STDMETHODCALLTYPE DestroyWindow() override;
  HRESULT STDMETHODCALLTYPE Show() override;
  HRESULT STDMETHODCALLTYPE ShowModal(guiw::ModalResult* result) override;
  HRESULT STDMETHODCALLTYPE AddCookie(BSTR Name, BSTR Value) override;
  HRESULT STDMETHODCALLTYPE ClearCookies() override;
#define QDX_DECLARE_TEXT(Name)                                \
  HRESULT STDMETHODCALLTYPE get_##Name(BSTR* value) override; \
  HRESULT STDMETHODCALLTYPE put_##Name(BSTR value) override;
  QDX_TEMPLATEEDITOR_TEXT_FIELDS(QDX_DECLARE_TEXT)
  QDX_DECLARE_TEXT(CurrentEntityID)
#undef QDX_DECLARE_TEXT
#define QDX_DECLARE_FLAG(Name)                                        \
  HRESULT STDMETHODCALLTYPE get_##Name(VARIANT_BOOL* value) override; \
  HRESULT STDMETHODCALLTYPE put_##Name(VARIANT_BOOL value) override;
  QDX_TEMPLATEEDITOR_FLAG_FIELDS(QDX_DECLARE_FLAG)
  QDX_TEMPLATEEDITOR_FLAG_SETTERS(QDX_DECLARE_FLAG)
#undef QDX_DECLARE_FLAG
#define QDX_DECLARE_SELECTED(Name) HRESULT STDMETHODCALLTYPE get_##Name(BSTR* value) override;
  QDX_TEMPLATEEDITOR_SELECTED_TEXTS(QDX_DECLARE_SELECTED)
#undef QDX_DECLARE_SELECTED
  HRESULT STDMETHODCALLTYPE get_TransportType(guiw::TransportType* value) override;
  HRESULT STDMETHODCALLTYPE put_TransportType(guiw::TransportType value) override;
  HRESULT STDMETHODCALLTYPE get_Remote(VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE put_Remote(VARIANT value) override;
  HRESULT STDMETHODCALLTYPE get_EmailSystem(guiw::EmailSystem* value) override;
  HRESULT STDMETHODCALLTYPE put_EmailSystem(guiw::EmailSystem value) override;
  HRESULT STDMETHODCALLTYPE get_OutputType(guiw::cOutputType* value) override;
  HRESULT STDMETHODCALLTYPE get_SelectedTemplateIsPublic(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE EditDocumentByFileName(BSTR sFileName, guiw::cEditMode EditMode,
                                                   guiw::cOutputType OutputType, VARIANT Params,
                                                   VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE EditDocumentByEditInfo(VARIANT* EditInfo, guiw::cEditMode EditMode,
                                                   guiw::cOutputType OutputType, VARIANT Params,
                                                   VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE EditDocumentByPluginID(BSTR PluginID, LONG Mode, VARIANT Params,
                                                   VARIANT_BOOL* result) override;
  HRESULT STDMETHODCALLTYPE CreateNewDocument(BSTR aName, BSTR aFamily, BSTR aOwnerID,
                                              BSTR* result) override;
  HRESULT STDMETHODCALLTYPE DisplayPreview(BSTR FileName) override;

  // The window, for tests and the host's screenshots; raises when there is none.
  TFormTemplates& Form() const {
    return m_form.Get();
  }

 private:
  // Binds the window's host requests to this object's events.
  TFormTemplates& PrepareShow();

  TWindowHolder<TFormTemplates> m_form;
  // The host's Remote value as it gave it; the window keeps only its truth.
  Variant m_remote;
};

// Makes the class's factory (multi-instance, apartment-threaded); at library start.
// The record makes the objects: the class's own, or the library's one that loads
// the forms first.
inline void RegisterTemplateEditorFactory(
    const TQuendrelComClass& comClass = TTemplateEditorObject::Class()) {
  CreateFactory<TQuendrelAutoObjectFactory>(
      QuendrelComServer(), comClass, guiw::CLSID_TemplateEditor, ciMultiInstance, tmApartment);
}

}  // namespace qdx
