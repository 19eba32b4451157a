#include "fax/winfax/winfax_ui.h"

#include <memory>

#include "fax/common/fax_errors.h"
#include "fax/common/fax_program.h"
#include "fax/common/job_options_dialog.h"
#include "fax/winfax/winfax_info.h"
#include "fax/winfax/winfax_options_form.h"
#include "platform/com/bstr.h"
#include "ui/framework/show_modal_fix.h"

namespace qdx::fax {

const com::DispatchMap<TWinFaxUI>& TWinFaxUI::dispatchMap() {
  static const com::DispatchMap<TWinFaxUI> map{
      QDX_DISP_METHOD(TWinFaxUI, EditCoverPage),     QDX_DISP_METHOD(TWinFaxUI, RunFaxApp),
      QDX_DISP_METHOD(TWinFaxUI, RunFaxConfig),      QDX_DISP_METHOD(TWinFaxUI, ShowJobOptions),
      QDX_DISP_METHOD(TWinFaxUI, ShowAdminSettings), QDX_DISP_METHOD(TWinFaxUI, ShowUserSettings)};
  return map;
}

HRESULT TWinFaxUI::EditCoverPage(BSTR fileName) {
  return guarded([&] {
    const std::u16string name = Bstr::copyOf(fileName).str();
    std::u16string why;
    // The file name is one argument of the editor, whatever blanks it holds.
    if (!StartFaxProgram(TWinFaxInfo().GetCoverPageEditorPath(), {name}, &why))
      RaiseFaxError(kMsgEditCoverPage, feEditCoverPage, {name, why});
  });
}

HRESULT TWinFaxUI::RunFaxApp() {
  return guarded([&] {
    std::u16string why;
    if (!StartFaxProgram(TWinFaxInfo().GetMessageManagerPath(), {}, &why))
      RaiseFaxError("Unable to run the Message Manager. %s.", feRunFaxApp, {why});
  });
}

HRESULT TWinFaxUI::RunFaxConfig() {
  return guarded([&] { RaiseFaxError(kMsgRunFaxConfig, feUnsupported); });
}

HRESULT TWinFaxUI::ShowJobOptions(LONG ownerWnd, BSTR* jobOptions, LONG* result) {
  return guarded(
      [&] { return ShowJobOptionsDialog<TFormWinFaxOptions>(ownerWnd, jobOptions, result); });
}

HRESULT TWinFaxUI::ShowAdminSettings(LONG, BSTR*, LONG*) {
  return guarded([&] { RaiseFaxError(kMsgShowAdminSettings, feUnsupported); });
}

HRESULT TWinFaxUI::ShowUserSettings(LONG, BSTR, BSTR*, LONG*) {
  return guarded([&] { RaiseFaxError(kMsgShowUserSettings, feUnsupported); });
}

}  // namespace qdx::fax
