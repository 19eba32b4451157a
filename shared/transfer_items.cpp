#include "shared/transfer_items.h"

#include <array>

#include "platform/ado/connection.h"
#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/exception.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/ole_error.h"
#include "platform/vcl/filer.h"

namespace qdx {

using vcl::TClassInfo;
namespace prop = vcl::prop;

const TClassInfo& TUpdateBatchError::staticClass() {
  static const TClassInfo info(
      "TUpdateBatchError", &vcl::TCollectionItem::staticClass(),
      vcl::createInstance<TUpdateBatchError>,
      {prop::string("Description", prop::field(&TUpdateBatchError::Description)),
       prop::integer("HelpContext", prop::field(&TUpdateBatchError::HelpContext)),
       prop::string("HelpFile", prop::field(&TUpdateBatchError::HelpFile)),
       prop::integer("NativeError", prop::field(&TUpdateBatchError::NativeError)),
       prop::integer("Number", prop::field(&TUpdateBatchError::Number)),
       prop::string("Source", prop::field(&TUpdateBatchError::Source)),
       prop::string("SQLState", prop::field(&TUpdateBatchError::SQLState))});
  return info;
}

void TUpdateBatchError::assign(const vcl::TPersistent& source) {
  if (auto* e = dynamic_cast<const TUpdateBatchError*>(&source)) {
    Description = e->Description;
    HelpContext = e->HelpContext;
    HelpFile = e->HelpFile;
    NativeError = e->NativeError;
    Number = e->Number;
    Source = e->Source;
    SQLState = e->SQLState;
    return;
  }
  vcl::TCollectionItem::assign(source);
}

const TClassInfo& TUpdateBatchErrors::staticClass() {
  static const TClassInfo info("TUpdateBatchErrors", &vcl::TCollection::staticClass(),
                               vcl::createInstance<TUpdateBatchErrors>);
  return info;
}

TItemError ItemErrorOf(const std::exception_ptr& failure) {
  TItemError error;
  try {
    std::rethrow_exception(failure);
  } catch (const ComError& e) {
    error.Code = static_cast<std::int32_t>(e.hr());
    error.Message = e.description().empty() ? utf8ToUtf16(e.what()) : e.description();
    error.Source = e.source();
    error.HelpFile = e.helpFile();
    error.HelpContext = static_cast<std::int32_t>(e.helpContext());
    error.described = true;
  } catch (const EOleException& e) {
    error.Code = static_cast<std::int32_t>(e.ErrorCode());
    error.Message = e.Description();
    error.Source = e.Source();
    error.HelpFile = e.HelpFile();
    error.HelpContext = e.HelpContext();
    error.described = true;
  } catch (const EOleSysError& e) {
    error.Code = static_cast<std::int32_t>(e.ErrorCode());
    error.Message = ansiToWide(e.message());
  } catch (const Exception& e) {
    error.Message = ansiToWide(e.message());
  } catch (const std::exception& e) {
    error.Message = utf8ToUtf16(e.what());
  } catch (...) {
    error.Message = u"Unknown exception";
  }
  return error;
}

void AddConnectionErrors(const ado::Connection& connection, const TItemError& error,
                         vcl::TCollection& errors) {
  for (const ado::Error& entry : connection.errors()) {
    auto& item = dynamic_cast<TUpdateBatchError&>(errors.add());
    item.Description = wideToAnsi(entry.Description);
    item.NativeError = entry.NativeError;
    item.Number = static_cast<std::int32_t>(entry.Number);
    item.Source = wideToAnsi(entry.Source);
    item.SQLState = wideToAnsi(entry.SQLState);
    item.HelpContext = error.HelpContext;
    item.HelpFile = wideToAnsi(error.HelpFile);
  }
}

const TClassInfo& TBatchItem::staticClass() {
  static const TClassInfo info("TBatchItem", &vcl::TCollectionItem::staticClass(), nullptr);
  return info;
}

void TBatchItem::ResetResults() {
  Committed = false;
  ErrorCode = 0;
  ErrorMessage.clear();
  ErrorSource.clear();
  RolledBack = false;
  UpdateBatchErrors.clear();
}

void TBatchItem::assignResults(const TBatchItem& source) {
  Committed = source.Committed;
  ErrorCode = source.ErrorCode;
  ErrorMessage = source.ErrorMessage;
  ErrorSource = source.ErrorSource;
  RolledBack = source.RolledBack;
  UpdateBatchErrors.assign(source.UpdateBatchErrors);
}

void RunInItemTransaction(ado::Connection& connection, TBatchItem& item,
                          const std::function<void()>& work) {
  connection.errors().Clear();
  connection.BeginTrans();
  item.ResetResults();
  std::exception_ptr failure;
  try {
    work();
    connection.CommitTrans();
    item.Committed = true;
    return;
  } catch (...) {
    failure = std::current_exception();
  }
  const TItemError error = ItemErrorOf(failure);
  item.ErrorCode = error.Code;
  item.ErrorMessage = error.Message;
  item.ErrorSource = error.Source;
  // Only a provider failure that listed its errors is the item's own; anything else
  // ends the transfer once the item's rows are undone.
  const bool itemsOwn = error.described && connection.errors().Count() > 0;
  if (itemsOwn) AddConnectionErrors(connection, error, item.UpdateBatchErrors);
  if (connection.InTransaction()) {
    connection.RollbackTrans();
    item.RolledBack = true;
  }
  if (!itemsOwn) std::rethrow_exception(failure);
}

namespace {

// The CRM tables whose VERSION every writer of a row raises: a change made on an older
// version than the row now holds would undo another user's, so it must not land.
constexpr std::array<const char*, 1> kVersionedTables = {"PLUGIN"};

// The field holding the row version of a record set of such a table; empty for none.
std::u16string versionFieldOf(const ado::Recordset& rs) {
  for (const ado::ColumnInfo& column : rs.columns()) {
    if (!SameText(column.baseColumn, "VERSION")) continue;
    for (const char* table : kVersionedTables)
      if (SameText(column.baseTable, table)) return utf8ToUtf16(column.name);
  }
  return {};
}

}  // namespace

void SendBatch(ado::Connection& connection, ado::Recordset& rs) {
  struct Detach {
    ado::Recordset& rs;
    ~Detach() { rs.putActiveConnection(nullptr); }
  } detach{rs};
  rs.putActiveConnection(connection.shared_from_this());
  rs.putVersionColumn(versionFieldOf(rs));
  rs.putFilter(ado::adFilterPendingRecords);
  rs.UpdateBatch(ado::adAffectAll);
}

ado::RecordsetPtr EmptyBatchRecordset(const std::shared_ptr<ado::Connection>& connection,
                                      const char* table) {
  auto rs = ado::Recordset::create();
  rs->putCursorLocation(ado::adUseClient);
  rs->Open(u"SELECT * FROM " + ansiToWide(table) + u" WHERE 1=2", connection, ado::adOpenStatic,
           ado::adLockBatchOptimistic);
  rs->putActiveConnection(nullptr);
  return rs;
}

void DefineDataProperty(vcl::TFiler& filer, BinaryData& data) {
  filer.defineProperty(
      "Data", [&data](vcl::TReader& reader) { data = reader.readBinaryData(); },
      [&data](vcl::TWriter& writer) { writer.writeBinary(data); }, true);
}

void NewKeys(ado::Connection& connection, const std::string& table, int count,
             const std::function<void(std::string)>& take) {
  const std::string sql = "call qdx_DBIDs('" + table + "', " + std::to_string(count) + ")";
  if (auto rows = connection.Execute(ansiToWide(sql))) {
    for (; !rows->atEOF(); rows->MoveNext()) take(wideToAnsi(rows->field(0L).Value().toString()));
  }
}

std::vector<std::string> NewKeys(ado::Connection& connection, const std::string& table, int count) {
  std::vector<std::string> keys;
  NewKeys(connection, table, count, [&keys](std::string key) { keys.push_back(std::move(key)); });
  return keys;
}

ado::RecordsetPtr CloneRecordset(const ado::Recordset& rs) {
  return ado::Recordset::loadXml(rs.saveXml());
}

}  // namespace qdx
