#include "shared/activity_record.h"

#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/win/process.h"

namespace qdx {
namespace record_writer {

Variant narrowValue(const std::string& text) {
  return text.empty() ? Variant::null() : Variant(ansiToWide(text));
}

Variant dateValue(DATE date) {
  return date == 0 ? Variant::null() : Variant::fromDate(date);
}

Variant booleanValue(bool value) {
  return Variant(value ? u"T" : u"F");
}

Variant columnTypeValue(ado::Recordset& rs, const char16_t* column, const std::u16string& text,
                        const char* debugName) {
  if (text.empty()) return Variant::null();
  // The database holds Unicode text in every column, whatever width a record set
  // declares for it (the HTTP record set's schema calls text columns narrow): the
  // text goes whole, or a name outside the code page would no longer match its file.
  // The column's declared type is looked up for the trace alone.
  if (debugName) {
    const std::string line = std::string(debugName) + ".SetFieldStringValue: Type = " +
                             std::to_string(rs.field(column).Type());
    OutputDebugStringA(line.c_str());
    OutputDebugStringA("Setting as WideString value");
  }
  return Variant(text);
}

Variant multiLineValue(ado::Recordset& rs, const char16_t* column,
                       const std::vector<std::u16string>& lines, const char* debugName) {
  if (lines.empty()) return Variant::null();
  std::u16string text;
  for (const auto& l : lines) text += l + u"\r\n";
  return columnTypeValue(rs, column, text, debugName);
}

}  // namespace record_writer

namespace {

bool isLead(const std::string& table) {
  if (table.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i)
    if ((table[i] & ~0x20) != "LEAD"[i]) return false;
  return true;
}

}  // namespace

const std::vector<std::u16string>& TActivityRecord::ColumnNames() {
  static const std::vector<std::u16string> kColumns{
      u"ACTIVITYID",      u"TYPE",          u"ACCOUNTID",
      u"CONTACTID",       u"OPPORTUNITYID", u"PROJECTID",
      u"ACCOUNTNAME",     u"CONTACTNAME",   u"OPPORTUNITYNAME",
      u"PHONENUMBER",     u"PRIORITY",      u"CATEGORY",
      u"STARTDATE",       u"DURATION",      u"DESCRIPTION",
      u"ALARM",           u"ALARMTIME",     u"ACTIVITYBASEDON",
      u"PROCESSID",       u"PROCESSNODE",   u"RECURRING",
      u"RECURITERATIONS", u"RECURPERIOD",   u"RECURPERIODSPEC",
      u"RECURSKIP",       u"TIMELESS",      u"ROLLOVER",
      u"USERID",          u"ORIGINALDATE",  u"CREATEDATE",
      u"CREATEUSER",      u"MODIFYDATE",    u"MODIFYUSER",
      u"NOTES",           u"LONGNOTES",     u"ATTACHMENT",
      u"FOREIGNID1",      u"FOREIGNID2",    u"FOREIGNID3",
      u"FOREIGNID4",      u"LEADID",        u"LEADNAME"};
  return kColumns;
}

TActivityRecord::TActivityRecord() : m_values(ColumnNames().size()) {}

void TActivityRecord::Clear() {
  *this = TActivityRecord();
}

void TActivityRecord::AddToRecordset(ado::Recordset& rs) {
  using namespace record_writer;
  checkCanAdd<EActivityRecordError>(rs);
  constexpr const char* dbg = "TActivityRecord";
  auto wide = [&](const char16_t* column, const std::u16string& text) {
    return columnTypeValue(rs, column, text, dbg);
  };
  const bool lead = isLead(EntityTable);
  // Columns of the other entity kind stay Empty: they receive no value.
  m_values = {narrowValue(ActivityID),
              Variant(static_cast<int>(Type)),
              narrowValue(AccountID),
              lead ? Variant() : narrowValue(EntityID),
              narrowValue(OpportunityID),
              narrowValue(ProjectID),
              wide(u"ACCOUNTNAME", AccountName),
              lead ? Variant() : wide(u"CONTACTNAME", EntityName),
              wide(u"OPPORTUNITYNAME", OpportunityName),
              wide(u"PHONENUMBER", PhoneNumber),
              wide(u"PRIORITY", Priority),
              wide(u"CATEGORY", Category),
              dateValue(StartDate),
              Variant(static_cast<int>(Duration)),
              wide(u"DESCRIPTION", Description),
              booleanValue(Alarm),
              dateValue(AlarmTime),
              wide(u"ACTIVITYBASEDON", ansiToWide(ActivityBasedOn)),
              narrowValue(ProcessID),
              wide(u"PROCESSNODE", ProcessNode),
              booleanValue(Recurring),
              Variant(static_cast<int>(RecurIterations)),
              Variant(static_cast<int>(RecurPeriod)),
              Variant(static_cast<int>(RecurPeriodSpec)),
              wide(u"RECURSKIP", RecurSkip),
              booleanValue(Timeless),
              booleanValue(Rollover),
              Variant(ansiToWide(UserID)),  // always written: an empty id stays an empty text
              dateValue(OriginalDate),
              dateValue(CreateDate),
              narrowValue(CreateUser),
              dateValue(ModifyDate),
              narrowValue(ModifyUser),
              wide(u"NOTES", Notes),
              multiLineValue(rs, u"LONGNOTES", LongNotes, dbg),
              booleanValue(Attachment),
              wide(u"FOREIGNID1", ForeignID1),
              wide(u"FOREIGNID2", ForeignID2),
              wide(u"FOREIGNID3", ForeignID3),
              wide(u"FOREIGNID4", ForeignID4),
              lead ? narrowValue(EntityID) : Variant(),
              lead ? wide(u"LEADNAME", EntityName) : Variant()};
  appendRow<EActivityRecordError>(rs, ColumnNames(), m_values);
}

const std::vector<std::u16string>& TUserActivityRecord::ColumnNames() {
  static const std::vector<std::u16string> kColumns{u"ACTIVITYID", u"CONFIRMED", u"USERID"};
  return kColumns;
}

TUserActivityRecord::TUserActivityRecord() : m_values(ColumnNames().size()) {}

void TUserActivityRecord::Clear() {
  ActivityID.clear();
  Confirmed = 0;
  UserID.clear();
}

void TUserActivityRecord::AddToRecordset(ado::Recordset& rs) {
  using namespace record_writer;
  checkCanAdd<EUserActivityRecordError>(rs);
  static constexpr const char16_t* kConfirmed[] = {u"T", u"F", u"D"};
  // A status outside 0 to 2 has no letter; it is written as unconfirmed.
  m_values = {narrowValue(ActivityID), Variant(kConfirmed[Confirmed <= 2 ? Confirmed : 1]),
              narrowValue(UserID)};
  appendRow<EUserActivityRecordError>(rs, ColumnNames(), m_values);
}

}  // namespace qdx
