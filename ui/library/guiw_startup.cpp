#include "ui/library/guiw_startup.h"

#include "platform/base/unicode.h"
#include "platform/com/typeinfo.h"
#include "platform/win/event_guard.h"
#include "platform/win/message.h"
#include "shared/browser_window.h"
#include "shared/terminal_services.h"
#include "shared/transfer.h"
#include "shared/translator.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/edit_merged_docs.h"
#include "ui/dialogs/mr_pick_list_items.h"
#include "ui/dialogs/multidimensional_array.h"
#include "ui/dialogs/progress_dlg.h"
#include "ui/dialogs/select_address_type.h"
#include "ui/dialogs/select_name.h"
#include "ui/dialogs/select_names.h"
#include "ui/dialogs/select_printer.h"
#include "ui/framework/attachments_data.h"
#include "ui/framework/com_obj_ex.h"
#include "ui/framework/com_serv_ex.h"
#include "ui/framework/exception_hook.h"
#include "ui/framework/word_outlook_checks.h"
#include "ui/frontend/browser/qdx_browser_helper.h"
#include "ui/frontend/doors/address_labels_object.h"
#include "ui/frontend/doors/mail_merge.h"
#include "ui/frontend/doors/sales_library_object.h"
#include "ui/frontend/doors/template_editor_object.h"
#include "ui/frontend/fax/fax_options.h"
#include "ui/frontend/scripting/mail_merge_gui.h"
#include "ui/frontend/scripting/page_script_objects.h"
#include "ui/library/guiw_forms.h"

namespace qdx {
namespace {

UINT g_startWalking = 0;

void startComServer() {
  QuendrelFrameworkStart();
  // The type library travels inside the library's file.
  declareModuleTypeLib(guiw::typeLibrary(), utf16ToUtf8(QuendrelComServer().GetServerFileName()));
}
// Every class factory goes before the class manager.
void stopComServer() {
  QuendrelComClassManager().FreeFactories();
}

void startStreamingClasses() {
  RegisterAttachmentsDataClasses();
  RegisterMRPickListItemsClasses();
}
// The table is the process's: every class of this library leaves it with the library,
// the transfers' too.
void stopStreamingClasses() {
  static const int anchor = 0;
  vcl::UnRegisterModuleClasses(&anchor);
}

void startOwnerWindow() {
  InitializeOwnerWindow();
}
void startRemoteSession() {
  InTerminalSession();
}
void startWalkingMessage() {
  g_startWalking = RegisterWindowMessageW(u"Quendrel.WM_USER_STARTWALKING");
}
// Help hooks the application's widgets: it starts with the forms.
void startHelpFolder() {
  StartGuiwFormsStep(gfsHelpFolder);
}
void startHelpHandler() {
  StartGuiwFormsStep(gfsHelpHandler);
}
void stopHelpHandler() {
  StopGuiwFormsStep(gfsHelpHandler);
}

// The factories of the classes that show forms: their objects come from the forms library.
void registerMailMerge() {
  RegisterMailMergeFactory(GuiwFormsClassOf<TMailMerge>("TMailMerge"));
}
void registerSalesLibrary() {
  RegisterSalesLibraryFactory(GuiwFormsClassOf<TSalesLibrary>("TSalesLibrary"));
}
void registerTemplateEditor() {
  RegisterTemplateEditorFactory(GuiwFormsClassOf<TTemplateEditorObject>("TTemplateEditorObject"));
}
void registerAddressLabels() {
  RegisterAddressLabelsFactory(GuiwFormsClassOf<TAddressLabels>("TAddressLabels"));
}
void registerMailMergeGUI() {
  RegisterMailMergeGUIFactory(GuiwFormsClassOf<TMailMergeGUI>("TMailMergeGUI"));
}
void registerSelectAddressType() {
  RegisterSelectAddressTypeFactory(GuiwFormsClassOf<TSelectAddressType>("TSelectAddressType"));
}
void registerFaxOptions() {
  RegisterfFaxOptionsFactory(GuiwFormsClassOf<TfFaxOptions>("TfFaxOptions"));
}
void registerEditMergedDocs() {
  RegisterEditMergedDocsFactory(GuiwFormsClassOf<TEditMergedDocs>("TEditMergedDocs"));
}
void registerProgressDlg() {
  RegisterProgressDlgFactory(GuiwFormsClassOf<TProgressDlg>("TProgressDlg"));
}
void registerSelectName() {
  RegisterSelectNameFactory(GuiwFormsClassOf<TSelectName>("TSelectName"));
}
void registerSelectEmailNames() {
  RegisterSelectEmailNamesFactory(GuiwFormsClassOf<TSelectEmailNames>("TSelectEmailNames"));
}
void registerSelectPrinter() {
  RegisterSelectPrinterFactory(GuiwFormsClassOf<TSelectPrinter>("TSelectPrinter"));
}

// A step without actions is the place of a unit that is not part of this library yet;
// its name says which.
constexpr TStartupStep kSteps[] = {
    {"ExceptionHook", ExceptionHookInstall, ExceptionHookRemove},
    {"ComServEx", startComServer, stopComServer},
    {"Factory bho.qdxmm (page-script root object)", RegisterPageScriptFactories, nullptr},
    {"Factory browser helper object", RegisterBrowserHelperFactory, StopBrowserHelperFramework},
    {"ThreadWindowLock", nullptr, nullptr},
    {"PathTables", nullptr, nullptr},  // made on first use, freed with the library
    {"Translator", TranslatorStartup, TranslatorShutdown},
    {"Streaming classes: TAttachmentsData, TMRPickListItems", startStreamingClasses,
     stopStreamingClasses},
    {"OwnerWindow", startOwnerWindow, nullptr},
    {"EventGuard", InstallEventGuard, RemoveEventGuard},
    // Loaded with the Outlook flags on first use (mapi_loader.h): the provider brings
    // the whole mail stack, which a job that sends no mail never needs.
    {"MapiProvider", nullptr, nullptr},
    {"WordOutlookChecks", StartComForLibrary, StopComForLibrary},
    {"RemoteSession", startRemoteSession, nullptr},
    // The cookies, the data binder's classes and the sales-library file transfers too.
    {"Transfers", RegisterTransferClasses, nullptr},
    {"TimeZones", nullptr, nullptr},  // the converter is chosen on first use
    {"Factory MailMerge", registerMailMerge, nullptr},
    {"Factory SalesLibrary", registerSalesLibrary, nullptr},
    {"Factory TemplateEditor", registerTemplateEditor, nullptr},
    {"Factory AddressLabels", registerAddressLabels, nullptr},
    {"Quendrel.WM_USER_STARTWALKING", startWalkingMessage, nullptr},
    {"Factory MailMergeGUI", registerMailMergeGUI, nullptr},
    {"Factory SelectAddressType", registerSelectAddressType, nullptr},
    {"Factory fFaxOptions", registerFaxOptions, nullptr},
    {"Factory EditMergedDocs", registerEditMergedDocs, nullptr},
    {"Factory ProgressDlg", registerProgressDlg, nullptr},
    {"HelpFolder", startHelpFolder, nullptr},
    {"Factory SelectName", registerSelectName, nullptr},
    {"Factory SelectEmailNames", registerSelectEmailNames, nullptr},
    {"Factory SelectPrinter", registerSelectPrinter, nullptr},
    {"Factory MultidimensionalArray", RegisterMultidimensionalArrayFactory, nullptr},
    {"HelpHandler", startHelpHandler, stopHelpHandler},
};

}  // namespace

std::span<const TStartupStep> GuiwStartupSteps() {
  return kSteps;
}

TLibraryStartup& GuiwLibrary() {
  static TLibraryStartup library(kSteps);
  return library;
}

UINT GuiwStartWalkingMessage() {
  return g_startWalking;
}

}  // namespace qdx
