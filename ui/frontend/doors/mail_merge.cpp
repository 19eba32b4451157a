#include "ui/frontend/doors/mail_merge.h"

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/win/process.h"
#include "ui/framework/com_boundary.h"
#include "ui/framework/show_modal_fix.h"

namespace qdx {
namespace {

HWND g_mailMergeOwnerWnd = nullptr;

VARIANT_BOOL variantBool(bool value) {
  return value ? VARIANT_TRUE : VARIANT_FALSE;
}

}  // namespace

HWND MailMergeOwnerWnd() {
  return g_mailMergeOwnerWnd;
}

const TQuendrelComClass& TMailMerge::Class() {
  return ComClassOf<TMailMerge>("TMailMerge");
}

const com::DispatchMap<TMailMerge>& TMailMerge::dispatchMap() {
  using T = TMailMerge;
  static const com::DispatchMap<T> map{QDX_DISP_METHOD(T, AddCookie),
                                       QDX_DISP_METHOD(T, ClearCookies),
                                       QDX_DISP_METHOD(T, CreateDocument),
                                       QDX_DISP_METHOD(T, CreateWindow),
                                       QDX_DISP_METHOD(T, DestroyWindow),
                                       QDX_DISP_METHOD(T, Show),
                                       QDX_DISP_METHOD(T, ShowModal),
#define QDX_MAILMERGE_PROPERTY_MAP(Name, id, Type, t) QDX_DISP_GET(T, Name), QDX_DISP_PUT(T, Name),
                                       QDX_MAILMERGE_PROPERTIES(QDX_MAILMERGE_PROPERTY_MAP)
#undef QDX_MAILMERGE_PROPERTY_MAP
  };
  return map;
}

void TMailMerge::Initialize() {
  TQuendrelAutoObjectWithEvents::Initialize();
  m_addressLabelsWritten = false;
}

TFormMailMerge& TMailMerge::PrepareShow() {
  TFormMailMerge& form = CheckWindow();
  form.EventSinkProvider = [this](std::u16string_view eventName) {
    return GetEventSink(guiw::DIID_IMailMergeEvents, eventName);
  };
  form.InitializeWindow();
  return form;
}

// --- Window ------------------------------------------------------------------------------

HRESULT TMailMerge::CreateWindow() {
  return guarded([&] {
    if (m_form.Exists()) return;
    TakeHostWindowAsOwner(g_mailMergeOwnerWnd);
    // The dialog's parent is the mail-merge owner, not the library-wide one.
    const HWND libraryOwner = LibraryOwnerWnd();
    SetLibraryOwnerWnd(IsWindow(g_mailMergeOwnerWnd) ? g_mailMergeOwnerWnd : nullptr);
    struct Restore {
      HWND owner;
      ~Restore() {
        if (!IsWindow(LibraryOwnerWnd())) SetLibraryOwnerWnd(owner);
      }
    } restore{libraryOwner};
    m_form.Create();
  });
}

HRESULT TMailMerge::DestroyWindow() {
  return guarded([&] { m_form.Destroy(); });
}

HRESULT TMailMerge::Show() {
  return guarded([&] {
    outputDebugString(u"TMailMerge.Show");
    TFormMailMerge& form = PrepareShow();
    if (!m_addressLabelsWritten) form.AddressLabelsEnabled = true;
    form.show();
  });
}

HRESULT TMailMerge::ShowModal(guiw::ModalResult* result) {
  return guarded([&] {
    out(result) = guiw::resNone;
    outputDebugString(u"TMailMerge.ShowModal");
    TFormMailMerge& form = PrepareShow();
    if (!m_addressLabelsWritten) form.AddressLabelsEnabled = true;
    *result = ShowModalResult(form);
  });
}

HRESULT TMailMerge::CreateDocument(BSTR Type_, BSTR EntityID, BSTR EntityIDType, BSTR Template,
                                   BSTR Regarding, VARIANT_BOOL RecordHistory,
                                   VARIANT_BOOL* result) {
  return guarded([&] {
    out(result) = VARIANT_FALSE;
    outputDebugString(u"TMailMerge.CreateDocument");
    TFormMailMerge& form = PrepareShow();
    form.SingleDocumentMode = true;
    form.SingleEntityID = BstrText(EntityID);
    form.SingleEntityIDType = BstrText(EntityIDType);
    form.SingleRecordHistory = RecordHistory != VARIANT_FALSE;
    form.SingleRegarding = BstrText(Regarding);
    form.SingleTemplate = BstrText(Template);
    form.SingleType = BstrText(Type_);
    *result = variantBool(ShowModalResult(form) == guiw::resOk);
  });
}

// --- Cookies -----------------------------------------------------------------------------

HRESULT TMailMerge::AddCookie(BSTR Name, BSTR Value) {
  return guarded([&] { CheckWindow().Cookies.Add(BstrText(Name), BstrText(Value)); });
}

HRESULT TMailMerge::ClearCookies() {
  return guarded([&] { CheckWindow().Cookies.Clear(); });
}

// --- Properties --------------------------------------------------------------------------

// Texts the dialog keeps as they are written.
#define QDX_MAILMERGE_TEXT(Name)                \
  HRESULT TMailMerge::get_##Name(BSTR* value) { \
    return guarded([&] {                        \
      BSTR& text = clearedText(value);          \
      text = NewBstr(CheckWindow().Name);       \
    });                                         \
  }                                             \
  HRESULT TMailMerge::put_##Name(BSTR value) {  \
    return guarded([&] {                        \
      TFormMailMerge& form = CheckWindow();     \
      const WideString text = BstrText(value);  \
      if (form.Name != text) form.Name = text;  \
    });                                         \
  }
QDX_MAILMERGE_TEXT(AttachmentPath)
QDX_MAILMERGE_TEXT(CurrentGroupID)
QDX_MAILMERGE_TEXT(LibraryPath)
QDX_MAILMERGE_TEXT(MAPIProfileName)
QDX_MAILMERGE_TEXT(Password)
QDX_MAILMERGE_TEXT(UserEmailAddress)
QDX_MAILMERGE_TEXT(UserID)
QDX_MAILMERGE_TEXT(UserName)
QDX_MAILMERGE_TEXT(UserNameLF)
QDX_MAILMERGE_TEXT(SiteCode)
QDX_MAILMERGE_TEXT(BaseKeyCode)
QDX_MAILMERGE_TEXT(TemplatePluginID)
QDX_MAILMERGE_TEXT(BaseEMailPluginID)
QDX_MAILMERGE_TEXT(BaseFAXPluginID)
QDX_MAILMERGE_TEXT(BaseLetterPluginID)
QDX_MAILMERGE_TEXT(BaseCurrencySymbol)
QDX_MAILMERGE_TEXT(CurrentAccountName)
QDX_MAILMERGE_TEXT(CurrentAccountID)
QDX_MAILMERGE_TEXT(CurrentOpportunityName)
QDX_MAILMERGE_TEXT(CurrentOpportunityID)
#undef QDX_MAILMERGE_TEXT

// Texts whose change the dialog acts on; an unchanged value runs nothing.
#define QDX_MAILMERGE_ACTIVE_TEXT(Name)              \
  HRESULT TMailMerge::get_##Name(BSTR* value) {      \
    return guarded([&] {                             \
      BSTR& text = clearedText(value);               \
      text = NewBstr(CheckWindow().Name());          \
    });                                              \
  }                                                  \
  HRESULT TMailMerge::put_##Name(BSTR value) {       \
    return guarded([&] {                             \
      TFormMailMerge& form = CheckWindow();          \
      const WideString text = BstrText(value);       \
      if (form.Name() != text) form.Set##Name(text); \
    });                                              \
  }
QDX_MAILMERGE_ACTIVE_TEXT(ConnectionString)
QDX_MAILMERGE_ACTIVE_TEXT(CurrentEntityID)
QDX_MAILMERGE_ACTIVE_TEXT(CurrentEntityName)
QDX_MAILMERGE_ACTIVE_TEXT(CurrentGroupName)
QDX_MAILMERGE_ACTIVE_TEXT(CurrentEntityType)
QDX_MAILMERGE_ACTIVE_TEXT(CurrentGroupType)
#undef QDX_MAILMERGE_ACTIVE_TEXT

HRESULT TMailMerge::get_EmailSystem(guiw::EmailSystem* value) {
  return guarded([&] {
    out(value) = guiw::emailNone;
    *value = static_cast<guiw::EmailSystem>(CheckWindow().EmailSystem());
  });
}

HRESULT TMailMerge::put_EmailSystem(guiw::EmailSystem value) {
  return guarded([&] {
    TFormMailMerge& form = CheckWindow();
    if (form.EmailSystem() != value) form.SetEmailSystem(value);
  });
}

HRESULT TMailMerge::get_OwnerWnd(LONG* value) {
  return guarded([&] { out(value) = HandleToLong(g_mailMergeOwnerWnd); });
}

HRESULT TMailMerge::put_OwnerWnd(LONG value) {
  return guarded([&] { g_mailMergeOwnerWnd = LongToHandle(value); });
}

HRESULT TMailMerge::get_TransportType(guiw::TransportType* value) {
  return guarded([&] {
    out(value) = guiw::transUndefined;
    *value = static_cast<guiw::TransportType>(CheckWindow().TransportType());
  });
}

HRESULT TMailMerge::put_TransportType(guiw::TransportType value) {
  return guarded([&] {
    TFormMailMerge& form = CheckWindow();
    if (form.TransportType() != static_cast<TTransportType>(value))
      form.SetTransportType(static_cast<TTransportType>(value));
  });
}

HRESULT TMailMerge::get_Remote(VARIANT_BOOL* value) {
  return guarded([&] {
    out(value) = VARIANT_FALSE;
    *value = variantBool(CheckWindow().Remote.toBool());
  });
}

HRESULT TMailMerge::put_Remote(VARIANT_BOOL value) {
  return guarded([&] { CheckWindow().Remote = QVariant(value != VARIANT_FALSE); });
}

HRESULT TMailMerge::get_MultiCurrency(VARIANT_BOOL* value) {
  return guarded([&] {
    out(value) = VARIANT_FALSE;
    *value = variantBool(CheckWindow().MultiCurrency);
  });
}

HRESULT TMailMerge::put_MultiCurrency(VARIANT_BOOL value) {
  return guarded([&] { CheckWindow().MultiCurrency = value != VARIANT_FALSE; });
}

HRESULT TMailMerge::get_AddressLabelsEnabled(VARIANT_BOOL* value) {
  return guarded([&] {
    out(value) = VARIANT_FALSE;
    *value = variantBool(CheckWindow().AddressLabelsEnabled);
  });
}

HRESULT TMailMerge::put_AddressLabelsEnabled(VARIANT_BOOL value) {
  return guarded([&] {
    CheckWindow().AddressLabelsEnabled = value != VARIANT_FALSE;
    m_addressLabelsWritten = true;
  });
}

}  // namespace qdx
