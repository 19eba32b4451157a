// The MAPI provider's profile administration: one profile, the store's user's,
// which is the default; its table is read with HrQueryAllRows and freed with
// FreeProws. Nothing can be created, copied or changed.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/code_page.h"
#include "platform/com/object.h"
#include "platform/mail/mapi.h"
#include "platform/mail/mapi_memory.h"
#include "platform/mail/mapi_message.h"
#include "platform/mail/table_rows.h"

namespace qdx::mail::server {
namespace {

std::vector<PropMap> profileRows() {
  PropMap row;
  setProp(row, PR_DISPLAY_NAME, std::u16string(kProfileName));
  setProp(row, PR_DEFAULT_PROFILE, true);
  return {row};
}

// A row passes a property restriction when its value equals the restriction's.
bool matches(const PropMap& row, const SRestriction* restriction) {
  if (!restriction) return true;
  const SPropertyRestriction& r = restriction->res.resProperty;
  const StoredProp* stored = findProp(row, r.ulPropTag);
  if (!stored || !r.lpProp) return false;
  switch (propType(r.ulPropTag)) {
    case PT_BOOLEAN:
      return std::holds_alternative<bool>(stored->value) &&
             std::get<bool>(stored->value) == (r.lpProp->Value.b != 0);
    case PT_LONG:
      return std::holds_alternative<int32_t>(stored->value) &&
             std::get<int32_t>(stored->value) == r.lpProp->Value.l;
    default:
      return false;
  }
}

bool supported(const SRestriction* restriction) {
  if (!restriction) return true;
  if (restriction->rt != RES_PROPERTY || restriction->res.resProperty.relop != RELOP_EQ)
    return false;
  const ULONG type = propType(restriction->res.resProperty.ulPropTag);
  return type == PT_BOOLEAN || type == PT_LONG;
}

class ProfileAdmin final : public ComObject<IProfAdmin> {
 public:
  HRESULT STDMETHODCALLTYPE GetLastError(HRESULT, ULONG, MAPIERROR** error) override {
    if (error) *error = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetProfileTable(ULONG, IMAPITable** table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = makeObject<RowsTable>(profileRows()).detach();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateProfile(char*, char*, uintptr_t, ULONG) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT STDMETHODCALLTYPE DeleteProfile(char*, ULONG) override { return MAPI_E_NO_SUPPORT; }
  HRESULT STDMETHODCALLTYPE ChangeProfilePassword(char*, char*, char*, ULONG) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT STDMETHODCALLTYPE CopyProfile(char*, char*, char*, uintptr_t, ULONG) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT STDMETHODCALLTYPE RenameProfile(char*, char*, char*, uintptr_t, ULONG) override {
    return MAPI_E_NO_SUPPORT;
  }
  HRESULT STDMETHODCALLTYPE SetDefaultProfile(char*, ULONG) override { return MAPI_E_NO_SUPPORT; }
  HRESULT STDMETHODCALLTYPE AdminServices(char*, char*, uintptr_t, ULONG,
                                          IUnknown** admin) override {
    if (admin) *admin = nullptr;
    return MAPI_E_NO_SUPPORT;
  }
};

}  // namespace
}  // namespace qdx::mail::server

using namespace qdx::mail;

extern "C" __attribute__((visibility("default"))) HRESULT MAPIAdminProfiles(ULONG,
                                                                            IProfAdmin** admin) {
  if (!admin) return MAPI_E_INVALID_PARAMETER;
  *admin = qdx::makeObject<qdx::mail::server::ProfileAdmin>().detach();
  return S_OK;
}

extern "C" __attribute__((visibility("default"))) void FreeProws(SRowSet* rows) {
  if (!rows) return;
  for (ULONG i = 0; i < rows->cRows; ++i) MAPIFreeBuffer(rows->aRow[i].lpProps);
  MAPIFreeBuffer(rows);
}

// All rows of a table of this provider with the given columns (none: each row's
// own) that pass the restriction: a property equal to a Boolean or 32-bit value is the one kind
// served. A sort order is not supported: the tables here are a row or two long.
extern "C" __attribute__((visibility("default"))) HRESULT HrQueryAllRows(IMAPITable* table,
                                                                         SPropTagArray* columns,
                                                                         void* restriction,
                                                                         void* sortOrder, LONG,
                                                                         SRowSet** result) {
  if (!table || !result) return MAPI_E_INVALID_PARAMETER;
  *result = nullptr;
  const auto* filter = static_cast<const SRestriction*>(restriction);
  if (sortOrder || !qdx::mail::server::supported(filter)) return MAPI_E_NO_SUPPORT;
  qdx::ComPtr<qdx::mail::ITableRows> source;
  if (FAILED(table->QueryInterface(qdx::mail::ITableRows::iid, source.putVoid())))
    return MAPI_E_NO_SUPPORT;
  const auto& rows = source->rows();
  void* block = nullptr;
  if (MAPIAllocateBuffer(static_cast<ULONG>(sizeof(ULONG) * 2 + sizeof(SRow) * rows.size()),
                         &block) != S_OK)
    return MAPI_E_NOT_ENOUGH_MEMORY;
  auto* set = static_cast<SRowSet*>(block);
  set->cRows = 0;
  for (const PropMap& row : rows) {
    if (!qdx::mail::server::matches(row, filter)) continue;
    // Without columns, the table's own: every property of the row.
    std::vector<ULONG> tags;
    if (columns) {
      tags.assign(columns->aulPropTag, columns->aulPropTag + columns->cValues);
    } else {
      for (const auto& [id, prop] : row) tags.push_back(propTag(prop.type, id));
    }
    void* props = nullptr;
    if (MAPIAllocateBuffer(
            static_cast<ULONG>(sizeof(SPropValue) * std::max<size_t>(tags.size(), 1)), &props) !=
        S_OK) {
      FreeProws(set);
      return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    auto* values = static_cast<SPropValue*>(props);
    for (size_t c = 0; c < tags.size(); ++c)
      copyPropValue(tags[c], findProp(row, tags[c]), values, values[c]);
    set->aRow[set->cRows++] = SRow{0, static_cast<ULONG>(tags.size()), values};
  }
  *result = set;
  return S_OK;
}
