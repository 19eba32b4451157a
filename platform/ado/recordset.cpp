#include "platform/ado/recordset.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/ado/ado_error.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/session_support.h"
#include "platform/base/case_map.h"
#include "platform/base/unicode.h"

namespace qdx::ado {
namespace {

constexpr const char* kNoCurrentRecord =
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation "
    "requires a current record.";
constexpr const char* kNotUpdatable =
    "Current Recordset does not support updating. This may be a limitation of the provider, or of "
    "the selected locktype.";
constexpr const char* kMultipleStep =
    "Multiple-step operation generated errors. Check each status value.";
constexpr const char* kFetchBackwards = "Rowset does not support fetching backward.";
constexpr const char* kNotCapable =
    "Object or provider is not capable of performing requested operation.";

bool isShortText(const ColumnInfo& c) {
  return !c.isLong &&
         (c.type == adChar || c.type == adWChar || c.type == adVarChar || c.type == adVarWChar);
}

// The VARIANT type a field stores its values as.
VARTYPE storageType(DataTypeEnum t) {
  switch (t) {
    case adChar:
    case adWChar:
    case adVarChar:
    case adVarWChar:
    case adLongVarChar:
    case adLongVarWChar:
    case adBSTR:
    case adGUID:
      return VT_BSTR;
    case adInteger:
      return VT_I4;
    case adSmallInt:
      return VT_I2;
    case adTinyInt:
    case adUnsignedTinyInt:
      return VT_UI1;
    case adBigInt:
      return VT_I8;
    case adSingle:
      return VT_R4;
    case adDouble:
    case adNumeric:
    case adDecimal:
      return VT_R8;
    case adCurrency:
      return VT_CY;
    case adDate:
    case adDBDate:
    case adDBTimeStamp:
      return VT_DATE;
    case adBoolean:
      return VT_BOOL;
    default:
      return VT_EMPTY;  // keep as given
  }
}

// Order of two values for index order and Seek: Null first, numbers, then text.
int compareValues(const Variant& a, const Variant& b) {
  const DbValue x = toDbValue(a), y = toDbValue(b);
  auto rank = [](const DbValue& v) {
    return v.isNull() ? 0 : (v.isInt() || v.isReal() || v.isDate()) ? 1 : v.isText() ? 2 : 3;
  };
  if (rank(x) != rank(y)) return rank(x) < rank(y) ? -1 : 1;
  if (rank(x) == 1) {
    auto num = [](const DbValue& v) {
      return v.isInt()    ? static_cast<double>(v.asInt())
             : v.isReal() ? v.asReal()
                          : v.asDate().value;
    };
    const double p = num(x), q = num(y);
    return p < q ? -1 : p > q ? 1 : 0;
  }
  if (rank(x) == 2)
    return x.asText().compare(y.asText()) < 0 ? -1 : x.asText() == y.asText() ? 0 : 1;
  return x == y ? 0 : 1;
}

bool sameValue(const Variant& a, const Variant& b) {
  return toDbValue(a) == toDbValue(b);
}

int statusFor(HRESULT hr) {
  if (hr == DB_E_ERRORSOCCURRED) return adRecSchemaViolation;
  if (hr == DB_E_INTEGRITYVIOLATION) return adRecIntegrityViolation;
  if (hr == DB_E_CONCURRENCYVIOLATION) return adRecConcurrencyViolation;
  return adRecCanceled;
}

}  // namespace

// --- Field -------------------------------------------------------------------------

std::u16string Field::Name() const {
  return utf8ToUtf16(m_owner->m_columns[m_index].name);
}
DataTypeEnum Field::Type() const {
  return m_owner->m_columns[m_index].type;
}
long Field::DefinedSize() const {
  return m_owner->m_columns[m_index].definedSize;
}
int Field::Precision() const {
  return m_owner->m_columns[m_index].precision;
}
int Field::NumericScale() const {
  return m_owner->m_columns[m_index].scale;
}

long Field::Attributes() const {
  const ColumnInfo& c = m_owner->m_columns[m_index];
  long a = 0;
  if (m_owner->m_lockType != adLockReadOnly && !c.baseColumn.empty()) a |= adFldUpdatable;
  if (c.fixedLength) a |= adFldFixed;
  if (c.nullable) a |= adFldIsNullable | adFldMayBeNull;
  if (c.isLong) a |= adFldLong | adFldMayDefer;
  if (c.key) a |= adFldKeyColumn;
  return a;
}

long Field::ActualSize() const {
  const Variant v = Value();
  if (v.vt == VT_NULL || v.vt == VT_EMPTY) return 0;
  if (v.vt == VT_BSTR) return static_cast<long>(SysStringLen(v.bstrVal));
  if (v.vt == (VT_ARRAY | VT_UI1)) return static_cast<long>(v.parray->rgsabound[0].cElements);
  return DefinedSize();
}

Variant Field::Value() const {
  // A forward-only row is kept as read and made a VARIANT field by field.
  if (m_owner->m_cursor) {
    m_owner->currentRow();  // raises without a current row
    return toVariant(m_owner->m_raw[m_index], m_owner->m_columns[m_index].type);
  }
  return m_owner->currentRow().values[m_index];
}

namespace {
bool readsAsText(DataTypeEnum type) {
  return isTextType(type) || type == adLongVarChar || type == adLongVarWChar;
}

// A text into out, converted where out's encoding differs.
void putText(std::string_view utf8, std::u16string& out) {
  utf8ToUtf16(utf8, out);
}
void putText(std::string_view utf8, std::string& out) {
  out.assign(utf8);
}
void putText(std::u16string_view wide, std::u16string& out) {
  out.assign(wide);
}
void putText(std::u16string_view wide, std::string& out) {
  utf16ToUtf8(wide, out);
}
}  // namespace

template <typename Text>
bool Field::readText(Text& out) const {
  if (!readsAsText(m_owner->m_columns[m_index].type)) return false;
  if (m_owner->m_cursor) {
    m_owner->currentRow();  // raises without a current row
    const DbValue& raw = m_owner->m_raw[m_index];
    if (raw.isNull())
      out.clear();
    else if (raw.isText())
      putText(raw.asText(), out);
    else
      putText(raw.toText(), out);
    return true;
  }
  const VARIANT& v = m_owner->currentRow().values[m_index];
  if (v.vt == VT_NULL || v.vt == VT_EMPTY) {
    out.clear();
    return true;
  }
  if (v.vt != VT_BSTR) return false;
  putText(std::u16string_view(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal)), out);
  return true;
}

bool Field::TextValue(std::u16string& out) const {
  return readText(out);
}

bool Field::TextValue(std::string& out) const {
  return readText(out);
}

void Field::putValue(const VARIANT& value) {
  m_owner->requireOpen();
  if (m_owner->m_lockType == adLockReadOnly) raise(adErrFeatureNotAvailable, kNotUpdatable);
  m_owner->currentRow();  // raises without a current row
  m_owner->beginEdit();
  m_owner->setFieldValue(m_index, value);
}

Variant Field::OriginalValue() const {
  // A forward-only row is read-only: its values are the original ones.
  if (m_owner->m_cursor) return Value();
  return m_owner->currentRow().original[m_index];
}

void Field::putOptimize(bool on) {
  if (on)
    m_owner->m_optimized[m_index];  // built on first use by Find
  else
    m_owner->m_optimized.erase(m_index);
}

Field& Fields::Item(long index) {
  if (index < 0 || index >= Count())
    raise(adErrItemNotFound,
          "Item cannot be found in the collection corresponding to the requested name or ordinal.");
  return m_items[static_cast<size_t>(index)];
}

long Fields::IndexOf(std::u16string_view name) const {
  for (size_t i = 0; i < m_names.size(); ++i)
    if (SameText(m_names[i], name)) return static_cast<long>(i);
  return -1;
}

Field& Fields::Item(std::u16string_view name) {
  const long i = IndexOf(name);
  if (i < 0)
    raise(
        adErrItemNotFound,
        "Item cannot be found in the collection corresponding to the requested name or ordinal. (" +
            utf16ToUtf8(name) + ")");
  return m_items[static_cast<size_t>(i)];
}

// --- Opening and closing -------------------------------------------------------------

std::shared_ptr<Recordset> Recordset::create() {
  return std::shared_ptr<Recordset>(new Recordset());
}

std::shared_ptr<Recordset> Recordset::fromResult(ResultSet&& rows,
                                                 std::shared_ptr<Connection> connection,
                                                 std::u16string source) {
  auto rs = create();
  rs->m_source = std::move(source);
  rs->openFrom(std::move(rows), std::move(connection), adOpenStatic, adLockReadOnly, {});
  return rs;
}

void Recordset::setColumns(std::vector<ColumnInfo> cols) {
  m_columns = std::move(cols);
  m_versionColumn.reset();  // it named a column of the structure replaced
  m_fields.m_items.clear();
  m_fields.m_names.clear();
  for (size_t i = 0; i < m_columns.size(); ++i) {
    m_fields.m_items.emplace_back(this, i);
    m_fields.m_names.push_back(utf8ToUtf16(m_columns[i].name));
  }
}

void Recordset::load(ResultSet&& rs, const std::u16string& baseTable) {
  if (!baseTable.empty())
    for (auto& c : rs.columns)
      if (c.baseTable.empty()) c.baseTable = utf16ToUtf8(baseTable), c.baseColumn = c.name;
  setColumns(std::move(rs.columns));
  m_rows.clear();
  m_rows.reserve(rs.rows.size());
  for (auto& r : rs.rows) {
    Row row;
    row.values.reserve(r.size());
    for (size_t i = 0; i < r.size(); ++i) row.values.push_back(toVariant(r[i], m_columns[i].type));
    row.original = row.values;
    row.assigned.assign(r.size(), false);
    m_rows.push_back(std::move(row));
  }
}

void Recordset::openFrom(ResultSet&& rs, std::shared_ptr<Connection> connection,
                         CursorTypeEnum cursorType, LockTypeEnum lockType,
                         const std::u16string& baseTable) {
  if (cursorType != adOpenUnspecified) m_cursorType = cursorType;
  if (lockType != adLockUnspecified) m_lockType = lockType;
  // A client cursor is always static, whatever was asked for.
  if (m_cursorType != adOpenForwardOnly) m_cursorType = adOpenStatic;
  load(std::move(rs), baseTable);
  m_connection = std::move(connection);
  m_filter = adFilterNone;
  m_index.clear();
  m_indexColumns.clear();
  m_optimized.clear();
  m_editMode = adEditNone;
  m_open = true;
  rebuildView();
  m_pos = 0;
}

void Recordset::Open(std::u16string_view source, std::shared_ptr<Connection> connection,
                     CursorTypeEnum cursorType, LockTypeEnum lockType, long options) {
  if (m_open) raiseObjectOpen();
  if (!connection)
    raise(adErrInvalidConnection,
          "The connection cannot be used to perform this operation. It is either closed or invalid "
          "in this context.");
  Session& s = connection->session();
  const long type =
      options == adOptionUnspecified ? long{adCmdText} : (options & ~adExecuteNoRecords);
  const std::string text = utf16ToUtf8(source);
  m_source = std::u16string(source);
  if (streams(cursorType, lockType)) {
    const bool table = type == adCmdTable || type == adCmdTableDirect;
    auto cursor = connection->guarded(
        [&] { return table ? s.openTableCursor(text) : s.openCursor(text, {}); });
    if (cursor)
      openStreaming(std::move(cursor), std::move(connection),
                    table ? std::u16string(source) : std::u16string());
    return;
  }
  if (type == adCmdTable || type == adCmdTableDirect) {
    ResultSet rs = connection->guarded([&] { return s.openTable(text); });
    openFrom(std::move(rs), std::move(connection), cursorType, lockType, std::u16string(source));
    return;
  }
  ExecResult r = connection->guarded([&] { return s.execute(text, {}); });
  if (!r.hasRows) return;  // a statement without rows leaves the record set closed
  openFrom(std::move(r.rows), std::move(connection), cursorType, lockType, {});
}

void Recordset::Open(Command& command, CursorTypeEnum cursorType, LockTypeEnum lockType) {
  if (m_open) raiseObjectOpen();
  if (!command.ActiveConnection)
    raise(adErrInvalidConnection,
          "The connection cannot be used to perform this operation. It is either closed or invalid "
          "in this context.");
  Connection& c = *command.ActiveConnection;
  Session& s = c.session();
  m_source = command.CommandText;
  const std::string text = utf16ToUtf8(command.CommandText);
  const bool table = command.CommandType == adCmdTable || command.CommandType == adCmdTableDirect;
  if (streams(cursorType, lockType)) {
    const auto bound = table ? std::vector<BoundValue>() : command.boundValues();
    auto cursor =
        c.guarded([&] { return table ? s.openTableCursor(text) : s.openCursor(text, bound); });
    if (cursor)
      openStreaming(std::move(cursor), command.ActiveConnection,
                    table ? command.CommandText : std::u16string());
    return;
  }
  if (table) {
    ResultSet rs = c.guarded([&] { return s.openTable(text); });
    openFrom(std::move(rs), command.ActiveConnection, cursorType, lockType, command.CommandText);
    return;
  }
  const auto bound = command.boundValues();
  ExecResult r = c.guarded([&] { return s.execute(text, bound); });
  if (!r.hasRows) return;
  openFrom(std::move(r.rows), command.ActiveConnection, cursorType, lockType, {});
}

bool Recordset::streams(CursorTypeEnum cursorType, LockTypeEnum lockType) const {
  const CursorTypeEnum cursor = cursorType != adOpenUnspecified ? cursorType : m_cursorType;
  const LockTypeEnum lock = lockType != adLockUnspecified ? lockType : m_lockType;
  return m_cursorLocation == adUseServer && cursor == adOpenForwardOnly && lock == adLockReadOnly;
}

void Recordset::openStreaming(std::unique_ptr<RowCursor> cursor,
                              std::shared_ptr<Connection> connection,
                              const std::u16string& baseTable) {
  ResultSet structure;
  structure.columns = cursor->columns();
  openFrom(std::move(structure), std::move(connection), adOpenForwardOnly, adLockReadOnly,
           baseTable);
  m_cursor = std::move(cursor);
  fetch();
}

// The next row of the cursor becomes the only row held; after the last one
// the record set is at EOF (and not at BOF, as it has moved past rows). Its
// values are read when a field is first read, so that rows moved over cost no
// more than a step.
void Recordset::fetch() {
  m_rawPending = false;
  if (!m_connection->guarded([&] { return m_cursor->next(); })) {
    m_pos = static_cast<long>(m_view.size());
    return;
  }
  if (m_rows.empty()) {
    m_rows.emplace_back().assigned.assign(m_columns.size(), false);
    m_view.assign(1, 0);
  }
  m_rawPending = true;
  m_pos = 0;
}

void Recordset::requireScrollable() const {
  if (m_cursor) raise(adErrFeatureNotAvailable, kNotCapable);
}

void Recordset::Close() {
  requireOpen();
  m_open = false;
  m_cursor.reset();
  m_rawPending = false;
  m_rows.clear();
  m_view.clear();
  m_columns.clear();
  m_fields.m_items.clear();
  m_fields.m_names.clear();
  m_optimized.clear();
  m_editMode = adEditNone;
  m_connection.reset();
}

void Recordset::requireOpen() const {
  if (!m_open) raiseObjectClosed();
}

void Recordset::putActiveConnection(std::shared_ptr<Connection> connection) {
  // A forward-only record set reads through its connection to the end.
  if (m_open) requireScrollable();
  m_connection = std::move(connection);
}

// --- Navigation ------------------------------------------------------------------------

void Recordset::rebuildView() {
  m_view.clear();
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const Row& r = m_rows[i];
    const bool pending = r.deleted || (r.status & (adRecNew | adRecModified)) != 0;
    if (m_filter == adFilterPendingRecords ? pending : !r.deleted) m_view.push_back(i);
  }
  if (!m_indexColumns.empty())
    std::stable_sort(m_view.begin(), m_view.end(), [&](size_t a, size_t b) {
      for (size_t c : m_indexColumns) {
        const int d = compareValues(m_rows[a].values[c], m_rows[b].values[c]);
        if (d != 0) return d < 0;
      }
      return false;
    });
  for (auto& [field, map] : m_optimized) map.clear();
}

bool Recordset::atBOF() const {
  requireOpen();
  return m_view.empty() || m_pos < 0;
}

bool Recordset::atEOF() const {
  requireOpen();
  return m_view.empty() || m_pos >= static_cast<long>(m_view.size());
}

Recordset::Row& Recordset::currentRow() {
  requireOpen();
  if (m_pos < 0 || m_pos >= static_cast<long>(m_view.size()))
    raise(adErrNoCurrentRecord, kNoCurrentRecord);
  Row& row = m_rows[m_view[static_cast<size_t>(m_pos)]];
  if (m_rawPending) {
    m_connection->guarded([&] { m_cursor->read(m_raw); });
    m_rawPending = false;
  }
  return row;
}

const Recordset::Row& Recordset::currentRow() const {
  return const_cast<Recordset*>(this)->currentRow();
}

void Recordset::MoveFirst() {
  requireOpen();
  if (m_editMode != adEditNone) Update();
  if (m_cursor) {
    m_connection->guarded([&] { m_cursor->restart(); });
    fetch();
    return;
  }
  m_pos = 0;
}

void Recordset::MoveLast() {
  requireOpen();
  if (m_cursor) raise(DB_E_CANTFETCHBACKWARDS, kFetchBackwards);
  if (m_editMode != adEditNone) Update();
  m_pos = m_view.empty() ? 0 : static_cast<long>(m_view.size()) - 1;
}

void Recordset::MoveNext() {
  if (atEOF()) raise(adErrNoCurrentRecord, kNoCurrentRecord);
  if (m_editMode != adEditNone) Update();
  if (m_cursor)
    fetch();
  else
    ++m_pos;
}

void Recordset::MovePrevious() {
  requireOpen();
  if (m_cursor) raise(DB_E_CANTFETCHBACKWARDS, kFetchBackwards);
  if (atBOF()) raise(adErrNoCurrentRecord, kNoCurrentRecord);
  if (m_editMode != adEditNone) Update();
  --m_pos;
}

void Recordset::Move(long rows) {
  requireOpen();
  if (m_editMode != adEditNone) Update();
  if (m_cursor) {
    if (rows < 0) raise(DB_E_CANTFETCHBACKWARDS, kFetchBackwards);
    for (long i = 0; i < rows && !atEOF(); ++i) fetch();
    return;
  }
  m_pos = std::clamp<long>(m_pos + rows, -1, static_cast<long>(m_view.size()));
}

long Recordset::RecordCount() const {
  requireOpen();
  if (m_cursor) return -1;  // not known before the last row was read
  return static_cast<long>(m_view.size());
}

long Recordset::AbsolutePosition() const {
  if (m_cursor && !atEOF()) return adPosUnknown;
  if (atBOF()) return adPosBOF;
  if (atEOF()) return adPosEOF;
  return m_pos + 1;
}

void Recordset::putAbsolutePosition(long position) {
  requireOpen();
  requireScrollable();
  if (position < 1 || position > static_cast<long>(m_view.size()))
    raise(adErrInvalidArgument,
          "Arguments are of the wrong type, are out of acceptable range, or are in conflict with "
          "one another.");
  m_pos = position - 1;
}

long Recordset::Status() const {
  return currentRow().status;
}

bool Recordset::Supports(CursorOptionEnum option) const {
  if (!m_open) return false;
  const bool updatable = m_lockType != adLockReadOnly;
  switch (option) {
    case adAddNew:
    case adDelete:
    case adUpdate:
      return updatable;
    case adUpdateBatch:
      return updatable && m_lockType == adLockBatchOptimistic;
    case adMovePrevious:
    case adBookmark:
    case adHoldRecords:
    case adApproxPosition:
    case adFind:
      if (m_cursor) return false;
      return m_cursorType != adOpenForwardOnly || option == adFind;
    case adIndex:
    case adSeek:
      return !m_cursor && !baseTable().empty();
    default:
      return false;
  }
}

// --- Editing ----------------------------------------------------------------------------

void Recordset::beginEdit() {
  if (m_editMode != adEditNone) return;
  m_editBackup = currentRow();
  m_editMode = adEditInProgress;
}

void Recordset::setFieldValue(size_t field, const VARIANT& value) {
  const ColumnInfo& c = m_columns[field];
  Row& row = currentRow();
  Variant v(value);
  if (v.vt == (VT_BYREF | VT_VARIANT)) v = Variant(*value.pvarVal);
  if (v.vt == VT_EMPTY) v = Variant::null();
  if (v.vt != VT_NULL) {
    const VARTYPE want = storageType(c.type);
    if (want != VT_EMPTY && v.vt != want && FAILED(v.changeType(want, VARIANT_ALPHABOOL)))
      raise(DB_E_ERRORSOCCURRED, kMultipleStep);
    // A text longer than its column is refused here, before it reaches the database.
    if (want == VT_BSTR && isShortText(c) && c.definedSize > 0 && !c.baseColumn.empty() &&
        SysStringLen(v.bstrVal) > static_cast<UINT>(c.definedSize))
      raise(DB_E_ERRORSOCCURRED, kMultipleStep);
  }
  row.values[field] = std::move(v);
  row.assigned[field] = true;
}

void Recordset::AddNew() {
  requireOpen();
  if (!Supports(adAddNew)) raise(adErrFeatureNotAvailable, kNotUpdatable);
  if (m_editMode != adEditNone) Update();
  Row row;
  row.values.assign(m_columns.size(), Variant::null());
  row.original = row.values;
  row.assigned.assign(m_columns.size(), false);
  row.status = adRecNew;
  m_rows.push_back(std::move(row));
  m_view.push_back(m_rows.size() - 1);
  m_posBeforeAdd = m_pos;
  m_pos = static_cast<long>(m_view.size()) - 1;
  m_editMode = adEditAdd;
}

void Recordset::AddNew(const std::vector<std::u16string>& names,
                       const std::vector<Variant>& values) {
  if (names.size() != values.size())
    raise(adErrInvalidArgument,
          "Arguments are of the wrong type, are out of acceptable range, or are in conflict with "
          "one another.");
  AddNew();
  try {
    for (size_t i = 0; i < names.size(); ++i) {
      const long f = m_fields.IndexOf(names[i]);
      if (f < 0) m_fields.Item(names[i]);  // raises item not found
      setFieldValue(static_cast<size_t>(f), values[i]);
    }
  } catch (...) {
    CancelUpdate();
    throw;
  }
  Update();
}

bool Recordset::immediateUpdates() const {
  return m_connection && m_lockType != adLockBatchOptimistic && m_lockType != adLockReadOnly;
}

void Recordset::Update() {
  requireOpen();
  if (m_editMode == adEditNone) return;
  Row& row = currentRow();
  const size_t index = m_view[static_cast<size_t>(m_pos)];
  if (m_editMode == adEditInProgress && row.status == adRecUnmodified) {
    bool changed = false;
    for (size_t i = 0; i < row.values.size(); ++i)
      changed |= row.assigned[i] && !sameValue(row.values[i], row.original[i]);
    if (!changed) {
      m_editMode = adEditNone;
      return;
    }
    row.status = adRecModified;
  }
  if (immediateUpdates()) {
    try {
      writeRowNow(index);
    } catch (...) {
      // The edit stays open so that the caller can correct or cancel it.
      if (m_editMode == adEditInProgress && m_editBackup.status == adRecUnmodified)
        row.status = adRecUnmodified;
      throw;
    }
  }
  m_editMode = adEditNone;
  for (auto& [field, map] : m_optimized) map.clear();
}

void Recordset::Update(const std::vector<std::u16string>& names,
                       const std::vector<Variant>& values) {
  requireOpen();
  if (names.size() != values.size())
    raise(adErrInvalidArgument,
          "Arguments are of the wrong type, are out of acceptable range, or are in conflict with "
          "one another.");
  if (m_lockType == adLockReadOnly) raise(adErrFeatureNotAvailable, kNotUpdatable);
  currentRow();
  beginEdit();
  for (size_t i = 0; i < names.size(); ++i) {
    const long f = m_fields.IndexOf(names[i]);
    if (f < 0) m_fields.Item(names[i]);  // raises item not found
    setFieldValue(static_cast<size_t>(f), values[i]);
  }
  Update();
}

void Recordset::CancelUpdate() {
  requireOpen();
  if (m_editMode == adEditAdd) {
    const size_t index = m_view[static_cast<size_t>(m_pos)];
    m_rows.erase(m_rows.begin() + static_cast<long>(index));
    rebuildView();
    m_pos = std::min<long>(m_posBeforeAdd, static_cast<long>(m_view.size()));
  } else if (m_editMode == adEditInProgress) {
    currentRow() = m_editBackup;
  }
  m_editMode = adEditNone;
}

void Recordset::Delete(AffectEnum affect) {
  requireOpen();
  if (affect != adAffectCurrent)
    raise(adErrFeatureNotAvailable, "Only the current record can be deleted.");
  if (!Supports(adDelete)) raise(adErrFeatureNotAvailable, kNotUpdatable);
  if (m_editMode == adEditAdd) {
    CancelUpdate();
    return;
  }
  if (m_editMode == adEditInProgress) CancelUpdate();
  const size_t index = m_view[static_cast<size_t>(m_pos)];
  Row& row = currentRow();
  if (row.status & adRecNew) {
    m_rows.erase(m_rows.begin() + static_cast<long>(index));
  } else if (immediateUpdates()) {
    row.deleted = true;
    try {
      writeRowNow(index);
    } catch (...) {
      row.deleted = false;
      throw;
    }
    m_rows.erase(m_rows.begin() + static_cast<long>(index));
  } else {
    row.deleted = true;
    row.status = adRecDeleted;
  }
  const long pos = m_pos;
  rebuildView();
  m_pos = std::min<long>(pos, static_cast<long>(m_view.size()));
}

// --- Writing rows -------------------------------------------------------------------------

std::string Recordset::baseTable() const {
  std::string table;
  for (const auto& c : m_columns) {
    if (c.baseTable.empty()) continue;
    if (table.empty())
      table = c.baseTable;
    else if (table != c.baseTable)
      return {};  // a join: no single table to write to
  }
  return table;
}

std::vector<size_t> Recordset::keyColumns(Session& s, const std::string& table) const {
  // The database's own primary key, not the record set's flags: a record set read
  // back from its XML form carries whatever flags its sender wrote.
  std::vector<size_t> keys;
  for (const ColumnInfo& k : s.tableColumns(table)) {
    if (!k.key) continue;
    auto holdsKey = [&](const ColumnInfo& c) {
      return c.baseTable == table && SameText(utf8ToUtf16(c.baseColumn), utf8ToUtf16(k.name));
    };
    const auto it = std::find_if(m_columns.begin(), m_columns.end(), holdsKey);
    if (it == m_columns.end()) return {};
    keys.push_back(static_cast<size_t>(it - m_columns.begin()));
  }
  return keys;
}

std::vector<size_t> Recordset::requireKeyColumns(Connection& c) const {
  const std::string table = baseTable();
  if (table.empty()) return {};  // each row then fails on its own, as it names no table
  auto keys = c.guarded([&] { return keyColumns(c.session(), table); });
  // Without its whole key a change could name any number of rows, every row of the
  // table at worst: it is refused before any row of the batch is written.
  if (keys.empty())
    c.guarded([&] {
      raise(E_FAIL,
            std::string(kNoKeyColumns) + " The record set lacks the primary key of " + table + ".");
    });
  return keys;
}

void Recordset::applyRow(Connection& c, size_t rowIndex, const std::vector<size_t>& keyColumns) {
  const std::string table = baseTable();
  if (table.empty())
    raise(E_FAIL, "Insufficient base table information for updating or refreshing.");
  Row& row = m_rows[rowIndex];
  Session& s = c.session();
  auto keys = [&](std::vector<std::string>* names, std::vector<DbValue>* values) {
    for (size_t k : keyColumns) {
      names->push_back(m_columns[k].baseColumn);
      values->push_back(toDbValue(row.original[k]));
    }
    // The version read is matched with the key: the check and the write are one
    // statement, so no other writer can come between them.
    if (m_versionColumn) {
      names->push_back(m_columns[*m_versionColumn].baseColumn);
      values->push_back(toDbValue(row.original[*m_versionColumn]));
    }
  };
  const char* notFound =
      "Row cannot be located for updating. Some values may have been changed since it was last "
      "read.";
  if (row.deleted) {
    std::vector<std::string> kn;
    std::vector<DbValue> kv;
    keys(&kn, &kv);
    if (s.deleteRow(table, kn, kv) == 0) raise(DB_E_CONCURRENCYVIOLATION, notFound);
    return;
  }
  std::vector<std::string> names;
  std::vector<DbValue> values;
  const bool isNew = (row.status & adRecNew) != 0;
  for (size_t i = 0; i < m_columns.size(); ++i) {
    if (!writesColumn(row, i)) continue;
    names.push_back(m_columns[i].baseColumn);
    values.push_back(toDbValue(row.values[i]));
  }
  if (isNew) {
    s.insertRow(table, names, values);
    return;
  }
  std::vector<std::string> kn;
  std::vector<DbValue> kv;
  keys(&kn, &kv);
  if (s.updateRow(table, kn, kv, names, values) == 0) raise(DB_E_CONCURRENCYVIOLATION, notFound);
}

bool Recordset::writesColumn(const Row& row, size_t i) const {
  if (m_columns[i].baseColumn.empty() || !row.assigned[i]) return false;
  return (row.status & adRecNew) != 0 || !sameValue(row.values[i], row.original[i]);
}

bool Recordset::WritesRows() const {
  return std::any_of(m_rows.begin(), m_rows.end(), [this](const Row& row) {
    if (row.deleted || (row.status & adRecNew)) return true;
    if (!(row.status & adRecModified)) return false;
    for (size_t i = 0; i < m_columns.size(); ++i)
      if (writesColumn(row, i)) return true;
    return false;
  });
}

void Recordset::writeRowNow(size_t rowIndex) {
  Row& row = m_rows[rowIndex];
  const std::vector<size_t> keys =
      (row.status & adRecNew) ? std::vector<size_t>{} : requireKeyColumns(*m_connection);
  m_connection->guarded([&] { applyRow(*m_connection, rowIndex, keys); });
  row.status = adRecUnmodified;
  row.original = row.values;
  row.assigned.assign(row.values.size(), false);
}

void Recordset::UpdateBatch(AffectEnum affect) {
  requireOpen();
  requireScrollable();
  if (affect == adAffectCurrent || affect == adAffectGroup)
    raise(adErrFeatureNotAvailable, "Only whole batches are sent.");
  if (m_editMode != adEditNone) Update();
  if (!m_connection)
    raise(adErrInvalidConnection,
          "The connection cannot be used to perform this operation. It is either closed or invalid "
          "in this context.");
  Connection& c = *m_connection;
  c.session();  // raises when the connection is closed
  c.errors().Clear();
  const bool changesRows = std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) {
    return r.deleted || (r.status & (adRecNew | adRecModified)) == adRecModified;
  });
  const std::vector<size_t> keys = changesRows ? requireKeyColumns(c) : std::vector<size_t>{};
  std::optional<AdoError> first;
  std::vector<size_t> gone;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    Row& row = m_rows[i];
    const bool pending = row.deleted || (row.status & (adRecNew | adRecModified)) != 0;
    if (!pending) continue;
    try {
      applyRow(c, i, keys);
      if (row.deleted) {
        gone.push_back(i);
      } else {
        row.status = adRecUnmodified;
        row.original = row.values;
        row.assigned.assign(row.values.size(), false);
      }
    } catch (const AdoError& e) {
      row.status = (row.status & (adRecNew | adRecModified | adRecDeleted)) | statusFor(e.hr());
      c.errors().Add(e.toError());
      if (!first) first = e;
    }
  }
  for (auto it = gone.rbegin(); it != gone.rend(); ++it)
    m_rows.erase(m_rows.begin() + static_cast<long>(*it));
  rebuildView();
  m_pos = 0;
  if (first) throw *first;
}

void Recordset::CancelBatch(AffectEnum) {
  requireOpen();
  requireScrollable();
  if (m_editMode != adEditNone) CancelUpdate();
  std::vector<Row> kept;
  for (auto& r : m_rows) {
    if (r.status & adRecNew) continue;
    r.values = r.original;
    r.deleted = false;
    r.status = adRecUnmodified;
    r.assigned.assign(r.values.size(), false);
    kept.push_back(std::move(r));
  }
  m_rows = std::move(kept);
  rebuildView();
  m_pos = 0;
}

void Recordset::putVersionColumn(std::u16string_view field) {
  requireOpen();
  if (field.empty()) {
    m_versionColumn.reset();
    return;
  }
  const long index = m_fields.IndexOf(field);
  if (index < 0 || m_columns[static_cast<size_t>(index)].baseColumn.empty())
    raise(adErrItemNotFound,
          "Item cannot be found in the collection corresponding to the "
          "requested name or ordinal.");
  m_versionColumn = static_cast<size_t>(index);
}

void Recordset::putFilter(FilterGroupEnum filter) {
  requireOpen();
  requireScrollable();
  if (filter != adFilterNone && filter != adFilterPendingRecords)
    raise(adErrFeatureNotAvailable, "This filter is not supported by a client-side record set.");
  if (m_editMode != adEditNone) Update();
  m_filter = filter;
  rebuildView();
  m_pos = 0;
}

// --- Index, Seek and Find ----------------------------------------------------------------

void Recordset::putIndex(std::u16string_view indexName) {
  requireOpen();
  requireScrollable();
  m_index = std::u16string(indexName);
  m_indexColumns.clear();
  if (!indexName.empty()) {
    const std::string table = baseTable();
    if (table.empty() || !m_connection)
      raise(DB_E_NOINDEX, "The index " + utf16ToUtf8(indexName) + " was not found.");
    Session& s = m_connection->session();
    const auto indexes = m_connection->guarded([&] { return s.tableIndexes(table); });
    bool found = false;
    for (const auto& ix : indexes) {
      if (!SameText(utf8ToUtf16(ix.name), indexName)) continue;
      for (const auto& col : ix.columns) {
        const long f = m_fields.IndexOf(utf8ToUtf16(col));
        if (f >= 0) m_indexColumns.push_back(static_cast<size_t>(f));
      }
      found = true;
    }
    if (!found) {
      m_index.clear();
      raise(DB_E_NOINDEX, "The index " + utf16ToUtf8(indexName) + " was not found.");
    }
  }
  rebuildView();
  m_pos = 0;
}

void Recordset::Seek(const std::vector<Variant>& keyValues) {
  requireOpen();
  requireScrollable();
  if (m_indexColumns.empty()) raise(adErrFeatureNotAvailable, "Seek needs an Index.");
  for (size_t p = 0; p < m_view.size(); ++p) {
    const Row& r = m_rows[m_view[p]];
    bool equal = true;
    for (size_t k = 0; k < keyValues.size() && k < m_indexColumns.size() && equal; ++k)
      equal = compareValues(r.values[m_indexColumns[k]], keyValues[k]) == 0;
    if (equal) {
      m_pos = static_cast<long>(p);
      return;
    }
  }
  m_pos = static_cast<long>(m_view.size());
}

void Recordset::Find(std::u16string_view criteria, long skipRecords,
                     SearchDirectionEnum direction) {
  requireOpen();
  requireScrollable();
  const size_t eq = criteria.find(u'=');
  if (eq == std::u16string_view::npos)
    raise(adErrInvalidArgument, "Find supports criteria of the form FIELD = value.");
  auto trim = [](std::u16string_view s) {
    while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == u' ') s.remove_suffix(1);
    return s;
  };
  std::u16string_view name = trim(criteria.substr(0, eq));
  if (name.size() >= 2 && name.front() == u'[' && name.back() == u']')
    name = name.substr(1, name.size() - 2);
  const std::u16string_view literal = trim(criteria.substr(eq + 1));
  const long f = m_fields.IndexOf(name);
  if (f < 0) m_fields.Item(name);
  Variant wanted;
  if (literal.size() >= 2 && (literal.front() == u'\'' || literal.front() == u'#') &&
      literal.back() == literal.front()) {
    std::u16string text;
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
      text += literal[i];
      if (literal[i] == u'\'' && i + 2 < literal.size() && literal[i + 1] == u'\'') ++i;
    }
    wanted = Variant(text);
  } else if (SameText(literal, u"NULL")) {
    wanted = Variant::null();
  } else {
    // Anything else must be a number; an unquoted text is the caller's mistake.
    const std::string number = utf16ToUtf8(literal);
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    if (number.empty() || *end)
      raise(adErrInvalidArgument, "Find supports criteria of the form FIELD = value.");
    wanted = Variant(value);
  }
  const size_t field = static_cast<size_t>(f);
  long start = std::clamp<long>(m_pos, 0, static_cast<long>(m_view.size())) +
               (direction == adSearchForward ? skipRecords : -skipRecords);
  // With Optimize on, a forward search of a text goes through a hash of the field.
  if (auto opt = m_optimized.find(field);
      opt != m_optimized.end() && direction == adSearchForward && wanted.vt == VT_BSTR) {
    auto& map = opt->second;
    if (map.empty())
      for (size_t p = 0; p < m_view.size(); ++p) {
        const Variant& v = m_rows[m_view[p]].values[field];
        if (v.vt == VT_BSTR) map.emplace(std::u16string(v.bstrVal, SysStringLen(v.bstrVal)), p);
      }
    size_t best = m_view.size();
    auto [b, e] = map.equal_range(std::u16string(wanted.bstrVal, SysStringLen(wanted.bstrVal)));
    for (auto it = b; it != e; ++it)
      if (static_cast<long>(it->second) >= start) best = std::min(best, it->second);
    m_pos = static_cast<long>(best);
    return;
  }
  for (long p = start; p >= 0 && p < static_cast<long>(m_view.size()); p += direction) {
    const Variant& v = m_rows[m_view[static_cast<size_t>(p)]].values[field];
    const bool match =
        wanted.vt == VT_NULL ? v.vt == VT_NULL : (v.vt != VT_NULL && compareValues(v, wanted) == 0);
    if (match) {
      m_pos = p;
      return;
    }
  }
  m_pos = direction == adSearchForward ? static_cast<long>(m_view.size()) : -1;
}

}  // namespace qdx::ado
