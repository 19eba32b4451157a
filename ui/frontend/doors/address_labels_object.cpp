#include "ui/frontend/doors/address_labels_object.h"

#include <QString>

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "shared/wide_string_util.h"
#include "ui/framework/com_boundary.h"
#include "ui/framework/owner_window.h"
#include "ui/framework/text.h"

namespace qdx {
namespace {

bool isText(const VARIANT& v) {
  return v.vt == VT_BSTR;
}
bool isNothing(const VARIANT& v) {
  return v.vt == VT_EMPTY || v.vt == VT_NULL;
}

}  // namespace

QVariant ShowMergeWithOf(const VARIANT& value) {
  const Variant v(value);
  switch (v.vt) {
    case VT_EMPTY:
      return {};
    case VT_BOOL:
      return v.boolVal != VARIANT_FALSE;
    case VT_BSTR:
      return qs(v.toString());
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
      return static_cast<qlonglong>(v.toInt32());
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return v.toDouble();
    default:
      // Raises for a value without a Boolean reading: nothing changes then.
      return v.toBool();
  }
}

Variant VariantOfShowMergeWith(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::UnknownType:
      return {};
    case QMetaType::Bool:
      return Variant(value.toBool());
    case QMetaType::QString:
      return Variant(ws(value.toString()));
    case QMetaType::Double:
      return Variant(value.toDouble());
    default:
      return Variant(static_cast<int>(value.toLongLong()));
  }
}

bool SameVariant(const VARIANT& a, const VARIANT& b) {
  if (isNothing(a) || isNothing(b)) return a.vt == b.vt;
  const Variant left(a), right(b);
  if (isText(a) && isText(b)) return left.toString() == right.toString();
  Variant leftNumber, rightNumber;
  if (SUCCEEDED(VariantChangeType(&leftNumber, &left, 0, VT_R8)) &&
      SUCCEEDED(VariantChangeType(&rightNumber, &right, 0, VT_R8)))
    return leftNumber.dblVal == rightNumber.dblVal;
  Variant leftText, rightText;
  if (SUCCEEDED(VariantChangeType(&leftText, &left, VARIANT_ALPHABOOL, VT_BSTR)) &&
      SUCCEEDED(VariantChangeType(&rightText, &right, VARIANT_ALPHABOOL, VT_BSTR)))
    return leftText.toString() == rightText.toString();
  return false;
}

const TQuendrelComClass& TAddressLabels::Class() {
  return ComClassOf<TAddressLabels>("TAddressLabels");
}

const com::DispatchMap<TAddressLabels>& TAddressLabels::dispatchMap() {
  using T = TAddressLabels;
  static const com::DispatchMap<T> map{QDX_DISP_METHOD(T, AddCookie),
                                       QDX_DISP_METHOD(T, ClearCookies),
                                       QDX_DISP_METHOD(T, CreateWindow),
                                       QDX_DISP_METHOD(T, DestroyWindow),
                                       QDX_DISP_METHOD(T, Show),
                                       QDX_DISP_METHOD(T, ShowModal),
#define QDX_ADDRESSLABELS_PROPERTY_MAP(Name, id, Type, t) \
  QDX_DISP_GET(T, Name), QDX_DISP_PUT(T, Name),
                                       QDX_ADDRESSLABELS_PROPERTIES(QDX_ADDRESSLABELS_PROPERTY_MAP)
#undef QDX_ADDRESSLABELS_PROPERTY_MAP
  };
  return map;
}

TFormAddressLabels& TAddressLabels::PrepareShow() {
  TFormAddressLabels& form = m_form.Get();
  form.EventSinkProvider = [this](std::u16string_view eventName) {
    return GetEventSink(guiw::DIID_IAddressLabelsEvents, eventName);
  };
  // Owners and groups may have changed since the last showing.
  form.LoadUsersAndGroups();
  return form;
}

// --- Window ------------------------------------------------------------------------------

HRESULT TAddressLabels::CreateWindow() {
  return guarded([&] {
    if (m_form.Exists()) return;
    TakeHostWindowAsLibraryOwner();
    // The window parents itself to the library-wide owner window.
    m_form.Create();
  });
}

HRESULT TAddressLabels::DestroyWindow() {
  return guarded([&] { m_form.Destroy(); });
}

HRESULT TAddressLabels::Show() {
  return guarded([&] { PrepareShow().show(); });
}

HRESULT TAddressLabels::ShowModal(guiw::ModalResult* result) {
  return guarded([&] {
    out(result) = guiw::resNone;
    *result = ShowModalResult(PrepareShow());
  });
}

// --- Cookies -----------------------------------------------------------------------------

HRESULT TAddressLabels::AddCookie(BSTR Name, BSTR Value) {
  return guarded([&] { m_form.Get().Cookies.Add(BstrText(Name), BstrText(Value)); });
}

HRESULT TAddressLabels::ClearCookies() {
  return guarded([&] { m_form.Get().Cookies.Clear(); });
}

// --- Properties --------------------------------------------------------------------------

// Texts whose change the window acts on; an unchanged value runs nothing.
#define QDX_ADDRESSLABELS_ACTIVE_TEXT(Name)                                     \
  HRESULT TAddressLabels::get_##Name(BSTR* value) {                             \
    return guarded([&] { clearedText(value) = NewBstr(m_form.Get().Name()); }); \
  }                                                                             \
  HRESULT TAddressLabels::put_##Name(BSTR value) {                              \
    return guarded([&] {                                                        \
      TFormAddressLabels& form = m_form.Get();                                  \
      const WideString text = BstrText(value);                                  \
      if (form.Name() != text) form.Set##Name(text);                            \
    });                                                                         \
  }
QDX_ADDRESSLABELS_ACTIVE_TEXT(ConnectionString)
QDX_ADDRESSLABELS_ACTIVE_TEXT(CurrentEntityID)
QDX_ADDRESSLABELS_ACTIVE_TEXT(CurrentEntityName)
QDX_ADDRESSLABELS_ACTIVE_TEXT(CurrentGroupName)
QDX_ADDRESSLABELS_ACTIVE_TEXT(CurrentEntityType)
QDX_ADDRESSLABELS_ACTIVE_TEXT(CurrentGroupType)
#undef QDX_ADDRESSLABELS_ACTIVE_TEXT

HRESULT TAddressLabels::get_CurrentGroupID(BSTR* value) {
  return guarded([&] { clearedText(value) = NewBstr(m_form.Get().CurrentGroupID); });
}

HRESULT TAddressLabels::put_CurrentGroupID(BSTR value) {
  return guarded([&] {
    TFormAddressLabels& form = m_form.Get();
    const WideString text = BstrText(value);
    if (form.CurrentGroupID != text) form.CurrentGroupID = text;
  });
}

#define QDX_ADDRESSLABELS_TEXT(Name)                                          \
  HRESULT TAddressLabels::get_##Name(BSTR* value) {                           \
    return guarded([&] { clearedText(value) = NewBstr(m_form.Get().Name); }); \
  }                                                                           \
  HRESULT TAddressLabels::put_##Name(BSTR value) {                            \
    return guarded([&] {                                                      \
      TFormAddressLabels& form = m_form.Get();                                \
      const WideString text = BstrText(value);                                \
      if (form.Name != text) form.Name = text;                                \
    });                                                                       \
  }
QDX_ADDRESSLABELS_TEXT(Password)
QDX_ADDRESSLABELS_TEXT(UserID)
QDX_ADDRESSLABELS_TEXT(UserName)
#undef QDX_ADDRESSLABELS_TEXT

HRESULT TAddressLabels::get_OwnerWnd(LONG* value) {
  return guarded([&] { out(value) = HandleToLong(LibraryOwnerWnd()); });
}

HRESULT TAddressLabels::put_OwnerWnd(LONG value) {
  return guarded([&] { SetLibraryOwnerWnd(LongToHandle(value)); });
}

HRESULT TAddressLabels::get_TransportType(guiw::TransportType* value) {
  return guarded(
      [&] { out(value) = static_cast<guiw::TransportType>(m_form.Get().TransportType()); });
}

HRESULT TAddressLabels::put_TransportType(guiw::TransportType value) {
  return guarded([&] {
    TFormAddressLabels& form = m_form.Get();
    // Stored only: the next different connection string binds its transport.
    const auto type = static_cast<TTransportType>(value);
    if (form.TransportType() != type) form.SetTransportType(type);
  });
}

HRESULT TAddressLabels::get_ShowMergeWith(VARIANT* value) {
  return guarded([&] {
    out(value);
    VariantOfShowMergeWith(m_form.Get().ShowMergeWith()).detach(value);
  });
}

HRESULT TAddressLabels::put_ShowMergeWith(VARIANT value) {
  return guarded([&] {
    TFormAddressLabels& form = m_form.Get();
    const Variant stored = VariantOfShowMergeWith(form.ShowMergeWith());
    if (!SameVariant(stored, value)) form.SetShowMergeWith(ShowMergeWithOf(value));
  });
}

}  // namespace qdx
