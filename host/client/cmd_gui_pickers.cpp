// qdxhost gui select-printer and gui address-type: the library's printer and
// address-type questions, as a host asks them during a merge, with the choice printed.
#include <cstdio>
#include <string>

#include "host/client/gui_session.h"
#include "host/client/host_command.h"
#include "host/client/scoped_window.h"
#include "host/crmdb/crm_database.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::host {
namespace {

LateBound create(const char16_t* progId) {
  return LateBound(createInstanceByName(progId).query<IDispatch>());
}

void noArguments(std::span<const std::string> args) {
  const ParsedArgs parsed = parseArgs(args, {});
  if (!parsed.operands().empty())
    throw UsageError{"unknown argument '" + parsed.operands().front() + "'"};
}

int selectPrinter(GuiSession&, std::span<const std::string> args) {
  noArguments(args);
  const LateBound picker = create(guiw::kSelectPrinterProgId);
  picker.call(u"CreateWindow", {Variant(0)});
  const ScopedWindow destroyAtEnd(picker);
  const int result = picker.call(u"ShowModal").toInt32();
  if (result != guiw::resOk) {
    std::printf("canceled\n");
    return kExitCanceled;
  }
  std::printf("printer: %s\n", printable(picker.get(u"SelectedPrinter").toString()).c_str());
  return 0;
}

int addressType(GuiSession& session, std::span<const std::string> args) {
  noArguments(args);
  const LateBound picker = create(guiw::kSelectAddressTypeProgId);
  picker.call(u"CreateWindow");
  const ScopedWindow destroyAtEnd(picker);
  picker.put(u"TransportType", Variant(1));  // native
  picker.put(u"ConnectionString", Variant(session.connection()));
  picker.put(u"UserID", Variant(utf8ToUtf16(crmdb::kAdminUserId)));
  const int result = picker.call(u"ShowModal").toInt32();
  if (result != guiw::resOk) {
    std::printf("canceled\n");
    return kExitCanceled;
  }
  switch (picker.get(u"SelectedAddressType").toInt32()) {
    case 1:
      std::printf("address: shipping\n");
      break;
    case 2:
      std::printf("address: other: %s (%d)\n",
                  printable(picker.get(u"OtherAddressText").toString()).c_str(),
                  picker.get(u"OtherAddressID").toInt32());
      break;
    default:
      std::printf("address: primary\n");
      break;
  }
  return 0;
}

}  // namespace
}  // namespace qdx::host

QDX_GUI_COMMAND(select_printer, "select-printer", "", "the printer picker (the CUPS queues)", {},
                qdx::host::selectPrinter)
QDX_GUI_COMMAND(address_type, "address-type", "",
                "the address-type question: primary, shipping or another address", {},
                qdx::host::addressType)
