#include "ui/frontend/dialog/mail_merge_session.h"

#include "platform/ado/recordset.h"
#include "shared/translator.h"
#include "ui/dialogs/merge_with.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/forms_util.h"
#include "ui/frontend/dialog/mail_merge_messages.h"

namespace qdx {

TMailMergeSession::TMailMergeSession() {
  m_binding.HTTPTransport().OnException = [this](void*, const std::exception& E) {
    ShowHTTPError(E, m_binding.URL());
  };
}

ado::RecordsetPtr TMailMergeSession::RunQuery(const TLoaderQuery& query) {
  return RunWindowQuery(m_binding, m_queryMain, query, Cookies, UserID, Password);
}

TLoaderRunner TMailMergeSession::Runner() {
  return [this](const TLoaderQuery& query) { return RunQuery(query); };
}

TDataMgrSettings TMailMergeSession::Connection() const {
  return m_binding.Settings(Cookies, UserID, UserName, Password);
}

std::shared_ptr<TMMDataMgr> TMailMergeSession::NewDataMgr() const {
  return Connection().NewDataMgr();
}

bool TMailMergeSession::SelectRows(const TLoaderQuery& query,
                                   const std::function<bool(ado::Recordset&)>& row) const {
  try {
    auto manager = NewDataMgr();
    const ado::RecordsetPtr rs = DataMgrRunner(*manager)(query);
    if (!rs) return false;
    if (rs->RecordCount() <= 0) return true;
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext())
      if (!row(*rs)) break;
    return true;
  } catch (const std::exception& E) {
    ShowErrorMessage(TranslateToWide(mail_merge_msg::kLookupDataError) + ExceptionMessageText(E));
    return false;
  }
}

}  // namespace qdx
