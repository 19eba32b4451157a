// The page set-up dialog of a printer queue. Qt's print support comes with it in a
// library of its own (kPageSetupLibrary, beside the platform library), loaded the
// first time the dialog is made, so that the libraries that show it now and then do
// not load print support with every job they run. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

namespace qdx {

inline constexpr char kPageSetupLibrary[] = "libqdxpagesetup.so";

// A page set-up dialog (a QPageSetupDialog) for the queue printer, its own printer
// kept with it; the caller shows it and owns it. Throws ComError naming the library
// when it cannot be loaded.
std::unique_ptr<QDialog> CreatePageSetupDialog(const QString& printer, QWidget* parent);

// The library's entry point, with C linkage so that it is found by name.
using CreatePageSetupDialogFn = QDialog* (*)(const QString* printer, QWidget* parent);
inline constexpr char kCreatePageSetupDialogEntry[] = "QdxCreatePageSetupDialog";

}  // namespace qdx
