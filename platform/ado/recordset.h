// qdx::ado::Recordset: a client-side, static record set. All rows are held in
// memory with their original values and a status, so it can be detached from its
// connection, carried by value (Save/Load in the XML persistence format), attached
// again and sent back with UpdateBatch. With batch-optimistic locking Update only
// marks the row pending; with any other updatable lock it writes the row at once.
// Opened on the server (adUseServer), forward-only and read-only, it holds only
// the current row instead and steps the query for the next one: it moves forward
// only, MoveFirst runs the query again, and RecordCount is -1.
// Fields are read and written as VARIANTs with the platform's type codes.
// One thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ado/ado_defs.h"
#include "platform/ado/provider.h"
#include "platform/com/variant.h"

struct IStream;

namespace qdx::ado {

class Command;
class Connection;
class Recordset;

class Field {
 public:
  Field(Recordset* owner, size_t index) : m_owner(owner), m_index(index) {}

  std::u16string Name() const;
  DataTypeEnum Type() const;
  long DefinedSize() const;
  long ActualSize() const;
  long Attributes() const;
  int Precision() const;
  int NumericScale() const;
  // The current row's value; raises adErrNoCurrentRecord at BOF or EOF.
  Variant Value() const;
  // The current row's value of a text column as the text of Value() (empty for Null),
  // made without a VARIANT between; false, with out untouched, for other columns.
  bool TextValue(std::u16string& out) const;
  // The same text as UTF-8, as the row holds it: a forward-only row's bytes as read,
  // which are malformed where the database holds malformed text (the UTF-16 form reads
  // each bad sequence as U+FFFD); a held row's text converted.
  bool TextValue(std::string& out) const;
  void putValue(const VARIANT& value);
  Variant OriginalValue() const;
  // Finds on this field use a hash index while it is on (the "Optimize" property).
  void putOptimize(bool on);

 private:
  // Both forms of TextValue: out in its own encoding, converted where the row's differs.
  template <typename Text>
  bool readText(Text& out) const;
  Recordset* m_owner;
  size_t m_index;
};

class Fields {
 public:
  long Count() const { return static_cast<long>(m_items.size()); }
  Field& Item(long index);
  Field& Item(std::u16string_view name);
  // -1 when no field has that name (compared ignoring case).
  long IndexOf(std::u16string_view name) const;

 private:
  friend class Recordset;
  std::vector<Field> m_items;
  std::vector<std::u16string> m_names;
};

// What a record set read from its saved form may cost: its rows, and the memory they
// take once read (each value twice, as read and as the original kept beside it, with its
// text or bytes). Past either the reading stops and fails with ResultTooLarge, so that
// no saved form, however large, costs more memory than its bounds. checkColumns, when
// set, sees the columns before any row is read, and raises to refuse them. Unbounded
// by default.
struct LoadLimits {
  std::uint64_t rows = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t memory = std::numeric_limits<std::uint64_t>::max();
  std::function<void(const std::vector<ColumnInfo>& columns)> checkColumns;
};

// Fills the buffer with the next bytes of a saved form and says how many: 0 at its end.
using ReadSavedForm = std::function<std::size_t(std::span<char> buffer)>;

class Recordset : public std::enable_shared_from_this<Recordset> {
 public:
  static std::shared_ptr<Recordset> create();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  // Settings read by Open.
  CursorLocationEnum CursorLocation() const { return m_cursorLocation; }
  void putCursorLocation(CursorLocationEnum v) { m_cursorLocation = v; }
  CursorTypeEnum CursorType() const { return m_cursorType; }
  void putCursorType(CursorTypeEnum v) { m_cursorType = v; }
  LockTypeEnum LockType() const { return m_lockType; }
  void putLockType(LockTypeEnum v) { m_lockType = v; }
  MarshalOptionsEnum MarshalOptions() const { return m_marshalOptions; }
  void putMarshalOptions(MarshalOptionsEnum v) { m_marshalOptions = v; }
  const std::u16string& Source() const { return m_source; }

  // Opens from a command text, a table name (adCmdTable, adCmdTableDirect) or a command.
  void Open(std::u16string_view source, std::shared_ptr<Connection> connection,
            CursorTypeEnum cursorType = adOpenUnspecified,
            LockTypeEnum lockType = adLockUnspecified, long options = adCmdText);
  void Open(Command& command, CursorTypeEnum cursorType = adOpenUnspecified,
            LockTypeEnum lockType = adLockUnspecified);
  void Close();
  ObjectStateEnum State() const { return m_open ? adStateOpen : adStateClosed; }

  // The connection; null when detached. Attaching does not refetch anything.
  std::shared_ptr<Connection> ActiveConnection() const { return m_connection; }
  void putActiveConnection(std::shared_ptr<Connection> connection);

  bool atBOF() const;
  bool atEOF() const;
  void MoveFirst();
  void MoveLast();
  void MoveNext();
  void MovePrevious();
  void Move(long rows);
  long RecordCount() const;
  long AbsolutePosition() const;  // 1-based; adPosBOF or adPosEOF off the rows
  void putAbsolutePosition(long position);

  Fields& fields() { return m_fields; }
  Field& field(std::u16string_view name) { return m_fields.Item(name); }
  Field& field(long index) { return m_fields.Item(index); }

  bool Supports(CursorOptionEnum option) const;
  EditModeEnum EditMode() const { return m_editMode; }
  long Status() const;

  void AddNew();
  void AddNew(const std::vector<std::u16string>& names, const std::vector<Variant>& values);
  void Update();
  void Update(const std::vector<std::u16string>& names, const std::vector<Variant>& values);
  void CancelUpdate();
  void Delete(AffectEnum affect = adAffectCurrent);
  // Sends every pending row to the connection. Rows that fail keep their changes
  // and a status, each failure is an entry of the connection's Errors, and the
  // first one is raised after the last row was tried.
  void UpdateBatch(AffectEnum affect = adAffectAll);
  // Whether UpdateBatch would write anything: a row added or deleted, or a value
  // changed from the one read (a value set to what it was writes nothing).
  bool WritesRows() const;
  void CancelBatch(AffectEnum affect = adAffectAll);

  FilterGroupEnum Filter() const { return m_filter; }
  void putFilter(FilterGroupEnum filter);

  // A column holding the row's version: an update or delete then locates its row by
  // the key and the version it read, in the one statement that writes it, so a row
  // another writer changed since is not located (DB_E_CONCURRENCYVIOLATION). Empty
  // for none, the default. Not part of the saved form: the writer sets it.
  void putVersionColumn(std::u16string_view field);

  // Rows in the order of an index of the base table; empty for the natural order.
  const std::u16string& Index() const { return m_index; }
  void putIndex(std::u16string_view indexName);
  // Moves to the first row whose index columns equal the values; EOF when none.
  void Seek(const std::vector<Variant>& keyValues);
  // Criteria "FIELD = value" ('text', a number or Null); moves to the first match
  // from the current row on (or the next one with skip 1); EOF when none.
  void Find(std::u16string_view criteria, long skipRecords = 0,
            SearchDirectionEnum direction = adSearchForward);

  // The XML persistence format: structure, rows and pending changes.
  std::string saveXml() const;
  void Save(IStream* stream) const;
  // Opens from a saved form; the result is detached, with its pending changes. The form
  // is read in pieces as it is parsed, never held whole: one that is not XML is refused
  // at its first bytes, and only the rows it holds come into memory, within the limits.
  static std::shared_ptr<Recordset> loadXml(const ReadSavedForm& read,
                                            const LoadLimits& limits = {});
  static std::shared_ptr<Recordset> loadXml(std::string_view xml, const LoadLimits& limits = {});
  static std::shared_ptr<Recordset> Load(IStream* stream);

  // An open, static, read-only record set over rows a connection fetched.
  static std::shared_ptr<Recordset> fromResult(ResultSet&& rows,
                                               std::shared_ptr<Connection> connection,
                                               std::u16string source);

  // Internals shared with Field and the persistence code.
  struct Row {
    std::vector<Variant> values;
    std::vector<Variant> original;
    std::vector<bool> assigned;  // set by the caller since the row was added or last sent
    int status = adRecUnmodified;
    bool deleted = false;
  };
  const std::vector<ColumnInfo>& columns() const { return m_columns; }
  const std::vector<Row>& rows() const { return m_rows; }

 private:
  friend class Field;
  friend class SavedFormReader;
  Recordset() = default;
  void load(ResultSet&& rs, const std::u16string& baseTable = {});
  void setColumns(std::vector<ColumnInfo> cols);
  void rebuildView();
  void requireOpen() const;
  Row& currentRow();
  const Row& currentRow() const;
  void beginEdit();
  void setFieldValue(size_t field, const VARIANT& value);
  void writeRowNow(size_t rowIndex);
  void applyRow(Connection& c, size_t rowIndex, const std::vector<size_t>& keyColumns);
  // Whether the row's pending change writes column i.
  bool writesColumn(const Row& row, size_t i) const;
  std::string baseTable() const;
  // The columns holding the base table's primary key; empty when one is missing.
  std::vector<size_t> keyColumns(Session& s, const std::string& table) const;
  // The same, refused with an error when they cannot name a row.
  std::vector<size_t> requireKeyColumns(Connection& c) const;
  bool immediateUpdates() const;
  void openFrom(ResultSet&& rs, std::shared_ptr<Connection> connection, CursorTypeEnum cursorType,
                LockTypeEnum lockType, const std::u16string& baseTable);
  // Forward-only reading: whether Open streams, opening on a cursor, and its next row.
  bool streams(CursorTypeEnum cursorType, LockTypeEnum lockType) const;
  void openStreaming(std::unique_ptr<RowCursor> cursor, std::shared_ptr<Connection> connection,
                     const std::u16string& baseTable);
  void fetch();
  void requireScrollable() const;

  CursorLocationEnum m_cursorLocation = adUseClient;
  CursorTypeEnum m_cursorType = adOpenStatic;
  LockTypeEnum m_lockType = adLockReadOnly;
  MarshalOptionsEnum m_marshalOptions = adMarshalAll;
  FilterGroupEnum m_filter = adFilterNone;
  std::optional<size_t> m_versionColumn;
  std::u16string m_source;
  std::u16string m_index;
  std::vector<size_t> m_indexColumns;
  std::shared_ptr<Connection> m_connection;
  bool m_open = false;

  std::vector<ColumnInfo> m_columns;
  Fields m_fields;
  std::vector<Row> m_rows;              // forward-only: one row, its values in m_raw
  std::unique_ptr<RowCursor> m_cursor;  // set while the record set is forward-only
  std::vector<DbValue> m_raw;           // the cursor's current row, once read
  bool m_rawPending = false;            // the current row's values are still to be read
  std::vector<size_t> m_view;           // visible rows (filter, index order)
  long m_pos = 0;                       // index into m_view
  long m_posBeforeAdd = 0;
  EditModeEnum m_editMode = adEditNone;
  Row m_editBackup;  // the row before an edit began
  std::unordered_map<size_t, std::unordered_multimap<std::u16string, size_t>> m_optimized;
};

using RecordsetPtr = std::shared_ptr<Recordset>;

}  // namespace qdx::ado
