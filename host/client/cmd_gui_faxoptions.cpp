// qdxhost gui faxoptions [--provider CLSID]: the fax options window as the web client
// shows it before a fax from a template, over the named fax provider (the fax
// service's by default), with the choices printed.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "host/client/gui_fax_provider.h"
#include "host/client/gui_session.h"
#include "host/client/host_command.h"
#include "host/client/scoped_window.h"
#include "host/crmdb/crm_database.h"
#include "platform/base/unicode.h"
#include "platform/com/guid.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "typelibs/qdxfaxw.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::host {
namespace {

constexpr CommandOption kOptions[] = {
    {"--provider", "CLSID", "the fax provider's class id (default: the fax service's)"},
};

std::u16string providerOption(std::span<const std::string> args) {
  const ParsedArgs parsed = parseArgs(args, kOptions);
  if (!parsed.operands().empty())
    throw UsageError{"unknown argument '" + parsed.operands().front() + "'"};
  if (!parsed.has("--provider")) return guidToString(faxw::CLSID_FaxProvider);
  return checkedFaxProvider(parsed.value("--provider"), "--provider");
}

void print(const char* label, const std::u16string& value) {
  std::printf("%s: %s\n", label, printable(value).c_str());
}

int faxOptions(GuiSession&, std::span<const std::string> args) {
  const std::u16string provider = providerOption(args);
  const LateBound options(createInstanceByName(guiw::kfFaxOptionsProgId).query<IDispatch>());
  options.call(u"CreateWindow");
  const ScopedWindow destroyAtEnd(options);
  options.put(u"FaxProvider", Variant(provider));
  options.put(u"UserID", Variant(utf8ToUtf16(crmdb::kAdminUserId)));
  if (options.call(u"ShowModal").toInt32() != guiw::resOk) {
    std::printf("canceled\n");
    return kExitCanceled;
  }
  print("subject", options.get(u"Subject").toString());
  print("cover page", options.get(u"CoverPage").toString());
  print("message", options.get(u"MessageText").toString());
  print("job options", options.get(u"FaxJobOptions").toString());
  return 0;
}

}  // namespace
}  // namespace qdx::host

QDX_GUI_COMMAND(faxoptions, "faxoptions", "[--provider CLSID]",
                "the fax delivery options (subject, cover page, message) for a provider",
                qdx::host::kOptions, qdx::host::faxOptions)
