// The CRM row writers' shared rule and the two writers of the activity tables.
// A writer appends one new row of its table to a record set the caller opened
// (client cursor, static, batch-optimistic, usually "SELECT * FROM ACTIVITY
// WHERE 1=2") and later sends with UpdateBatch. Booleans go into text columns as
// "T"/"F"; USER_ACTIVITY.CONFIRMED is "T", "F" or "D". Plain objects owned by
// their creator; one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ado/recordset.h"
#include "platform/base/exception.h"
#include "platform/com/variant.h"

namespace qdx {

class EActivityRecordError : public Exception {
 public:
  using Exception::Exception;
};
class EUserActivityRecordError : public Exception {
 public:
  using Exception::Exception;
};

namespace record_writer {

// Narrow text (ANSI code page): the text, or Null when empty.
Variant narrowValue(const std::string& text);
// Date-time: a date, or Null when exactly 0.
Variant dateValue(DATE date);
// Boolean as the one-letter text "T" or "F".
Variant booleanValue(bool value);
// A text column's value: the text whole, whatever type the column is declared
// with; empty gives Null. debugName, when given, names the writer and the column's
// type in the debugger output.
Variant columnTypeValue(ado::Recordset& rs, const char16_t* column, const std::u16string& text,
                        const char* debugName = nullptr);
// Lines each followed by CR LF, through the column-type rule; no lines give Null.
Variant multiLineValue(ado::Recordset& rs, const char16_t* column,
                       const std::vector<std::u16string>& lines, const char* debugName = nullptr);

// Steps 1, 4 and 5 of every writer: the adAddNew check, AddNew and the edit-mode
// check, then one Update with every column that has a value (Empty = no value).
template <typename E>
void checkCanAdd(ado::Recordset& rs) {
  if (!rs.Supports(ado::adAddNew)) throw E("The current Recordset does not support adAddNew.");
}
template <typename E>
void appendRow(ado::Recordset& rs, const std::vector<std::u16string>& names,
               const std::vector<Variant>& values) {
  rs.AddNew();
  if (rs.EditMode() != ado::adEditAdd) throw E("Unable to add new record.");
  std::vector<std::u16string> n;
  std::vector<Variant> v;
  for (size_t i = 0; i < names.size(); ++i) {
    if (values[i].vt == VT_EMPTY) continue;  // the column receives no value
    n.push_back(names[i]);
    v.push_back(values[i]);
  }
  try {
    rs.Update(n, v);
  } catch (...) {
    // The failed row must not stay behind half-filled in the caller's batch.
    if (rs.EditMode() == ado::adEditAdd) rs.CancelUpdate();
    throw;
  }
}

}  // namespace record_writer

class TActivityRecord {
 public:
  TActivityRecord();
  void Clear();
  void AddToRecordset(ado::Recordset& rs);

  std::string ActivityID;
  std::int32_t Type = 0;
  std::string AccountID;
  std::string EntityID;
  std::string OpportunityID;
  std::string ProjectID;
  std::u16string AccountName;
  std::u16string EntityName;
  std::u16string OpportunityName;
  std::u16string PhoneNumber;
  std::u16string Priority;
  std::u16string Category;
  DATE StartDate = 0;
  std::int32_t Duration = 0;
  std::u16string Description;
  bool Alarm = false;
  DATE AlarmTime = 0;
  std::string ActivityBasedOn;
  std::string ProcessID;
  std::u16string ProcessNode;
  bool Recurring = false;
  std::int32_t RecurIterations = 0;
  std::int32_t RecurPeriod = 0;
  std::int32_t RecurPeriodSpec = 0;
  std::u16string RecurSkip;
  bool Timeless = false;
  bool Rollover = false;
  std::string UserID;
  DATE OriginalDate = 0;
  DATE CreateDate = 0;
  std::string CreateUser;
  DATE ModifyDate = 0;
  std::string ModifyUser;
  std::u16string Notes;
  std::vector<std::u16string> LongNotes;
  bool Attachment = false;
  std::u16string ForeignID1;
  std::u16string ForeignID2;
  std::u16string ForeignID3;
  std::u16string ForeignID4;
  std::string EntityTable = "CONTACT";  // compared with "LEAD" ignoring case

  // The table's columns, in the order the values are built.
  static const std::vector<std::u16string>& ColumnNames();

 private:
  std::vector<Variant> m_values;
};

class TUserActivityRecord {
 public:
  TUserActivityRecord();
  void Clear();
  void AddToRecordset(ado::Recordset& rs);

  std::string ActivityID;
  std::uint8_t Confirmed = 0;  // 0 "T", 1 "F", 2 "D"
  std::string UserID;

  // The table's columns, in the order the values are built.
  static const std::vector<std::u16string>& ColumnNames();

 private:
  std::vector<Variant> m_values;
};

}  // namespace qdx
