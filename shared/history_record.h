// THistoryRecord: appends one new HISTORY row to a record set the caller opened,
// by the writing rule of the activity writers (activity_record.h). HistoryID is
// required; Type and Duration write Null until set. Plain object; one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/activity_record.h"

namespace qdx {

class EHistoryRecordError : public Exception {
 public:
  using Exception::Exception;
};

class THistoryRecord {
 public:
  THistoryRecord();
  void Clear();
  void AddToRecordset(ado::Recordset& rs);

  std::string HistoryID;
  std::string ActivityID;
  std::int32_t Type = -1;  // -1 writes Null
  std::string AccountID;
  std::string ContactID;
  std::string OpportunityID;
  std::u16string AccountName;
  std::u16string ContactName;
  std::u16string OpportunityName;
  std::u16string Priority;
  std::u16string Category;
  DATE StartDate = 0;
  std::int32_t Duration = -1;  // -1 writes Null
  std::u16string Description;
  std::string ProcessID;
  std::u16string ProcessNode;
  bool Timeless = false;
  bool Recurring = false;
  std::string ActivityBasedOn;
  std::string UserID;
  std::u16string UserName;
  DATE OriginalDate = 0;
  std::u16string Result;
  std::u16string ResultCode;
  DATE CreateDate = 0;
  std::u16string CreateUser;
  DATE ModifyDate = 0;
  std::u16string ModifyUser;
  DATE CompletedDate = 0;
  std::string CompletedUser;
  std::u16string Notes;
  std::vector<std::u16string> LongNotes;
  bool Attachment = false;
  std::u16string UserDef1;
  std::string TicketID;
  std::string LeadID;
  std::u16string TicketNumber;
  std::u16string LeadName;
  std::int32_t AttachmentCount = 0;  // less than 1 writes Null

  // The table's columns, in the order the values are built.
  static const std::vector<std::u16string>& ColumnNames();

 private:
  std::vector<Variant> m_values;
};

}  // namespace qdx
