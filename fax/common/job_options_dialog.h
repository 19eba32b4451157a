// The job-options dialog of a fax provider, run the same way by both: the form is
// given the options XML it was passed (none: its defaults) and, when the user
// answers OK (1), the XML is replaced by the edited options. GUI thread.
#pragma once

#include "fax/common/fax_program.h"
#include "platform/com/bstr.h"
#include "ui/framework/show_modal_fix.h"

namespace qdx::fax {

template <typename Form>
HRESULT ShowJobOptionsDialog(LONG ownerWnd, BSTR* jobOptions, LONG* result) {
  if (!jobOptions || !result) return E_POINTER;
  Form form(FaxDialogParent(ownerWnd));
  const std::u16string given = Bstr::copyOf(*jobOptions).str();
  if (!given.empty()) form.SetOptionsXML(given);
  *result = ShowModalFix(form);
  if (*result == 1) {
    Bstr updated(form.GetOptionsXML());
    SysFreeString(*jobOptions);
    *jobOptions = updated.detach();
  }
  return S_OK;
}

}  // namespace qdx::fax
