// The sample host's answers to the main dialog's requests, as the dialog tests give
// them: one leader (the administrator) and each group's stored query.
#pragma once

#include "host/crmdb/sample_groups.h"
#include "platform/ado/connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "shared/params_util.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::test {

inline HRESULT answerLeadersAndGroups(ado::Connection& db, const DispatchEvent& e) {
  const Variant& bag = e.args[2];
  const auto set = [&bag](const char16_t* name, const Variant& value) {
    uParamsUtil::SetParamValue(bag, name, value, true);
  };
  if (e.id == guiw::kOnRequestLeaders) {
    // The host fills the table it is given, here with one user.
    const LateBound table(e.args[1]);
    table.call(u"Resize", {Variant(1), Variant(3)});
    const char16_t* cells[] = {u"Administrator", u"CRM administrator", u"ADMIN"};
    for (int c = 0; c < 3; ++c)
      table.call(u"SetValue", {Variant(0), Variant(c), Variant(cells[c])});
    set(u"Success", Variant(true));
    return S_OK;
  }
  if (e.id != guiw::kOnRequestGroupInfoEx) return S_OK;
  const auto parts = crmdb::readGroupQueryParts(db, e.args[0].toString());
  if (!parts) return S_OK;
  set(u"Family", Variant(parts->Family));
  set(u"FromSQL", Variant(parts->FromSQL));
  set(u"SelectSQL", Variant(parts->SelectSQL));
  set(u"WhereSQL", Variant(parts->WhereSQL));
  set(u"OrderBySQL", Variant(parts->OrderBySQL));
  set(u"Parameters", Variant(parts->Parameters));
  set(u"Empty", Variant(false));
  set(u"Success", Variant(true));
  return S_OK;
}

}  // namespace qdx::test
