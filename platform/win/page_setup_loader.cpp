// The loader of the page set-up library; part of the platform's widgets library, so
// that loading it costs nothing until the dialog is made.
#include "platform/com/com_error.h"
#include "platform/win/library_loader.h"
#include "platform/win/page_setup.h"

namespace qdx {

std::unique_ptr<QDialog> CreatePageSetupDialog(const QString& printer, QWidget* parent) {
  static CreatePageSetupDialogFn entry = nullptr;  // GUI thread only
  if (!entry)
    entry = loadLibraryFunction<CreatePageSetupDialogFn>(
        platformLibraryPath(kPageSetupLibrary), kCreatePageSetupDialogEntry, "page set-up library");
  std::unique_ptr<QDialog> dialog(entry(&printer, parent));
  if (!dialog) throw ComError(E_FAIL, u"The page set-up library made no dialog.");
  return dialog;
}

}  // namespace qdx
