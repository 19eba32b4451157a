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
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

// Reads a saved form as it comes, with libxml2's reader: the schema's columns first, then
// each row as it is parsed, so that memory holds the rows read and one node of the form,
// never the form or its document tree.
class SavedFormReader {
 public:
  SavedFormReader(const ReadSavedForm& read, const LoadLimits& limits)
      : m_read(read), m_limits(limits) {}

  std::shared_ptr<Recordset> load() {
    initLibrary();
    // A value may be large (a document's bytes); a node costs what the memory bound
    // allows (pulled below), and a form with a document type is refused before it is
    // parsed, so no entity is ever declared, let alone expanded.
    m_reader.reset(xmlReaderForIO(&SavedFormReader::readPiece, nullptr, this, nullptr, "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_HUGE));
    if (!m_reader) throw std::bad_alloc();
    xmlTextReaderSetStructuredErrorHandler(m_reader.get(), &SavedFormReader::quiet, nullptr);
    m_rs = Recordset::create();
    int rc = 0;
    while ((rc = xmlTextReaderRead(m_reader.get())) == 1) {
      m_pulled = 0;
      const int type = xmlTextReaderNodeType(m_reader.get());
      if (type == XML_READER_TYPE_ELEMENT) {
        const bool empty = xmlTextReaderIsEmptyElement(m_reader.get()) == 1;
        startElement();
        if (empty) endElement();
      } else if (type == XML_READER_TYPE_END_ELEMENT) {
        endElement();
      }
    }
    if (m_failure) std::rethrow_exception(m_failure);
    if (rc != 0 || !m_columnsRead) throw AdoError(E_FAIL, utf8ToUtf16(kBadFormat));
    m_rs->m_lockType = adLockBatchOptimistic;
    m_rs->m_cursorType = adOpenStatic;
    m_rs->m_open = true;
    m_rs->rebuildView();
    m_rs->m_pos = 0;
    return std::move(m_rs);
  }

 private:
  using Attributes = std::vector<std::pair<std::string, std::string>>;

  struct ReaderDeleter {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
  };

  static void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
  }
  static void quiet(void*, xmlErrorPtr) {}  // the failure is told by the reader's result

  // libxml2's input: the next piece, watched on its way in. A failure is kept to be
  // raised once the reader has given up.
  static int readPiece(void* context, char* buffer, int size) {
    auto* self = static_cast<SavedFormReader*>(context);
    try {
      const std::size_t n = self->m_read(std::span<char>(buffer, static_cast<std::size_t>(size)));
      self->watchProlog(std::string_view(buffer, n));
      // What one node takes to parse is held whole until it is parsed.
      self->m_pulled += n;
      if (self->m_pulled > self->m_limits.memory) throw ResultTooLarge(false);
      return static_cast<int>(n);
    } catch (...) {
      self->m_failure = std::current_exception();
      return -1;
    }
  }

  // Before the first element: no document type (nor comment), which this format never has.
  void watchProlog(std::string_view piece) {
    for (const char c : piece) {
      if (!m_inProlog) return;
      if (m_afterLess) {
        if (c == '!') throw AdoError(E_FAIL, utf8ToUtf16(kBadFormat));
        m_inProlog = c == '?';
        m_afterLess = false;
      } else {
        m_afterLess = c == '<';
      }
    }
  }

  Attributes attributes() {
    Attributes list;
    xmlTextReaderPtr r = m_reader.get();
    if (xmlTextReaderMoveToFirstAttribute(r) != 1) return list;
    do {
      const auto* name = reinterpret_cast<const char*>(xmlTextReaderConstName(r));
      const auto* value = reinterpret_cast<const char*>(xmlTextReaderConstValue(r));
      list.emplace_back(name ? name : "", value ? value : "");
    } while (xmlTextReaderMoveToNextAttribute(r) == 1);
    xmlTextReaderMoveToElement(r);
    return list;
  }
  // The first attribute of that local name, or of that qualified name; null when none.
  static const std::string* local(const Attributes& list, std::string_view name) {
    for (const auto& [n, v] : list)
      if (localName(n.c_str()) == name) return &v;
    return nullptr;
  }
  static std::string named(const Attributes& list, std::string_view name) {
    for (const auto& [n, v] : list)
      if (n == name) return v;
    return {};
  }

  // Where the element just opened is, by the local names from the root down.
  bool at(std::initializer_list<std::string_view> path) const {
    if (m_path.size() != path.size() + 1) return false;
    std::size_t i = 1;
    for (std::string_view name : path)
      if (m_path[i++] != name) return false;
    return true;
  }

  void startElement() {
    const auto* name = reinterpret_cast<const char*>(xmlTextReaderConstLocalName(m_reader.get()));
    m_path.emplace_back(name ? name : "");
    if (!m_columnsRead) {
      if (at({"Schema", "ElementType"})) {
        m_inType = true;
      } else if (m_inType && at({"Schema", "ElementType", "AttributeType"})) {
        m_column = attributes();
        m_datatype.clear();
        m_hasDatatype = false;
      } else if (m_inType && at({"Schema", "ElementType", "AttributeType", "datatype"})) {
        m_datatype = attributes();
        m_hasDatatype = true;
      } else if (at({"data"})) {
        throw AdoError(E_FAIL, utf8ToUtf16(kBadFormat));  // rows before their columns
      }
      return;
    }
    if (m_path.size() < 3 || m_path[1] != "data" || m_path.back() != "row") return;
    if (at({"data", "row"})) {
      Recordset::Row r;
      r.values = readRow(nullptr, false);
      r.original = r.values;
      r.assigned.assign(m_columns.size(), false);
      add(std::move(r));
    } else if (at({"data", "insert", "row"})) {
      Recordset::Row r;
      r.values = readRow(&r.assigned, false);
      r.original.assign(m_columns.size(), Variant::null());
      r.status = adRecNew;
      add(std::move(r));
    } else if (at({"data", "delete", "row"})) {
      Recordset::Row r;
      r.values = readRow(nullptr, false);
      r.original = r.values;
      r.assigned.assign(m_columns.size(), false);
      r.status = adRecDeleted;
      r.deleted = true;
      add(std::move(r));
    } else if (at({"data", "update", "original", "row"})) {
      if (!m_original) m_original = readRow(nullptr, false);
    } else if (at({"data", "update", "row"})) {
      m_changed = readRow(&m_changedPresent, true);
    }
  }

  void endElement() {
    if (!m_columnsRead && m_inType && at({"Schema", "ElementType", "AttributeType"})) {
      addColumn();
    } else if (!m_columnsRead && at({"Schema", "ElementType"})) {
      m_inType = false;
      m_columnsRead = true;
      m_rs->setColumns(m_columns);
      if (m_limits.checkColumns) m_limits.checkColumns(m_columns);
    } else if (m_columnsRead && at({"data", "update"})) {
      addUpdate();
    }
    m_path.pop_back();
  }

  void addColumn() {
    const Attributes& at = m_column;
    const Attributes& dt = m_datatype;
    const std::string* name = local(at, "name");
    if (!name || name->empty()) throw AdoError(E_FAIL, utf8ToUtf16(kBadFormat));
    ColumnInfo c;
    m_attrNames.push_back(*name);
    const std::string realName = named(at, "rs:name");
    c.name = realName.empty() ? *name : realName;
    c.baseTable = named(at, "rs:basetable");
    c.baseColumn = named(at, "rs:basecolumn");
    c.key = named(at, "rs:keycolumn") == "true";
    const std::string* dtType = local(dt, "type");
    c.fixedLength = named(dt, "rs:fixedlength") == "true";
    c.isLong = named(dt, "rs:long") == "true";
    c.type = typeFrom(dtType ? *dtType : "", named(dt, "rs:dbtype"), c.fixedLength, c.isLong);
    const std::string* maxLength = local(dt, "maxLength");
    c.definedSize = maxLength ? std::strtol(maxLength->c_str(), nullptr, 10) : 0;
    c.precision = std::atoi(named(dt, "rs:precision").c_str());
    c.scale = std::atoi(named(dt, "rs:scale").c_str());
    c.nullable = named(at, "rs:nullable") == "true" ||
                 (m_hasDatatype && named(dt, "rs:maybenull") != "false");
    m_columns.push_back(std::move(c));
  }

  void addUpdate() {
    if (!m_original) throw AdoError(E_FAIL, utf8ToUtf16(kBadFormat));
    Recordset::Row r;
    r.original = std::move(*m_original);
    r.values = r.original;
    r.assigned.assign(m_columns.size(), false);
    for (size_t i = 0; i < m_changedPresent.size(); ++i)
      if (m_changedPresent[i]) r.values[i] = m_changed[i], r.assigned[i] = true;
    r.status = adRecModified;
    m_original.reset();
    m_changed.clear();
    m_changedPresent.clear();
    add(std::move(r));
  }

  // The values of the row element the reader is on. Column names are plain XML names: a
  // prefixed attribute is never a column.
  std::vector<Variant> readRow(std::vector<bool>* present, bool emptyIsNull) {
    // A row, its two copies of its values and its place in the record set's view.
    charge(sizeof(Recordset::Row) + 2 * m_columns.size() * sizeof(Variant) + sizeof(size_t) +
           m_columns.size() / 8 + 3 * kAllocation);
    const Attributes list = attributes();
    std::vector<Variant> values(m_columns.size(), Variant::null());
    if (present) present->assign(m_columns.size(), false);
    std::vector<std::string> escaped;
    for (const auto& [name, value] : list) {
      if (name.find(':') != std::string::npos && localName(name.c_str()) == "escaped") {
        std::istringstream names(value);
        for (std::string n; names >> n;) escaped.push_back(n);
      }
    }
    for (const auto& [name, value] : list) {
      if (name.find(':') != std::string::npos && localName(name.c_str()) == "escaped") continue;
      const auto found = std::find(m_attrNames.begin(), m_attrNames.end(), name);
      if (found == m_attrNames.end())
        throw AdoError(E_FAIL,
                       utf8ToUtf16(std::string(kBadFormat) + " (unknown column '" + name + "')"));
      const auto i = static_cast<size_t>(found - m_attrNames.begin());
      if (present) (*present)[i] = true;
      if (emptyIsNull && value.empty() && m_columns[i].type != adVarWChar &&
          m_columns[i].type != adVarChar)
        continue;
      const bool isEscaped = std::find(escaped.begin(), escaped.end(), name) != escaped.end();
      DbValue parsed = parseValue(isEscaped ? unescapeValue(value) : value, m_columns[i].type);
      // Twice: the value and its original. A text is held in UTF-16, at most two bytes
      // for each of its UTF-8 ones.
      if (parsed.isText()) charge(2 * (2 * parsed.asText().size() + kAllocation));
      if (parsed.isBytes()) charge(2 * (parsed.asBytes().size() + kAllocation));
      values[i] = toVariant(parsed, m_columns[i].type);
    }
    return values;
  }

  void charge(std::uint64_t bytes) {
    m_memory += bytes;
    if (m_memory > m_limits.memory) throw ResultTooLarge(false);
  }

  void add(Recordset::Row&& row) {
    if (m_rs->m_rows.size() >= m_limits.rows) throw ResultTooLarge(true);
    m_rs->m_rows.push_back(std::move(row));
  }

  // What a heap block costs besides its bytes.
  static constexpr std::uint64_t kAllocation = 32;

  const ReadSavedForm& m_read;
  const LoadLimits& m_limits;
  std::unique_ptr<xmlTextReader, ReaderDeleter> m_reader;
  std::exception_ptr m_failure;
  std::uint64_t m_pulled = 0;  // bytes read for the node being parsed
  bool m_inProlog = true;
  bool m_afterLess = false;
  std::shared_ptr<Recordset> m_rs;
  std::vector<std::string> m_path;  // local names of the open elements, the root first
  bool m_inType = false;
  bool m_columnsRead = false;
  Attributes m_column, m_datatype;  // of the column being read
  bool m_hasDatatype = false;
  std::vector<ColumnInfo> m_columns;
  std::vector<std::string> m_attrNames;
  std::uint64_t m_memory = 0;
  std::optional<std::vector<Variant>> m_original;  // of the update being read
  std::vector<Variant> m_changed;
  std::vector<bool> m_changedPresent;
};

std::shared_ptr<Recordset> Recordset::loadXml(const ReadSavedForm& read, const LoadLimits& limits) {
  return SavedFormReader(read, limits).load();
}

std::shared_ptr<Recordset> Recordset::loadXml(std::string_view xml, const LoadLimits& limits) {
  return loadXml(
      [&xml](std::span<char> buffer) {
        const std::size_t n = std::min(buffer.size(), xml.size());
        std::memcpy(buffer.data(), xml.data(), n);
        xml.remove_prefix(n);
        return n;
      },
      limits);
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
  return loadXml([stream](std::span<char> buffer) {
    ULONG read = 0;
    const HRESULT hr = stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &read);
    if (FAILED(hr)) raise(hr, "The record set could not be read from the stream.");
    return static_cast<std::size_t>(read);
  });
}

}  // namespace qdx::ado
