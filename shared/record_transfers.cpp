#include "shared/record_transfers.h"

#include <array>
#include <cctype>

#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/base/code_page.h"
#include "platform/base/unicode.h"

namespace qdx {

using vcl::TClassInfo;
namespace prop = vcl::prop;

namespace {

constexpr char kNoRecordset[] = "The item holds no Recordset.";

// The tables the system writes.
constexpr std::array<const char*, 7> kWrittenTables = {
    "PLUGIN",        "PLUGINATTACHMENT", "USEROPTIONS", "ACTIVITY",
    "USER_ACTIVITY", "HISTORY",          "ATTACHMENT"};

// The narrow text properties of the result fields, kept wide on the item.
template <class T>
vcl::TPropInfo narrowOf(const char* name, std::u16string T::*member) {
  return prop::string(name, prop::Accessor<T, std::string>{
                                [member](const T& o) { return wideToAnsi(o.*member); },
                                [member](T& o, std::string v) { o.*member = ansiToWide(v); }});
}

std::vector<vcl::TPropInfo> batchItemProperties(bool withMainTable) {
  using B = TBatchItem;
  std::vector<vcl::TPropInfo> list = {prop::boolean("Committed", prop::field(&B::Committed), false),
                                      prop::integer("ErrorCode", prop::field(&B::ErrorCode), 0),
                                      narrowOf("ErrorMessage", &B::ErrorMessage),
                                      narrowOf("ErrorSource", &B::ErrorSource)};
  if (withMainTable) list.push_back(prop::string("MainTable", prop::field(&TInsert::MainTable)));
  list.push_back(prop::boolean("RolledBack", prop::field(&B::RolledBack), false));
  list.push_back(prop::object("UpdateBatchErrors", &B::UpdateBatchErrors));
  return list;
}

template <class Items>
void executeBatchItems(Items& items, ado::Connection& connection, const TWriteClaim& claim) {
  for (int i = 0; i < items.count(); ++i) {
    auto& item = items.GetItem(i);
    ado::RecordsetPtr rs = item.Recordset();
    if (!rs) {
      item.ResetResults();
      item.ErrorMessage = ansiToWide(kNoRecordset);
      continue;
    }
    // The item lets go of its record set whatever happens: it was sent or it failed.
    struct Release {
      TRecordsetItem& item;
      ~Release() { item.SetRecordset(nullptr); }
    } release{item};
    // A batch that writes nothing (values set to what they were) needs no claim:
    // sending it again changes nothing either.
    RunInItemTransaction(connection, item, [&] {
      if (!claim || !rs->WritesRows() || claim(connection, i)) SendBatch(connection, *rs);
    });
  }
}

template <class T, class Payload>
std::vector<vcl::TPropInfo> collectionPayload(const char* name, Payload T::*) {
  return {objectProperty<T>(name, [](T& o) -> vcl::TPersistent& {
    if constexpr (requires { o.Payload.Inserts; }) {
      return o.Payload.Inserts;
    } else if constexpr (requires { o.Payload.Updates; }) {
      return o.Payload.Updates;
    } else {
      return o.Payload.Deletes;
    }
  })};
}

bool isIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A small scanner over the one statement form deletes may take.
class DeleteScanner {
 public:
  explicit DeleteScanner(std::string_view text) : m_text(text) {}
  void skipSpace() {
    while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
      ++m_pos;
  }
  std::string ident() {
    skipSpace();
    if (m_pos >= m_text.size() || !isIdentStart(m_text[m_pos])) return {};
    const std::size_t start = m_pos;
    while (m_pos < m_text.size() && isIdentChar(m_text[m_pos])) ++m_pos;
    return std::string(m_text.substr(start, m_pos - start));
  }
  bool keyword(const char* word) { return upper(ident()) == word; }
  bool symbol(char c) {
    skipSpace();
    if (m_pos >= m_text.size() || m_text[m_pos] != c) return false;
    ++m_pos;
    return true;
  }
  std::optional<std::string> literal() {
    skipSpace();
    if (m_pos >= m_text.size() || m_text[m_pos] != '\'') return std::nullopt;
    std::string value;
    for (++m_pos; m_pos < m_text.size(); ++m_pos) {
      if (m_text[m_pos] != '\'') {
        value += m_text[m_pos];
      } else if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\'') {
        value += '\'';
        ++m_pos;
      } else {
        ++m_pos;
        return value;
      }
    }
    return std::nullopt;  // the literal never closed
  }
  bool atEnd() {
    skipSpace();
    return m_pos == m_text.size();
  }

 private:
  std::string_view m_text;
  std::size_t m_pos = 0;
};

}  // namespace

bool IsWrittenTable(std::string_view table) {
  const std::string name = upper(std::string(table));
  for (const char* written : kWrittenTables)
    if (name == written) return true;
  return false;
}

std::optional<TDeleteStatement> ParseDeleteStatement(std::string_view sql) {
  DeleteScanner scan(sql);
  TDeleteStatement st;
  if (!scan.keyword("DELETE") || !scan.keyword("FROM")) return std::nullopt;
  st.Table = upper(scan.ident());
  if (!IsWrittenTable(st.Table) || !scan.keyword("WHERE")) return std::nullopt;
  st.Column = scan.ident();
  if (st.Column.empty() || !scan.symbol('=')) return std::nullopt;
  auto value = scan.literal();
  if (!value) return std::nullopt;
  st.Value = std::move(*value);
  scan.symbol(';');
  if (!scan.atEnd()) return std::nullopt;
  return st;
}

// ---- record-set items

const TClassInfo& TRecordsetItem::staticClass() {
  static const TClassInfo info("TRecordsetItem", &TBatchItem::staticClass(), nullptr);
  return info;
}

void TRecordsetItem::defineProperties(vcl::TFiler& filer) {
  TBatchItem::defineProperties(filer);
  filer.defineBinaryProperty(
      "Recordset",
      [this](std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) return;
        try {
          m_recordset = ado::Recordset::loadXml(
              std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        } catch (...) {
          m_recordset.reset();
          raiseMarshalError();
        }
      },
      [this](std::vector<std::uint8_t>& out) {
        try {
          // Only the pending changes travel.
          m_recordset->putFilter(ado::adFilterPendingRecords);
          m_recordset->putMarshalOptions(ado::adMarshalModifiedOnly);
          const std::string xml = m_recordset->saveXml();
          out.assign(xml.begin(), xml.end());
        } catch (...) {
          raiseMarshalError();
        }
      },
      m_recordset != nullptr);
}

void TRecordsetItem::assignItem(const TRecordsetItem& source) {
  assignResults(source);
  // A copy of its own: the worker's private copy must not touch the caller's.
  m_recordset = source.m_recordset ? CloneRecordset(*source.m_recordset) : nullptr;
}

const TClassInfo& TInsert::staticClass() {
  static const TClassInfo info("TInsert", &TRecordsetItem::staticClass(),
                               vcl::createInstance<TInsert>, batchItemProperties(true));
  return info;
}

void TInsert::assign(const vcl::TPersistent& source) {
  if (auto* s = dynamic_cast<const TInsert*>(&source)) {
    MainTable = s->MainTable;
    assignItem(*s);
    return;
  }
  TRecordsetItem::assign(source);
}

void TInsert::raiseMarshalError() const {
  throw EInsertError(record_transfer_msg::kMarshalFailed);
}

const TClassInfo& TInserts::staticClass() {
  static const TClassInfo info("TInserts", &vcl::TCollection::staticClass(),
                               vcl::createInstance<TInserts>);
  return info;
}

const TClassInfo& TUpdate::staticClass() {
  static const TClassInfo info("TUpdate", &TRecordsetItem::staticClass(),
                               vcl::createInstance<TUpdate>, batchItemProperties(false));
  return info;
}

void TUpdate::assign(const vcl::TPersistent& source) {
  if (auto* s = dynamic_cast<const TUpdate*>(&source)) {
    assignItem(*s);
    return;
  }
  TRecordsetItem::assign(source);
}

void TUpdate::raiseMarshalError() const {
  throw EUpdateError(record_transfer_msg::kMarshalFailed);
}

const TClassInfo& TUpdates::staticClass() {
  static const TClassInfo info("TUpdates", &vcl::TCollection::staticClass(),
                               vcl::createInstance<TUpdates>);
  return info;
}

// ---- deletes

const TClassInfo& TDeleteError::staticClass() {
  static const TClassInfo info("TDeleteError", &TUpdateBatchError::staticClass(),
                               vcl::createInstance<TDeleteError>);
  return info;
}

const TClassInfo& TDeleteErrors::staticClass() {
  static const TClassInfo info("TDeleteErrors", &vcl::TCollection::staticClass(),
                               vcl::createInstance<TDeleteErrors>);
  return info;
}

const TClassInfo& TDelete::staticClass() {
  using D = TDelete;
  static const TClassInfo info("TDelete", &vcl::TCollectionItem::staticClass(),
                               vcl::createInstance<D>,
                               {prop::boolean("Deleted", prop::field(&D::Deleted)),
                                prop::object("DeleteErrors", &D::DeleteErrors),
                                prop::integer("ErrorCode", prop::field(&D::ErrorCode), 0),
                                prop::string("ErrorMessage", prop::field(&D::ErrorMessage)),
                                prop::string("ErrorSource", prop::field(&D::ErrorSource)),
                                prop::integer("RowsAffected", prop::field(&D::RowsAffected), -1),
                                prop::utf8String("SQL", prop::field(&D::SQL))});
  return info;
}

void TDelete::assign(const vcl::TPersistent& source) {
  if (auto* d = dynamic_cast<const TDelete*>(&source)) {
    Deleted = d->Deleted;
    DeleteErrors.assign(d->DeleteErrors);
    ErrorCode = d->ErrorCode;
    ErrorMessage = d->ErrorMessage;
    ErrorSource = d->ErrorSource;
    RowsAffected = d->RowsAffected;
    SQL = d->SQL;
    return;
  }
  vcl::TCollectionItem::assign(source);
}

const TClassInfo& TDeletes::staticClass() {
  static const TClassInfo info("TDeletes", &vcl::TCollection::staticClass(),
                               vcl::createInstance<TDeletes>);
  return info;
}

// ---- work

void ExecuteInserts(TInserts& inserts, ado::Connection& connection, const TWriteClaim& claim) {
  executeBatchItems(inserts, connection, claim);
}

void ExecuteInsertsTogether(TInserts& inserts, ado::Connection& connection,
                            const TWriteClaim& claim) {
  if (inserts.count() <= 1) return ExecuteInserts(inserts, connection, claim);
  struct Release {
    TInserts& items;
    ~Release() {
      for (int i = 0; i < items.count(); ++i) items.GetItem(i).SetRecordset(nullptr);
    }
  } release{inserts};
  for (int i = 0; i < inserts.count(); ++i) inserts.GetItem(i).ResetResults();
  connection.errors().Clear();
  connection.BeginTrans();
  int at = 0;
  std::exception_ptr failure;
  try {
    if (claim && !claim(connection, -1)) at = inserts.count();
    for (; at < inserts.count(); ++at) {
      const ado::RecordsetPtr rs = inserts.GetItem(at).Recordset();
      if (!rs) throw ETransferError(kNoRecordset);
      SendBatch(connection, *rs);
    }
    connection.CommitTrans();
    for (int i = 0; i < inserts.count(); ++i) inserts.GetItem(i).Committed = true;
    return;
  } catch (...) {
    failure = std::current_exception();
  }
  const TItemError error = ItemErrorOf(failure);
  TInsert& failed = inserts.GetItem(at);
  failed.ErrorCode = error.Code;
  failed.ErrorMessage = error.Message;
  failed.ErrorSource = error.Source;
  const bool itemsOwn = error.described && connection.errors().Count() > 0;
  if (itemsOwn) AddConnectionErrors(connection, error, failed.UpdateBatchErrors);
  const bool rolledBack = connection.InTransaction();
  if (rolledBack) connection.RollbackTrans();
  for (int i = 0; i < inserts.count(); ++i) {
    TInsert& item = inserts.GetItem(i);
    item.RolledBack = rolledBack;
    if (i != at) item.ErrorMessage = record_transfer_msg::kRolledBackTogether;
  }
  if (!itemsOwn) std::rethrow_exception(failure);
}

void ExecuteUpdates(TUpdates& updates, ado::Connection& connection, const TWriteClaim& claim) {
  executeBatchItems(updates, connection, claim);
}

void ExecuteDeletes(TDeletes& deletes, ado::Connection& connection) {
  for (int i = 0; i < deletes.count(); ++i) {
    TDelete& item = deletes.GetItem(i);
    connection.errors().Clear();
    item.Deleted = false;
    item.RowsAffected = -1;
    item.ErrorCode = 0;
    item.ErrorMessage.clear();
    item.ErrorSource.clear();
    item.DeleteErrors.clear();
    const auto statement = ParseDeleteStatement(item.SQL);
    if (!statement) {
      item.ErrorMessage = record_transfer_msg::kDeleteRefused;
      continue;
    }
    try {
      // Rebuilt from its parts: the table from the fixed list, the column checked as
      // an identifier, the value bound.
      ado::Command command;
      command.ActiveConnection = connection.shared_from_this();
      command.CommandText =
          utf8ToUtf16("DELETE FROM " + statement->Table + " WHERE " + statement->Column + " = ?");
      const std::u16string value = utf8ToUtf16(statement->Value);
      command.parameters().Append(
          command.CreateParameter(u"Value", ado::adVarWChar, ado::adParamInput,
                                  static_cast<long>(value.size()), Variant(value)));
      long affected = -1;
      command.Execute(&affected, nullptr, ado::adExecuteNoRecords);
      item.Deleted = true;
      item.RowsAffected = static_cast<std::int32_t>(affected);
    } catch (...) {
      const TItemError error = ItemErrorOf(std::current_exception());
      item.ErrorCode = error.Code;
      item.ErrorMessage = wideToAnsi(error.Message);
      item.ErrorSource = wideToAnsi(error.Source);
      // A provider failure is the item's; anything else ends the transfer.
      if (!error.described) throw;
      AddConnectionErrors(connection, error, item.DeleteErrors);
    }
  }
}

// ---- transfers

QDX_PAYLOAD_TRANSFER(THTTPInsertsTransfer, TCustomHTTPTransfer,
                     collectionPayload<THTTPInsertsTransfer>("Inserts",
                                                             &THTTPInsertsTransfer::Payload))
QDX_PAYLOAD_TRANSFER(TNativeInsertsTransfer, TCustomNativeTransfer,
                     collectionPayload<TNativeInsertsTransfer>("Inserts",
                                                               &TNativeInsertsTransfer::Payload))
QDX_PAYLOAD_TRANSFER(THTTPUpdatesTransfer, TCustomHTTPTransfer,
                     collectionPayload<THTTPUpdatesTransfer>("Updates",
                                                             &THTTPUpdatesTransfer::Payload))
QDX_PAYLOAD_TRANSFER(TNativeUpdatesTransfer, TCustomNativeTransfer,
                     collectionPayload<TNativeUpdatesTransfer>("Updates",
                                                               &TNativeUpdatesTransfer::Payload))
QDX_PAYLOAD_TRANSFER(THTTPDeletesTransfer, TCustomHTTPTransfer,
                     collectionPayload<THTTPDeletesTransfer>("Deletes",
                                                             &THTTPDeletesTransfer::Payload))
QDX_PAYLOAD_TRANSFER(TNativeDeletesTransfer, TCustomNativeTransfer,
                     collectionPayload<TNativeDeletesTransfer>("Deletes",
                                                               &TNativeDeletesTransfer::Payload))

void TNativeInsertsTransfer::DoWork(ado::Connection& connection) {
  ExecuteInserts(Payload.Inserts, connection);
}

void TNativeUpdatesTransfer::DoWork(ado::Connection& connection) {
  ExecuteUpdates(Payload.Updates, connection);
}

void TNativeDeletesTransfer::DoWork(ado::Connection& connection) {
  ExecuteDeletes(Payload.Deletes, connection);
}

void RegisterRecordTransferClasses() {
  for (const TClassInfo* cls :
       {&TInsert::staticClass(), &TInserts::staticClass(), &TUpdate::staticClass(),
        &TUpdates::staticClass(), &TDelete::staticClass(), &TDeletes::staticClass(),
        &TDeleteError::staticClass(), &TDeleteErrors::staticClass(),
        &THTTPInsertsTransfer::staticClass(), &TNativeInsertsTransfer::staticClass(),
        &THTTPUpdatesTransfer::staticClass(), &TNativeUpdatesTransfer::staticClass(),
        &THTTPDeletesTransfer::staticClass(), &TNativeDeletesTransfer::staticClass()})
    vcl::RegisterClass(*cls);
}

}  // namespace qdx
