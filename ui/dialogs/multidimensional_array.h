// TMultidimensionalArray: the table of variants, rows by columns (both from 0), that
// crosses the COM boundary between the libraries and the host inside events. A new
// object holds one empty cell. Apartment-threaded: one thread at a time.
#pragma once

#include "platform/com/safearray.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/auto_obj_ex.h"

namespace qdx {

class TMultidimensionalArray final
    : public TQuendrelAutoClass<TMultidimensionalArray, TQuendrelAutoObject,
                                guiw::IMultidimensionalArray> {
 public:
  static const TQuendrelComClass& Class();
  static const com::DispatchMap<TMultidimensionalArray>& dispatchMap();

  HRESULT STDMETHODCALLTYPE GetValue(LONG row, LONG column, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE SetValue(LONG row, LONG column, VARIANT value) override;
  HRESULT STDMETHODCALLTYPE get_ColumnCount(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_RowCount(LONG* value) override;
  HRESULT STDMETHODCALLTYPE Resize(LONG rowCount, LONG columnCount) override;
  HRESULT STDMETHODCALLTYPE get_OleArray(VARIANT* value) override;

 protected:
  void Initialize() override;

 private:
  static SafeArray NewTable(LONG rowCount, LONG columnCount);

  // Dimension 1 the rows, dimension 2 the columns; elements VT_VARIANT.
  SafeArray m_table;
};

// Makes the class's factory (multi-instance, apartment-threaded); at library start.
void RegisterMultidimensionalArrayFactory();

}  // namespace qdx
