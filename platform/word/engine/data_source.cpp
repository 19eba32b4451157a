#include "platform/word/engine/data_source.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <iterator>

#include "platform/ado/adox.h"
#include "platform/ado/connection.h"
#include "platform/ado/provider.h"
#include "platform/ado/recordset.h"
#include "platform/base/case_map.h"
#include "platform/base/unicode.h"
#include "platform/word/engine/word_error.h"

namespace qdx::word {

namespace {

[[noreturn]] void dataSourceError(const std::string& file, const std::string& why) {
  throw com::AutomationError(err::kDataSource,
                             "Word could not open the data source \"" + file + "\": " + why);
}

std::string describe(const ado::AdoError& e) {
  return utf16ToUtf8(e.description());
}

// A connection-string value in double quotes, so that ';' and '=' in a path stay in it.
std::u16string quotedValue(const std::u16string& value) {
  std::u16string out = u"\"";
  for (char16_t c : value) {
    if (c == u'"') out += u'"';
    out += c;
  }
  return out + u"\"";
}

// Only one SELECT may query the file: the connection is read-only, the layer
// refuses a second statement, and anything but a SELECT is refused here.
void requireSelect(const std::u16string& sql) {
  std::size_t k = 0;
  while (k < sql.size() && sql[k] < 0x80 && std::isspace(static_cast<unsigned char>(sql[k]))) ++k;
  if (sql.size() - k < 6 || !SameText(utf16ToUtf8(sql.substr(k, 6)), "SELECT"))
    throw com::AutomationError(err::kDataSource,
                               "Only a SELECT statement can query a mail-merge data source.");
}

// A number as Word shows a number field without a picture: the shortest text
// that reads back as the same value, without a trailing ".0".
template <typename Number>
std::string numberText(Number d) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string out(buf, r.ptr);
  for (char& c : out)
    if (c == 'e') c = 'E';
  return out;
}

// The one rule for text from data, whatever path it takes next: sequences that
// are not UTF-8 were already read as U+FFFD; characters XML cannot hold go,
// except tab and the line breaks, which the runs show as Word does.
bool keptFromData(char16_t c) {
  return (c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v') && c != 0xFFFE &&
         c != 0xFFFF;
}

// Text from data that the rule keeps as it is, found without converting it: plain
// ASCII holding no control character but tab and the line breaks.
bool keptAsRead(std::string_view utf8) {
  return std::all_of(utf8.begin(), utf8.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x80 && keptFromData(u);
  });
}

// Written over out, whose storage a record's next value reuses.
void textFromData(std::u16string_view text, std::string& out) {
  if (std::all_of(text.begin(), text.end(), keptFromData)) {
    utf16ToUtf8(text, out);
    return;
  }
  std::u16string kept;
  std::copy_if(text.begin(), text.end(), std::back_inserter(kept), keptFromData);
  utf16ToUtf8(kept, out);
}

void valueText(const Variant& v, std::string& out) {
  if (v.isNull() || v.isEmpty())
    out.clear();
  else if (v.type() == VT_R8)
    out = numberText(v.dblVal);
  else if (v.type() == VT_R4)
    out = numberText(v.fltVal);
  else if (v.type() == VT_BSTR)
    textFromData(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal)), out);
  else
    textFromData(v.toString(), out);
}

}  // namespace

std::shared_ptr<DataSource> DataSource::open(const std::u16string& name,
                                             const std::u16string& connection,
                                             const std::u16string& sql) {
  const ado::ConnectionProperties given = ado::ConnectionProperties::parse(connection);
  std::u16string file = name;
  if (file.empty()) file = given.get(u"Data Source");
  if (file.empty()) file = given.get(u"DBQ");
  const std::string path = utf16ToUtf8(file);
  if (path.empty()) throw com::AutomationError(err::kDataSource, "No data source file was given.");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    dataSourceError(path, "the file could not be found.");

  std::shared_ptr<DataSource> ds(new DataSource);
  ds->m_file = path;
  ds->m_connection = ado::Connection::create();
  // Always the Jet file, read-only, whatever provider or mode the caller's text names.
  try {
    ds->m_connection->Open(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + quotedValue(file) +
                           u";Mode=Read");
  } catch (const ado::AdoError&) {
    dataSourceError(path, "the file is not a database Word can merge from.");
  }

  try {
    if (sql.find_first_not_of(u" \t\r\n") == std::u16string::npos) {
      ado::adox::Catalog catalog;
      catalog.putActiveConnection(ds->m_connection);
      const std::vector<std::u16string> tables = catalog.tableNames();
      if (tables.empty()) dataSourceError(path, "the database holds no table.");
      ds->m_source = tables.front();
      ds->m_table = true;
    } else {
      requireSelect(sql);
      ds->m_source = sql;
    }
    ds->m_records = ds->openRecords();
  } catch (const ado::AdoError& e) {
    throw com::AutomationError(err::kDataSource,
                               "The data source rejected the SQL statement: " + describe(e));
  }
  if (ds->m_records->State() != ado::adStateOpen)
    throw com::AutomationError(err::kDataSource,
                               "Only a SELECT statement can query a mail-merge data source.");
  ado::Fields& fields = ds->m_records->fields();
  for (long i = 0; i < fields.Count(); ++i) ds->m_columns.push_back(fields.Item(i).Name());
  ds->m_row = ds->m_records->atEOF() ? 0 : 1;
  // Counted now, as a merge always asks: the rows are stepped, not read.
  ds->recordCount();
  return ds;
}

// Forward only and read-only: the rows are stepped, never held.
std::shared_ptr<ado::Recordset> DataSource::openRecords() const {
  auto records = ado::Recordset::create();
  records->putCursorLocation(ado::adUseServer);
  records->Open(m_source, m_connection, ado::adOpenForwardOnly, ado::adLockReadOnly,
                m_table ? ado::adCmdTable : ado::adCmdText);
  return records;
}

DataSource::~DataSource() = default;

int DataSource::columnIndex(std::u16string_view name) const {
  // Full case folding, as merge field names are matched in any script.
  auto same = [](std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (u_foldCase(a[i], U_FOLD_CASE_DEFAULT) != u_foldCase(b[i], U_FOLD_CASE_DEFAULT))
        return false;
    return true;
  };
  for (std::size_t i = 0; i < m_columns.size(); ++i)
    if (same(m_columns[i], name)) return static_cast<int>(i);
  return -1;
}

long DataSource::recordCount() {
  if (m_count >= 0) return m_count;
  long count = 0;
  try {
    for (auto records = openRecords(); !records->atEOF(); records->MoveNext()) ++count;
  } catch (const ado::AdoError& e) {
    throw com::AutomationError(err::kDataSource,
                               "The data source could not be read: " + describe(e));
  }
  m_count = count;
  return m_count;
}

bool DataSource::seek(long n) {
  if (n == m_position && n >= 1) return true;
  m_position = 0;
  if (n < 1) {
    m_values.clear();
    return false;
  }
  try {
    if (m_row == 0 || n < m_row) {
      m_records->MoveFirst();
      m_row = m_records->atEOF() ? 0 : 1;
    }
    while (m_row != 0 && m_row < n) {
      m_records->MoveNext();
      m_row = m_records->atEOF() ? 0 : m_row + 1;
    }
  } catch (const ado::AdoError& e) {
    m_values.clear();
    throw com::AutomationError(err::kDataSource,
                               "The data source could not be read: " + describe(e));
  }
  if (m_row != n) {
    m_values.clear();
    return false;
  }
  // The last record's strings are written over. A text column's value is read as the
  // row's UTF-8, without a VARIANT made for it; most are plain ASCII and kept as read,
  // and any other is decoded to UTF-16 as the rule reads it.
  ado::Fields& fields = m_records->fields();
  m_values.resize(m_columns.size());
  for (std::size_t i = 0; i < m_columns.size(); ++i) {
    const ado::Field& field = fields.Item(static_cast<long>(i));
    std::string& value = m_values[i];
    if (!field.TextValue(value)) {
      valueText(field.Value(), value);
    } else if (!keptAsRead(value)) {
      utf8ToUtf16(value, m_text);
      textFromData(m_text, value);
    }
  }
  m_position = n;
  return true;
}

}  // namespace qdx::word
