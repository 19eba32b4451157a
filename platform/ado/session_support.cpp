#include "platform/ado/session_support.h"

#include <algorithm>
#include <cstdint>

#include "platform/ado/ado_error.h"
#include "platform/base/case_map.h"
#include "platform/base/unicode.h"

namespace qdx::ado {

size_t utf16Length(std::string_view utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++n;  // a lead byte starts a character
    if ((c & 0xF8) == 0xF0) ++n;  // four-byte sequences are surrogate pairs
  }
  return n;
}

bool isTextType(DataTypeEnum t) {
  return t == adChar || t == adWChar || t == adVarChar || t == adVarWChar || t == adBSTR;
}

void typeFromValues(std::vector<ColumnInfo>& cinfo, std::span<const std::vector<DbValue>> rows) {
  for (size_t c = 0; c < cinfo.size(); ++c) {
    if (!cinfo[c].baseColumn.empty() || cinfo[c].definedSize != 0) continue;
    ColumnInfo& info = cinfo[c];
    info.type = adVarWChar;
    info.definedSize = 255;
    size_t longest = 0;
    for (const auto& row : rows) {
      const DbValue& v = row[c];
      if (v.isInt()) {
        info.type = (v.asInt() >= INT32_MIN && v.asInt() <= INT32_MAX) ? adInteger : adBigInt;
        info.definedSize = info.type == adInteger ? 4 : 8;
        info.fixedLength = true;
        break;
      }
      if (v.isReal()) {
        info.type = adDouble;
        info.definedSize = 8;
        info.fixedLength = true;
        break;
      }
      if (v.isBytes()) {
        info.type = adLongVarBinary;
        info.isLong = true;
        info.definedSize = 2147483647;
        break;
      }
      if (v.isText()) longest = std::max(longest, utf16Length(v.asText()));
    }
    if (info.type == adVarWChar && longest > 255) {
      info.type = adLongVarWChar;
      info.isLong = true;
      info.definedSize = 1073741823;
    }
  }
}

std::vector<const BoundValue*> chooseBoundValues(const std::vector<std::string>& markerNames,
                                                 const std::vector<BoundValue>& params) {
  auto bare = [](std::string_view n) {
    if (!n.empty() && (n[0] == ':' || n[0] == '@' || n[0] == '$')) n.remove_prefix(1);
    return UpperCase(std::string(n));
  };
  std::vector<const BoundValue*> chosen;
  size_t positional = 0;
  for (const auto& marker : markerNames) {
    const BoundValue* value = nullptr;
    if (!marker.empty()) {
      const std::string wanted = bare(marker);
      for (const auto& p : params)
        if (!p.name.empty() && bare(p.name) == wanted) {
          value = &p;
          break;
        }
    }
    // A named marker without a value of its name may take only an unnamed value at
    // its position: a value named for another marker would silently change the query.
    if (!value && positional < params.size() && (marker.empty() || params[positional].name.empty()))
      value = &params[positional];
    ++positional;
    if (!value) raise(DB_E_PARAMNOTOPTIONAL, "No value given for one or more required parameters.");
    chosen.push_back(value);
  }
  return chosen;
}

std::vector<DbValue> procedureArguments(const TranslatedStatement& st,
                                        const std::vector<BoundValue>& params) {
  std::vector<std::string> markers;
  for (const auto& a : st.args)
    if (a.placeholder) markers.push_back(a.name);
  const auto bound = chooseBoundValues(markers, params);
  std::vector<DbValue> values;
  size_t next = 0;
  for (const auto& a : st.args) values.push_back(a.placeholder ? bound[next++]->value : a.value);
  return values;
}

void checkTextWidths(const std::vector<ColumnInfo>& tableColumns,
                     const std::vector<std::string>& columns, const std::vector<DbValue>& values,
                     const char16_t* source, std::int32_t nativeError) {
  for (size_t i = 0; i < columns.size(); ++i) {
    const DbValue& v = values[i];
    if (!v.isText()) continue;
    for (const auto& c : tableColumns) {
      if (UpperCase(c.name) != UpperCase(columns[i])) continue;
      if (isTextType(c.type) && c.definedSize > 0 &&
          utf16Length(v.asText()) > static_cast<size_t>(c.definedSize))
        throw AdoError(DB_E_ERRORSOCCURRED,
                       utf8ToUtf16("Multiple-step operation generated errors. Check each "
                                   "status value. (The value for "
                                   "column '" +
                                   c.name + "' is longer than its " +
                                   std::to_string(c.definedSize) + " characters.)"),
                       source)
            .withNative(nativeError, u"22001");
      break;
    }
  }
}

void LoadedRows::count(const std::vector<DbValue>& row) {
  if (++m_rows > m_bounds.rows) throw ResultTooLarge(true);
  for (const DbValue& v : row) {
    if (v.isText())
      m_bytes += v.asText().size();
    else if (v.isBytes())
      m_bytes += v.asBytes().size();
  }
  if (m_bytes > m_bounds.bytes) throw ResultTooLarge(false);
}

bool ResultCursor::next() {
  if (m_next >= m_rows.rows.size()) return false;
  m_current = m_next++;
  return true;
}

}  // namespace qdx::ado
