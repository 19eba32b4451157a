// libqdxpagesetup.so: Qt's page set-up dialog for a printer queue (page_setup.h).
#include <QPageSetupDialog>
#include <QPrinter>

#include "platform/win/page_setup.h"

namespace {

// The printer is made, and named, before the dialog that is given it, and goes with it.
struct OwnPrinter {
  explicit OwnPrinter(const QString& name) { m_printer.setPrinterName(name); }
  QPrinter m_printer;
};

class PrinterPageSetup : private OwnPrinter, public QPageSetupDialog {
 public:
  PrinterPageSetup(const QString& name, QWidget* parent)
      : OwnPrinter(name), QPageSetupDialog(&m_printer, parent) {}
};

}  // namespace

extern "C" __attribute__((visibility("default"))) QDialog* QdxCreatePageSetupDialog(
    const QString* printer, QWidget* parent) {
  return new PrinterPageSetup(*printer, parent);
}
