#include "ui/frontend/doors/template_editor_object.h"

#include "platform/base/format.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "shared/params_util.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxmmenginew.h"
#include "ui/framework/com_boundary.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/owner_window.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/manager/form_templates.h"
#include "ui/templates/manager/merge_preview.h"

namespace qdx {
namespace {

VARIANT_BOOL boolOf(bool value) {
  return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// The host's request bag of an editing method: "Error" and "Success". A bag without
// them fails the call, since the host could not learn the outcome.
void setOutcome(const VARIANT& params, WideStringView error, bool success) {
  uParamsUtil::SetParamValue(params, u"Error", Variant(WideString(error)), true);
  uParamsUtil::SetParamValue(params, u"Success", Variant(success), true);
}

// Runs an editing method's work; its error reaches the host in "Error", with
// "Success" left false, and the call itself succeeds.
template <typename F>
bool reportedInParams(const VARIANT& params, F&& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    uParamsUtil::SetParamValue(params, u"Error", Variant(ExceptionMessageText(e)), true);
    return false;
  }
}

// The edit info a host hands over: an object answering IEditInfo, also by reference.
ComPtr<enginew::IEditInfo> editInfoOf(const VARIANT* argument) {
  ComPtr<enginew::IEditInfo> info;
  if (!argument) return info;
  const VARIANT& v = argument->vt == (VT_BYREF | VT_VARIANT) ? *argument->pvarVal : *argument;
  IUnknown* object = nullptr;
  if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN)
    object = v.punkVal;
  else if ((v.vt == (VT_BYREF | VT_DISPATCH) || v.vt == (VT_BYREF | VT_UNKNOWN)) && v.ppunkVal)
    object = *v.ppunkVal;
  if (object) object->QueryInterface(enginew::IEditInfo::iid, info.putVoid());
  return info;
}

// The host's settings reach the window's data managers at its first showing; the
// editing methods and new rows run without one.
void applySettings(TFormTemplates& form) {
  form.ConfigureManagers();
}

}  // namespace

const TQuendrelComClass& TTemplateEditorObject::Class() {
  return ComClassOf<TTemplateEditorObject>("TTemplateEditorObject");
}

const com::DispatchMap<TTemplateEditorObject>& TTemplateEditorObject::dispatchMap() {
  using T = TTemplateEditorObject;
#define QDX_MAP_PROPERTY(Name) QDX_DISP_GET(T, Name), QDX_DISP_PUT(T, Name),
#define QDX_MAP_GET(Name) QDX_DISP_GET(T, Name),
  static const com::DispatchMap<T> map{
      QDX_MAP_PROPERTY(OwnerWnd)                         //
      QDX_DISP_METHOD(T, CreateWindow),                  //
      QDX_DISP_METHOD(T, DestroyWindow),                 //
      QDX_DISP_METHOD(T, Show),                          //
      QDX_DISP_METHOD(T, ShowModal),                     //
      QDX_DISP_METHOD(T, AddCookie),                     //
      QDX_DISP_METHOD(T, ClearCookies),                  //
      QDX_TEMPLATEEDITOR_TEXT_FIELDS(QDX_MAP_PROPERTY)   //
      QDX_MAP_PROPERTY(CurrentEntityID)                  //
      QDX_TEMPLATEEDITOR_FLAG_FIELDS(QDX_MAP_PROPERTY)   //
      QDX_TEMPLATEEDITOR_FLAG_SETTERS(QDX_MAP_PROPERTY)  //
      QDX_TEMPLATEEDITOR_SELECTED_TEXTS(QDX_MAP_GET)     //
      QDX_MAP_PROPERTY(TransportType)                    //
      QDX_MAP_PROPERTY(Remote)                           //
      QDX_MAP_PROPERTY(EmailSystem)                      //
      QDX_MAP_GET(OutputType)                            //
      QDX_MAP_GET(SelectedTemplateIsPublic)              //
      QDX_DISP_METHOD(T, EditDocumentByFileName),
      QDX_DISP_METHOD(T, EditDocumentByEditInfo),
      QDX_DISP_METHOD(T, EditDocumentByPluginID),
      QDX_DISP_METHOD(T, CreateNewDocument),
      QDX_DISP_METHOD(T, DisplayPreview),
  };
#undef QDX_MAP_GET
#undef QDX_MAP_PROPERTY
  return map;
}

TTemplateEditorObject::TTemplateEditorObject()
    : m_form(template_editor_object_msg::kNotCreated,
             TWindowHolder<TFormTemplates>::Failure::Plain) {}
TTemplateEditorObject::~TTemplateEditorObject() = default;

TFormTemplates& TTemplateEditorObject::PrepareShow() {
  TFormTemplates& form = m_form.Get();
  form.EventSinkProvider = [this](std::u16string_view eventName) {
    return GetEventSink(guiw::DIID_ITemplateEditorEvents, eventName);
  };
  return form;
}

// --- Window ------------------------------------------------------------------------------

HRESULT TTemplateEditorObject::CreateWindow() {
  return guarded([&] {
    if (m_form.Exists()) return;
    TakeHostWindowAsLibraryOwner();
    // The window parents itself to the library-wide owner window.
    m_form.Create();
    m_remote = Variant();
  });
}

HRESULT TTemplateEditorObject::DestroyWindow() {
  return guarded([&] {
    m_form.Destroy();
    m_remote = Variant();
  });
}

HRESULT TTemplateEditorObject::Show() {
  return guarded([&] { PrepareShow().show(); });
}

HRESULT TTemplateEditorObject::ShowModal(guiw::ModalResult* result) {
  return guarded([&] {
    out(result) = guiw::resNone;
    *result = ShowModalResult(PrepareShow());
  });
}

HRESULT TTemplateEditorObject::get_OwnerWnd(LONG* value) {
  return guarded([&] { out(value) = HandleToLong(LibraryOwnerWnd()); });
}

HRESULT TTemplateEditorObject::put_OwnerWnd(LONG value) {
  return guarded([&] { SetLibraryOwnerWnd(LongToHandle(value)); });
}

HRESULT TTemplateEditorObject::AddCookie(BSTR Name, BSTR Value) {
  return guarded([&] { m_form.Get().Cookies.Add(BstrText(Name), BstrText(Value)); });
}

HRESULT TTemplateEditorObject::ClearCookies() {
  return guarded([&] { m_form.Get().Cookies.Clear(); });
}

// --- Settings ----------------------------------------------------------------------------

#define QDX_DEFINE_TEXT(Name)                                                           \
  HRESULT TTemplateEditorObject::get_##Name(BSTR* value) {                              \
    return guarded([&] { clearedText(value) = NewBstr(m_form.Get().Name); });           \
  }                                                                                     \
  HRESULT TTemplateEditorObject::put_##Name(BSTR value) {                               \
    return guarded([&] {                                                                \
      TFormTemplates& form = m_form.Get();                                              \
      if (const WideString text = BstrText(value); form.Name != text) form.Name = text; \
    });                                                                                 \
  }
QDX_TEMPLATEEDITOR_TEXT_FIELDS(QDX_DEFINE_TEXT)
#undef QDX_DEFINE_TEXT

#define QDX_DEFINE_FLAG_FIELD(Name)                                      \
  HRESULT TTemplateEditorObject::get_##Name(VARIANT_BOOL* value) {       \
    return guarded([&] { out(value) = boolOf(m_form.Get().Name); });     \
  }                                                                      \
  HRESULT TTemplateEditorObject::put_##Name(VARIANT_BOOL value) {        \
    return guarded([&] { m_form.Get().Name = value != VARIANT_FALSE; }); \
  }
QDX_TEMPLATEEDITOR_FLAG_FIELDS(QDX_DEFINE_FLAG_FIELD)
#undef QDX_DEFINE_FLAG_FIELD

#define QDX_DEFINE_FLAG_SETTER(Name)                                         \
  HRESULT TTemplateEditorObject::get_##Name(VARIANT_BOOL* value) {           \
    return guarded([&] { out(value) = boolOf(m_form.Get().Name()); });       \
  }                                                                          \
  HRESULT TTemplateEditorObject::put_##Name(VARIANT_BOOL value) {            \
    return guarded([&] { m_form.Get().Set##Name(value != VARIANT_FALSE); }); \
  }
QDX_TEMPLATEEDITOR_FLAG_SETTERS(QDX_DEFINE_FLAG_SETTER)
#undef QDX_DEFINE_FLAG_SETTER

#define QDX_DEFINE_SELECTED(Name)                                               \
  HRESULT TTemplateEditorObject::get_##Name(BSTR* value) {                      \
    return guarded([&] { clearedText(value) = NewBstr(m_form.Get().Name()); }); \
  }
QDX_TEMPLATEEDITOR_SELECTED_TEXTS(QDX_DEFINE_SELECTED)
#undef QDX_DEFINE_SELECTED

HRESULT TTemplateEditorObject::get_CurrentEntityID(BSTR* value) {
  return guarded([&] { clearedText(value) = NewBstr(m_form.Get().CurrentEntityID()); });
}

HRESULT TTemplateEditorObject::put_CurrentEntityID(BSTR value) {
  return guarded([&] {
    TFormTemplates& form = m_form.Get();
    // A new id may look its record's name up: only a change is worth that.
    if (const WideString id = BstrText(value); form.CurrentEntityID() != id)
      form.SetCurrentEntityID(id);
  });
}

HRESULT TTemplateEditorObject::get_TransportType(guiw::TransportType* value) {
  return guarded(
      [&] { out(value) = static_cast<guiw::TransportType>(m_form.Get().TransportType); });
}

HRESULT TTemplateEditorObject::put_TransportType(guiw::TransportType value) {
  return guarded([&] { m_form.Get().TransportType = static_cast<TTransportType>(value); });
}

HRESULT TTemplateEditorObject::get_Remote(VARIANT* value) {
  return guarded([&] {
    out(value);
    m_form.Get();
    throwIfFailed(VariantCopy(value, &m_remote));
  });
}

HRESULT TTemplateEditorObject::put_Remote(VARIANT value) {
  return guarded([&] {
    TFormTemplates& form = m_form.Get();
    Variant remote(value);
    // A value without a Boolean reading raises here and changes nothing.
    const bool on = remote.vt == VT_EMPTY || remote.vt == VT_NULL ? false : remote.toBool();
    form.Remote = on;
    m_remote = std::move(remote);
  });
}

HRESULT TTemplateEditorObject::get_EmailSystem(guiw::EmailSystem* value) {
  return guarded([&] { out(value) = static_cast<guiw::EmailSystem>(m_form.Get().EmailSystem); });
}

HRESULT TTemplateEditorObject::put_EmailSystem(guiw::EmailSystem value) {
  return guarded([&] { m_form.Get().EmailSystem = static_cast<int>(value); });
}

// --- The selected template ---------------------------------------------------------------

HRESULT TTemplateEditorObject::get_OutputType(guiw::cOutputType* value) {
  return guarded([&] { out(value) = static_cast<guiw::cOutputType>(m_form.Get().OutputType()); });
}

HRESULT TTemplateEditorObject::get_SelectedTemplateIsPublic(VARIANT_BOOL* value) {
  return guarded([&] { out(value) = boolOf(m_form.Get().SelectedTemplateIsPublic()); });
}

// --- Editing -----------------------------------------------------------------------------

HRESULT TTemplateEditorObject::EditDocumentByFileName(BSTR sFileName, guiw::cEditMode EditMode,
                                                      guiw::cOutputType OutputType, VARIANT Params,
                                                      VARIANT_BOOL* result) {
  return guarded([&] {
    out(result) = VARIANT_FALSE;
    TFormTemplates& form = m_form.Get();
    setOutcome(Params, u"", false);
    applySettings(form);
    const WideString fileName = BstrText(sFileName);
    *result = boolOf(reportedInParams(Params, [&] {
      // The window gives up on a missing file without a word; the host must not take
      // that for an edit.
      if (fileName.empty() || !WideFileExists(fileName)) {
        uParamsUtil::SetParamValue(
            Params, u"Error",
            Variant(TranslateFmtToWide(template_editor_object_msg::kFileMissing, {fileName})),
            true);
        return false;
      }
      const bool edited = form.EditDocumentByFileName(fileName, EditMode, OutputType);
      setOutcome(Params, u"", true);
      return edited;
    }));
  });
}

HRESULT TTemplateEditorObject::EditDocumentByEditInfo(VARIANT* EditInfo, guiw::cEditMode EditMode,
                                                      guiw::cOutputType OutputType, VARIANT Params,
                                                      VARIANT_BOOL* result) {
  return guarded([&] {
    out(result) = VARIANT_FALSE;
    setOutcome(Params, u"", false);
    TFormTemplates& form = m_form.Get();
    applySettings(form);
    *result = boolOf(reportedInParams(Params, [&] {
      const ComPtr<enginew::IEditInfo> info = editInfoOf(EditInfo);
      if (!info) return false;
      const bool edited = form.EditDocumentByStream(info.get(), EditMode, OutputType);
      setOutcome(Params, u"", true);
      return edited;
    }));
  });
}

HRESULT TTemplateEditorObject::EditDocumentByPluginID(BSTR PluginID, LONG Mode, VARIANT Params,
                                                      VARIANT_BOOL* result) {
  return guarded([&] {
    out(result) = VARIANT_FALSE;
    setOutcome(Params, u"", false);
    TFormTemplates& form = m_form.Get();
    applySettings(form);
    *result = boolOf(reportedInParams(Params, [&] {
      WideString errorText;
      const bool edited = form.EditTemplateByPluginID(BstrText(PluginID), Mode, errorText);
      setOutcome(Params, errorText, true);
      return edited;
    }));
  });
}

HRESULT TTemplateEditorObject::CreateNewDocument(BSTR aName, BSTR aFamily, BSTR aOwnerID,
                                                 BSTR* result) {
  return guarded([&] {
    TFormTemplates& form = m_form.Get();
    clearedText(result) = nullptr;
    applySettings(form);
    result[0] =
        NewBstr(form.CreateNewDocument(BstrText(aName), BstrText(aFamily), BstrText(aOwnerID)));
  });
}

HRESULT TTemplateEditorObject::DisplayPreview(BSTR FileName) {
  return guarded([&] {
    RequireWidgetApplication();
    ShowMergePreview(BstrText(FileName));
  });
}

}  // namespace qdx
