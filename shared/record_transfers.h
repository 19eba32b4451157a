// The inserts, updates and deletes transfers: prepared changes to CRM rows. An insert
// or update item carries a client-side record set whose pending changes go out in
// the item's own transaction; a delete item carries one "DELETE FROM table WHERE
// column = 'value'" statement, which is run only in that form, on a table the system
// writes, with the value bound. Each item carries its own outcome. The HTTP classes
// post to the server's "InsertRecords", "UpdateRecords" and "DeleteRecords" methods.
// Objects belong to their transfer's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ado/recordset.h"
#include "shared/transfer.h"
#include "shared/transfer_items.h"

namespace qdx {

class EInsertError : public Exception {
 public:
  using Exception::Exception;
};
class EUpdateError : public Exception {
 public:
  using Exception::Exception;
};

namespace record_transfer_msg {
inline constexpr char kMarshalFailed[] = "Unable to marshal Recordset.";
inline constexpr char kDeleteRefused[] =
    "The delete statement is refused: only DELETE FROM a CRM table WHERE a column = 'value' is "
    "run.";
inline constexpr char kWriteRefused[] =
    "The changes are refused: they write a table the mail merge does not write.";
inline constexpr char16_t kRolledBackTogether[] =
    u"The changes were rolled back with those of another item of the request.";
}  // namespace record_transfer_msg

// An item whose record set is carried by value: the binary property "Recordset" holds
// its structure and pending changes, written only when the item holds one. Assigning
// gives the destination a record set of its own.
class TRecordsetItem : public TBatchItem {
  QDX_VCL_CLASS(TRecordsetItem)
 public:
  const ado::RecordsetPtr& Recordset() const { return m_recordset; }
  void SetRecordset(ado::RecordsetPtr rs) { m_recordset = std::move(rs); }
  void defineProperties(vcl::TFiler& filer) override;

 protected:
  void assignItem(const TRecordsetItem& source);
  [[noreturn]] virtual void raiseMarshalError() const = 0;

 private:
  ado::RecordsetPtr m_recordset;
};

class TInsert : public TRecordsetItem {
  QDX_VCL_CLASS(TInsert)
 public:
  std::string MainTable;
  void assign(const vcl::TPersistent& source) override;

 protected:
  [[noreturn]] void raiseMarshalError() const override;
};

class TInserts : public vcl::TCollectionOf<TInsert> {
  QDX_VCL_CLASS(TInserts)
 public:
  TInsert& Add() { return add(); }
  TInsert& GetItem(int index) const { return items(index); }
};

class TUpdate : public TRecordsetItem {
  QDX_VCL_CLASS(TUpdate)
 public:
  void assign(const vcl::TPersistent& source) override;

 protected:
  [[noreturn]] void raiseMarshalError() const override;
};

class TUpdates : public vcl::TCollectionOf<TUpdate> {
  QDX_VCL_CLASS(TUpdates)
 public:
  TUpdate& Add() { return add(); }
  TUpdate& GetItem(int index) const { return items(index); }
};

class TDeleteError : public TUpdateBatchError {
  QDX_VCL_CLASS(TDeleteError)
};

class TDeleteErrors : public vcl::TCollectionOf<TDeleteError> {
  QDX_VCL_CLASS(TDeleteErrors)
 public:
  TDeleteError& Add() { return add(); }
  TDeleteError& GetItem(int index) const { return items(index); }
};

class TDelete : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TDelete)
 public:
  bool Deleted = false;  // the statement ran, whether or not it found a row
  TDeleteErrors DeleteErrors;
  std::int32_t ErrorCode = 0;
  std::string ErrorMessage;
  std::string ErrorSource;
  // The rows the statement removed; -1 while not told (a server that does not count).
  std::int32_t RowsAffected = -1;
  // UTF-8, so that a key in any script reaches the database intact; a peer's byte
  // string is read in the ANSI code page.
  std::string SQL;
  void assign(const vcl::TPersistent& source) override;
};

class TDeletes : public vcl::TCollectionOf<TDelete> {
  QDX_VCL_CLASS(TDeletes)
 public:
  TDelete& Add() { return add(); }
  TDelete& GetItem(int index) const { return items(index); }
};

// Whether table (any case) is one of the tables the system writes: the only tables
// a delete may name and a server lets inserts and updates change.
bool IsWrittenTable(std::string_view table);

// The parts of an acceptable delete statement.
struct TDeleteStatement {
  std::string Table;   // one of the tables the system writes, upper-case
  std::string Column;  // an identifier
  std::string Value;   // the literal's text, quotes undoubled
};
// "DELETE FROM table WHERE column = 'value'" (keywords in any case, one trailing
// semicolon allowed; UTF-8); nothing for any other statement or another table.
std::optional<TDeleteStatement> ParseDeleteStatement(std::string_view sql);

struct TInsertsPayload {
  TInserts Inserts;
  void assign(const TInsertsPayload& source) { Inserts.assign(source.Inserts); }
};
struct TUpdatesPayload {
  TUpdates Updates;
  void assign(const TUpdatesPayload& source) { Updates.assign(source.Updates); }
};
struct TDeletesPayload {
  TDeletes Deletes;
  void assign(const TDeletesPayload& source) { Deletes.assign(source.Deletes); }
};

class THTTPInsertsTransfer : public TCustomHTTPTransfer {
  QDX_VCL_CLASS(THTTPInsertsTransfer)
 public:
  TInsertsPayload Payload;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
};

class TNativeInsertsTransfer : public TCustomNativeTransfer {
  QDX_VCL_CLASS(TNativeInsertsTransfer)
 public:
  TInsertsPayload Payload;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
  void DoWork(ado::Connection& connection) override;
};

class THTTPUpdatesTransfer : public TCustomHTTPTransfer {
  QDX_VCL_CLASS(THTTPUpdatesTransfer)
 public:
  TUpdatesPayload Payload;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
};

class TNativeUpdatesTransfer : public TCustomNativeTransfer {
  QDX_VCL_CLASS(TNativeUpdatesTransfer)
 public:
  TUpdatesPayload Payload;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
  void DoWork(ado::Connection& connection) override;
};

class THTTPDeletesTransfer : public TCustomHTTPTransfer {
  QDX_VCL_CLASS(THTTPDeletesTransfer)
 public:
  TDeletesPayload Payload;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
};

class TNativeDeletesTransfer : public TCustomNativeTransfer {
  QDX_VCL_CLASS(TNativeDeletesTransfer)
 public:
  TDeletesPayload Payload;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
  void DoWork(ado::Connection& connection) override;
};

// Each item's pending changes in its own transaction; afterwards the items hold no
// record set. An item without one fails on its own.
void ExecuteInserts(TInserts& inserts, ado::Connection& connection, const TWriteClaim& claim = {});
void ExecuteUpdates(TUpdates& updates, ado::Connection& connection, const TWriteClaim& claim = {});
// Every item's pending changes in one transaction, for rows that stand only together
// (a recipient's history and attachment rows): when one item fails, all are rolled
// back, the failing item holds the error and the others say they went with it.
// Afterwards the items hold no record set.
void ExecuteInsertsTogether(TInserts& inserts, ado::Connection& connection,
                            const TWriteClaim& claim = {});
// Each statement on its own, without a transaction; a refused statement is reported
// on its item and runs nothing.
void ExecuteDeletes(TDeletes& deletes, ado::Connection& connection);

void RegisterRecordTransferClasses();

}  // namespace qdx
