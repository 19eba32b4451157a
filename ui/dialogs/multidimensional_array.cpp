#include "ui/dialogs/multidimensional_array.h"

#include "platform/com/com_error.h"

namespace qdx {

const TQuendrelComClass& TMultidimensionalArray::Class() {
  return ComClassOf<TMultidimensionalArray>("TMultidimensionalArray");
}

const com::DispatchMap<TMultidimensionalArray>& TMultidimensionalArray::dispatchMap() {
  using T = TMultidimensionalArray;
  static const com::DispatchMap<T> map{
      QDX_DISP_METHOD(T, GetValue), QDX_DISP_METHOD(T, SetValue), QDX_DISP_GET(T, ColumnCount),
      QDX_DISP_GET(T, RowCount),    QDX_DISP_METHOD(T, Resize),   QDX_DISP_GET(T, OleArray),
  };
  return map;
}

SafeArray TMultidimensionalArray::NewTable(LONG rowCount, LONG columnCount) {
  if (rowCount < 0 || columnCount < 0) throw ComError(E_INVALIDARG);
  return SafeArray(VT_VARIANT, {SAFEARRAYBOUND{static_cast<ULONG>(rowCount), 0},
                                SAFEARRAYBOUND{static_cast<ULONG>(columnCount), 0}});
}

void TMultidimensionalArray::Initialize() {
  TQuendrelAutoClass::Initialize();
  m_table = NewTable(1, 1);
}

HRESULT TMultidimensionalArray::GetValue(LONG row, LONG column, VARIANT* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    m_table.getVariant({row, column}).detach(value);
  });
}

HRESULT TMultidimensionalArray::SetValue(LONG row, LONG column, VARIANT value) {
  return guarded([&] { m_table.putVariant({row, column}, value); });
}

HRESULT TMultidimensionalArray::get_ColumnCount(LONG* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = m_table.upperBound(2) + 1;
  });
}

HRESULT TMultidimensionalArray::get_RowCount(LONG* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    *value = m_table.upperBound(1) + 1;
  });
}

HRESULT TMultidimensionalArray::Resize(LONG rowCount, LONG columnCount) {
  return guarded([&] {
    m_table = NewTable(rowCount, columnCount);  // the old table stays when this fails
  });
}

HRESULT TMultidimensionalArray::get_OleArray(VARIANT* value) {
  return guarded([&] {
    if (!value) throw ComError(E_POINTER);
    SafeArray copy(m_table);
    VariantInit(value);
    value->vt = VT_ARRAY | VT_VARIANT;
    value->parray = copy.detach();
  });
}

void RegisterMultidimensionalArrayFactory() {
  CreateFactory<TQuendrelAutoObjectFactory>(QuendrelComServer(), TMultidimensionalArray::Class(),
                                            guiw::CLSID_MultidimensionalArray, ciMultiInstance,
                                            tmApartment);
}

}  // namespace qdx
