#include "ui/framework/com_boundary.h"

namespace qdx {

HRESULT SafeCallException(std::u16string_view source, REFIID iid) noexcept {
  return SafeCallPolicy::report(source, iid);
}

HRESULT EntryPointFailure() noexcept {
  return EntryPointPolicy::report({}, GUID_NULL);
}

}  // namespace qdx
