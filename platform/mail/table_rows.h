// The provider's tables (profiles, message stores, a message's recipients): a fixed
// list of rows that HrQueryAllRows reads through a private interface. One apartment
// thread.
#pragma once

#include <vector>

#include "platform/com/object.h"
#include "platform/mail/mapi.h"

namespace qdx::mail {

// Lets HrQueryAllRows find the rows of a table of this provider.
struct ITableRows : IUnknown {
  QDX_INTERFACE_ID("{7B1E5C2A-3D4F-4A6B-9C8D-0E1F2A3B4C5D}");
  virtual const std::vector<PropMap>& rows() const = 0;

 protected:
  ~ITableRows() = default;
};

class RowsTable final : public ComObject<IMAPITable, ITableRows> {
 public:
  explicit RowsTable(std::vector<PropMap> rows) : m_rows(std::move(rows)) {}
  const std::vector<PropMap>& rows() const override { return m_rows; }
  // A fixed list fails nothing, so it keeps no error.
  HRESULT STDMETHODCALLTYPE GetLastError(HRESULT, ULONG, MAPIERROR** error) override {
    if (!error) return MAPI_E_INVALID_PARAMETER;
    *error = nullptr;
    return S_OK;
  }

 private:
  std::vector<PropMap> m_rows;
};

}  // namespace qdx::mail
