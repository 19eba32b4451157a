#include "shared/safe_script_object.h"

namespace qdx {

bool TSafeScriptObject::ownerAnswers(REFIID riid) const {
  if (!m_owner) return false;
  ComPtr<IUnknown> answer;
  return SUCCEEDED(m_owner->QueryInterface(riid, answer.putVoid())) && answer;
}

HRESULT TSafeScriptObject::GetInterfaceSafetyOptions(REFIID riid, DWORD* pdwSupportedOptions,
                                                     DWORD* pdwEnabledOptions) {
  if (!pdwSupportedOptions || !pdwEnabledOptions) return E_POINTER;
  if (!ownerAnswers(riid)) return E_NOINTERFACE;
  *pdwSupportedOptions = kSupportedOptions;
  *pdwEnabledOptions = m_enabled;
  return S_OK;
}

HRESULT TSafeScriptObject::SetInterfaceSafetyOptions(REFIID riid, DWORD dwOptionSetMask,
                                                     DWORD dwEnabledOptions) {
  if (!ownerAnswers(riid)) return E_NOINTERFACE;
  const bool maskSupported = (dwOptionSetMask & ~kSupportedOptions) == 0;
  const bool alreadyEnabled = (dwEnabledOptions & ~m_enabled) == 0;
  return maskSupported && alreadyEnabled ? S_OK : E_FAIL;
}

}  // namespace qdx
