// What the engine's COM objects share: the base of their automation objects (type
// information from QDXMMEngineW, the stock server's error boundary) and, for the
// classes page script may create, IObjectSafety answered by a script-safety
// companion set safe for untrusted callers and data. One apartment thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/server/automation.h"
#include "shared/safe_script_object.h"
#include "typelibs/qdxmmenginew.h"

namespace qdx::engine {

template <typename Derived, typename Iface, bool Safe = false, typename... Extra>
class TEngineAutoObject : public TSafeScriptAutoObject<Derived, Iface, Safe, Extra...> {
 public:
  static const tlb::LibraryDef& typeLibrary() { return enginew::typeLibrary(); }

 protected:
  explicit TEngineAutoObject(std::initializer_list<IID> events = {})
      : TSafeScriptAutoObject<Derived, Iface, Safe, Extra...>(events) {}
};

}  // namespace qdx::engine
