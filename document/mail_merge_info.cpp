#include "document/mail_merge_info.h"

#include <stdexcept>

#include "document/com_support.h"
#include "document/property_set_stream.h"
#include "platform/base/collation.h"

namespace qdx::doc {

namespace {

using Kind = TMailMergePropertyDef::Kind;

constexpr TMailMergePropertyDef kProperties[TMailMergeInfo::kCount] = {
    {2, "PIDMMI_ACCOUNTID", "AccountID", Kind::Text, 0, nullptr},
    {3, "PIDMMI_ACCOUNTNAME", "AccountName", Kind::Text, 0, nullptr},
    {4, "PIDMMI_ATTACHMENTPATH", "AttachmentPath", Kind::Text, 0, nullptr},
    {5, "PIDMMI_BASEKEYCODE", "BaseKeyCode", Kind::Text, 0, nullptr},
    {6, "PIDMMI_BASETABLE", "BaseTable", Kind::Text, 0, "CONTACT"},
    {7, "PIDMMI_CONNECTIONSTRING", "ConnectionString", Kind::Text, 0, nullptr},
    {8, "PIDMMI_CONTACTIDS", "ContactIDs", Kind::Text, 0, nullptr},
    {9, "PIDMMI_CURRENTCONTACTID", "CurrentContactID", Kind::Text, 0, nullptr},
    {10, "PIDMMI_CURRENTCONTACTNAME", "CurrentContactName", Kind::Text, 0, nullptr},
    {11, "PIDMMI_DOHISTORYINFO", "DoHistoryInfo", Kind::Boolean, 1, nullptr},
    {12, "PIDMMI_DONOTSOLICIT", "DoNotSolicit", Kind::Boolean, 1, nullptr},
    {13, "PIDMMI_DOPRINTLABELS", "DoPrintLabels", Kind::Boolean, 0, nullptr},
    {14, "PIDMMI_DOSCHEDULEFOLLOWUP", "DoScheduleFollowUp", Kind::Boolean, 0, nullptr},
    {15, "PIDMMI_EDITAFTER", "EditAfter", Kind::Boolean, 0, nullptr},
    {16, "PIDMMI_EDITBEFORE", "EditBefore", Kind::Boolean, 0, nullptr},
    {17, "PIDMMI_EMAILBCC", "EmailBCC", Kind::Text, 0, nullptr},
    {18, "PIDMMI_EMAILCC", "EmailCC", Kind::Text, 0, nullptr},
    {19, "PIDMMI_EMAILCLIENT", "EmailClient", Kind::Enumeration, 2, nullptr},
    {20, "PIDMMI_EMAILFORMAT", "EmailFormat", Kind::Enumeration, 0, nullptr},
    {21, "PIDMMI_EMAILFROM", "EmailFrom", Kind::Text, 0, nullptr},
    {22, "PIDMMI_EMAILSAVECOPY", "EmailSaveCopy", Kind::Boolean, 1, nullptr},
    {23, "PIDMMI_EMAILSUBJECT", "EmailSubject", Kind::Text, 0, nullptr},
    {24, "PIDMMI_FAXBILLINGCODE", "FaxBillingCode", Kind::Text, 0, nullptr},
    {25, "PIDMMI_FAXCLIENTCODE", "FaxClientCode", Kind::Text, 0, nullptr},
    {26, "PIDMMI_FAXCOVERPAGE", "FaxCoverPage", Kind::Text, 0, nullptr},
    {27, "PIDMMI_FAXDATE", "FaxDate", Kind::Date, 0, nullptr},
    {28, "PIDMMI_FAXDELIVERY", "FaxDelivery", Kind::Enumeration, 0, nullptr},
    {29, "PIDMMI_FAXKEYWORDS", "FaxKeywords", Kind::Text, 0, nullptr},
    {30, "PIDMMI_FAXMESSAGE", "FaxMessage", Kind::Text, 0, nullptr},
    {31, "PIDMMI_FAXPRIORITY", "FaxPriority", Kind::Enumeration, 1, nullptr},
    {32, "PIDMMI_FAXSENDBY", "FaxSendBy", Kind::Text, 0, nullptr},
    {33, "PIDMMI_FAXSENDSECURE", "FaxSendSecure", Kind::Boolean, 0, nullptr},
    {34, "PIDMMI_FAXSUBJECT", "FaxSubject", Kind::Text, 0, nullptr},
    {35, "PIDMMI_FILEDIRECTORY", "FileDirectory", Kind::Text, 0, nullptr},
    {36, "PIDMMI_GROUPFAMILY", "GroupFamily", Kind::Enumeration, 0, nullptr},
    {37, "PIDMMI_GROUPID", "GroupID", Kind::Text, 0, nullptr},
    {38, "PIDMMI_GROUPNAME", "GroupName", Kind::Text, 0, nullptr},
    {39, "PIDMMI_HISTORYINFOCATEGORY", "HistoryInfoCategory", Kind::Text, 0, nullptr},
    {40, "PIDMMI_HISTORYINFONOTES", "HistoryInfoNotes", Kind::Text, 0, nullptr},
    {41, "PIDMMI_HISTORYINFOREGARDING", "HistoryInfoRegarding", Kind::Text, 0, nullptr},
    {42, "PIDMMI_HISTORYINFORESULT", "HistoryInfoResult", Kind::Text, 0, nullptr},
    {43, "PIDMMI_LABELID", "LabelID", Kind::Text, 0, nullptr},
    {44, "PIDMMI_LABELPRINTER", "LabelPrinter", Kind::Text, 0, nullptr},
    {45, "PIDMMI_LIBRARYPATH", "LibraryPath", Kind::Text, 0, nullptr},
    {46, "PIDMMI_MAPIPROFILENAME", "MAPIProfileName", Kind::Text, 0, nullptr},
    {47, "PIDMMI_MERGESILENT", "MergeSilent", Kind::Boolean, 0, nullptr},
    {48, "PIDMMI_MERGEWITH", "MergeWith", Kind::Enumeration, 5, nullptr},
    {49, "PIDMMI_OPPORTUNITYID", "OpportunityID", Kind::Text, 0, nullptr},
    {50, "PIDMMI_OPPORTUNITYNAME", "OpportunityName", Kind::Text, 0, nullptr},
    {51, "PIDMMI_OUTPUTTO", "OutputTo", Kind::Enumeration, 2, nullptr},
    {52, "PIDMMI_OVERRIDEATTACHMENTS", "OverrideAttachments", Kind::Boolean, 0, nullptr},
    {53, "PIDMMI_PRINTERNAME", "PrinterName", Kind::Text, 0, nullptr},
    {54, "PIDMMI_REMOTE", "Remote", Kind::Boolean, 0, nullptr},
    {55, "PIDMMI_SCHEDULEFOLLOWUPALARMTIME", "ScheduleFollowUpAlarmTime", Kind::Date, 0, nullptr},
    {56, "PIDMMI_SCHEDULEFOLLOWUPCARRYOVERNOTES", "ScheduleFollowUpCarryOverNotes", Kind::Boolean,
     0, nullptr},
    {57, "PIDMMI_SCHEDULEFOLLOWUPCATEGORY", "ScheduleFollowUpCategory", Kind::Text, 0, nullptr},
    {58, "PIDMMI_SCHEDULEFOLLOWUPDURATION", "ScheduleFollowUpDuration", Kind::Integer, 0, nullptr},
    {59, "PIDMMI_SCHEDULEFOLLOWUPNOTES", "ScheduleFollowUpNotes", Kind::Text, 0, nullptr},
    {60, "PIDMMI_SCHEDULEFOLLOWUPREGARDING", "ScheduleFollowUpRegarding", Kind::Text, 0, nullptr},
    {61, "PIDMMI_SCHEDULEFOLLOWUPSETALARM", "ScheduleFollowUpSetAlarm", Kind::Boolean, 0, nullptr},
    {62, "PIDMMI_SCHEDULEFOLLOWUPSTARTDATE", "ScheduleFollowUpStartDate", Kind::Date, 0, nullptr},
    {63, "PIDMMI_SCHEDULEFOLLOWUPTIMELESS", "ScheduleFollowUpTimeless", Kind::Boolean, 1, nullptr},
    {64, "PIDMMI_SCHEDULEFOLLOWUPTYPE", "ScheduleFollowUpType", Kind::Enumeration, 0, nullptr},
    {65, "PIDMMI_SCHEDULEFOLLOWUPUSERID", "ScheduleFollowUpUserID", Kind::Text, 0, nullptr},
    {66, "PIDMMI_SITECODE", "SiteCode", Kind::Text, 0, nullptr},
    {67, "PIDMMI_TEMPLATEPLUGINID", "TemplatePluginID", Kind::Text, 0, nullptr},
    {68, "PIDMMI_TEMPLATEPLUGINNAME", "TemplatePluginName", Kind::Text, 0, nullptr},
    {69, "PIDMMI_TRANSPORTTYPE", "TransportType", Kind::Enumeration, 3, nullptr},
    {70, "PIDMMI_USERID", "UserID", Kind::Text, 0, nullptr},
    {71, "PIDMMI_USERNAME", "UserName", Kind::Text, 0, nullptr},
    {72, "PIDMMI_DOATTACHMENTS", "DoAttachments", Kind::Boolean, 0, nullptr},
    {73, "PIDMMI_BASECURRENCYSYMBOL", "BaseCurrencySymbol", Kind::Text, 0, nullptr},
    {74, "PIDMMI_MULTICURRENCY", "MultiCurrency", Kind::Boolean, 0, nullptr},
    {75, "PIDMMI_PROMPTFOLLOWUPACTIVITY", "PromptFollowUpActivity", Kind::Boolean, 0, nullptr},
    {76, "PIDMMI_PROMPTHISTORY", "PromptHistory", Kind::Boolean, 0, nullptr},
    {77, "PIDMMI_PROMPTPRINTER", "PromptPrinter", Kind::Boolean, 0, nullptr},
    {78, "PIDMMI_PROMPTSCHEDULEACTIVITY", "PromptScheduleActivity", Kind::Boolean, 0, nullptr},
    {79, "PIDMMI_RUNAS", "RunAs", Kind::Enumeration, 0, nullptr},
    {80, "PIDMMI_FAXJOBOPTIONS", "FaxJobOptions", Kind::Text, 0, nullptr},
    {81, "PIDMMI_PROMPTFAXCOVERPAGE", "PromptFaxCoverPage", Kind::Boolean, 0, nullptr},
    {82, "PIDMMI_MERGEASUSERID", "MergeAsUserID", Kind::Text, 0, nullptr},
    {83, "PIDMMI_ENTITYIDS", "EntityIDs", Kind::Text, 0, nullptr},
    {84, "PIDMMI_CURRENTENTITYID", "CurrentEntityID", Kind::Text, 0, nullptr},
    {85, "PIDMMI_CURRENTENTITYNAME", "CurrentEntityName", Kind::Text, 0, nullptr},
    {86, "PIDMMI_EXTENTITYNAME", "ExtEntityName", Kind::Text, 0, nullptr},
    {87, "PIDMMI_SCHEDULEFOLLOWUPPRIORITY", "ScheduleFollowUpPriority", Kind::Text, 0, nullptr},
    {88, "PIDMMI_USETEMPLATDOCPROPERTIES", "UseTemplateDocProperties", Kind::Boolean, 0, nullptr},
};

// Save order: 2 to 10, 72, 11 to 57, 87, 58 to 71, 73 to 86, 88.
constexpr auto kWriteOrder = [] {
  std::array<DWORD, TMailMergeInfo::kCount> order{};
  std::size_t n = 0;
  for (DWORD pid = 2; pid <= 10; ++pid) order[n++] = pid;
  order[n++] = 72;
  for (DWORD pid = 11; pid <= 57; ++pid) order[n++] = pid;
  order[n++] = 87;
  for (DWORD pid = 58; pid <= 71; ++pid) order[n++] = pid;
  for (DWORD pid = 73; pid <= 86; ++pid) order[n++] = pid;
  order[n++] = 88;
  return order;
}();
static_assert(kWriteOrder.back() == 88);

DWORD streamType(Kind kind) {
  switch (kind) {
    case Kind::Text:
      return VT_LPSTR;
    case Kind::Boolean:
      return VT_BOOL;
    case Kind::Enumeration:
    case Kind::Integer:
      return VT_I4;
    case Kind::Date:
      return VT_FILETIME;
  }
  return 0;
}

constexpr std::int16_t kDefaultCodePage = 1252;

}  // namespace

TMailMergeInfo::TMailMergeInfo() = default;

const TMailMergePropertyDef& TMailMergeInfo::Def(int index) {
  if (index < 0 || index >= kCount) throw std::out_of_range("mail-merge property index");
  return kProperties[index];
}

int TMailMergeInfo::IndexOf(std::string_view name) {
  for (int i = 0; i < kCount; ++i)
    if (::AnsiCompareText(name, kProperties[i].name) == 0) return i;
  return -1;
}

TMailMergeInfo::Value& TMailMergeInfo::checked(int index, Kind kind) {
  const bool numeric = kind == Kind::Enumeration || kind == Kind::Integer;
  const Kind actual = Def(index).kind;
  const bool actualNumeric = actual == Kind::Enumeration || actual == Kind::Integer;
  if (actual != kind && !(numeric && actualNumeric))
    throw std::invalid_argument(std::string("wrong type for mail-merge property ") +
                                kProperties[index].name);
  return m_values[index];
}

const TMailMergeInfo::Value& TMailMergeInfo::checked(int index, Kind kind) const {
  return const_cast<TMailMergeInfo*>(this)->checked(index, kind);
}

const std::string& TMailMergeInfo::GetText(int index) const {
  return checked(index, Kind::Text).text;
}
void TMailMergeInfo::SetText(int index, std::string value) {
  checked(index, Kind::Text).text = std::move(value);
  m_assigned.set(index);
}
bool TMailMergeInfo::GetBool(int index) const {
  return checked(index, Kind::Boolean).number != 0;
}
void TMailMergeInfo::SetBool(int index, bool value) {
  checked(index, Kind::Boolean).number = value ? 1 : 0;
  m_assigned.set(index);
}
std::int32_t TMailMergeInfo::GetInt(int index) const {
  return checked(index, Kind::Integer).number;
}
void TMailMergeInfo::SetInt(int index, std::int32_t value) {
  checked(index, Kind::Integer).number = value;
  m_assigned.set(index);
}
double TMailMergeInfo::GetDate(int index) const {
  return checked(index, Kind::Date).date;
}
void TMailMergeInfo::SetDate(int index, double value) {
  Value& stored = checked(index, Kind::Date);
  CheckDateInRange(value, kProperties[index].name);
  stored.date = value;
  m_assigned.set(index);
}

void TMailMergeInfo::DeleteProperty(BYTE index) {
  if (index <= 87) m_deleted.set(index);
}

void TMailMergeInfo::Clear() {
  // Texts are cleared too: a job loaded from a stream that lacks a text must not
  // inherit the previous job's value.
  for (int i = 0; i < kCount; ++i) {
    const auto& def = kProperties[i];
    m_values[i] = Value{};
    if (def.kind == Kind::Text)
      m_values[i].text = def.defaultText ? def.defaultText : "";
    else
      m_values[i].number = def.defaultNumber;
  }
  m_codePage = kDefaultCodePage;
  m_read.reset();
  m_deleted.reset();
  m_assigned.reset();
}

bool TMailMergeInfo::LoadFromStream(IStream* stream) {
  if (!stream) return false;
  TPropertySet set(GUID_NULL, FMTID_MailMergeInformation);
  if (!set.ReadFromStream(stream)) return false;
  Clear();
  set.ForEach(0, [this](DWORD type, DWORD pid, DWORD, std::span<const BYTE> value) {
    AssignPropertyValue(type, pid, value);
  });
  return true;
}

void TMailMergeInfo::AssignPropertyValue(DWORD type, DWORD pid, std::span<const BYTE> value) {
  if (pid < 2 || pid > 88) return;
  const int index = static_cast<int>(pid) - 2;
  const auto& def = kProperties[index];
  if (type != streamType(def.kind))
    throw EMailMergeInformationError("The data type %s is incorrect for the property ID %s.",
                                     {VarTypeName(type), std::string(def.idName)});
  Value& v = m_values[index];
  switch (def.kind) {
    case Kind::Text:
      v.text = ValueAsString(value);
      break;
    case Kind::Boolean:
      v.number = ValueIsTrue(value) ? 1 : 0;
      break;
    case Kind::Enumeration:
    case Kind::Integer:
      v.number = ValueAsI4(value);
      break;
    case Kind::Date:
      v.date = ValueAsDateTime(value, 1);
      break;
  }
  m_read.set(index);
}

bool TMailMergeInfo::SaveToStream(IStream* stream) {
  if (!stream) return false;
  TPropertySet set(GUID_NULL, FMTID_MailMergeInformation);
  set.AddI2(m_codePage, 1);
  for (DWORD pid : kWriteOrder) {
    const int index = static_cast<int>(pid) - 2;
    if (!m_assigned[index] && !(m_read[index] && !m_deleted[index])) continue;
    const Value& v = m_values[index];
    switch (kProperties[index].kind) {
      case Kind::Text:
        set.AddString(v.text, pid);
        break;
      case Kind::Boolean:
        set.AddBool(v.number != 0, pid);
        break;
      case Kind::Enumeration:
      case Kind::Integer:
        set.AddI4(v.number, pid);
        break;
      case Kind::Date:
        set.AddFileTime(DateTimeToFileTime(v.date), pid);
        break;
    }
  }
  return set.WriteToStream(stream);
}

}  // namespace qdx::doc
