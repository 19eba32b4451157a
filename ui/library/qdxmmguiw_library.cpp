// QDXMMGUIW: the user-interface library as an in-process server of its own
// framework. Loading it declares its type library and creates its class factories;
// the four exports answer from the framework's class manager.
#include "platform/base/unicode.h"
#include "platform/com/typeinfo.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/multidimensional_array.h"
#include "ui/framework/com_serv_ex.h"

namespace qdx {
namespace {

bool StartLibrary() {
  // The type library travels inside the library's file.
  declareModuleTypeLib(guiw::qdxMMGUIWTypeLibrary(),
                       utf16ToUtf8(QuendrelComServer().GetServerFileName()));
  RegisterMultidimensionalArrayFactory();
  return true;
}

[[maybe_unused]] const bool g_started = StartLibrary();

}  // namespace
}  // namespace qdx

QDX_QUENDREL_SERVER_EXPORTS();
