// Connection-string parsing, the provider table and the type mapping shared by providers.
#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/ado/ado_error.h"
#include "platform/ado/provider.h"
#include "platform/base/unicode.h"
#include "platform/win/library_loader.h"

namespace qdx::ado {

std::unique_ptr<Session> openSqliteSession(const ConnectionProperties& props, bool create,
                                           bool jet);

namespace {

std::unique_ptr<Session> openPgSession(const ConnectionProperties& props, bool create) {
  static const OpenPgSessionFn entry = [] {
    try {
      return reinterpret_cast<OpenPgSessionFn>(loadLibraryEntry(
          platformLibraryPath(kPgProviderLibrary), kOpenPgSessionEntry, "PostgreSQL provider"));
    } catch (const ComError& error) {
      // What the platform reports for a provider that is not installed, with the reason.
      throw AdoError(adErrProviderNotFound, error.description());
    }
  }();
  return std::unique_ptr<Session>(entry(props, create));
}

std::u16string upper(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return r;
}

std::u16string trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return std::u16string(s.substr(b, e - b));
}

struct ProviderTable {
  std::mutex lock;
  std::map<std::u16string, SessionFactory> factories;  // upper-case name
  ProviderTable() {
    auto sqlite = [](const ConnectionProperties& p, bool create) {
      return openSqliteSession(p, create, false);
    };
    auto jet = [](const ConnectionProperties& p, bool create) {
      return openSqliteSession(p, create, true);
    };
    factories[u"SQLITE"] = sqlite;
    factories[u""] = sqlite;  // the embedded default
    factories[u"MICROSOFT.JET.OLEDB.4.0"] = jet;
    factories[u"MICROSOFT.ACE.OLEDB.12.0"] = jet;
    factories[u"POSTGRESQL"] = openPgSession;
  }
};

ProviderTable& providers() {
  static ProviderTable table;
  return table;
}

}  // namespace

ConnectionProperties ConnectionProperties::parse(std::u16string_view text, bool* whole) {
  ConnectionProperties props;
  bool clean = true;
  size_t i = 0;
  while (i < text.size()) {
    size_t eq = text.find(u'=', i);
    size_t semi = text.find(u';', i);
    if (eq == std::u16string_view::npos || (semi != std::u16string_view::npos && semi < eq)) {
      const size_t end = semi == std::u16string_view::npos ? text.size() : semi;
      if (!trim(text.substr(i, end - i)).empty()) clean = false;
      i = end + 1;
      continue;  // a part without a value names nothing
    }
    std::u16string key = upper(trim(text.substr(i, eq - i)));
    if (key.empty()) clean = false;
    size_t v = eq + 1;
    while (v < text.size() && text[v] == u' ') ++v;
    std::u16string value;
    if (v < text.size() && (text[v] == u'"' || text[v] == u'\'')) {
      const char16_t quote = text[v];
      size_t k = v + 1;
      bool closed = false;
      while (k < text.size()) {
        if (text[k] == quote) {
          if (k + 1 < text.size() && text[k + 1] == quote) {
            value += quote;
            k += 2;
            continue;
          }
          closed = true;
          break;
        }
        value += text[k++];
      }
      size_t next = text.find(u';', k);
      const size_t end = next == std::u16string_view::npos ? text.size() : next;
      // Only blanks may follow the closing quote.
      if (!closed || !trim(text.substr(k + 1, end - (k + 1))).empty()) clean = false;
      i = end + 1;
    } else {
      size_t end = text.find(u';', v);
      if (end == std::u16string_view::npos) end = text.size();
      value = trim(text.substr(v, end - v));
      i = end + 1;
    }
    if (!key.empty()) props.m_values[key] = value;
  }
  if (whole) *whole = clean;
  return props;
}

std::u16string ConnectionProperties::get(std::u16string_view key) const {
  auto it = m_values.find(upper(key));
  return it == m_values.end() ? std::u16string() : it->second;
}

bool ConnectionProperties::has(std::u16string_view key) const {
  return m_values.count(upper(key)) != 0;
}

void ConnectionProperties::set(std::u16string_view key, std::u16string value) {
  m_values[upper(key)] = std::move(value);
}

void registerProvider(std::u16string name, SessionFactory factory) {
  auto& table = providers();
  std::lock_guard guard(table.lock);
  table.factories[upper(name)] = std::move(factory);
}

std::unique_ptr<Session> openSession(const ConnectionProperties& props, bool create) {
  SessionFactory factory;
  {
    auto& table = providers();
    std::lock_guard guard(table.lock);
    auto it = table.factories.find(upper(trim(props.get(u"Provider"))));
    if (it == table.factories.end())
      raise(adErrProviderNotFound, "Provider cannot be found. It may not be properly installed.");
    factory = it->second;
  }
  return factory(props, create);
}

ColumnInfo columnInfoFromDeclaredType(std::string_view declared, bool jetDates) {
  std::string t;
  for (char c : declared) t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  long size = 0, scale = 0;
  bool hasSize = false;
  if (auto open = t.find('('); open != std::string::npos) {
    size = std::strtol(t.c_str() + open + 1, nullptr, 10);
    if (auto comma = t.find(',', open); comma != std::string::npos)
      scale = std::strtol(t.c_str() + comma + 1, nullptr, 10);
    hasSize = t.find("MAX", open) == std::string::npos;
    t.erase(open);
  }
  while (!t.empty() && t.back() == ' ') t.pop_back();
  ColumnInfo c;
  auto text = [&](DataTypeEnum type, bool fixed, long dflt) {
    c.type = type;
    c.fixedLength = fixed;
    c.definedSize = hasSize && size > 0 ? size : dflt;
  };
  auto longType = [&](DataTypeEnum type, long sz) {
    c.type = type;
    c.isLong = true;
    c.definedSize = sz;
  };
  auto fixedNum = [&](DataTypeEnum type, long sz, int precision) {
    c.type = type;
    c.fixedLength = true;
    c.definedSize = sz;
    c.precision = precision;
  };
  if (t == "NVARCHAR" || t == "NATIONAL VARCHAR" || t == "NATIONAL CHARACTER VARYING" ||
      t == "VARWCHAR") {
    if (hasSize)
      text(adVarWChar, false, 255);
    else
      longType(adLongVarWChar, 1073741823);
  } else if (t == "VARCHAR" || t == "VARCHAR2" || t == "CHARACTER VARYING") {
    if (hasSize)
      text(adVarChar, false, 255);
    else
      longType(adLongVarChar, 2147483647);
  } else if (t == "NCHAR" || t == "NATIONAL CHAR" || t == "NATIONAL CHARACTER" || t == "WCHAR") {
    text(adWChar, true, 1);
  } else if (t == "CHAR" || t == "CHARACTER") {
    text(adChar, true, 1);
  } else if (t == "NTEXT" || t == "NCLOB" || t == "NMEMO") {
    longType(adLongVarWChar, 1073741823);
  } else if (t == "TEXT" || t == "CLOB" || t == "MEMO" || t == "LONGTEXT") {
    longType(adLongVarChar, 2147483647);
  } else if (t == "INTEGER" || t == "INT" || t == "LONG" || t == "INT4") {
    fixedNum(adInteger, 4, 10);
  } else if (t == "SMALLINT" || t == "SHORT" || t == "INT2") {
    fixedNum(adSmallInt, 2, 5);
  } else if (t == "TINYINT" || t == "BYTE") {
    fixedNum(adUnsignedTinyInt, 1, 3);
  } else if (t == "BIGINT" || t == "INT8") {
    fixedNum(adBigInt, 8, 19);
  } else if (t == "REAL" || t == "FLOAT" || t == "DOUBLE" || t == "DOUBLE PRECISION" ||
             t == "FLOAT8") {
    fixedNum(adDouble, 8, 15);
  } else if (t == "SINGLE" || t == "FLOAT4") {
    fixedNum(adSingle, 4, 7);
  } else if (t == "NUMERIC" || t == "DECIMAL" || t == "NUMBER") {
    fixedNum(adNumeric, 19, hasSize ? static_cast<int>(size) : 18);
    c.scale = static_cast<int>(scale);
  } else if (t == "MONEY" || t == "CURRENCY") {
    fixedNum(adCurrency, 8, 19);
  } else if (t == "DATETIME" || t == "TIMESTAMP" || t == "DATE" || t == "SMALLDATETIME") {
    fixedNum(jetDates ? adDate : adDBTimeStamp, jetDates ? 8 : 16, 19);
  } else if (t == "BIT" || t == "BOOLEAN" || t == "YESNO" || t == "LOGICAL") {
    fixedNum(adBoolean, 2, 0);
  } else if (t == "BLOB" || t == "IMAGE" || t == "LONGBINARY" || t == "LONGVARBINARY" ||
             t == "BYTEA") {
    longType(adLongVarBinary, 2147483647);
  } else if (t == "VARBINARY" || t == "BINARY") {
    if (hasSize) {
      c.type = t == "BINARY" ? adBinary : adVarBinary;
      c.definedSize = size;
      c.fixedLength = t == "BINARY";
    } else {
      longType(adLongVarBinary, 2147483647);
    }
  } else if (t == "GUID" || t == "UNIQUEIDENTIFIER") {
    fixedNum(adGUID, 16, 0);
  } else {
    c.type = adVarWChar;  // no declared type: an expression column
    c.definedSize = 255;
  }
  return c;
}

std::string declaredTypeFor(DataTypeEnum type, long definedSize) {
  auto sized = [&](const char* name, long dflt) {
    return std::string(name) + "(" + std::to_string(definedSize > 0 ? definedSize : dflt) + ")";
  };
  switch (type) {
    case adWChar:
      return sized("NCHAR", 1);
    case adChar:
      return sized("CHAR", 1);
    case adVarWChar:
    case adBSTR:
      return sized("NVARCHAR", 255);
    case adVarChar:
      return sized("VARCHAR", 255);
    case adLongVarWChar:
      return "NTEXT";
    case adLongVarChar:
      return "TEXT";
    case adSmallInt:
      return "SMALLINT";
    case adInteger:
      return "INTEGER";
    case adTinyInt:
    case adUnsignedTinyInt:
      return "TINYINT";
    case adBigInt:
      return "BIGINT";
    case adSingle:
      return "SINGLE";
    case adDouble:
      return "DOUBLE";
    case adCurrency:
      return "CURRENCY";
    case adNumeric:
    case adDecimal:
      return "NUMERIC";
    case adDate:
    case adDBDate:
    case adDBTimeStamp:
      return "DATETIME";
    case adBoolean:
      return "BIT";
    case adGUID:
      return "GUID";
    case adBinary:
    case adVarBinary:
      return sized("VARBINARY", 255);
    case adLongVarBinary:
      return "LONGBINARY";
    default:
      raise(adErrInvalidArgument, "The column type " + std::to_string(type) + " is not supported.");
  }
}

}  // namespace qdx::ado
