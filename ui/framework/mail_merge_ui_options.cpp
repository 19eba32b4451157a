#include "ui/framework/mail_merge_ui_options.h"

#include "platform/base/case_map.h"
#include "platform/base/format.h"
#include "shared/path_mgr.h"

namespace qdx {
namespace {

constexpr char16_t kOptionsKey[] = u"Software\\Quendrel\\MailMerge\\Users\\%s\\Options";

constexpr char16_t kAttachDocumentToEachContact[] = u"AttachDocumentToEachContact";
constexpr char16_t kCreateAddressLabels[] = u"CreateAddressLabels";
constexpr char16_t kEditAfter[] = u"EditAfter";
constexpr char16_t kEditBefore[] = u"EditBefore";
constexpr char16_t kEmailSaveCopy[] = u"EmailSaveCopy";
constexpr char16_t kFileDirectory[] = u"FileDirectory";
constexpr char16_t kLabelPluginID[] = u"LabelPluginID";
constexpr char16_t kLabelPrinter[] = u"LabelPrinter";
constexpr char16_t kPrinter[] = u"Printer";
constexpr char16_t kPrintLabelPluginID[] = u"PrintLabelPluginID";
constexpr char16_t kPrintLabelPrinter[] = u"PrintLabelPrinter";

}  // namespace

TMailMergeUIOptions::TMailMergeUIOptions(WideStringView userID) {
  if (userID.empty())
    throw EMailMergeUIOptionsError(u"The UserID is undefined in MailMergeUIOptions.Create().");
  m_userID = toUpper(userID);
  const WideString path = WideFormat(kOptionsKey, {m_userID});
  if (m_key.create(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS) != ERROR_SUCCESS)
    throw EMailMergeUIOptionsError(u"Unable to open Registry key in MailMergeUIOptions.Create().");
}

bool TMailMergeUIOptions::readBool(WideStringView name, bool absent) const {
  const std::optional<DWORD> value = m_key.readDword(name);
  return value ? (*value & 0xFF) != 0 : absent;
}

void TMailMergeUIOptions::writeBool(WideStringView name, bool value) {
  m_key.writeDword(name, value ? 1 : 0);
}

WideString TMailMergeUIOptions::readString(WideStringView name) const {
  return m_key.readString(name).value_or(WideString());
}

bool TMailMergeUIOptions::GetAttachDocumentToEachContact() const {
  return readBool(kAttachDocumentToEachContact, false);
}
bool TMailMergeUIOptions::GetCreateAddressLabels() const {
  return readBool(kCreateAddressLabels, false);
}
bool TMailMergeUIOptions::GetEditAfter() const {
  return readBool(kEditAfter, false);
}
bool TMailMergeUIOptions::GetEditBefore() const {
  return readBool(kEditBefore, false);
}
bool TMailMergeUIOptions::GetEmailSaveCopy() const {
  return readBool(kEmailSaveCopy, true);
}

void TMailMergeUIOptions::SetAttachDocumentToEachContact(bool value) {
  writeBool(kAttachDocumentToEachContact, value);
}
void TMailMergeUIOptions::SetCreateAddressLabels(bool value) {
  writeBool(kCreateAddressLabels, value);
}
void TMailMergeUIOptions::SetEditAfter(bool value) {
  writeBool(kEditAfter, value);
}
void TMailMergeUIOptions::SetEditBefore(bool value) {
  writeBool(kEditBefore, value);
}
void TMailMergeUIOptions::SetEmailSaveCopy(bool value) {
  writeBool(kEmailSaveCopy, value);
}

WideString TMailMergeUIOptions::GetFileDirectory() const {
  if (std::optional<WideString> stored = m_key.readString(kFileDirectory)) return *stored;
  return GetSystemPathW(u"PersonalData");
}
WideString TMailMergeUIOptions::GetLabelPluginID() const {
  return readString(kLabelPluginID);
}
WideString TMailMergeUIOptions::GetLabelPrinter() const {
  return readString(kLabelPrinter);
}
WideString TMailMergeUIOptions::GetPrinter() const {
  return readString(kPrinter);
}
WideString TMailMergeUIOptions::GetPrintLabelPluginID() const {
  return readString(kPrintLabelPluginID);
}
WideString TMailMergeUIOptions::GetPrintLabelPrinter() const {
  return readString(kPrintLabelPrinter);
}

void TMailMergeUIOptions::SetFileDirectory(WideStringView value) {
  // An empty folder is not stored: the personal-data default keeps applying.
  if (!value.empty()) m_key.writeString(kFileDirectory, value);
}
void TMailMergeUIOptions::SetLabelPluginID(WideStringView value) {
  m_key.writeString(kLabelPluginID, value);
}
void TMailMergeUIOptions::SetLabelPrinter(WideStringView value) {
  m_key.writeString(kLabelPrinter, value);
}
void TMailMergeUIOptions::SetPrinter(WideStringView value) {
  m_key.writeString(kPrinter, value);
}
void TMailMergeUIOptions::SetPrintLabelPluginID(WideStringView value) {
  m_key.writeString(kPrintLabelPluginID, value);
}
void TMailMergeUIOptions::SetPrintLabelPrinter(WideStringView value) {
  m_key.writeString(kPrintLabelPrinter, value);
}

}  // namespace qdx
