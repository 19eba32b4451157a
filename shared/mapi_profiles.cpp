#include "shared/mapi_profiles.h"

#include "platform/mail/mapi.h"
#include "shared/mapi_loader.h"

namespace qdx {

using namespace qdx::mail;

namespace {
using MAPIInitializeFn = HRESULT (*)(void*);
using MAPIUninitializeFn = void (*)();
using MAPIAdminProfilesFn = HRESULT (*)(ULONG, IProfAdmin**);
using HrQueryAllRowsFn = HRESULT (*)(IMAPITable*, SPropTagArray*, void*, void*, LONG, SRowSet**);
using FreeProwsFn = void (*)(SRowSet*);
}  // namespace

TMAPIProfiles::TMAPIProfiles() {
  const auto init = reinterpret_cast<MAPIInitializeFn>(MapiEntryPoint("MAPIInitialize"));
  if (!init || MapiBitnessMismatch() || FAILED(init(nullptr))) return;
  const auto admin = reinterpret_cast<MAPIAdminProfilesFn>(MapiEntryPoint("MAPIAdminProfiles"));
  const auto query = reinterpret_cast<HrQueryAllRowsFn>(MapiEntryPoint("HrQueryAllRows"));
  const auto freeRows = reinterpret_cast<FreeProwsFn>(MapiEntryPoint("FreeProws"));
  if (!MapiEntryPoint("MAPIUninitialize") || !admin || !query) return;
  ComPtr<IProfAdmin> profiles;
  if (FAILED(admin(0, profiles.put())) || !profiles) return;
  ComPtr<IMAPITable> table;
  if (FAILED(profiles->GetProfileTable(0, table.put())) || !table) return;
  struct {
    ULONG cValues;
    ULONG aulPropTag[2];
  } columns{2, {propTag(PT_STRING8, propId(PR_DISPLAY_NAME)), PR_DEFAULT_PROFILE}};
  SRowSet* rows = nullptr;
  if (FAILED(query(table.get(), reinterpret_cast<SPropTagArray*>(&columns), nullptr, nullptr, 0,
                   &rows)) ||
      !rows)
    return;
  for (ULONG i = 0; i < rows->cRows; ++i) {
    const SRow& row = rows->aRow[i];
    if (row.cValues < 2) continue;
    const SPropValue& name = row.lpProps[0];
    Names.push_back(propType(name.ulPropTag) == PT_STRING8 && name.Value.lpszA ? name.Value.lpszA
                                                                               : "");
    const SPropValue& isDefault = row.lpProps[1];
    if (propType(isDefault.ulPropTag) == PT_BOOLEAN && isDefault.Value.b)
      m_defaultIndex = static_cast<int>(Names.size()) - 1;  // the last default wins
  }
  if (freeRows) freeRows(rows);
}

TMAPIProfiles::~TMAPIProfiles() {
  if (MapiBitnessMismatch()) return;
  if (const auto done = reinterpret_cast<MAPIUninitializeFn>(MapiEntryPoint("MAPIUninitialize")))
    done();
}

}  // namespace qdx
