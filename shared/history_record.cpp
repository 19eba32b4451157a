#include "shared/history_record.h"

namespace qdx {

const std::vector<std::u16string>& THistoryRecord::ColumnNames() {
  static const std::vector<std::u16string> kColumns{
      u"HISTORYID",      u"ACTIVITYID",   u"TYPE",        u"ACCOUNTID",       u"CONTACTID",
      u"OPPORTUNITYID",  u"ACCOUNTNAME",  u"CONTACTNAME", u"OPPORTUNITYNAME", u"PRIORITY",
      u"CATEGORY",       u"STARTDATE",    u"DURATION",    u"DESCRIPTION",     u"PROCESSID",
      u"PROCESSNODE",    u"TIMELESS",     u"RECURRING",   u"ACTIVITYBASEDON", u"USERID",
      u"USERNAME",       u"ORIGINALDATE", u"RESULT",      u"RESULTCODE",      u"CREATEDATE",
      u"CREATEUSER",     u"MODIFYDATE",   u"MODIFYUSER",  u"COMPLETEDDATE",   u"COMPLETEDUSER",
      u"NOTES",          u"LONGNOTES",    u"ATTACHMENT",  u"USERDEF1",        u"USERDEF2",
      u"USERDEF3",       u"TICKETID",     u"LEADID",      u"TICKETNUMBER",    u"LEADNAME",
      u"ATTACHMENTCOUNT"};
  return kColumns;
}

THistoryRecord::THistoryRecord() : m_values(ColumnNames().size()) {}

void THistoryRecord::Clear() {
  *this = THistoryRecord();
}

void THistoryRecord::AddToRecordset(ado::Recordset& rs) {
  using namespace record_writer;
  checkCanAdd<EHistoryRecordError>(rs);
  if (HistoryID.empty()) throw EHistoryRecordError("The HistoryID cannot be undefined.");
  auto wide = [&](const char16_t* column, const std::u16string& text) {
    return columnTypeValue(rs, column, text);
  };
  // CREATEUSER and MODIFYUSER go in as wide texts whatever the column's type.
  auto plainWide = [](const std::u16string& text) {
    return text.empty() ? Variant::null() : Variant(text);
  };
  auto orNull = [](std::int32_t v, bool isNull) {
    return isNull ? Variant::null() : Variant(static_cast<int>(v));
  };
  m_values = {narrowValue(HistoryID),
              narrowValue(ActivityID),
              orNull(Type, Type == -1),
              narrowValue(AccountID),
              narrowValue(ContactID),
              narrowValue(OpportunityID),
              wide(u"ACCOUNTNAME", AccountName),
              wide(u"CONTACTNAME", ContactName),
              wide(u"OPPORTUNITYNAME", OpportunityName),
              wide(u"PRIORITY", Priority),
              wide(u"CATEGORY", Category),
              dateValue(StartDate),
              orNull(Duration, Duration == -1),
              wide(u"DESCRIPTION", Description),
              narrowValue(ProcessID),
              wide(u"PROCESSNODE", ProcessNode),
              booleanValue(Timeless),
              booleanValue(Recurring),
              narrowValue(ActivityBasedOn),
              narrowValue(UserID),
              wide(u"USERNAME", UserName),
              dateValue(OriginalDate),
              wide(u"RESULT", Result),
              wide(u"RESULTCODE", ResultCode),
              dateValue(CreateDate),
              plainWide(CreateUser),
              dateValue(ModifyDate),
              plainWide(ModifyUser),
              dateValue(CompletedDate),
              narrowValue(CompletedUser),
              wide(u"NOTES", Notes),
              multiLineValue(rs, u"LONGNOTES", LongNotes),
              booleanValue(Attachment),
              wide(u"USERDEF1", UserDef1),
              Variant(),  // USERDEF2 and USERDEF3 receive no value
              Variant(),
              narrowValue(TicketID),
              narrowValue(LeadID),
              wide(u"TICKETNUMBER", TicketNumber),
              wide(u"LEADNAME", LeadName),
              orNull(AttachmentCount, AttachmentCount < 1)};
  appendRow<EHistoryRecordError>(rs, ColumnNames(), m_values);
}

}  // namespace qdx
