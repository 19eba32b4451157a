#include "document/properties/mail_merge_doc_prop.h"

#include <array>

#include "document/properties/document_properties.h"
#include "platform/base/unicode.h"
#include "platform/com/ole_error.h"
#include "shared/merge_field_util.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

// The properties the template editor writes, in the order of the settings.
enum Setting {
  sSQL1,
  sSQL2,
  sSQL3,
  sSQL4,
  sAddressType,
  sDeliveryReceipt,
  sFormat,
  sImportance,
  sReadReceipt,
  sReplyToAddress,
  sReplyToName,
  sReplyToType,
  sSensitivity,
  sFrom,
  sMainTable,
  sSubject,
};
constexpr std::array<const char16_t*, 16> kPropertyNames = {
    u"QDXEmailAddressSQL1", u"QDXEmailAddressSQL2",
    u"QDXEmailAddressSQL3", u"QDXEmailAddressSQL4",
    u"QDXEmailAddressType", u"QDXEmailDeliveryReceipt",
    u"QDXEmailFormat",      u"QDXEmailImportance",
    u"QDXEmailReadReceipt", u"QDXEmailReplyToAddress",
    u"QDXEmailReplyToName", u"QDXEmailReplyToType",
    u"QDXEmailSensitivity", u"QDXFrom",
    u"QDXMainTable",        u"QDXSubject"};

int SettingOf(const std::u16string& name) {
  for (std::size_t i = 0; i < kPropertyNames.size(); ++i)
    if (WideCompareText(name, kPropertyNames[i]) == 0) return static_cast<int>(i);
  return -1;
}

}  // namespace

BYTE TMailMergeDocProp::GetEmailFormat(const std::u16string& text) {
  if (WideCompareText(text, u"Plain Text") == 0) return 1;
  if (WideCompareText(text, u"Rich Text") == 0) return 2;
  return 0;
}

std::u16string TMailMergeDocProp::GetEmailAddressSQL() const {
  return WideTrim(LineBreaksToBlanks(EmailAddressSQL1 + EmailAddressSQL2 + EmailAddressSQL3 +
                                     EmailAddressSQL4));
}

void TMailMergeDocProp::LoadFromFile(const std::u16string& fileName,
                                     const UnreadableProperty& unreadable) {
  EmailFormat = 0;
  From.clear();
  MainTable.clear();
  Subject.clear();
  std::optional<TPropertyStore> store;
  try {
    store.emplace(fileName, FMTID_UserDefinedProperties);
  } catch (const EOleSysError& e) {
    // A template without custom properties keeps every default.
    if (e.ErrorCode() == STG_E_FILENOTFOUND) return;
    throw;
  }
  for (const TProperty& property : store->Properties()) {
    if (property.name.empty()) continue;
    const std::u16string name = utf8ToUtf16(property.name);
    const int setting = SettingOf(name);
    if (setting < 0) continue;
    // A text that cannot be read would otherwise come back as its error
    // message and go out as a sender or a subject: it keeps its value instead.
    auto text = [&](std::u16string& field) {
      try {
        field = utf8ToUtf16(VariantToPropertyText(store->GetProperty(property.name)));
      } catch (const Exception& e) {
        if (unreadable) unreadable(name, e.message());
      }
    };
    auto number = [&] { return store->GetProperty(property.name).toInt32(); };
    auto flag = [&] { return store->GetProperty(property.name).toBool(); };
    switch (setting) {
      case sSQL1:
        text(EmailAddressSQL1);
        break;
      case sSQL2:
        text(EmailAddressSQL2);
        break;
      case sSQL3:
        text(EmailAddressSQL3);
        break;
      case sSQL4:
        text(EmailAddressSQL4);
        break;
      case sAddressType:
        EmailAddressType = static_cast<BYTE>(number());
        break;
      case sDeliveryReceipt:
        DeliveryReceipt = flag();
        break;
      case sFormat: {
        std::u16string format;
        text(format);
        EmailFormat = GetEmailFormat(format);
        break;
      }
      case sImportance:
        Importance = number();
        break;
      case sReadReceipt:
        ReadReceipt = flag();
        break;
      case sReplyToAddress:
        text(ReplyToAddress);
        break;
      case sReplyToName:
        text(ReplyToName);
        break;
      case sReplyToType:
        ReplyToType = static_cast<BYTE>(number());
        break;
      case sSensitivity:
        Sensitivity = number();
        break;
      case sFrom:
        text(From);
        break;
      case sMainTable:
        text(MainTable);
        break;
      case sSubject:
        text(Subject);
        break;
      default:
        break;
    }
  }
}

}  // namespace qdx
