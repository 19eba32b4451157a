// The template editor's E-mail Options dialog: as a new template shows it, and with
// the CRM's own mail client, where only importance and read receipt can change.
#include <filesystem>
#include <functional>

#include "typelibs/qdxmmguiw.h"
#include "ui/templates/editor/email_options.h"

bool shootEmailOptions(const std::filesystem::path&,
                       const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  bool ok = true;
  {
    TFormEmailOptions options;
    options.SetReplyToName(u"Ann Archer <ann@example.com>");
    options.SetReplyToType(2);
    options.SetImportance(2);
    options.SetReadReceipt(true);
    options.SetEmailSystem(guiw::emailOutlook);
    options.show();
    ok &= shoot(options, QStringLiteral("TFormEmailOptions"));
  }
  {
    TFormEmailOptions options;
    options.SetEmailSystem(guiw::emailQuendrel);
    options.show();
    ok &= shoot(options, QStringLiteral("TFormEmailOptions_CrmMailClient"));
  }
  return ok;
}
