#include "host/client/engine_answers.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/client/host_command.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/variant.h"
#include "typelibs/qdxmmenginew.h"

namespace qdx::host {
namespace {

std::vector<std::u16string> split(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::u16string::npos ? at : at - start));
    if (at == std::u16string::npos) return parts;
    start = at + 1;
  }
}

void setParam(const Variant& bag, const char16_t* name, const Variant& value) {
  LateBound params(bag);
  const Variant item = params.call(u"Find", {Variant(name)});
  if (item.vt == VT_DISPATCH && item.pdispVal) LateBound(item).put(u"Value", value);
}

// The layouts name each field's data path; the answer selects those columns from
// the requested table under the aliases it writes back into the layouts.
void answerData(const std::vector<Variant>& args, const Variant& bag) {
  const std::u16string table = args[1].toString();
  const std::u16string selector = args[2].toString();
  const std::u16string criteria = args[3].toString();
  const LateBound layouts(args[7]);
  const LONG rows = layouts.get(u"RowCount").toInt32();
  const bool address = !selector.empty();
  std::u16string select = address ? u"A1.ENTITYID" : u"";
  for (LONG i = 0; i < rows; ++i) {
    std::vector<std::u16string> parts = split(
        layouts.call(u"GetValue", {Variant(static_cast<int>(i)), Variant(0)}).toString(), u'|');
    if (parts.size() < 3) throw std::runtime_error("unexpected layout");
    const std::u16string& path = parts[1];
    const std::u16string column = path.substr(path.find_last_of(u":!") + 1);
    if (!IsPlainId(column)) throw std::runtime_error("unexpected column in a layout");
    const std::u16string alias = u"F" + utf8ToUtf16(std::to_string(i));
    if (!select.empty()) select += u", ";
    select += u"A1." + column + u" AS " + alias;
    parts[2] = alias;
    std::u16string rebuilt;
    for (std::size_t k = 0; k < parts.size(); ++k) rebuilt += (k ? u"|" : u"") + parts[k];
    layouts.call(u"SetValue", {Variant(static_cast<int>(i)), Variant(0), Variant(rebuilt)});
  }
  if (!IsPlainId(table)) throw std::runtime_error("unexpected table name");
  std::u16string sql = u"SELECT " + select + u" FROM " + table + u" A1";
  // The criteria are the engine's own quoted id lists or sub-queries.
  if (table == u"USERINFO") {
    // The answer is SQL text the engine runs: only a plain id goes into it.
    const std::u16string user = args[0].toString();
    if (!IsPlainId(user)) throw std::runtime_error("unexpected user id");
    sql += u" WHERE A1.USERID = '" + user + u"'";
  } else if (address)
    sql += u" WHERE A1.ENTITYID IN (" + criteria + u") AND A1." +
           (selector == u"@PRIMARY" ? u"ISPRIMARY" : u"ISMAILING") + u" = 'T'";
  else
    sql += u" WHERE A1.CONTACTID IN (" + criteria + u")";
  setParam(bag, u"Data", Variant(sql));
}

}  // namespace

bool IsPlainId(std::u16string_view id) {
  if (id.empty()) return false;
  for (char16_t c : id)
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
      return false;
  return true;
}

HRESULT AnswerEngineEvent(const DispatchEvent& event, bool verbose, EngineWindows* windows) {
  try {
    const std::vector<Variant>& args = event.args;
    if (event.id == enginew::kOnOutputDebug && verbose && !args.empty())
      std::fprintf(stderr, "%s\n", printable(args[0].toString()).c_str());
    const std::optional<BagAnswers> answers =
        windows ? windows->answer(event) : std::optional<BagAnswers>();
    if (args.empty() || args.back().vt != VT_DISPATCH) return S_OK;
    const Variant& bag = args.back();
    if (answers)
      for (const auto& [name, value] : *answers) setParam(bag, name, value);
    bool failed = false;
    if (answers)
      for (const auto& [name, value] : *answers)
        failed = failed || std::u16string_view(name) == u"Error";
    if (event.id == enginew::kOnRequestData) answerData(args, bag);
    // A question the windows answered with an error keeps it.
    if (!failed) setParam(bag, u"Success", Variant(true));
    return S_OK;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qdxhost: answering engine event %d: %s\n", static_cast<int>(event.id),
                 printable(std::string_view(e.what())).c_str());
    return E_FAIL;
  }
}

}  // namespace qdx::host
