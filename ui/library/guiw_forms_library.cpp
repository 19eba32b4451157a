// libqdxguiwforms.so: the forms of QDXMMGUIW and every class whose objects show them,
// loaded by QDXMMGUIW when the first such object is made (guiw_forms.h). It holds no
// state of the library's own: the class manager, the server, the translator and the
// exception reporter are QDXMMGUIW's, which it links. Linked with --wrap=__cxa_throw
// as QDXMMGUIW is, so that exceptions raised in the forms reach the same reporter.
#include <cstring>
#include <filesystem>

#include "platform/win/files.h"
#include "ui/dialogs/edit_merged_docs.h"
#include "ui/dialogs/progress_dlg.h"
#include "ui/dialogs/select_address_type.h"
#include "ui/dialogs/select_name.h"
#include "ui/dialogs/select_names.h"
#include "ui/dialogs/select_printer.h"
#include "ui/framework/mm_help.h"
#include "ui/frontend/doors/address_labels_object.h"
#include "ui/frontend/doors/mail_merge.h"
#include "ui/frontend/doors/sales_library_object.h"
#include "ui/frontend/doors/template_editor_object.h"
#include "ui/frontend/fax/fax_options.h"
#include "ui/frontend/scripting/mail_merge_gui.h"
#include "ui/library/guiw_forms.h"

namespace qdx {
namespace {

using ClassFn = const TQuendrelComClass& (*)();

// Every class whose factory QDXMMGUIW gives a forms record (guiw_startup.cpp).
constexpr ClassFn kClasses[] = {
    &TMailMerge::Class,     &TSalesLibrary::Class,     &TTemplateEditorObject::Class,
    &TAddressLabels::Class, &TMailMergeGUI::Class,     &TSelectAddressType::Class,
    &TfFaxOptions::Class,   &TEditMergedDocs::Class,   &TProgressDlg::Class,
    &TSelectName::Class,    &TSelectEmailNames::Class, &TSelectPrinter::Class,
};

std::filesystem::path libraryFolder() {
  static const int anchor = 0;
  return modulePath(&anchor).parent_path();
}

void startStep(int step) {
  switch (step) {
    case gfsHelpFolder:
      HelpStartup(libraryFolder());
      break;
    case gfsHelpHandler:
      SetHelpHandler();
      SetHelpFile(kHelpFileName);
      break;
  }
}

void stopStep(int step) {
  if (step == gfsHelpHandler) HelpShutdown();
}

// The steps stop before this library's own objects are destroyed: QDXMMGUIW, which it
// links, unloads after it.
__attribute__((destructor)) void unloadForms() {
  StopGuiwFormsSteps();
}

}  // namespace
}  // namespace qdx

extern "C" __attribute__((visibility("default"))) qdx::TQuendrelComObject* qdxGuiwFormsCreate(
    const char* className) {
  for (qdx::ClassFn classOf : qdx::kClasses) {
    const qdx::TQuendrelComClass& comClass = classOf();
    if (std::strcmp(comClass.name, className) == 0) return comClass.create().release();
  }
  return nullptr;
}

extern "C" __attribute__((visibility("default"))) void qdxGuiwFormsStep(int step, bool start) {
  if (start)
    qdx::startStep(step);
  else
    qdx::stopStep(step);
}
