// Record sets by value in the XML persistence format of the data-access objects:
//
//   <xml xmlns:s=... xmlns:dt=... xmlns:rs=... xmlns:z='#RowsetSchema'>
//     <s:Schema id='RowsetSchema'>
//       <s:ElementType name='row' content='eltOnly' rs:updatable='true'>
//         <s:AttributeType name='COL' rs:number='1' rs:basetable=.. rs:basecolumn=..
//         [rs:keycolumn]>
//           <s:datatype dt:type='string' [rs:dbtype='str'] dt:maxLength='12' [rs:fixedlength]
//           [rs:long]/>
//         </s:AttributeType> ... <s:extends type='rs:rowbase'/>
//     <rs:data>
//       <z:row COL='v'/>                                   unchanged rows
//       <rs:insert><z:row .../></rs:insert>                new rows
//       <rs:update><rs:original><z:row all/></rs:original><z:row changed/></rs:update>
//       <rs:delete><z:row original/></rs:delete>
//
// A Null value is an absent attribute. Readers match elements by local name, so
// other namespace prefixes read as well.
//
// XML 1.0 cannot carry the C0 controls other than tab, line feed and carriage return
// (a NUL in a text above all), nor the non-characters U+FFFE and U+FFFF. A value holding
// one is written escaped: backslash as "\\", such a control as "\xHH", U+FFFE and
// U+FFFF as "\uFFFE" and "\uFFFF"; its row names the escaped columns in the attribute
// qdx:escaped (xmlns:qdx='urn:quendrel:rowset-escapes'), so that every other value,
// backslashes and all, reads as it always did.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>

#include "platform/ado/ado_error.h"
#include "platform/ado/command.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "platform/com/stream.h"

namespace qdx::ado {
namespace {

constexpr const char* kNsSchema = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
constexpr const char* kNsDataTypes = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
constexpr const char* kNsRowset = "urn:schemas-microsoft-com:rowset";
constexpr const char* kNsRow = "#RowsetSchema";
constexpr const char* kBadFormat = "The record set data is not in the XML persistence format.";

struct TypeName {
  DataTypeEnum type;
  const char* dtType;
  const char* dbType;  // nullptr when dt:type alone names it
};

constexpr TypeName kTypes[] = {
    {adWChar, "string", nullptr},
    {adVarWChar, "string", nullptr},
    {adLongVarWChar, "string", nullptr},
    {adChar, "string", "str"},
    {adVarChar, "string", "str"},
    {adLongVarChar, "string", "str"},
    {adBSTR, "string", "bstr"},
    {adInteger, "int", nullptr},
    {adSmallInt, "i2", nullptr},
    {adTinyInt, "i1", nullptr},
    {adUnsignedTinyInt, "ui1", nullptr},
    {adUnsignedSmallInt, "ui2", nullptr},
    {adUnsignedInt, "ui4", nullptr},
    {adBigInt, "i8", nullptr},
    {adUnsignedBigInt, "ui8", nullptr},
    {adSingle, "r4", nullptr},
    {adDouble, "float", nullptr},
    {adCurrency, "number", "currency"},
    {adNumeric, "number", "numeric"},
    {adDecimal, "number", "decimal"},
    {adDate, "dateTime", "variantdate"},
    {adDBTimeStamp, "dateTime", "timestamp"},
    {adDBDate, "date", nullptr},
    {adDBTime, "time", nullptr},
    {adBoolean, "boolean", nullptr},
    {adGUID, "uuid", nullptr},
    {adBinary, "bin.hex", nullptr},
    {adVarBinary, "bin.hex", nullptr},
    {adLongVarBinary, "bin.hex", nullptr},
};

const TypeName& typeName(DataTypeEnum t) {
  for (const auto& n : kTypes)
    if (n.type == t) return n;
  return kTypes[1];  // anything else travels as text
}

DataTypeEnum typeFrom(const std::string& dt, const std::string& db, bool fixed, bool isLong) {
  if (dt == "string" || dt.empty()) {
    if (db == "str") return isLong ? adLongVarChar : fixed ? adChar : adVarChar;
    if (db == "bstr") return adBSTR;
    return isLong ? adLongVarWChar : fixed ? adWChar : adVarWChar;
  }
  if (dt == "bin.hex") return isLong ? adLongVarBinary : fixed ? adBinary : adVarBinary;
  if (dt == "number")
    return db == "currency" ? adCurrency : db == "decimal" ? adDecimal : adNumeric;
  if (dt == "dateTime") return db == "variantdate" ? adDate : adDBTimeStamp;
  for (const auto& n : kTypes)
    if (dt == n.dtType) return n.type;
  throw AdoError(E_FAIL,
                 utf8ToUtf16(std::string(kBadFormat) + " (unknown data type '" + dt + "')"));
}

bool isXmlName(const std::string& n) {
  if (n.empty() || !(std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_')) return false;
  for (char c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
      return false;
  return n.size() < 3 || strncasecmp(n.c_str(), "xml", 3) != 0;
}

std::string localName(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

const char* attr(const pugi::xml_node& n, const char* local) {
  for (auto a : n.attributes())
    if (localName(a.name()) == local) return a.value();
  return nullptr;
}

constexpr const char* kNsEscapes = "urn:quendrel:rowset-escapes";
constexpr const char* kEscapedAttribute = "qdx:escaped";

bool isXmlUnsafe(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// U+FFFE or U+FFFF in UTF-8 (EF BF BE, EF BF BF) at i: 'E' or 'F' for which, else 0.
char nonCharacterAt(std::string_view text, std::size_t i) {
  if (i + 2 >= text.size() || static_cast<unsigned char>(text[i]) != 0xEF ||
      static_cast<unsigned char>(text[i + 1]) != 0xBF)
    return 0;
  const auto last = static_cast<unsigned char>(text[i + 2]);
  return last == 0xBE ? 'E' : last == 0xBF ? 'F' : 0;
}

bool needsEscape(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (isXmlUnsafe(text[i]) || nonCharacterAt(text, i)) return true;
  return false;
}

// The text as an escaped value, or false when it needs no escaping.
bool escapeValue(std::string_view text, std::string& out) {
  if (!needsEscape(text)) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (const char which = nonCharacterAt(text, i)) {
      out += "\\uFFF";
      out += which;
      i += 2;
    } else if (c == '\\') {
      out += "\\\\";
    } else if (isXmlUnsafe(c)) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      const auto u = static_cast<unsigned char>(c);
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return true;
}

std::string unescapeValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (i + 3 < text.size() && text[i + 1] == 'x' &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else if (text.substr(i + 1, 5) == "uFFFE" || text.substr(i + 1, 5) == "uFFFF") {
      out += text[i + 5] == 'E' ? "\xEF\xBF\xBE" : "\xEF\xBF\xBF";
      i += 5;
    } else {
      throw AdoError(E_FAIL, utf8ToUtf16(std::string(kBadFormat) + " (bad escape in a value)"));
    }
  }
  return out;
}

std::string valueText(const Variant& v, DataTypeEnum type) {
  const DbValue d = toDbValue(v);
  if (type == adBoolean) return d.isInt() && d.asInt() ? "True" : "False";
  if (d.isDate()) {
    std::string t = formatDbDate(d.asDate().value);
    t[10] = 'T';
    return t;
  }
  if (d.isReal()) {
    char buf[40];
    std::snprintf(buf, sizeof buf, type == adCurrency ? "%.4f" : "%.17g", d.asReal());
    return buf;
  }
  if (d.isBytes()) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (auto b : d.asBytes()) out += hex[b >> 4], out += hex[b & 15];
    return out;
  }
  return d.toText();
}

DbValue parseValue(std::string t, DataTypeEnum type) {
  char* end = nullptr;
  switch (type) {
    case adInteger:
    case adSmallInt:
    case adTinyInt:
    case adUnsignedTinyInt:
    case adUnsignedSmallInt:
    case adUnsignedInt:
    case adBigInt:
    case adUnsignedBigInt: {
      const long long v = std::strtoll(t.c_str(), &end, 10);
      if (t.empty() || *end) break;
      return static_cast<std::int64_t>(v);
    }
    case adSingle:
    case adDouble:
    case adCurrency:
    case adNumeric:
    case adDecimal: {
      const double v = std::strtod(t.c_str(), &end);
      if (t.empty() || *end) break;
      return v;
    }
    case adBoolean:
      return static_cast<std::int64_t>(t == "True" || t == "true" || t == "1" || t == "-1");
    case adDate:
    case adDBTimeStamp:
    case adDBDate: {
      double d;
      if (!parseDbDate(t, &d)) break;
      return DbDate{d};
    }
    case adBinary:
    case adVarBinary:
    case adLongVarBinary: {
      if (t.size() % 2) break;
      DbBytes bytes;
      for (size_t i = 0; i < t.size(); i += 2) {
        auto nib = [](char c) {
          return c >= '0' && c <= '9'   ? c - '0'
                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                        : -1;
        };
        const int h = nib(t[i]), l = nib(t[i + 1]);
        if (h < 0 || l < 0) throw AdoError(E_FAIL, utf8ToUtf16(kBadFormat));
        bytes.push_back(static_cast<std::uint8_t>(h * 16 + l));
      }
      return bytes;
    }
    default:
      return t;
  }
  throw AdoError(E_FAIL, utf8ToUtf16(std::string(kBadFormat) + " (bad value '" + t + "')"));
}

}  // namespace

std::string Recordset::saveXml() const {
  requireOpen();
  requireScrollable();
  pugi::xml_document doc;
  auto root = doc.append_child("xml");
  root.append_attribute("xmlns:s") = kNsSchema;
  root.append_attribute("xmlns:dt") = kNsDataTypes;
  root.append_attribute("xmlns:rs") = kNsRowset;
  root.append_attribute("xmlns:z") = kNsRow;
  auto schema = root.append_child("s:Schema");
  schema.append_attribute("id") = "RowsetSchema";
  auto type = schema.append_child("s:ElementType");
  type.append_attribute("name") = "row";
  type.append_attribute("content") = "eltOnly";
  if (m_lockType != adLockReadOnly) type.append_attribute("rs:updatable") = "true";
  std::vector<std::string> attrNames;
  for (size_t i = 0; i < m_columns.size(); ++i) {
    const ColumnInfo& c = m_columns[i];
    const bool plain = isXmlName(c.name);
    attrNames.push_back(plain ? c.name : "c" + std::to_string(i));
    auto at = type.append_child("s:AttributeType");
    at.append_attribute("name") = attrNames.back().c_str();
    if (!plain) at.append_attribute("rs:name") = c.name.c_str();
    at.append_attribute("rs:number") = static_cast<unsigned>(i + 1);
    if (c.nullable) at.append_attribute("rs:nullable") = "true";
    if (!c.baseColumn.empty()) {
      at.append_attribute("rs:writeunknown") = "true";
      at.append_attribute("rs:basetable") = c.baseTable.c_str();
      at.append_attribute("rs:basecolumn") = c.baseColumn.c_str();
    }
    if (c.key) at.append_attribute("rs:keycolumn") = "true";
    auto dt = at.append_child("s:datatype");
    const TypeName& tn = typeName(c.type);
    dt.append_attribute("dt:type") = tn.dtType;
    if (tn.dbType) dt.append_attribute("rs:dbtype") = tn.dbType;
    dt.append_attribute("dt:maxLength") = static_cast<long long>(c.definedSize);
    if (c.precision) dt.append_attribute("rs:precision") = c.precision;
    if (c.scale) dt.append_attribute("rs:scale") = c.scale;
    if (c.fixedLength) dt.append_attribute("rs:fixedlength") = "true";
    if (c.isLong) dt.append_attribute("rs:long") = "true";
    dt.append_attribute("rs:maybenull") = c.nullable ? "true" : "false";
  }
  type.append_child("s:extends").append_attribute("type") = "rs:rowbase";

  auto data = root.append_child("rs:data");
  bool anyEscaped = false;
  // Writes the value of column i into z; an escaped one is named in the row's list.
  auto writeValue = [&](pugi::xml_node z, size_t i, const std::string& text) {
    std::string escaped;
    if (!escapeValue(text, escaped)) {
      z.append_attribute(attrNames[i].c_str()) = text.c_str();
      return;
    }
    z.append_attribute(attrNames[i].c_str()) = escaped.c_str();
    pugi::xml_attribute list = z.attribute(kEscapedAttribute);
    if (!list) list = z.append_attribute(kEscapedAttribute);
    std::string names = list.value();
    if (!names.empty()) names += ' ';
    names += attrNames[i];
    list = names.c_str();
    anyEscaped = true;
  };
  auto writeRow = [&](pugi::xml_node parent, const std::vector<Variant>& values,
                      const std::vector<bool>* only) {
    auto z = parent.append_child("z:row");
    for (size_t i = 0; i < values.size(); ++i) {
      if (only && !(*only)[i]) continue;
      if (values[i].vt == VT_NULL || values[i].vt == VT_EMPTY) continue;
      writeValue(z, i, valueText(values[i], m_columns[i].type));
    }
  };
  pugi::xml_node inserts;
  for (const Row& r : m_rows) {
    const bool isNew = (r.status & adRecNew) != 0;
    if (r.deleted) {
      if (!isNew) writeRow(data.append_child("rs:delete"), r.original, nullptr);
    } else if (isNew) {
      if (!inserts) inserts = data.append_child("rs:insert");
      writeRow(inserts, r.values, &r.assigned);
    } else if (r.status & adRecModified) {
      auto up = data.append_child("rs:update");
      writeRow(up.append_child("rs:original"), r.original, nullptr);
      std::vector<bool> changed(r.values.size());
      for (size_t i = 0; i < changed.size(); ++i)
        changed[i] = r.assigned[i] && !(toDbValue(r.values[i]) == toDbValue(r.original[i]));
      auto z = up.append_child("z:row");
      for (size_t i = 0; i < changed.size(); ++i) {
        if (!changed[i]) continue;
        // A value changed to Null is written empty so that the change survives.
        const bool isNull = r.values[i].vt == VT_NULL || r.values[i].vt == VT_EMPTY;
        writeValue(z, i, isNull ? std::string() : valueText(r.values[i], m_columns[i].type));
      }
    } else if (m_marshalOptions != adMarshalModifiedOnly) {
      writeRow(data, r.values, nullptr);
    }
  }
  if (anyEscaped) root.append_attribute("xmlns:qdx") = kNsEscapes;
  std::ostringstream out;
  doc.save(out, "\t", pugi::format_default | pugi::format_no_declaration);
  return out.str();
}

std::shared_ptr<Recordset> Recordset::loadXml(std::string_view xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) throw AdoError(E_FAIL, utf8ToUtf16(kBadFormat));
  return fromXml(doc);
}

std::shared_ptr<Recordset> Recordset::loadXmlInPlace(std::span<char> xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer_inplace(xml.data(), xml.size()))
    throw AdoError(E_FAIL, utf8ToUtf16(kBadFormat));
  return fromXml(doc);
}

std::shared_ptr<Recordset> Recordset::fromXml(const pugi::xml_document& doc) {
  auto root = doc.first_child();
  pugi::xml_node schema, data;
  for (auto n : root.children()) {
    if (localName(n.name()) == "Schema") schema = n;
    if (localName(n.name()) == "data") data = n;
  }
  pugi::xml_node type;
  for (auto n : schema.children())
    if (localName(n.name()) == "ElementType") type = n;
  if (!type) throw AdoError(E_FAIL, utf8ToUtf16(kBadFormat));

  auto rs = create();
  std::vector<ColumnInfo> cols;
  std::vector<std::string> attrNames;
  for (auto at : type.children()) {
    if (localName(at.name()) != "AttributeType") continue;
    ColumnInfo c;
    const char* name = attr(at, "name");
    if (!name || !*name) throw AdoError(E_FAIL, utf8ToUtf16(kBadFormat));
    attrNames.emplace_back(name);
    const char* realName = at.attribute("rs:name") ? at.attribute("rs:name").value() : nullptr;
    c.name = realName ? realName : name;
    if (const char* v = at.attribute("rs:basetable").value(); *v) c.baseTable = v;
    if (const char* v = at.attribute("rs:basecolumn").value(); *v) c.baseColumn = v;
    c.key = std::string(at.attribute("rs:keycolumn").value()) == "true";
    pugi::xml_node dt;
    for (auto n : at.children())
      if (localName(n.name()) == "datatype") dt = n;
    std::string dtType = dt ? (attr(dt, "type") ? attr(dt, "type") : "") : "";
    std::string dbType = dt ? dt.attribute("rs:dbtype").value() : "";
    c.fixedLength = dt && std::string(dt.attribute("rs:fixedlength").value()) == "true";
    c.isLong = dt && std::string(dt.attribute("rs:long").value()) == "true";
    c.type = typeFrom(dtType, dbType, c.fixedLength, c.isLong);
    c.definedSize =
        dt && attr(dt, "maxLength") ? std::strtol(attr(dt, "maxLength"), nullptr, 10) : 0;
    c.precision = dt ? dt.attribute("rs:precision").as_int() : 0;
    c.scale = dt ? dt.attribute("rs:scale").as_int() : 0;
    c.nullable = std::string(at.attribute("rs:nullable").value()) == "true" ||
                 (dt && std::string(dt.attribute("rs:maybenull").value()) != "false");
    cols.push_back(std::move(c));
  }
  rs->setColumns(cols);
  auto readRow = [&](const pugi::xml_node& z, std::vector<bool>* present, bool emptyIsNull) {
    std::vector<Variant> values(cols.size(), Variant::null());
    if (present) present->assign(cols.size(), false);
    // Column names are plain XML names: a prefixed attribute is never a column.
    std::vector<std::string> escaped;
    for (auto a : z.attributes()) {
      if (std::strchr(a.name(), ':') && localName(a.name()) == "escaped") {
        std::istringstream names(a.value());
        for (std::string name; names >> name;) escaped.push_back(name);
      }
    }
    for (auto a : z.attributes()) {
      if (std::strchr(a.name(), ':') && localName(a.name()) == "escaped") continue;
      size_t i = 0;
      while (i < attrNames.size() && attrNames[i] != a.name()) ++i;
      if (i == attrNames.size())
        throw AdoError(
            E_FAIL, utf8ToUtf16(std::string(kBadFormat) + " (unknown column '" + a.name() + "')"));
      if (present) (*present)[i] = true;
      if (emptyIsNull && !*a.value() && cols[i].type != adVarWChar && cols[i].type != adVarChar)
        continue;
      const bool isEscaped = std::find(escaped.begin(), escaped.end(), a.name()) != escaped.end();
      values[i] = toVariant(
          parseValue(isEscaped ? unescapeValue(a.value()) : std::string(a.value()), cols[i].type),
          cols[i].type);
    }
    return values;
  };
  auto firstRow = [](const pugi::xml_node& n) {
    for (auto c : n.children())
      if (localName(c.name()) == "row") return c;
    return pugi::xml_node();
  };
  for (auto n : data.children()) {
    const std::string kind = localName(n.name());
    if (kind == "row") {
      Row r;
      r.values = readRow(n, nullptr, false);
      r.original = r.values;
      r.assigned.assign(cols.size(), false);
      rs->m_rows.push_back(std::move(r));
    } else if (kind == "insert") {
      for (auto z : n.children()) {
        if (localName(z.name()) != "row") continue;
        Row r;
        r.values = readRow(z, &r.assigned, false);
        r.original.assign(cols.size(), Variant::null());
        r.status = adRecNew;
        rs->m_rows.push_back(std::move(r));
      }
    } else if (kind == "update") {
      pugi::xml_node original, changed;
      for (auto c : n.children()) {
        if (localName(c.name()) == "original") original = firstRow(c);
        if (localName(c.name()) == "row") changed = c;
      }
      if (!original) throw AdoError(E_FAIL, utf8ToUtf16(kBadFormat));
      Row r;
      r.original = readRow(original, nullptr, false);
      r.values = r.original;
      std::vector<bool> present;
      std::vector<Variant> newValues =
          changed ? readRow(changed, &present, true) : std::vector<Variant>();
      r.assigned.assign(cols.size(), false);
      for (size_t i = 0; i < present.size(); ++i)
        if (present[i]) r.values[i] = newValues[i], r.assigned[i] = true;
      r.status = adRecModified;
      rs->m_rows.push_back(std::move(r));
    } else if (kind == "delete") {
      for (auto z : n.children()) {
        if (localName(z.name()) != "row") continue;
        Row r;
        r.values = readRow(z, nullptr, false);
        r.original = r.values;
        r.assigned.assign(cols.size(), false);
        r.status = adRecDeleted;
        r.deleted = true;
        rs->m_rows.push_back(std::move(r));
      }
    }
  }
  rs->m_lockType = adLockBatchOptimistic;
  rs->m_cursorType = adOpenStatic;
  rs->m_open = true;
  rs->rebuildView();
  rs->m_pos = 0;
  return rs;
}

void Recordset::Save(IStream* stream) const {
  if (!stream) raise(E_POINTER, "No stream to save the record set to.");
  const std::string xml = saveXml();
  ULONG written = 0;
  const HRESULT hr = stream->Write(xml.data(), static_cast<ULONG>(xml.size()), &written);
  if (FAILED(hr) || written != xml.size())
    raise(FAILED(hr) ? hr : STG_E_MEDIUMFULL, "The record set could not be written to the stream.");
}

std::shared_ptr<Recordset> Recordset::Load(IStream* stream) {
  if (!stream) raise(E_POINTER, "No stream to load the record set from.");
  std::string xml;
  char buf[65536];
  for (;;) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(buf, sizeof buf, &read);
    if (FAILED(hr)) raise(hr, "The record set could not be read from the stream.");
    xml.append(buf, read);
    if (read < sizeof buf) break;
  }
  return loadXml(xml);
}

}  // namespace qdx::ado
