#include "ui/frontend/dialog/mail_merge_session.h"

#include <initializer_list>

#include "platform/ado/recordset.h"
#include "shared/translator.h"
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
  m_queryMain.Close();
  m_queryMain.SetRecordset(nullptr);
  PrepareQuery(m_queryMain, query);
  for (TDataTransport* t : std::initializer_list<TDataTransport*>{&m_binding.HTTPTransport(),
                                                                  &m_binding.NativeTransport()}) {
    t->Password = Password;
    t->UserID = UserID;
  }
  if (!m_binding.RunQuery(m_queryMain, Cookies)) return nullptr;
  return m_queryMain.Recordset();
}

TLoaderRunner TMailMergeSession::Runner() {
  return [this](const TLoaderQuery& query) { return RunQuery(query); };
}

std::shared_ptr<TMMDataMgr> TMailMergeSession::NewDataMgr() const {
  auto manager = std::make_shared<TMMDataMgr>();
  manager->SetTransportType(TransportType());
  manager->SetConnectionStr(WideString(ConnectionString()));
  manager->SetCookies(&Cookies);
  manager->SetUserID(UserID);
  manager->UserName = UserName;
  manager->SetPassword(Password);
  return manager;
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
