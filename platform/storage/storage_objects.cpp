#include "platform/storage/storage_objects.h"

#include <cstring>

namespace qdx::storage {

HRESULT fillStat(STATSTG* out, const std::u16string& name, DWORD type, const EntryInfo& info,
                 DWORD mode, DWORD flag) {
  std::memset(out, 0, sizeof *out);
  if (!(flag & STATFLAG_NONAME)) {
    auto* text = static_cast<WCHAR*>(CoTaskMemAlloc((name.size() + 1) * sizeof(WCHAR)));
    if (!text) return STG_E_INSUFFICIENTMEMORY;
    std::memcpy(text, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    out->pwcsName = text;
  }
  out->type = type;
  out->cbSize = info.size;
  out->mtime = info.mtime;
  out->ctime = info.ctime;
  out->grfMode = mode;
  out->clsid = info.clsid;
  out->grfStateBits = info.stateBits;
  return S_OK;
}

}  // namespace qdx::storage
