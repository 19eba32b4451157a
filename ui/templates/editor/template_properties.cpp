#include "ui/templates/editor/template_properties.h"

#include <QComboBox>

#include "document/properties/mail_merge_doc_prop.h"
#include "platform/com/late_bound.h"
#include "platform/win/message_box.h"
#include "shared/mail_merge_const.h"
#include "shared/merge_field_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/mapi_address_book.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/templates/editor/email_options.h"

namespace qdx {

namespace {

LateBound customProperties(IDispatch* document) {
  return LateBound(ComPtr<IDispatch>(document)).object(u"CustomDocumentProperties");
}

// The Value of the property at 1-based index i that is named exactly name, if any.
std::optional<LateBound> findExact(const LateBound& properties, WideStringView name) {
  const int count = properties.get(u"Count").toInt32();
  for (int i = 1; i <= count; ++i) {
    LateBound property = properties.object(u"Item", {Variant(i)});
    if (property.get(u"Name").toString() == name) return property;
  }
  return std::nullopt;
}

// The value of option index, converted as the option holds it: text, integer or boolean.
void takeOption(TTemplateEmailOptions& o, int index, const Variant& value) {
  switch (index) {
    case 0:
      o.ReplyToName = value.toString();
      break;
    case 1:
      o.ReplyToType = static_cast<BYTE>(value.toInt32());
      break;
    case 2:
      o.ReplyToAddress = value.toString();
      break;
    case 3:
      o.Importance = value.toInt32();
      break;
    case 4:
      o.Sensitivity = value.toInt32();
      break;
    case 5:
      o.AddressType = static_cast<BYTE>(value.toInt32());
      break;
    case 6:
    case 7:
    case 8:
    case 9:
      o.AddressSQL[index - 6] = value.toString();
      break;
    case 10:
      o.DeliveryReceipt = value.toBool();
      break;
    case 11:
      o.ReadReceipt = value.toBool();
      break;
    default:
      break;
  }
}

Variant optionValue(const TTemplateEmailOptions& o, int index) {
  switch (index) {
    case 0:
      return Variant(o.ReplyToName);
    case 1:
      return Variant(static_cast<int>(o.ReplyToType));
    case 2:
      return Variant(o.ReplyToAddress);
    case 3:
      return Variant(o.Importance);
    case 4:
      return Variant(o.Sensitivity);
    case 5:
      return Variant(static_cast<int>(o.AddressType));
    case 6:
    case 7:
    case 8:
    case 9:
      return Variant(o.AddressSQL[index - 6]);
    case 10:
      return Variant(o.DeliveryReceipt);
    case 11:
      return Variant(o.ReadReceipt);
    default:
      return Variant();
  }
}

}  // namespace

WideString GetDocumentProperty(IDispatch* document, WideStringView name) {
  const std::optional<LateBound> property = findExact(customProperties(document), name);
  return property ? property->get(u"Value").toString() : WideString();
}

void SetDocumentProperty(IDispatch* document, WideStringView name, bool linkToContent,
                         const Variant& value, int type) {
  const LateBound properties = customProperties(document);
  if (const std::optional<LateBound> property = findExact(properties, name)) {
    property->put(u"Value", value);
    return;
  }
  properties.call(u"Add", {},
                  {{u"Name", Variant(WideString(name))},
                   {u"LinkToContent", Variant(linkToContent)},
                   {u"Type", Variant(type)},
                   {u"Value", value}});
}

TDocumentHeader ReadDocumentHeader(IDispatch* document) {
  TDocumentHeader header;
  header.EmailFormat = GetDocumentProperty(document, kPropEmailFormat);
  if (header.EmailFormat.empty()) header.EmailFormat = kEmailFormatHTML;
  header.From = GetDocumentProperty(document, kPropFrom);
  header.Subject = GetDocumentProperty(document, kPropSubject);
  header.MainTable = GetDocumentProperty(document, kPropMainTable);
  return header;
}

TDocumentHeader ReadTemplateFileHeader(WideStringView fileName) {
  TMailMergeDocProp properties;
  properties.LoadFromFile(WideString(fileName));
  TDocumentHeader header;
  switch (properties.EmailFormat) {
    case 1:
      header.EmailFormat = kEmailFormatPlainText;
      break;
    case 2:
      header.EmailFormat = u"Rich Text";
      break;
    default:
      header.EmailFormat = kEmailFormatHTML;
  }
  header.From = properties.From;
  header.Subject = properties.Subject;
  header.MainTable = properties.MainTable;
  return header;
}

void WriteDocumentHeader(IDispatch* document, const WideString& from, const WideString& subject,
                         const std::optional<WideString>& emailFormat,
                         const WideString& mainTable) {
  SetDocumentProperty(document, kPropFrom, false, Variant(from), msoPropertyTypeString);
  SetDocumentProperty(document, kPropSubject, false, Variant(subject), msoPropertyTypeString);
  if (emailFormat)
    SetDocumentProperty(document, kPropEmailFormat, false, Variant(*emailFormat),
                        msoPropertyTypeString);
  WriteMainTableProperty(document, mainTable);
}

void WriteMainTableProperty(IDispatch* document, const WideString& mainTable) {
  SetDocumentProperty(document, kPropMainTable, false, Variant(mainTable), msoPropertyTypeString);
}

void FillEmailFormats(QComboBox& box) {
  box.clear();
  for (const char16_t* format : {kEmailFormatPlainText, kEmailFormatHTML})
    box.addItem(tx(format), qs(format));
}

void SelectEmailFormat(QComboBox& box, WideStringView format) {
  int found = -1;
  for (int i = 0; i < box.count() && found < 0; ++i) {
    const QVariant data = box.itemData(i);
    const QString item = data.isValid() ? data.toString() : box.itemText(i);
    if (WideCompareText(ws(item), format) == 0) found = i;
  }
  box.setCurrentIndex(found);
}

std::optional<WideString> SelectedEmailFormat(const QComboBox& box) {
  const int index = box.currentIndex();
  if (index < 0) return std::nullopt;
  const QVariant data = box.itemData(index);
  return (data.isValid() ? data.toString() : box.itemText(index)).toStdU16String();
}

WideString TTemplateEmailOptions::CustomSQL() const {
  return WideTrim(
      LineBreaksToBlanks(AddressSQL[0] + AddressSQL[1] + AddressSQL[2] + AddressSQL[3]));
}

TTemplateEmailOptions ReadEmailOptions(IDispatch* document) {
  TTemplateEmailOptions read;
  bool found[std::size(kEmailProps)] = {};
  const LateBound properties = customProperties(document);
  const int count = properties.get(u"Count").toInt32();
  for (int i = 1; i <= count; ++i) {
    const LateBound property = properties.object(u"Item", {Variant(i)});
    const WideString name = property.get(u"Name").toString();
    for (const TEmailPropRecord& entry : kEmailProps) {
      if (found[entry.Index] || WideCompareText(name, entry.Name) != 0) continue;
      found[entry.Index] = true;
      takeOption(read, entry.Index, property.get(u"Value"));
    }
  }
  return read;
}

void WriteEmailOptions(IDispatch* document, const TTemplateEmailOptions& values) {
  bool found[std::size(kEmailProps)] = {};
  const LateBound properties = customProperties(document);
  const int count = properties.get(u"Count").toInt32();
  for (int i = 1; i <= count; ++i) {
    const LateBound property = properties.object(u"Item", {Variant(i)});
    const WideString name = property.get(u"Name").toString();
    for (const TEmailPropRecord& entry : kEmailProps) {
      if (WideCompareText(name, entry.Name) != 0) continue;
      found[entry.Index] = true;
      property.put(u"Value", optionValue(values, entry.Index));
    }
  }
  for (const TEmailPropRecord& entry : kEmailProps) {
    if (found[entry.Index]) continue;
    properties.call(u"Add", {},
                    {{u"Name", Variant(WideString(entry.Name))},
                     {u"LinkToContent", Variant(false)},
                     {u"Type", Variant(entry.PropType)},
                     {u"Value", optionValue(values, entry.Index)}});
  }
}

bool EditEmailOptions(IDispatch* document, TTemplateEmailOptions& values, int editMode,
                      int emailSystem, QWidget* editor) {
  values = ReadEmailOptions(document);
  TFormEmailOptions dialog(editor);
  dialog.SetReadOnly(editMode == 1);
  for (int i = 0; i < 4; ++i) dialog.AddressSQL[i] = values.AddressSQL[i];
  dialog.SetDeliveryReceipt(values.DeliveryReceipt);
  dialog.SetImportance(values.Importance);
  dialog.SetReadReceipt(values.ReadReceipt);
  dialog.ReplyToAddress = values.ReplyToAddress;
  dialog.SetReplyToName(values.ReplyToName);
  dialog.SetReplyToType(values.ReplyToType);
  dialog.SetSensitivity(values.Sensitivity);
  dialog.SetEmailSystem(emailSystem);
  if (ShowModalFix(dialog) != IDOK) return false;

  // The address type, the SQL parts and the reply-to address are not the dialog's to
  // change: they keep the values read, which the engine honours.
  TTemplateEmailOptions chosen = values;
  chosen.Importance = dialog.Importance();
  chosen.ReadReceipt = dialog.ReadReceipt();
  if (emailSystem != guiw::emailQuendrel) {
    chosen.ReplyToName = dialog.ReplyToName();
    chosen.ReplyToType = static_cast<BYTE>(dialog.ReplyToType());
    chosen.Sensitivity = dialog.Sensitivity();
    chosen.DeliveryReceipt = dialog.DeliveryReceipt();
  }
  WriteEmailOptions(document, chosen);
  values = chosen;
  return true;
}

bool ChooseSender(HWND owner, WideString& from) {
  TMAPIAddressBook book(owner);
  book.Connect();
  if (!book.Connected()) return false;
  TWideStringList to, cc, bcc;
  bool canceled = false;
  if (!book.ShowAddressBook(to, cc, bcc, TMAPIAddressBook::kModeFrom, canceled)) return false;
  from = to.empty() ? WideString() : to.front();
  return true;
}

}  // namespace qdx
