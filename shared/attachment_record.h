// TAttachmentRecord: appends one new ATTACHMENT row to a record set the caller
// opened, by the writing rule of the activity writers (activity_record.h). AttachID
// is required; DATATYPE is "R" for False and "D" for True; Data is the file's
// content, written whole as a byte array. Plain object; one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/activity_record.h"

namespace qdx {

class EAttachmentRecordError : public Exception {
 public:
  using Exception::Exception;
};

class TAttachmentRecord {
 public:
  TAttachmentRecord();
  void Clear();
  void AddToRecordset(ado::Recordset& rs);

  std::string AttachID;
  DATE AttachDate = 0;
  std::string AccountID;
  std::string ContactID;
  std::string OpportunityID;
  std::u16string Description;
  bool DataType = false;
  std::int32_t FileSize = -1;  // -1 writes Null
  std::u16string FileName;
  std::string UserID;
  std::string ContractID;
  std::string DefectID;
  std::u16string DocumentType;
  std::string ProcedureID;
  std::string ProductID;
  std::string RMAID;
  std::string TicketID;
  std::string HistoryID;
  DATE ModifyDate = 0;
  std::string ModifyUser;
  DATE CreateDate = 0;
  std::string CreateUser;
  std::string LeadID;

  // The writer's memory stream: the caller writes the file content into it.
  std::vector<BYTE>& Data() { return m_data; }

  // The table's columns, in the order the values are built.
  static const std::vector<std::u16string>& ColumnNames();

 private:
  std::vector<BYTE> m_data;
  std::vector<Variant> m_values;
};

}  // namespace qdx
