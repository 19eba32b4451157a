// The framer control's server exports: the control class under its ProgID.
#include "host/framer/framer.h"
#include "platform/com/server/class_factory.h"

namespace qdx::framer::standin {
namespace {

com::ServerModule& module() {
  static com::ServerModule instance(framerTypeLibrary(),
                                    {{CLSID_FramerControl, kProgId, u"Document framer control",
                                      &com::createObject<FramerControl>}});
  return instance;
}

}  // namespace
}  // namespace qdx::framer::standin

using qdx::framer::standin::module;

QDX_DEFINE_SERVER_EXPORTS(module);
