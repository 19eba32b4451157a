#include "shared/attachment_record.h"

#include <span>

#include "platform/com/safearray.h"

namespace qdx {

const std::vector<std::u16string>& TAttachmentRecord::ColumnNames() {
  static const std::vector<std::u16string> kColumns{
      u"ATTACHID",    u"ATTACHDATE", u"ACCOUNTID",  u"CONTACTID",    u"OPPORTUNITYID",
      u"DESCRIPTION", u"DATATYPE",   u"FILESIZE",   u"FILENAME",     u"USERID",
      u"DATA",        u"CONTRACTID", u"DEFECTID",   u"DOCUMENTTYPE", u"PROCEDUREID",
      u"PRODUCTID",   u"RMAID",      u"TICKETID",   u"HISTORYID",    u"MODIFYDATE",
      u"MODIFYUSER",  u"CREATEDATE", u"CREATEUSER", u"LEADID"};
  return kColumns;
}

TAttachmentRecord::TAttachmentRecord() : m_values(ColumnNames().size()) {}

void TAttachmentRecord::Clear() {
  *this = TAttachmentRecord();
}

void TAttachmentRecord::AddToRecordset(ado::Recordset& rs) {
  using namespace record_writer;
  checkCanAdd<EAttachmentRecordError>(rs);
  if (AttachID.empty()) throw EAttachmentRecordError("The AttachID cannot be undefined.");
  auto wide = [&](const char16_t* column, const std::u16string& text) {
    return columnTypeValue(rs, column, text);
  };
  Variant data = Variant::null();
  if (!m_data.empty()) {
    data.vt = VT_ARRAY | VT_UI1;
    data.parray =
        SafeArray::fromBytes(std::span<const BYTE>(m_data.data(), m_data.size())).detach();
  }
  m_values = {narrowValue(AttachID),
              dateValue(AttachDate),
              narrowValue(AccountID),
              narrowValue(ContactID),
              narrowValue(OpportunityID),
              wide(u"DESCRIPTION", Description),
              Variant(DataType ? u"D" : u"R"),
              FileSize == -1 ? Variant::null() : Variant(static_cast<int>(FileSize)),
              wide(u"FILENAME", FileName),
              narrowValue(UserID),
              std::move(data),
              narrowValue(ContractID),
              narrowValue(DefectID),
              wide(u"DOCUMENTTYPE", DocumentType),
              narrowValue(ProcedureID),
              narrowValue(ProductID),
              narrowValue(RMAID),
              narrowValue(TicketID),
              narrowValue(HistoryID),
              dateValue(ModifyDate),
              narrowValue(ModifyUser),
              dateValue(CreateDate),
              narrowValue(CreateUser),
              narrowValue(LeadID)};
  appendRow<EAttachmentRecordError>(rs, ColumnNames(), m_values);
}

}  // namespace qdx
