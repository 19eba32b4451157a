// A host's answer to the engine's data requests, as small as the sample database
// needs: each layout's field gets an alias, and the SQL selects those fields from
// the requested table for the criteria (addresses by the selector: primary or
// mailing). Used by the data-source tests and the fill benchmark.
#pragma once

#include <string>
#include <vector>

#include "platform/com/event_sink.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "shared/params_util.h"
#include "typelibs/qdxmmenginew.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::engine::test {

inline std::vector<std::u16string> splitBars(const std::u16string& layout) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = layout.find(u'|', start);
    parts.push_back(layout.substr(start, bar == std::u16string::npos ? bar : bar - start));
    if (bar == std::u16string::npos) return parts;
    start = bar + 1;
  }
}

// Answers one OnRequestData call (args in source order, the bag last).
inline HRESULT AnswerDataRequest(const std::vector<Variant>& args, enginew::IParams* bag) {
  const std::u16string table = args[1].toString();
  const std::u16string selector = args[2].toString();
  const std::u16string criteria = args[3].toString();
  ComPtr<guiw::IMultidimensionalArray> layouts;
  args[7].pdispVal->QueryInterface(guiw::IMultidimensionalArray::iid, layouts.putVoid());
  LONG rows = 0;
  layouts->get_RowCount(&rows);
  const bool address = !selector.empty();
  // Leads and their addresses carry the lead's id; contacts' addresses an entity id.
  const bool lead = table == u"LEAD" || table == u"LEAD_ADDRESS";
  const std::u16string key = lead ? u"A1.LEADID" : address ? u"A1.ENTITYID" : u"A1.CONTACTID";
  std::u16string select = address ? key : u"";
  for (LONG i = 0; i < rows; ++i) {
    Variant cell;
    layouts->GetValue(i, 0, cell.put());
    std::vector<std::u16string> parts = splitBars(cell.toString());
    const std::u16string& path = parts[1];
    const size_t cut = path.find_last_of(u":!");
    const std::u16string alias = u"F" + utf8ToUtf16(std::to_string(i));
    if (!select.empty()) select += u", ";
    select += u"A1." + path.substr(cut + 1) + u" AS " + alias;
    parts[2] = alias;
    std::u16string rebuilt;
    for (size_t k = 0; k < parts.size(); ++k) rebuilt += (k ? u"|" : u"") + parts[k];
    layouts->SetValue(i, 0, Variant(rebuilt));
  }
  std::u16string sql = u"SELECT " + select + u" FROM " + table + u" A1";
  if (table == u"USERINFO") {
    sql += u" WHERE A1.USERID = '" + args[0].toString() + u"'";
  } else if (address) {
    sql += u" WHERE " + key + u" IN (" + criteria + u") AND A1." +
           (selector == u"@PRIMARY" ? u"ISPRIMARY" : u"ISMAILING") + u" = 'T'";
  } else {
    sql += u" WHERE " + key + u" IN (" + criteria + u")";
  }
  Variant holder(static_cast<IDispatch*>(bag));
  uParamsUtil::SetParamValue(holder, u"Data", Variant(sql), true);
  uParamsUtil::SetParamValue(holder, u"Success", Variant(true), true);
  return S_OK;
}

// A host that answers the data requests and leaves every other event alone.
class DataRequestHost final : public EventSink {
 public:
  DataRequestHost()
      : EventSink(enginew::DIID_IMailMergeEngineEvents, [](const DispatchEvent& event) {
          if (event.id != enginew::kOnRequestData) return S_OK;
          ComPtr<enginew::IParams> bag = uParamsUtil::ParamsFromVariant(event.args.back());
          return AnswerDataRequest(event.args, bag.get());
        }) {}
};

}  // namespace qdx::engine::test
