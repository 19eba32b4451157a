#include "engine/data/data_source_fill.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/data/data_access.h"
#include "engine/data/data_messages.h"
#include "engine/data/data_source.h"
#include "engine/data/group_requests.h"
#include "engine/data/job_lookups.h"
#include "engine/data/merge_field_format.h"
#include "engine/data/recipient_criteria.h"
#include "engine/data/sql_statement.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/host_events.h"
#include "engine/job_context.h"
#include "engine/mail_merge_status.h"
#include "platform/ado/ado_error.h"
#include "platform/ado/ado_query.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/sql_names.h"
#include "platform/base/case_map.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "shared/db_code_pick_list_items.h"
#include "shared/db_code_pick_lists.h"
#include "shared/email_util.h"
#include "shared/group_info.h"
#include "shared/main_table_fields.h"
#include "shared/merge_field_items.h"
#include "shared/unique_keys_transfer.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::engine {

namespace {

// A contact's other addresses, read like a template's address query.
constexpr char16_t kSecondaryEmailSQL[] =
    u"SELECT SECONDARYEMAIL FROM CONTACT WHERE CONTACTID = :ContactID";
constexpr char16_t kEmail3SQL[] = u"SELECT EMAIL3 FROM CONTACT WHERE CONTACTID = :ContactID";

constexpr int kErrQueryEmpty = 534;
constexpr int kErrQueryNil = 538;
constexpr int kErrResult = 539;
constexpr int kErrRequestData = 546;
constexpr int kErrUserCount = 547;
constexpr int kErrAlias = 567;
constexpr int kErrItem = 568;
constexpr int kErrPickList = 585;

constexpr char16_t kUserInfoTable[] = u"USERINFO";
const WideString kNoText;
constexpr char16_t kPrimarySelector[] = u"@PRIMARY";
constexpr char16_t kContactSortOrder[] = u"CONTACT.LASTNAME_UC ASC, CONTACT.FIRSTNAME ASC";
constexpr char16_t kAccountSortOrder[] =
    u"CONTACT.ACCOUNT, CONTACT.LASTNAME_UC ASC, CONTACT.FIRSTNAME ASC";
constexpr char16_t kLeadSortOrder[] = u"LEAD.LASTNAME_UC ASC, LEAD.FIRSTNAME ASC";
constexpr char16_t kOrderByNames[] = u" ORDER BY A1.LASTNAME_UC ASC, A1.FIRSTNAME ASC";
constexpr char16_t kOrderByAccount[] =
    u" ORDER BY A1.ACCOUNT, A1.LASTNAME_UC ASC, A1.FIRSTNAME ASC";
constexpr const char16_t* kOpportunityPaths[] = {
    u"CONTACT:ACCOUNTID>ACCOUNTID.OPPORTUNITY!", u"CONTACT:ACCOUNTID=ACCOUNTID.OPPORTUNITY!",
    u"CONTACT:CONTACTID>CONTACTID.OPPORTUNITY_CONTACT!OPPORTUNITYID=OPPORTUNITYID.OPPORTUNITY!",
    u"CONTACT:CONTACTID=CONTACTID.OPPORTUNITY_CONTACT!OPPORTUNITYID=OPPORTUNITYID.OPPORTUNITY!"};

// The recipient values the status list takes from a row, by data-source column.
enum StatusColumn {
  scAccount,
  scAccountID,
  scAddressID,
  scEntityID,
  scDoNotSolicit,
  scFirstName,
  scLastName,
  scWorkPhone,
  scSecCodeID,
  scDoNotOutput,
  scEmail,
  scFax,
  scCount
};

bool isGroupMerge(int mergeWith) {
  return mergeWith == withCurrentGroup || mergeWith == withSpecificGroup;
}

WideString textOf(const Variant& value) {
  return value.vt == VT_EMPTY || value.vt == VT_NULL ? WideString() : value.toString();
}

bool isMemo(ado::DataTypeEnum type) {
  return type == ado::adLongVarChar || type == ado::adLongVarWChar;
}

WideString nameOf(const TMailMergeStatus& e) {
  return WideTrim(e.FirstName + u" " + e.LastName);
}

WideString entityOf(const TMailMergeStatus& e) {
  return AnsiToWide(e.EntityID);
}

// A recipient left out of the merge, and why.
void exclude(TMailMergeStatus& e, bool issues, std::uint8_t reason, std::uint8_t status) {
  e.Skip = true;
  e.AddToIssuesGroup = issues;
  e.Reason = reason;
  e.Status = status;
}

// A do-not flag, compared in upper case with "T".
bool isTrueFlag(WideStringView text) {
  return text == u"T" || text == u"t";
}

bool anyDigit(WideStringView number) {
  for (char16_t c : number)
    if (c >= u'0' && c <= u'9') return true;
  return false;
}

std::u16string sqlName(WideStringView name) {
  return utf8ToUtf16(ado::quoteName(utf16ToUtf8(name)));
}

// A row's POSITION text: its number in ten digits, written over out.
void formatPosition(int n, std::string& out) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  const auto size = static_cast<size_t>(end - digits);
  out.assign(size >= 10 ? 0 : 10 - size, '0');
  out.append(digits, size);
}

}  // namespace

// The open data source: its connection, the statements the fill reuses, and what
// the fill remembers of every row it wrote.
struct TDataSourceFill::Table {
  std::shared_ptr<ado::Connection> connection;
  WideString idColumn;
  // Of each written row, in order: whether its record has an address, and that
  // address's id (empty when none), end to end. Every other value the status list
  // takes is read back from the row itself, so a large job holds little per recipient.
  std::vector<bool> addressFound;
  std::string addressIDs;
  std::vector<std::uint32_t> addressIDEnds;
  std::string_view addressID(size_t row) const {
    const size_t from = row == 0 ? 0 : addressIDEnds[row - 1];
    return std::string_view(addressIDs).substr(from, addressIDEnds[row] - from);
  }
  // StatusColumn -> its data-source column, quoted; empty when absent.
  std::vector<std::u16string> statusColumns;
  std::vector<int> statusItem;  // StatusColumn -> item index, -1 when absent

  // Runs a statement the fill repeats for many rows: its values go straight into the
  // statement's bound values, no per-row Variants.
  void run(const std::string& sql, const std::vector<ado::BoundValue>& values) {
    ado::Session& session = connection->session();
    connection->guarded([&] { return session.execute(sql, values); });
  }
  static std::vector<ado::BoundValue> textValues(size_t count) {
    std::vector<ado::BoundValue> values(count);
    for (ado::BoundValue& v : values) {
      v.type = ado::adVarWChar;
      v.size = kTextColumnSize;
    }
    return values;
  }

  // The rows of a statement, read one at a time.
  std::unique_ptr<ado::RowCursor> cursor(const std::string& sql) {
    ado::Session& session = connection->session();
    return connection->guarded([&] { return session.openCursor(sql, {}); });
  }

  ado::Command prepare(const std::u16string& sql, size_t parameters) {
    ado::Command command;
    command.ActiveConnection = connection;
    command.CommandText = sql;
    command.Prepared = true;
    for (size_t i = 0; i < parameters; ++i)
      command.parameters().Append(
          command.CreateParameter({}, ado::adVarWChar, ado::adParamInput, kTextColumnSize));
    return command;
  }
};

// The first address row of each record, as a locate on the entity id finds it. Each
// is kept end to end with the others in large blocks (its entity id, its address id,
// then its values, each after its length in four bytes) and found through a set of
// views into them: a large job holds little more than the texts.
struct TDataSourceFill::Addresses {
  class Address {
   public:
    std::string_view addressID() const { return m_addressID; }
    // The values, written over out from index offset on.
    void values(std::vector<WideString>& out, size_t offset) const {
      for (std::string_view rest = m_values; !rest.empty();) utf8ToUtf16(next(rest), out[offset++]);
    }

   private:
    friend struct Addresses;
    std::string_view m_addressID;
    std::string_view m_values;
  };
  std::vector<TMergeFieldItem*> items;

  explicit Addresses(std::vector<TMergeFieldItem*> addressItems) : items(std::move(addressItems)) {}

  // The entity's address, until the next look-up; null when it has none.
  const Address* find(WideStringView entity) const {
    m_probe.clear();
    utf16ToUtf8(entity, m_text);
    append(m_probe, m_text);
    const auto found = m_byEntity.find(m_probe);
    if (found == m_byEntity.end()) return nullptr;
    std::string_view rest = *found;
    next(rest);  // the entity id
    m_found.m_addressID = next(rest);
    m_found.m_values = rest;
    return &m_found;
  }
  // Only an entity's first address counts.
  bool contains(WideStringView entity) const { return find(entity) != nullptr; }
  void add(WideStringView entity, std::string_view addressID,
           const std::vector<WideString>& values) {
    m_record.clear();
    utf16ToUtf8(entity, m_text);
    append(m_record, m_text);
    append(m_record, addressID);
    for (const WideString& value : values) {
      utf16ToUtf8(value, m_text);
      append(m_record, m_text);
    }
    m_byEntity.insert(store(m_record));
  }

 private:
  static constexpr size_t kBlockSize = 256 * 1024;

  static void append(std::string& record, std::string_view text) {
    const auto size = static_cast<std::uint32_t>(text.size());
    record.append(reinterpret_cast<const char*>(&size), sizeof size);
    record.append(text);
  }
  // The text at the front of rest, which moves past it.
  static std::string_view next(std::string_view& rest) {
    std::uint32_t size = 0;
    std::memcpy(&size, rest.data(), sizeof size);
    const std::string_view text = rest.substr(sizeof size, size);
    rest.remove_prefix(sizeof size + size);
    return text;
  }
  // A record's entity id, by which the set hashes and compares it.
  static std::string_view entityOf(std::string_view record) { return next(record); }
  struct EntityHash {
    size_t operator()(std::string_view record) const {
      return std::hash<std::string_view>()(entityOf(record));
    }
  };
  struct SameEntity {
    bool operator()(std::string_view a, std::string_view b) const {
      return entityOf(a) == entityOf(b);
    }
  };
  // The record copied into a block, which never moves what it holds.
  std::string_view store(const std::string& record) {
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < record.size())
      m_blocks.emplace_back().reserve(record.size() > kBlockSize ? record.size() : kBlockSize);
    std::string& block = m_blocks.back();
    const size_t at = block.size();
    block += record;
    return std::string_view(block).substr(at, record.size());
  }

  std::vector<std::string> m_blocks;
  std::unordered_set<std::string_view, EntityHash, SameEntity> m_byEntity;
  std::string m_record;         // one buffer for every record built
  mutable std::string m_text;   // one buffer for every conversion
  mutable std::string m_probe;  // a record of the entity id alone, to look one up
  mutable Address m_found;
};

// The user's values, the same in every row.
struct TDataSourceFill::UserColumns {
  std::vector<const TMergeFieldItem*> items;
  std::vector<WideString> values;
};

TDataSourceFill::TDataSourceFill(TJobContext& engine, TEngineDataAccess& data,
                                 TMailMergeStatusList& status, const TDataSourceJob& job)
    : m_engine(engine), m_data(data), m_status(status), m_job(job) {}

TDataSourceFill::~TDataSourceFill() = default;

WideString TDataSourceFill::FormatPosition(int n) {
  std::string text;
  formatPosition(n, text);
  return utf8ToUtf16(text);
}

bool TDataSourceFill::FindOpportunityDataPath(const std::vector<WideString>& layouts,
                                              WideString& path) {
  for (const WideString& layout : layouts) {
    const WideString upper = WideUpperCase(layout);
    // Any field of the opportunity shows the path; the host filters on its id.
    for (const char16_t* candidate : kOpportunityPaths) {
      if (upper.find(candidate) != WideString::npos) {
        path = WideString(candidate) + u"OPPORTUNITYID";
        return true;
      }
    }
  }
  return false;
}

bool TDataSourceFill::IsOpportunityGroupMerge() const {
  return isGroupMerge(m_job.Selection.MergeWith) && m_job.Group &&
         m_job.Group->Family == TGroupInfo::kOpportunityFamily;
}

bool TDataSourceFill::IsOpportunityMerge() const {
  return IsOpportunityGroupMerge() || m_job.Selection.MergeWith == withOpportunity ||
         !m_job.OpportunityID.empty();
}

void TDataSourceFill::saveDebugText(const char16_t* name, WideStringView text) const {
  SaveDebugText(m_engine, m_job.DebugFolder, name, text);
}

// One OnRequestData exchange for the items of one source table; with readBack the
// aliases the host wrote into the layouts go back into the items.
WideString TDataSourceFill::request(int baseTable, WideStringView mainTable,
                                    WideStringView addressField, WideStringView criteria,
                                    bool readBack, WideStringView oppPath, WideStringView oppValue,
                                    WideStringView sorts, bool primary) {
  TMergeFieldItems& items = *m_job.Items;
  const std::vector<WideString> layouts =
      items.GetQueryLayouts(static_cast<TFieldBaseTable>(baseTable));
  auto unknown = createInstanceByName(guiw::kMultidimensionalArrayProgId);
  ComPtr<guiw::IMultidimensionalArray> array;
  throwIfFailed(unknown->QueryInterface(guiw::IMultidimensionalArray::iid, array.putVoid()));
  throwIfFailed(array->Resize(static_cast<LONG>(layouts.size()), 1));
  for (size_t i = 0; i < layouts.size(); ++i)
    throwIfFailed(array->SetValue(static_cast<LONG>(i), 0, Variant(layouts[i])));
  const EventAnswers answers =
      m_engine.Exchange(enginew::kOnRequestData,
                        {Variant(m_job.UserID), Variant(mainTable), Variant(addressField),
                         Variant(criteria), Variant(oppPath), Variant(oppValue), Variant(sorts),
                         Variant(static_cast<IDispatch*>(array.get()))},
                        event_values::Data());
  if (primary) {
    JudgeOutcome(answers, kErrRequestData, msg::k546UnknownErrorRequestingDataClient,
                 msg::k546ErrorRequestingDataClient, ErrorJoin::FormatUnchanged);
    if (answers[u"Data"].vt == VT_EMPTY)
      RaiseEngineError(msg::k546ErrorRequestingDataClientData, kErrRequestData);
  } else {
    JudgeOutcome(answers, kErrRequestData, msg::k546UnknownErrorRequestingDataClient,
                 msg::k546ErrorRequestingDataClient2, ErrorJoin::Append);
  }
  if (readBack) {
    LONG rows = 0;
    throwIfFailed(array->get_RowCount(&rows));
    for (LONG i = 0; i < rows; ++i) {
      Variant cell;
      throwIfFailed(array->GetValue(i, 0, cell.put()));
      const WideString layout = textOf(cell);
      const WideString name = TMergeFieldItems::GetNameFromLayout(layout);
      TMergeFieldItem* item = items.FindByWordMergeFieldName(name);
      if (!item) RaiseEngineError(msg::k568MergeFieldItemCouldFoundField, {name}, kErrItem);
      item->Alias = TMergeFieldItems::GetAliasFromLayout(layout);
      item->QDQueryLayout = layout;
    }
  }
  const WideString data = textOf(answers[u"Data"]);
  return primary ? data : WideTrim(data);
}

void TDataSourceFill::RequestDataSQL(WideString& mainSQL, WideString& addressSQL,
                                     WideString& userSQL) {
  m_engine.Progress().BeginProgressStep(msg::kGettingSQLData, 25, 500);
  mainSQL.clear();
  addressSQL.clear();
  userSQL.clear();
  m_engine.TraceEnter(u"GetContactsCriteria");
  m_criteria = m_job.Criteria ? *m_job.Criteria : GetRecipientCriteria(m_job.Selection);
  m_engine.TraceExit(u"GetContactsCriteria");
  saveDebugText(u"Contacts Criteria.txt", m_criteria.Text());
  // The text holds only markers for ids bound: list whom they stand for.
  if (const WideString ids = m_criteria.BoundIdsText(); !ids.empty())
    saveDebugText(u"Contacts Criteria Values.txt", ids);
  TMergeFieldItems& items = *m_job.Items;
  const int mergeWith = m_job.Selection.MergeWith;
  auto layoutsText = [&](TFieldBaseTable table) {
    WideString text;
    for (const WideString& layout : items.GetQueryLayouts(table)) text += layout + u"\r\n";
    return text;
  };
  if (items.HasMainTableItems()) {
    WideString oppPath, oppValue, sorts;
    if (!m_job.OpportunityID.empty() && !IsOpportunityGroupMerge() &&
        FindOpportunityDataPath(items.GetQueryLayouts(btMainTable), oppPath))
      oppValue = AnsiToWide(QuoteId(m_job.OpportunityID));
    const int family = m_job.Group ? m_job.Group->Family : 0;
    if (isGroupMerge(mergeWith) && family == 0 && m_job.Group) sorts = m_job.Group->Sorts;
    mainSQL = request(btMainTable, m_job.MainTable, {}, m_criteria.Text(), true, oppPath, oppValue,
                      sorts, false);
    if (isGroupMerge(mergeWith)) {
      const bool ordered = m_job.Group && !m_job.Group->OrderBySQL.empty();
      if (family == TGroupInfo::kAccountFamily) {
        m_labelSortOrder = kAccountSortOrder;
        mainSQL += kOrderByAccount;
      } else if (family == TGroupInfo::kOpportunityFamily || (family == 0 && !ordered)) {
        m_labelSortOrder = kContactSortOrder;
        mainSQL += kOrderByNames;
      } else if (!ordered) {
        m_labelSortOrder = kLeadSortOrder;
        mainSQL += kOrderByNames;
      } else {
        m_labelSortOrder = GetCrystalOrderBySQL(m_engine, m_job.Selection.GroupID);
      }
    } else if (mergeWith == withAccount || mergeWith == withOpportunity) {
      m_labelSortOrder = kContactSortOrder;
      mainSQL += kOrderByNames;
    } else if (mergeWith == withExtEntityName) {
      RaiseEngineError(msg::k539MergeWithValueWithExtEnityNameCurrentlyImplemented, kErrResult);
    }
    saveDebugText(u"Main Table SQL.txt", mainSQL);
    saveDebugText(u"Main Table Layouts.txt", layoutsText(btMainTable));
  }
  addressSQL = request(btAddressTable, m_job.Map->GetAddressTableName(), m_job.AddressField,
                       m_criteria.Text(), true, {}, {}, {}, false);
  saveDebugText(u"Address Table SQL.txt", addressSQL);
  saveDebugText(u"Address Table Layouts.txt", layoutsText(btAddressTable));
  if (items.HasUserInfoItems()) {
    userSQL = request(btUserInfoTable, kUserInfoTable, {}, {}, true, {}, {}, {}, false);
    saveDebugText(u"UserInfo Table SQL.txt", userSQL);
    saveDebugText(u"UserInfo Table Layouts.txt", layoutsText(btUserInfoTable));
  }
  m_engine.Progress().EndProgressStep(msg::kGettingSQLData);
}

WideString TDataSourceFill::GetAddressSQLForPrimaryAddress(WideStringView criteria) {
  const WideString sql = request(btAddressTable, m_job.Map->GetAddressTableName(), kPrimarySelector,
                                 criteria, false, {}, {}, {}, true);
  saveDebugText(u"Address Table SQL (Primary).txt", sql);
  return sql;
}

namespace {

// The items of one source table with their query fields, resolved once per pass.
struct Source {
  std::vector<TMergeFieldItem*> items;
  std::vector<ado::Field*> fields;
  std::vector<bool> memo;
};

Source resolve(TMergeFieldItems& all, TFieldBaseTable table, ado::Recordset& rs) {
  Source s;
  for (int i = 0; i < all.Count(); ++i) {
    TMergeFieldItem& item = all.GetItem(i);
    if (item.FieldBaseTable != table) continue;
    if (item.Alias.empty())
      RaiseEngineError(msg::k567AliasMissingFieldFieldIncorrect, {item.WordMergeFieldName},
                       kErrAlias);
    ado::Field& field = rs.field(item.Alias);
    s.items.push_back(&item);
    s.fields.push_back(&field);
    s.memo.push_back(isMemo(field.Type()));
  }
  return s;
}

// The field's value as GetADOFieldValueW reads it, written over text (a loop reuses
// one buffer per column); a text column's straight from the row.
void readPlainText(ado::Field& field, WideString& text) {
  if (!field.TextValue(text)) text = GetADOFieldValueW(field);
}

// The field's text as GetFieldAsWide reads it; plain ASCII needs no decoding, and
// most of a large job's values are plain ASCII.
void readFieldText(ado::Field& field, WideString& text) {
  readPlainText(field, text);
  if (!IsAsciiText(text)) text = GetFieldAsWide(field);
}

WideString fieldText(ado::Field& field) {
  WideString text;
  readFieldText(field, text);
  return text;
}

// The item's merge value, written over text.
void readValue(const TMergeFieldItem& item, ado::Field& field, bool readAsValue,
               TMergeFieldFormat* format, const TDBCodePickLists* pickLists, WideString& text) {
  if (readAsValue)
    readPlainText(field, text);
  else
    readFieldText(field, text);
  if (!item.PickListCode.empty()) {
    const TDBCodePickList* list =
        pickLists ? pickLists->FindByPickListCode(WideToAnsi(item.PickListCode)) : nullptr;
    if (!list)
      RaiseEngineError(msg::k585PickListCouldLocatedPickListItemCode, {item.PickListCode},
                       kErrPickList);
    // Item paths are code-page texts: a value beyond the code page matches none and
    // stays as it is rather than coming back with '?' in it.
    const std::string path = WideToAnsi(text);
    if (AnsiToWide(path) == text) text = FindTextByItemPath(list->PickListItems(), path);
  } else if (format) {
    text = format->FormatMergeFieldItem(item, text);
  }
  if (!item.TextBefore.empty() || !item.TextAfter.empty())
    text = item.TextBefore + text + item.TextAfter;
}

WideString valueOf(const TMergeFieldItem& item, ado::Field& field, bool readAsValue,
                   TMergeFieldFormat* format, const TDBCodePickLists* pickLists) {
  WideString text;
  readValue(item, field, readAsValue, format, pickLists, text);
  return text;
}

// Whether a pass needs its row count before reading.
enum class RowCount { NotNeeded, Needed };

// The query a fill pass reads, with the checks every pass makes. A pass reads its
// rows once, in order, so they are stepped rather than held, unless the count is
// needed first (in debug mode it is reported before the pass).
std::unique_ptr<TADOQuery> runQuery(TEngineDataAccess& data, TJobContext& engine,
                                    WideStringView sql, bool groupParameters,
                                    const std::vector<TBoundValue>& values,
                                    const char16_t* nilMessage, const char16_t* debugName,
                                    RowCount count = RowCount::NotNeeded) {
  auto query = count != RowCount::Needed && !engine.DebugMode()
                   ? data.ReadData(sql, groupParameters, false, values)
               : values.empty() ? data.GetData(sql, false, groupParameters, 0)
                                : data.GetData(sql, false, values);
  engine.Progress().CheckCanceled();
  if (!query || !query->Recordset()) RaiseEngineError(nilMessage, kErrQueryNil);
  engine.DebugMessage(WideString(debugName) +
                      utf8ToUtf16(std::to_string(query->Recordset()->RecordCount())));
  return query;
}

}  // namespace

// The SQL texts of the job's three queries; empty where the job has no such query.
struct TDataSourceFill::DataSQL {
  WideString main, address, user;
  bool group = false;  // the queries take the group's parameters
};

// What the chunks of one fill carry on to the next.
struct TDataSourceFill::ChunkState {
  std::unique_ptr<TADOQuery> userQuery;
  UserColumns user;
  bool anyMain = false, anyAddress = false, addressEmpty = false;
  int counter = 0;
};

void TDataSourceFill::PopulateDataSource() {
  // The list belongs to the engine object and outlives a job: start it empty.
  m_status.Clear();
  m_dropped = 0;
  if (m_job.Items->Count() == 0)
    RaiseEngineError(msg::k539WereNoFieldsFoundTemplate, {m_job.TemplatePluginName}, kErrResult);
  const WideString idColumn = createDataSource();
  DataSQL sql;
  RequestDataSQL(sql.main, sql.address, sql.user);
  if (sql.main.empty() && sql.address.empty() && sql.user.empty())
    RaiseEngineError(msg::k539UnexpectedErrorProcessingFields, kErrResult);
  sql.group = isGroupMerge(m_job.Selection.MergeWith);
  openTable(idColumn);
  try {
    const bool addressEmpty = fillChunks(sql);
    evaluateRecipients();
    // Only the primary-address fallback reads the rows again.
    if (!sql.address.empty() && (m_job.AddressType != kPrimaryAddress || addressEmpty))
      fillFallbackAddresses(addressEmpty, sql.group);
    // Word reads the rows not skipped in POSITION order. Without the table's figures
    // the planner takes the SKIP index and sorts every row it finds in memory; with
    // them it walks the POSITION index, which needs no sort.
    m_table->run("ANALYZE", {});
    m_table->connection->CommitTrans();
  } catch (...) {
    try {
      m_table->connection->RollbackTrans();
    } catch (const std::exception&) {
      // The fill's own failure is the one to report.
    }
    m_table->connection->Close();
    throw;
  }
  m_table->connection->Close();
}

WideString TDataSourceFill::createDataSource() {
  const TMergeFieldItems& items = *m_job.Items;
  TDataSourceDefinition definition;
  definition.FileName = m_job.DataSourceFile;
  definition.Provider = m_job.Provider;
  const TTableAndField id = m_job.Map->ContactID();
  definition.IdColumn = id.MergeFieldName;
  definition.IdFieldName = id.FieldName;
  for (int i = 0; i < items.Count(); ++i)
    definition.Columns.push_back(items.GetItem(i).WordMergeFieldName);
  m_connection = CreateDataSource(m_engine, definition);
  return definition.IdColumn;
}

void TDataSourceFill::openTable(const WideString& idColumn) {
  m_table = std::make_unique<Table>();
  m_table->idColumn = WideUpperCase(idColumn);
  m_table->connection = ado::Connection::create();
  m_table->connection->Open(m_connection);
  // The rows go in in POSITION order and are read back once: a small page cache does,
  // where the default 2 MB would fill up with a large job's pages for nothing.
  m_table->run("PRAGMA cache_size = -256", {});
  // Nor do its commits wait for the disk (data_source.h).
  m_table->run(utf16ToUtf8(kNoDiskWaits), {});
  // One transaction for the whole fill: the file is the job's own until Word opens it.
  m_table->connection->BeginTrans();
}

bool TDataSourceFill::fillChunks(const DataSQL& sql) {
  // A list of ids is read a chunk at a time, its records' addresses with it, so
  // that neither a query's text nor what the fill holds grows with the list. The
  // first address of every record and the user's values go into each row as it is
  // written; only the primary-address fallback updates rows afterwards.
  ChunkState state;
  const size_t chunks = m_criteria.ChunkCount();
  for (size_t chunk = 0; chunk < chunks; ++chunk)
    fillChunk(sql, chunk == 0, chunk + 1 == chunks, m_criteria.ChunkValues(chunk), state);
  return state.addressEmpty;
}

void TDataSourceFill::fillChunk(const DataSQL& sql, bool first, bool last,
                                const std::vector<TBoundValue>& values, ChunkState& state) {
  std::unique_ptr<TADOQuery> mainQuery, addressQuery;
  if (!sql.main.empty()) {
    mainQuery = runQuery(m_data, m_engine, sql.main, sql.group, values,
                         msg::k538MainTableTableQueryObject, u"CONTACT record count: ");
    state.anyMain = state.anyMain || !mainQuery->Recordset()->atEOF();
    if (last && !state.anyMain) RaiseEngineError(msg::k534MainTableTableQueryEmpty, kErrQueryEmpty);
    if (first) m_engine.Progress().SetProgressPosition(40);
  }
  if (!sql.address.empty()) {
    addressQuery = runQuery(m_data, m_engine, sql.address, sql.group, values,
                            msg::k538AddressTableQueryObjectNil, u"ADDRESS record count: ");
    if (addressQuery->Recordset()->atEOF()) addressQuery.reset();
    state.anyAddress = state.anyAddress || addressQuery != nullptr;
    if (last && !state.anyAddress) {
      if (m_job.AddressType == kPrimaryAddress)
        RaiseEngineError(msg::k534AddressTableQueryEmpty, kErrQueryEmpty);
      state.addressEmpty = true;
    }
    if (first) m_engine.Progress().SetProgressPosition(50);
  }
  if (first && !sql.user.empty()) state.userQuery = runUserQuery(sql.user);
  std::unique_ptr<Addresses> addresses;
  if (addressQuery) addresses = readAddresses(*addressQuery);
  addressQuery.reset();
  if (!mainQuery) return;
  if (first) {
    state.user = readUserColumns(state.userQuery.get());
    m_engine.Progress().BeginProgressStep(msg::kPopulatingContactData, 25, 500);
  }
  fillMainRows(*mainQuery, addresses.get(), state.user, state.counter);
  if (last) m_engine.Progress().EndProgressStep(msg::kPopulatingContactData);
}

// The user's one row.
std::unique_ptr<TADOQuery> TDataSourceFill::runUserQuery(const WideString& sql) {
  std::unique_ptr<TADOQuery> query =
      runQuery(m_data, m_engine, sql, false, {}, msg::k538USERINFOTableQueryObjectNil,
               u"USERINFO record count: ", RowCount::Needed);
  const ado::Recordset& rs = *query->Recordset();
  if (rs.atEOF()) RaiseEngineError(msg::k534USERINFOTableQueryEmpty, kErrQueryEmpty);
  if (rs.RecordCount() > 1)
    RaiseEngineError(msg::k547USERINFOTableQueryReturnedUnexpected, kErrUserCount);
  return query;
}

// Without an address of the job's type, the recipients take their primary one: all
// of them when the query found none, else those it found none for.
void TDataSourceFill::fillFallbackAddresses(bool addressEmpty, bool group) {
  TRecipientCriteria criteria;
  if (addressEmpty) {
    criteria = m_criteria;
  } else {
    std::vector<WideString> ids;
    for (int i = 0; i < m_status.Count(); ++i)
      if (!m_status.GetAddressFound(i)) ids.push_back(AnsiToWide(m_status.GetEntityID(i)));
    criteria = TRecipientCriteria::OfIds(ids);
  }
  if (!criteria.empty()) fillAddressRows(criteria, addressEmpty && group);
}

namespace {

// Where each value the status list needs sits among the main items (-1: absent).
std::vector<int> statusColumnItems(const TDataSourceJob& job,
                                   const std::vector<TMergeFieldItem*>& items) {
  const TMainTableFields& map = *job.Map;
  const int output = job.Selection.OutputTo;
  const WideString columns[scCount] = {
      map.Account().MergeFieldName,
      map.AccountID().MergeFieldName,
      map.AddressID().MergeFieldName,
      map.ContactID().MergeFieldName,
      map.DoNotSolicit().MergeFieldName,
      map.FirstName().MergeFieldName,
      map.LastName().MergeFieldName,
      map.WorkPhone().MergeFieldName,
      job.MainTable + u"_SECCODEID",
      output == otEmail ? map.DoNotEmail().MergeFieldName
      : output == otFax ? map.DoNotFax().MergeFieldName
                        : map.DoNotMail().MergeFieldName,
      output == otEmail ? map.Email().MergeFieldName : WideString(),
      output == otFax ? map.Fax().MergeFieldName : WideString()};
  std::vector<int> found(scCount, -1);
  for (int c = 0; c < scCount; ++c)
    for (size_t i = 0; i < items.size() && !columns[c].empty(); ++i)
      if (SameText(items[i]->WordMergeFieldName, columns[c])) {
        found[c] = static_cast<int>(i);
        break;
      }
  return found;
}

}  // namespace

TDataSourceFill::UserColumns TDataSourceFill::readUserColumns(TADOQuery* userQuery) const {
  UserColumns user;
  if (!userQuery) return user;
  const Source source = resolve(*m_job.Items, btUserInfoTable, *userQuery->Recordset());
  for (size_t i = 0; i < source.items.size(); ++i) {
    user.items.push_back(source.items[i]);
    user.values.push_back(
        valueOf(*source.items[i], *source.fields[i], false, m_job.Format, m_job.PickLists));
  }
  return user;
}

// One main-table record as the fill writes it: the values of every written column
// (the main items, the record's first address, the user's), which go straight into
// the insert statement's bound values, as the provider binds them: no per-row
// Variants, and the parameter list is built once.
struct TDataSourceFill::MainRow {
  MainRow(const TDataSourceJob& job, const Table& table, const Source& source,
          const Addresses* addresses, const UserColumns& user)
      : m_job(job), m_source(source), m_addresses(addresses), m_user(user) {
    written.assign(source.items.begin(), source.items.end());
    if (addresses) written.insert(written.end(), addresses->items.begin(), addresses->items.end());
    written.insert(written.end(), m_user.items.begin(), m_user.items.end());
    buildInsert(table.idColumn);
    texts.resize(sizes.size());
    m_idItem = table.statusItem[scEntityID];
  }

  // The record's values from the main query's current row.
  void read() {
    const size_t mainCount = m_source.items.size();
    for (size_t i = 0; i < mainCount; ++i)
      readValue(*m_source.items[i], *m_source.fields[i], m_source.memo[i], m_job.Format,
                m_job.PickLists, texts[i]);
    address = m_addresses ? m_addresses->find(id()) : nullptr;
    if (address)
      address->values(texts, mainCount);
    else
      for (size_t i = 0; i < addressCount(); ++i) texts[mainCount + i].clear();
    for (size_t i = 0; i < m_user.values.size(); ++i)
      texts[mainCount + addressCount() + i] = m_user.values[i];
  }

  // The first column whose value is wider than the column; -1 when all fit.
  int firstTooLong() const {
    for (size_t i = 0; i < texts.size(); ++i)
      if (static_cast<int>(texts[i].size()) > sizes[i]) return static_cast<int>(i);
    return -1;
  }

  // False when the database refused a width the fit check did not foresee.
  bool insert(Table& table, int number) {
    formatPosition(number, m_values[0].value.textStorage());
    const size_t mainCount = m_source.items.size();
    for (size_t i = 0; i < texts.size(); ++i) {
      // A record without an address leaves the address columns empty (Null).
      if (i >= mainCount && i < mainCount + addressCount() && !address)
        m_values[i + 2].value = ado::DbValue();
      else
        utf16ToUtf8(texts[i], m_values[i + 2].value.textStorage());
    }
    try {
      table.run(m_insert, m_values);
    } catch (const ado::AdoError& e) {
      if (e.hr() != DB_E_ERRORSOCCURRED) throw;
      return false;
    }
    return true;
  }

  const WideString& id() const { return m_idItem >= 0 ? texts[m_idItem] : kNoText; }

  std::vector<const TMergeFieldItem*> written;
  std::vector<int> sizes;         // by written column
  std::vector<WideString> texts;  // by written column
  const Addresses::Address* address = nullptr;

 private:
  size_t addressCount() const { return m_addresses ? m_addresses->items.size() : 0; }

  void buildInsert(const WideString& idColumn) {
    std::u16string sql = u"INSERT INTO " + sqlName(kDataSourceTable) + u" (" +
                         sqlName(kPositionColumn) + u", " + sqlName(kSkipColumn);
    std::u16string marks = u"?, ?";
    for (const TMergeFieldItem* item : written) {
      const WideString column = WideUpperCase(item->WordMergeFieldName);
      sql += u", " + sqlName(column);
      marks += u", ?";
      sizes.push_back(DataSourceColumnSize(column, idColumn));
    }
    m_insert = utf16ToUtf8(sql + u") VALUES (" + marks + u")");
    m_values = Table::textValues(written.size() + 2);
    m_values[1].value = std::string("F");
  }

  const TDataSourceJob& m_job;
  const Source& m_source;
  const Addresses* m_addresses;
  const UserColumns& m_user;
  int m_idItem = -1;
  std::string m_insert;
  std::vector<ado::BoundValue> m_values;
};

void TDataSourceFill::fillMainRows(TADOQuery& query, const Addresses* addresses,
                                   const UserColumns& user, int& counter) {
  ado::Recordset& rs = *query.Recordset();
  const Source source = resolve(*m_job.Items, btMainTable, rs);
  Table& t = *m_table;
  t.statusItem = statusColumnItems(m_job, source.items);
  t.statusColumns.assign(scCount, {});
  for (int c = 0; c < scCount; ++c)
    if (t.statusItem[c] >= 0)
      t.statusColumns[c] =
          sqlName(WideUpperCase(source.items[t.statusItem[c]]->WordMergeFieldName));
  MainRow row(m_job, t, source, addresses, user);
  for (; !rs.atEOF(); rs.MoveNext()) {
    m_engine.Progress().CheckCanceled();
    const int number = counter++;
    row.read();
    const int tooLong = row.firstTooLong();
    if (tooLong < 0 && row.insert(t, number))
      rememberRow(row);
    else
      dropRecipient(number, row, tooLong);
  }
}

// Left out, but never silently: logged and counted among the failed.
void TDataSourceFill::dropRecipient(int number, const MainRow& row, int tooLong) {
  ++m_dropped;
  const WideString field =
      tooLong >= 0 ? row.written[tooLong]->WordMergeFieldName : WideString(u"?");
  const int size = tooLong >= 0 ? row.sizes[tooLong] : kTextColumnSize;
  m_engine.LogError(WideFormat(msg::kValueTooLong, {row.id(), field, size}), u"PopulateDataSource",
                    enginew::errOther);
  TStatusEdit entry = m_status.Add();
  entry->EntityID = WideToAnsi(row.id());
  std::string position;
  formatPosition(number, position);
  entry->Position = position;
  entry->Skip = true;
  entry->AddToIssuesGroup = true;
  entry->Status = stFailed;
  entry->Reason = rsValueTooLong;
}

void TDataSourceFill::rememberRow(const MainRow& record) {
  Table& t = *m_table;
  t.addressFound.push_back(record.address != nullptr);
  if (record.address) t.addressIDs += record.address->addressID();
  t.addressIDEnds.push_back(static_cast<std::uint32_t>(t.addressIDs.size()));
}

namespace {

// The keys of the job's attachment and history rows, one per recipient; none where
// the job writes no such rows.
std::unique_ptr<TUniqueKeys> requestKeys(TEngineDataAccess& data, bool wanted, TKeyKind kind,
                                         int count, const char16_t* nilMessage,
                                         const char16_t* countMessage) {
  if (!wanted) return nullptr;
  std::unique_ptr<TUniqueKeys> keys = data.GetKeys(kind, count);
  if (!keys) RaiseEngineError(nilMessage, kErrQueryNil);
  if (keys->count() != count) RaiseEngineError(countMessage, kErrResult);
  return keys;
}

// The written rows in order, each with its status values; fieldOf is filled with
// each StatusColumn's place in a row read (-1: not read).
std::string statusSelect(const std::vector<std::u16string>& statusColumns,
                         std::vector<int>& fieldOf) {
  std::u16string select = u"SELECT " + sqlName(kPositionColumn);
  fieldOf.assign(scCount, -1);
  int fields = 1;
  for (int c = 0; c < scCount && !statusColumns.empty(); ++c) {
    if (statusColumns[c].empty()) continue;
    fieldOf[c] = fields++;
    select += u", " + statusColumns[c];
  }
  select += u" FROM " + sqlName(kDataSourceTable) + u" ORDER BY " + sqlName(kPositionColumn);
  return utf16ToUtf8(select);
}

}  // namespace

// One row read back: its status values by StatusColumn, empty where not read.
struct TDataSourceFill::StatusRow {
  const std::vector<ado::DbValue>& values;
  const std::vector<int>& fieldOf;
  WideString operator()(int c) const {
    return fieldOf[c] < 0 ? WideString() : utf8ToUtf16(values[fieldOf[c]].toText());
  }
};

void TDataSourceFill::evaluateRecipients() {
  Table& t = *m_table;
  const int n = static_cast<int>(t.addressFound.size());
  // The kept address ids grew by doubling; the status list grows beside them now.
  t.addressIDs.shrink_to_fit();
  t.addressIDEnds.shrink_to_fit();
  const RecipientKeys keys{requestKeys(m_data, m_job.DoAttachments, kkAttachment, n,
                                       msg::k538AttachmentsKeysObjectNilPopulateStatusList,
                                       msg::k539AttachmentKeysCountIncorrectPopulateStatusList),
                           requestKeys(m_data, m_job.DoHistory, kkHistory, n,
                                       msg::k538ATtachmentKeysObjectNilPopulateStatusList,
                                       msg::k539HistoryKeysCountIncorrectPopulateStatusList)};
  m_engine.Progress().BeginProgressStep(msg::kEvaluatingContacts, 25, 500);
  skipRows(readStatusRows(n, keys));
  GetCustomContactEmailAddresses();
  if (IsOpportunityGroupMerge()) {
    assignGroupOpportunities();
  } else if (IsOpportunityMerge()) {
    // One opportunity for the job: its texts are held once.
    const TMailMergeStatus::AnsiText id = WideToAnsi(m_job.OpportunityID);
    const TMailMergeStatus::WideText name = m_job.OpportunityName;
    for (int i = 0; i < m_status.Count(); ++i) {
      m_status.SetOpportunityID(i, id);
      m_status.SetOpportunityName(i, name);
    }
  }
  m_status.SortByPosition();
  m_engine.Progress().EndProgressStep(msg::kEvaluatingContacts);
}

std::vector<std::string> TDataSourceFill::readStatusRows(int n, const RecipientKeys& keys) {
  Table& t = *m_table;
  std::vector<int> fieldOf;
  const std::string select = statusSelect(t.statusColumns, fieldOf);
  std::unique_ptr<ado::RowCursor> rows = n > 0 ? t.cursor(select) : nullptr;
  std::vector<ado::DbValue> values;
  const StatusRow row{values, fieldOf};
  std::vector<std::string> skipped;  // updated once the rows are read
  const bool preview = m_job.Selection.MergeSource == msMergePreview;
  m_status.Reserve(m_status.Count() + n);
  for (int k = 0; k < n; ++k) {
    m_engine.Progress().CheckCanceled();
    if (!rows || !rows->next())
      throw std::logic_error("a written row of the data source is missing");
    rows->read(values);
    std::string position = values[0].toText();
    TStatusEdit e = m_status.Add();
    readStatusEntry(*e, row, position, k, keys);
    if (preview) continue;
    judgeRecipient(*e, row);
    if (e->Skip) skipped.push_back(std::move(position));
  }
  return skipped;
}

void TDataSourceFill::readStatusEntry(TMailMergeStatus& e, const StatusRow& v,
                                      const std::string& position, int k,
                                      const RecipientKeys& keys) const {
  const Table& t = *m_table;
  const int output = m_job.Selection.OutputTo;
  e.Account = v(scAccount);
  e.AccountID = WideToAnsi(v(scAccountID));
  e.AddressID = WideToAnsi(v(scAddressID));
  e.EntityID = WideToAnsi(v(scEntityID));
  e.FirstName = v(scFirstName);
  e.LastName = v(scLastName);
  e.WorkPhone = v(scWorkPhone);
  e.Position = position;
  e.SecCodeID = WideToAnsi(v(scSecCodeID));
  if (output == otFax) e.FaxNumber = v(scFax);
  if (output == otEmail && !UsesAddressQuery()) e.Email = WideTrim(v(scEmail));
  if (keys.attachments) e.AttachmentID = keys.attachments->GetItem(k).Key;
  if (keys.history) e.HistoryID = keys.history->GetItem(k).Key;
  if (t.addressFound[k]) {
    e.AddressID = t.addressID(k);
    e.AddressFound = true;
  }
}

void TDataSourceFill::judgeRecipient(TMailMergeStatus& e, const StatusRow& v) {
  const int output = m_job.Selection.OutputTo;
  if (isTrueFlag(v(scDoNotSolicit))) {
    e.DoNotContact = true;
    e.DoNotContactKind = dncSolicit;
  } else if (isTrueFlag(v(scDoNotOutput))) {
    e.DoNotContact = true;
    e.DoNotContactKind = output == otEmail ? dncEmail : output == otFax ? dncFax : dncMail;
  }
  if (e.DoNotContact && m_job.DoNotSolicit) {
    exclude(e, false, rsDoNotContact, stDoNotContact);
    TMailMergeLog& log = m_engine.MergeLog();
    if (log.IsOpen())
      log.LogMessage(WideFormat(msg::kDoNotSolicitSkipped, {nameOf(e), entityOf(e)}));
  } else if (output == otEmail && !UsesAddressQuery()) {
    judgeEmailAddress(e);
  } else if (output == otFax) {
    judgeFaxNumber(e);
  }
}

void TDataSourceFill::judgeEmailAddress(TMailMergeStatus& e) {
  if (e.Email.empty()) {
    exclude(e, true, rsEmailAddress, stFailed);
    m_engine.LogError(WideFormat(msg::kMissingEmail, {nameOf(e), entityOf(e)}),
                      u"PopulateStatusList", enginew::errMissingEmail);
  } else if (!IsValidEmailAddress(WideToAnsi(e.Email))) {
    exclude(e, true, rsEmailAddress, stFailed);
    m_engine.LogError(WideFormat(msg::kInvalidEmail, {nameOf(e), entityOf(e), e.Email.view()}),
                      u"PopulateStatusList", enginew::errInvalidEmail);
  }
}

void TDataSourceFill::judgeFaxNumber(TMailMergeStatus& e) {
  const bool accepted =
      m_job.FaxNumberAccepted ? m_job.FaxNumberAccepted(e.FaxNumber) : anyDigit(e.FaxNumber);
  if (e.FaxNumber.empty()) {
    exclude(e, true, rsFaxNumber, stFailed);
    m_engine.LogError(WideFormat(msg::kMissingFax, {nameOf(e), entityOf(e)}), u"PopulateStatusList",
                      enginew::errMissingFax);
  } else if (!accepted) {
    exclude(e, true, rsFaxNumber, stFailed);
    m_engine.LogError(WideFormat(msg::kInvalidFax, {nameOf(e), entityOf(e), e.FaxNumber.view()}),
                      u"PopulateStatusList", enginew::errInvalidFax);
  }
}

void TDataSourceFill::skipRows(const std::vector<std::string>& positions) {
  const std::string skip =
      utf16ToUtf8(u"UPDATE " + sqlName(kDataSourceTable) + u" SET " + sqlName(kSkipColumn) +
                  u" = 'T' WHERE " + sqlName(kPositionColumn) + u" = ?");
  std::vector<ado::BoundValue> key = Table::textValues(1);
  for (const std::string& position : positions) {
    key[0].value.setText(position);
    m_table->run(skip, key);
  }
}

void TDataSourceFill::assignGroupOpportunities() {
  const WideString sql = m_job.Group->GetOpportunityContactsSQL();
  if (sql.empty()) return;
  auto query = m_data.GetData(sql, false, true, 0);
  ado::Recordset& rs = *query->Recordset();
  std::unordered_map<std::string, int> byId;
  for (int i = 0; i < m_status.Count(); ++i)
    byId.emplace(AnsiUpperCase(m_status.GetEntityID(i)), i);
  for (; !rs.atEOF(); rs.MoveNext()) {
    const std::string contact = WideToAnsi(textOf(rs.field(2L).Value()));
    if (contact.empty()) continue;
    const auto found = byId.find(AnsiUpperCase(contact));
    if (found == byId.end()) continue;
    m_status.SetOpportunityID(found->second, WideToAnsi(textOf(rs.field(0L).Value())));
    m_status.SetOpportunityName(found->second, textOf(rs.field(1L).Value()));
  }
}

std::unique_ptr<TDataSourceFill::Addresses> TDataSourceFill::readAddresses(TADOQuery& query) {
  TMergeFieldItems& items = *m_job.Items;
  ado::Recordset& rs = *query.Recordset();
  const Source source = resolve(items, btAddressTable, rs);
  ado::Field& entityField = rs.field(m_job.Map->AddressEntityID().FieldName);
  const WideString addressAlias = items.FindAddressAlias(m_job.Map->AddressID().FieldName);
  ado::Field* addressIdField = addressAlias.empty() ? nullptr : &rs.field(addressAlias);
  auto out = std::make_unique<Addresses>(
      std::vector<TMergeFieldItem*>(source.items.begin(), source.items.end()));
  WideString entity;
  std::vector<WideString> values(source.items.size());
  for (; !rs.atEOF(); rs.MoveNext()) {
    m_engine.Progress().CheckCanceled();
    // The record's first address is the one it keeps.
    readFieldText(entityField, entity);
    if (out->contains(entity)) continue;
    const std::string addressID =
        addressIdField ? WideToAnsi(fieldText(*addressIdField)) : std::string();
    for (size_t i = 0; i < source.items.size(); ++i)
      readValue(*source.items[i], *source.fields[i], false, m_job.Format, m_job.PickLists,
                values[i]);
    out->add(entity, addressID, values);
  }
  return out;
}

void TDataSourceFill::markAddresses(const Addresses& addresses) {
  for (int i = 0; i < m_status.Count(); ++i) {
    if (m_status.GetSkip(i) && m_status.GetReason(i) == rsValueTooLong)
      continue;  // no row was written
    const Addresses::Address* found = addresses.find(AnsiToWide(m_status.GetEntityID(i)));
    if (!found) continue;
    m_status.SetAddressID(i, found->addressID());
    m_status.SetAddressFound(i, true);
  }
}

void TDataSourceFill::fillAddressRows(const TRecipientCriteria& criteria, bool groupParameters) {
  m_engine.Progress().BeginProgressStep(msg::kPopulatingPrimaryAddressData, 25, 500);
  const WideString sql = GetAddressSQLForPrimaryAddress(criteria.Text());
  // Each written row's position and record id, to find its address by.
  std::vector<std::pair<std::string, WideString>> rows;
  Table& t = *m_table;
  const std::u16string& idColumn = t.statusColumns.empty() ? u"" : t.statusColumns[scEntityID];
  if (!idColumn.empty()) {
    const std::unique_ptr<ado::RowCursor> cursor =
        t.cursor(utf16ToUtf8(u"SELECT " + sqlName(kPositionColumn) + u", " + idColumn + u" FROM " +
                             sqlName(kDataSourceTable) + u" ORDER BY " + sqlName(kPositionColumn)));
    std::vector<ado::DbValue> values;
    while (cursor && cursor->next()) {
      cursor->read(values);
      rows.emplace_back(values[0].toText(), utf8ToUtf16(values[1].toText()));
    }
  }
  bool any = false;
  const size_t chunks = criteria.ChunkCount();
  for (size_t chunk = 0; chunk < chunks; ++chunk) {
    const std::unique_ptr<TADOQuery> query =
        runQuery(m_data, m_engine, sql, groupParameters, criteria.ChunkValues(chunk),
                 msg::k538AddressTableQueryObjectNil, u"ADDRESS record count: ");
    any = any || !query->Recordset()->atEOF();
    if (chunk + 1 == chunks && !any)
      RaiseEngineError(msg::k534AddressTableQueryEmpty, kErrQueryEmpty);
    const std::unique_ptr<Addresses> addresses = readAddresses(*query);
    if (!addresses->items.empty()) {
      std::u16string update = u"UPDATE " + sqlName(kDataSourceTable) + u" SET ";
      for (size_t i = 0; i < addresses->items.size(); ++i)
        update += (i ? u", " : u"") +
                  sqlName(WideUpperCase(addresses->items[i]->WordMergeFieldName)) + u" = ?";
      ado::Command command = t.prepare(update + u" WHERE " + sqlName(kPositionColumn) + u" = ?",
                                       addresses->items.size() + 1);
      std::vector<Variant> values(addresses->items.size() + 1);
      std::vector<WideString> texts(addresses->items.size());
      for (const auto& [position, id] : rows) {
        m_engine.Progress().CheckCanceled();
        const Addresses::Address* found = addresses->find(id);
        if (!found) continue;
        found->values(texts, 0);
        for (size_t i = 0; i < addresses->items.size(); ++i) values[i] = Variant(texts[i]);
        values.back() = Variant(utf8ToUtf16(position));
        command.Execute(nullptr, &values);
      }
    }
    markAddresses(*addresses);
  }
  m_engine.Progress().EndProgressStep(msg::kPopulatingPrimaryAddressData);
}

bool TDataSourceFill::UsesAddressQuery() const {
  if (m_job.Selection.OutputTo != otEmail) return false;
  if (m_job.ContactEmailType == ceEmailCustom) return true;
  // A lead has its one address only.
  return (m_job.ContactEmailType == ceSecondaryEmail || m_job.ContactEmailType == ceEmail3) &&
         !IsLeadMainTable(m_job.Selection);
}

WideString TDataSourceFill::addressQuerySQL() const {
  constexpr int kErrCustomEmailSQL = 578;
  if (m_job.ContactEmailType == ceSecondaryEmail) return kSecondaryEmailSQL;
  if (m_job.ContactEmailType == ceEmail3) return kEmail3SQL;
  WideString sql = WideTrim(m_job.ContactEmailCustomSQL);
  if (sql.empty()) RaiseEngineError(msg::k578SQLMissingSpecifyAddressBased, kErrCustomEmailSQL);
  // The text comes from a template and runs once per recipient with the user's
  // rights: it may only read.
  if (!IsSingleSelectStatement(sql))
    RaiseEngineError(msg::kCustomEmailSQLNotSingleSelect, kErrCustomEmailSQL);
  return sql;
}

void TDataSourceFill::GetCustomContactEmailAddresses() {
  if (!UsesAddressQuery()) return;
  const WideString sql = addressQuerySQL();
  // The recipient's values are found by entry index in the engine's own list.
  if (&m_status != &m_engine.StatusList())
    throw std::logic_error("the custom e-mail addresses need the engine's status list");
  // The account managers are otherwise read after the fill; a query that names one
  // needs them now.
  if (WideContainsText(sql, u":AccountManagerID"))
    LoadAccountManagers(m_data, m_criteria,
                        m_job.Selection.MergeWith == withCurrentGroup ||
                            m_job.Selection.MergeWith == withSpecificGroup,
                        m_engine.AccountManagers());
  if (!m_job.RecipientQuery)
    throw std::logic_error("an address query needs the recipients' parameters bound");
  const TTableAndField email = m_job.Map->Email();
  const bool hasColumn =
      !email.MergeFieldName.empty() && m_job.Items->FindByWordMergeFieldName(email.MergeFieldName);
  const WideString where = u" WHERE " + sqlName(kPositionColumn) + u" = ?";
  const WideString table = u"UPDATE " + sqlName(kDataSourceTable) + u" SET ";
  std::optional<ado::Command> setEmail;
  if (hasColumn)
    setEmail.emplace(m_table->prepare(
        table + sqlName(WideUpperCase(email.MergeFieldName)) + u" = ?" + where, 2));
  ado::Command skip = m_table->prepare(table + sqlName(kSkipColumn) + u" = 'T'" + where, 1);
  const bool preview = m_job.Selection.MergeSource == msMergePreview;
  for (int i = 0; i < m_status.Count(); ++i) {
    // Skipped entries are excluded rows, or recipients that have no row at all.
    if (m_status.GetSkip(i)) continue;
    m_engine.Progress().CheckCanceled();
    const TBoundQuery query = m_job.RecipientQuery(sql, i);
    const std::unique_ptr<TADOQuery> result = m_data.GetData(query.SQL, true, query.Values);
    ado::Recordset* rs = result ? result->Recordset().get() : nullptr;
    const WideString address = rs && !rs->atEOF() && rs->fields().Count() > 0
                                   ? WideTrim(textOf(rs->field(0L).Value()))
                                   : WideString();
    TStatusEdit e = m_status.Edit(i);
    const Variant position(AnsiToWide(e->Position));
    // An address longer than its column cannot be merged, so it counts as invalid.
    const bool fits = static_cast<int>(address.size()) <= kTextColumnSize;
    if (!address.empty()) {
      e->Email = address;
      if (setEmail && fits) {
        std::vector<Variant> values{Variant(address), position};
        setEmail->Execute(nullptr, &values);
      }
    }
    if (preview) continue;
    const WideString name = nameOf(*e);
    const WideString entity = AnsiToWide(e->EntityID);
    if (address.empty()) {
      m_engine.LogError(WideFormat(msg::kMissingEmail, {name, entity}),
                        u"GetCustomContactEmailAddresses", enginew::errMissingEmail);
    } else if (!fits || !IsValidEmailAddress(WideToAnsi(address))) {
      m_engine.LogError(WideFormat(msg::kInvalidEmail, {name, entity, address}),
                        u"GetCustomContactEmailAddresses", enginew::errInvalidEmail);
    } else {
      continue;
    }
    exclude(*e, true, rsEmailAddress, stFailed);
    std::vector<Variant> key{position};
    skip.Execute(nullptr, &key);
  }
}

}  // namespace qdx::engine
