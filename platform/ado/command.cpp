#include "platform/ado/command.h"

#include <cmath>

#include "platform/ado/ado_error.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/case_map.h"
#include "platform/base/unicode.h"
#include "platform/com/safearray.h"

namespace qdx::ado {
namespace {

std::u16string_view withoutMark(std::u16string_view name) {
  if (!name.empty() && (name[0] == u':' || name[0] == u'@')) name.remove_prefix(1);
  return name;
}

}  // namespace

Parameter& Parameters::Item(long index) {
  if (index < 0 || index >= Count())
    raise(adErrItemNotFound, "Item cannot be found in the collection.");
  return m_items[static_cast<size_t>(index)];
}

Parameter& Parameters::Item(std::u16string_view name) {
  for (auto& p : m_items)
    if (SameText(withoutMark(p.Name), withoutMark(name))) return p;
  raise(adErrItemNotFound,
        "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

void Parameters::Delete(long index) {
  Item(index);
  m_items.erase(m_items.begin() + index);
}

DbValue toDbValue(const VARIANT& in) {
  const VARIANT* v = &in;
  if (v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
  switch (v->vt) {
    case VT_EMPTY:
    case VT_NULL:
      return {};
    case VT_I1:
      return static_cast<std::int64_t>(v->cVal);
    case VT_UI1:
      return static_cast<std::int64_t>(v->bVal);
    case VT_I2:
      return static_cast<std::int64_t>(v->iVal);
    case VT_UI2:
      return static_cast<std::int64_t>(v->uiVal);
    case VT_I4:
      return static_cast<std::int64_t>(v->lVal);
    case VT_INT:
      return static_cast<std::int64_t>(v->intVal);
    case VT_UI4:
      return static_cast<std::int64_t>(v->ulVal);
    case VT_UINT:
      return static_cast<std::int64_t>(v->uintVal);
    case VT_I8:
      return static_cast<std::int64_t>(v->llVal);
    case VT_UI8:
      return static_cast<std::int64_t>(v->ullVal);
    case VT_BOOL:
      return static_cast<std::int64_t>(v->boolVal ? 1 : 0);
    case VT_R4:
      return static_cast<double>(v->fltVal);
    case VT_R8:
      return v->dblVal;
    case VT_CY:
      return static_cast<double>(v->cyVal.int64) / 10000.0;
    case VT_DATE:
      return DbDate{v->date};
    case VT_BSTR:
      return utf16ToUtf8(
          std::u16string_view(v->bstrVal ? v->bstrVal : u"", SysStringLen(v->bstrVal)));
    case VT_ARRAY | VT_UI1:
    case VT_ARRAY | VT_I1: {
      SafeArray copy(SafeArray::attach(v->parray));
      std::vector<BYTE> bytes = copy.bytes();
      copy.detach();  // borrowed, not ours to free
      return DbBytes(bytes.begin(), bytes.end());
    }
    default: {
      Variant converted;
      if (SUCCEEDED(VariantChangeType(&converted, v, 0, VT_BSTR))) return toDbValue(converted);
      raise(adErrDataConversion,
            "Application uses a value of the wrong type for the current operation.");
    }
  }
}

Variant toVariant(const DbValue& v, DataTypeEnum type) {
  if (v.isNull()) return Variant::null();
  auto text = [](const std::string& s) { return Variant(utf8ToUtf16(s)); };
  switch (type) {
    case adBoolean:
      if (v.isInt()) return Variant(v.asInt() != 0);
      if (v.isText())
        return Variant(v.asText() == "1" || v.asText() == "T" || v.asText() == "true");
      break;
    case adSmallInt:
      if (v.isInt()) return Variant(static_cast<SHORT>(v.asInt()));
      break;
    case adInteger:
      if (v.isInt() && v.asInt() >= INT32_MIN && v.asInt() <= INT32_MAX)
        return Variant(static_cast<int>(v.asInt()));
      break;
    case adUnsignedTinyInt:
    case adTinyInt:
      if (v.isInt()) return Variant(static_cast<BYTE>(v.asInt()));
      break;
    case adBigInt:
      if (v.isInt()) return Variant(static_cast<LONGLONG>(v.asInt()));
      break;
    case adSingle:
      if (v.isReal() || v.isInt())
        return Variant(
            static_cast<float>(v.isReal() ? v.asReal() : static_cast<double>(v.asInt())));
      break;
    case adDouble:
    case adNumeric:
    case adDecimal:
      if (v.isReal()) return Variant(v.asReal());
      if (v.isInt()) return Variant(static_cast<double>(v.asInt()));
      break;
    case adCurrency:
      if (v.isReal() || v.isInt())
        return Variant(CY{static_cast<LONGLONG>(
            std::llround((v.isReal() ? v.asReal() : static_cast<double>(v.asInt())) * 10000.0))});
      break;
    case adDate:
    case adDBDate:
    case adDBTimeStamp:
      if (v.isDate()) return Variant::fromDate(v.asDate().value);
      if (v.isReal()) return Variant::fromDate(v.asReal());
      break;
    case adChar:
    case adWChar:
    case adVarChar:
    case adVarWChar:
    case adLongVarChar:
    case adLongVarWChar:
    case adBSTR:
    case adGUID:
      if (v.isText()) return text(v.asText());
      return Variant(utf8ToUtf16(v.toText()));
    default:
      break;
  }
  // The stored value does not have the column's kind: hand it over as it is.
  if (v.isInt()) {
    if (v.asInt() >= INT32_MIN && v.asInt() <= INT32_MAX)
      return Variant(static_cast<int>(v.asInt()));
    return Variant(static_cast<LONGLONG>(v.asInt()));
  }
  if (v.isReal()) return Variant(v.asReal());
  if (v.isDate()) return Variant::fromDate(v.asDate().value);
  if (v.isBytes()) {
    Variant out;
    out.vt = VT_ARRAY | VT_UI1;
    out.parray = SafeArray::fromBytes(std::span<const BYTE>(v.asBytes().data(), v.asBytes().size()))
                     .detach();
    return out;
  }
  return text(v.asText());
}

std::vector<BoundValue> Command::boundValues(const std::vector<Variant>* values) const {
  std::vector<BoundValue> out;
  size_t i = 0;
  for (const auto& p : m_parameters) {
    BoundValue b;
    b.name = utf16ToUtf8(p.Name);
    b.type = p.Type;
    b.size = p.Size;
    const VARIANT& v =
        values && i < values->size() ? static_cast<const VARIANT&>((*values)[i]) : p.Value;
    b.value = toDbValue(v);
    out.push_back(std::move(b));
    ++i;
  }
  // Values beyond the declared parameters bind to the remaining markers in order.
  for (; values && i < values->size(); ++i)
    out.push_back(BoundValue{{}, toDbValue((*values)[i]), adVariant, 0});
  return out;
}

void Command::Refresh() {
  m_parameters.Clear();
  // Count the markers outside string literals and quoted names.
  const std::u16string& t = CommandText;
  char16_t quote = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const char16_t c = t[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == u'\'' || c == u'"')
      quote = c;
    else if (c == u'[')
      quote = u']';
    else if (c == u'?')
      m_parameters.Append(
          Parameter(u"Param" + utf8ToUtf16(std::to_string(m_parameters.Count() + 1)), adVariant,
                    adParamInput, 0, Variant()));
  }
}

std::shared_ptr<Recordset> Command::Execute(long* recordsAffected,
                                            const std::vector<Variant>* values, long options) {
  if (!ActiveConnection)
    raise(adErrInvalidConnection,
          "The connection cannot be used to perform this operation. It is either closed or invalid "
          "in this context.");
  Connection& c = *ActiveConnection;
  Session& s = c.session();
  const std::vector<BoundValue> bound = boundValues(values);
  ExecResult r = c.guarded([&] {
    if (m_encoded.empty() || m_encodedFrom != CommandText) {
      m_encoded = utf16ToUtf8(CommandText);
      m_encodedFrom = CommandText;
    }
    if (CommandType == adCmdTable || CommandType == adCmdTableDirect) {
      ExecResult t;
      t.hasRows = true;
      t.rows = s.openTable(m_encoded);
      return t;
    }
    if (CommandType != adCmdStoredProc) return s.execute(m_encoded, bound);
    // A procedure by name: its arguments are the parameters, in order.
    std::string call = "{call " + m_encoded + "(";
    for (size_t i = 0; i < bound.size(); ++i) call += i ? ", ?" : "?";
    return s.execute(call + ")}", bound);
  });
  if (recordsAffected) *recordsAffected = r.affected;
  if (!r.hasRows || (options != adOptionUnspecified && (options & adExecuteNoRecords)))
    return nullptr;
  return Recordset::fromResult(std::move(r.rows), ActiveConnection, CommandText);
}

}  // namespace qdx::ado
