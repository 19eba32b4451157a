#include "shared/qdx_merge_fields.h"

#include <string>

#include "platform/base/code_page.h"
#include "platform/base/convert.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "shared/merge_field_xml.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

constexpr WCHAR kIdentifierBegin[] = u"$QDXSPECIAL_BEGIN$";
constexpr WCHAR kIdentifierEnd[] = u"$QDXSPECIAL_END$";
constexpr WCHAR kUtf16Declaration[] = u"<?xml version=\"1.0\" encoding=\"utf-16\" ?>";
// The version of the field format this code writes.
constexpr WCHAR kWrittenVersion[] = u"6.2";
constexpr WCHAR kSumText[] = u"Total";

WideString withoutBreaks(WideStringView text) {
  return WideRemoveChars(text, u"\r\n\t");
}

WideString withoutQuotes(WideStringView text) {
  return WideRemoveChars(text, u"\"");
}

// A text as a quoted argument of a Word field switch: Word reads \\ and \" inside
// the quotes as a backslash and a double quote.
WideString switchArgument(WideStringView text) {
  WideString out = u"\"";
  for (const WCHAR c : text) {
    if (c == u'"' || c == u'\\') out += u'\\';
    out += c;
  }
  return out + u"\"";
}

WideString decimal(int value) {
  return utf8ToUtf16(std::to_string(value));
}

bool isTrue(WideStringView text) {
  return WideCompareText(text, u"true") == 0;
}

int intOr0(WideStringView text) {
  int value = 0;
  return TryStrToInt(utf16ToUtf8(text), value) ? value : 0;
}

TFormatType formatTypeOf(WideStringView text) {
  const int value = intOr0(text);
  return value >= ftNone && value <= ftTimeZone ? static_cast<TFormatType>(value) : ftNone;
}

// "6.2" → 6 and 2; "7" → 7 and 0; "" → 0 and 0; a part that is no number → 0.
void parseVersion(WideStringView text, int& major, int& minor) {
  const WideString version = WideTrim(text);
  const std::size_t point = version.find(u'.');
  major = intOr0(WideStringView(version).substr(0, point));
  minor = point == WideString::npos ? 0 : intOr0(WideStringView(version).substr(point + 1));
}

// The caption up to its first underscore, upper-cased; empty without one.
WideString sourceFromCaption(WideStringView caption) {
  const WideString trimmed = WideTrim(caption);
  const std::size_t underscore = trimmed.find(u'_');
  return underscore == WideString::npos
             ? WideString()
             : WideUpperCase(WideStringView(trimmed).substr(0, underscore));
}

[[noreturn]] void fail(std::string_view format, WideStringView caption) {
  throw EQDXMergeFieldsError(format, {FormatArg(wideToAnsi(caption))});
}

// A required attribute of the element; its absence is reported with the caption.
WideString required(const pugi::xml_node& element, const char* name, std::string_view message,
                    WideStringView caption) {
  if (!element.attribute(name)) fail(message, caption);
  return mergexml::Attribute(element, name);
}

// The default value of a parameter that a field of the type lacks.
WideString defaultValue(TMergeFieldType type, WideStringView name) {
  struct Default {
    const char16_t* name;
    const char16_t* value;
  };
  static constexpr Default kDefaults[] = {
      {u"FormatAs", u"4"},           {u"ImageType", u"4"},
      {u"PreserveFormatting", u"1"}, {u"EmailImportance", u"1"},
      {u"SpecialFormat", u"0"},      {u"AutoFit", u"0"},
      {u"AutoFitBehavior", u"0"},    {u"DefaultTableBehavior", u"0"},
      {u"ImageSource", u"0"},        {u"HyperLinkTarget", u"0"},
      {u"EmailReplyToType", u"0"},   {u"EmailSensitivity", u"0"},
      {u"EmailAddressType", u"0"},   {u"EmailDeliveryReceipt", u"0"},
      {u"EmailReadReceipt", u"0"},   {u"SumText", kSumText},
  };
  if (name == u"TableFormat") return type == ftSpecialSQL ? u"35" : u"0";
  if (name == u"EmailReplyToName") return kEmailReplyTos[0].Caption;
  if (name.starts_with(u"Apply")) return u"1";
  for (const Default& entry : kDefaults)
    if (name == entry.name) return entry.value;
  return {};  // texts (SQL, TextBefore...) start empty
}

}  // namespace

TMergeFieldType MergeFieldTypeOfName(WideStringView name) {
  static constexpr struct {
    const char16_t* name;
    TMergeFieldType type;
  } kSpecial[] = {{u"QDXSPECIAL_OPPPRODUCTTABLE", ftSpecialOppProductTable},
                  {u"QDXSPECIAL_SQL", ftSpecialSQL},
                  {u"QDXSPECIAL_CUSTOM", ftSpecialCustom},
                  {u"OUTLOOK_SIGNATURE", ftOutlookSignature},
                  {u"QDXSPECIAL_EMAILOPTIONS", ftSpecialEmailOptions}};
  for (const auto& entry : kSpecial)
    if (WideCompareText(name, entry.name) == 0) return entry.type;
  return ftRegular;
}

// ---- TQDXMergeField -----------------------------------------------------------

TQDXMergeField& TQDXMergeField::operator=(const TQDXMergeField& other) {
  if (this == &other) return *this;
  Calculated = other.Calculated;
  Caption = other.Caption;
  CodeText = other.CodeText;
  Columns = other.Columns ? std::make_unique<TTableColumns>(*other.Columns) : nullptr;
  Columns_MC = other.Columns_MC ? std::make_unique<TTableColumns>(*other.Columns_MC) : nullptr;
  FormatString = other.FormatString;
  FormatType = other.FormatType;
  IdentifierIndex = other.IdentifierIndex;
  LocalJoinXML = other.LocalJoinXML;
  MajorVersion = other.MajorVersion;
  MarkedForDeletion = other.MarkedForDeletion;
  MinorVersion = other.MinorVersion;
  Modified = other.Modified;
  New = other.New;
  JoinXML = other.JoinXML;
  ListItem = other.ListItem;
  Name = other.Name;
  Parameters = other.Parameters;
  Source = other.Source;
  Type_ = other.Type_;
  WordField = other.WordField;
  XML = other.XML;
  return *this;
}

WideString TQDXMergeField::GetIdentifier() const {
  return kIdentifierBegin + decimal(IdentifierIndex) + kIdentifierEnd;
}

WideString TQDXMergeField::BuildFieldParams() const {
  std::vector<WideString> parts;
  if (const TMergeFieldParameter* format = Parameters.FindByName(u"SpecialFormat")) {
    const int value = intOr0(format->Value);
    for (const TSpecialFormatRecord& row : kSpecialFormats)
      if (value != 0 && row.Value == value) parts.emplace_back(row.Switch);
  }
  if (const TMergeFieldParameter* before = Parameters.FindByName(u"TextBefore");
      before && !before->Value.empty())
    parts.push_back(u"\\b " + switchArgument(before->Value));
  if (const TMergeFieldParameter* after = Parameters.FindByName(u"TextAfter");
      after && !after->Value.empty())
    parts.push_back(u"\\f " + switchArgument(after->Value));
  if (const TMergeFieldParameter* preserve = Parameters.FindByName(u"PreserveFormatting");
      preserve && intOr0(preserve->Value) != 0)
    parts.emplace_back(u"\\* MERGEFORMAT");
  if (parts.empty()) return {};
  WideString out = u" ";
  for (const WideString& part : parts) out += part + u" ";
  return out;
}

WideString TQDXMergeField::ComposeCodeText() {
  WideString code =
      u" MERGEFIELD \"" + Caption + u"\" <QDXMergeField source=\"" +
      mergexml::EscapeAttribute(Source) + u"\" name=\"" + mergexml::EscapeAttribute(Name) +
      u"\" calculated=\"" + (Calculated ? u"true" : u"false") + u"\" formatType=\"" +
      decimal(static_cast<int>(FormatType)) + u"\" formatString=\"" +
      mergexml::EscapeAttribute(FormatString) + u"\" version=\"" + kWrittenVersion + u"\">";
  if (Parameters.Count() == 0) {
    if (Type_ != ftOutlookSignature)
      throw EQDXMergeFieldsError(
          "Parameters were expected but were not found in TQDXMergeField.Update().");
  } else {
    if (Type_ == ftOutlookSignature)
      throw EQDXMergeFieldsError("No parameters were expected in TQDXMergeField.Update().");
    if (Type_ != ftSpecialOppProductTable) {
      TMergeFieldParameter* params = Parameters.FindByName(u"FieldParams");
      if (!params) params = &Parameters.Add(u"FieldParams", u"", true);
      params->Value = BuildFieldParams();
    }
    code += u"<Parameters>";
    for (int i = 0; i < Parameters.Count(); ++i) {
      const TMergeFieldParameter& parameter = Parameters.GetItem(i);
      code += u"<Parameter name=\"" + mergexml::EscapeAttribute(parameter.Name) + u"\">";
      if (parameter.Wrap)
        code += mergexml::CData(parameter.Value);
      else if (parameter.Name.starts_with(u"Columns"))
        code += parameter.Value;  // a whole Columns element
      else
        code += mergexml::EscapeText(parameter.Value);
      code += u"</Parameter>";
    }
    code += u"</Parameters>";
    if (Type_ == ftRegular) code += JoinXML + LocalJoinXML;
  }
  code += u"</QDXMergeField> ";
  return code;
}

void TQDXMergeField::Update() {
  const LateBound field(WordField);
  const LateBound application = field.object(u"Application");
  application.put(u"ScreenUpdating", Variant(false));
  try {
    const WideString code = ComposeCodeText();
    field.object(u"Code").put(u"Text", Variant(code));
    field.call(u"Select");
    field.call(u"Update");
    Modified = false;
  } catch (...) {
    // The user must not be left with a frozen Word window.
    application.put(u"ScreenUpdating", Variant(true));
    throw;
  }
  application.put(u"ScreenUpdating", Variant(true));
}

void TQDXMergeField::SelectWordField() {
  LateBound(WordField).call(u"Select");
}

Variant TQDXMergeField::FindIdentifierRange(const LateBound& document) const {
  document.call(u"GoTo", {}, {{u"What", Variant(-1)}, {u"Name", Variant(u"\\StartOfDoc")}});
  // The document's own range rather than the application's selection: the search
  // then covers this document whichever document is active.
  Variant range = document.call(u"Range");
  const LateBound find = LateBound(range).object(u"Find");
  find.call(u"ClearFormatting");
  find.call(u"Execute", {},
            {{u"FindText", Variant(GetIdentifier())},
             {u"Forward", Variant(true)},
             {u"Wrap", Variant(1)},
             {u"ReplaceWith", Variant(u"")},
             {u"Replace", Variant(1)}});
  if (!find.get(u"Found").toBool()) return Variant();
  return range;
}

void TQDXMergeField::SaveXMLToFile(const std::filesystem::path& fileName) const {
  WideString text = XML;
  if (text.find(kUtf16Declaration) == WideString::npos) text = kUtf16Declaration + text;
  mergexml::SaveUtf16File(fileName, text + u"\r\n");
}

// ---- TQDXMergeFields -----------------------------------------------------------

TQDXMergeField& TQDXMergeFields::AddField(ComPtr<IDispatch> wordField, WideStringView codeText) {
  TQDXMergeField& field = *m_items.emplace_back(std::make_unique<TQDXMergeField>());
  ++m_counter;
  field.CodeText = codeText;
  field.IdentifierIndex = m_counter;
  field.WordField = std::move(wordField);
  ReadField(field);
  return field;
}

void TQDXMergeFields::ReadField(TQDXMergeField& field) {
  try {
    const WideString code = WideTrim(withoutBreaks(field.CodeText));
    const std::size_t start = code.find(u"<QDXMergeField");
    if (start == WideString::npos)
      throw EQDXMergeFieldsError("An invalid merge field was encountered.");

    const std::size_t word = WideUpperCase(code).find(u"MERGEFIELD");
    field.Caption = word != WideString::npos && word < start
                        ? WideTrim(withoutQuotes(code.substr(word + 10, start - word - 10)))
                        : WideString();
    field.XML = code.substr(start);

    pugi::xml_document document;
    if (!mergexml::Parse(document, field.XML)) {
      field.XML = kUtf16Declaration + field.XML;
      document.reset();
      const pugi::xml_parse_result again = mergexml::Parse(document, field.XML);
      if (!again)
        throw EQDXMergeFieldsError(
            "There was an XML parse error in TQDXMergeFields.ReadField() (%d). %s.",
            {FormatArg(static_cast<int>(again.status)), FormatArg(again.description())});
    }
    if (!document.document_element())
      throw EQDXMergeFieldsError("The XML documentElement was nil in TQDXMergeFields.ReadField().");
    const pugi::xml_node root = document.child("QDXMergeField");
    if (!root) throw EQDXMergeFieldsError("The merge field type could not be determined.");

    const WideString& caption = field.Caption;
    const WideString name = required(
        root, "name",
        "The name attribute was missing from the merge field XML for the \"%s\" field.", caption);
    field.Name = WideUpperCase(name);
    field.Calculated = isTrue(required(
        root, "calculated",
        "The calculated attribute was missing from the merge field XML for the \"%s\" field.",
        caption));
    field.FormatType = formatTypeOf(required(
        root, "formatType",
        "The formatType attribute was missing from the merge field XML for the \"%s\" field.",
        caption));
    field.FormatString = required(
        root, "formatString",
        "The formatString attribute was missing from the merge field XML for the \"%s\" field.",
        caption);
    if (root.attribute("version"))
      parseVersion(mergexml::Attribute(root, "version"), field.MajorVersion, field.MinorVersion);
    field.Source =
        root.attribute("source") ? mergexml::Attribute(root, "source") : sourceFromCaption(caption);
    field.New = root.attribute("new") && isTrue(mergexml::Attribute(root, "new"));
    if (field.New) field.Modified = true;
    field.Type_ = MergeFieldTypeOfName(name);

    for (const pugi::xml_node& element : root.child("Parameters").children("Parameter")) {
      const WideString parameterName = required(
          element, "name",
          "The name attribute was missing from the merge field XML for a parameter of the \"%s\" "
          "field.",
          caption);
      WideString value;
      if (parameterName.starts_with(u"Columns")) {
        if (const pugi::xml_node columns = element.child("Columns")) {
          value = mergexml::OuterXML(columns);
          const bool multiCurrency = isTrue(required(
              columns, "multiCurrency",
              "The multiCurrency attribute was missing from the merge field XML for a column of "
              "the \"%s\" field.",
              caption));
          auto list = std::make_unique<TTableColumns>();
          list->LoadFromXML(value);
          list->MultiCurrency = multiCurrency;
          if (multiCurrency)
            field.SetColumns_MC(std::move(list));
          else
            field.SetColumns(std::move(list));
        }
      } else {
        value = mergexml::Text(element);
      }
      field.Parameters.Add(parameterName, value, false);
    }
    if (const pugi::xml_node join = root.child("Join")) field.JoinXML = mergexml::OuterXML(join);
    if (const pugi::xml_node join = root.child("LocalJoin"))
      field.LocalJoinXML = mergexml::OuterXML(join);
  } catch (const EQDXMergeFieldsError&) {
    throw;
  } catch (const Exception& e) {
    throw EQDXMergeFieldsError("There was an error reading a mail merge field. %s.",
                               {FormatArg(e.message())});
  } catch (const std::exception& e) {
    throw EQDXMergeFieldsError("There was an error reading a mail merge field. %s.",
                               {FormatArg(utf8ToAnsi(e.what()))});
  }
}

void TQDXMergeFields::AddDefaultParameters() {
  for (auto& item : m_items) {
    TQDXMergeField& field = *item;
    if (field.MarkedForDeletion) continue;
    if (field.Type_ == ftSpecialCustom) {
      field.Parameters.Clear();
      field.Parameters.Add(u"FieldName", field.Caption, true);
      continue;
    }
    for (const TParameterRecord& row : MergeFieldParameters(field.Type_)) {
      const WideStringView name = row.Name;
      TMergeFieldParameter* parameter = field.Parameters.FindByName(name);
      if (!parameter) {
        WideString value;
        if (name == u"Columns" || name == u"Columns_MC") {
          const bool multiCurrency = name == u"Columns_MC";
          auto list = field.Type_ == ftSpecialOppProductTable
                          ? DefaultOppProductColumns(multiCurrency)
                          : std::make_unique<TTableColumns>();
          value = list->GetXML();
          if (multiCurrency)
            field.SetColumns_MC(std::move(list));
          else
            field.SetColumns(std::move(list));
        } else {
          value = defaultValue(field.Type_, name);
        }
        parameter = &field.Parameters.Add(name, value);
      }
      parameter->Wrap = row.Wrap;
    }
  }
}

bool TQDXMergeFields::HasOppProductTable() const {
  for (const auto& item : m_items)
    if (!item->MarkedForDeletion && item->Type_ == ftSpecialOppProductTable) return true;
  return false;
}

TQDXMergeField& TQDXMergeFields::GetItem(int index) {
  return *m_items.at(static_cast<std::size_t>(index));
}

const TQDXMergeField& TQDXMergeFields::GetItem(int index) const {
  return *m_items.at(static_cast<std::size_t>(index));
}

void TQDXMergeFields::UpdateModifiedFields() {
  AddDefaultParameters();
  for (auto& item : m_items)
    if (item->Modified && !item->MarkedForDeletion) item->Update();
}

void TQDXMergeFields::DeleteMarkedFields() {
  for (auto& item : m_items)
    if (item->MarkedForDeletion) LateBound(item->WordField).call(u"Delete");
}

void TQDXMergeFields::DeleteNewFields() {
  for (auto& item : m_items)
    if (item->New) LateBound(item->WordField).call(u"Delete");
}

void TQDXMergeFields::SaveFieldsXML(const std::filesystem::path& folder) const {
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    const TQDXMergeField& field = *m_items[i];
    if (field.MarkedForDeletion) continue;
    WideString name = field.Caption;
    for (WCHAR& c : name)
      if (WideStringView(u"\"*/:<>?\\|").find(c) != WideStringView::npos) c = u' ';
    name = WideTrim(name);
    if (name.empty()) name = u"Field" + decimal(static_cast<int>(i));
    field.SaveXMLToFile(folder / pathFromWide(name + u".xml"));
  }
}

WideString TQDXMergeFields::TypeCaption(TMergeFieldType type) {
  switch (type) {
    case ftRegular:
      return TranslateToWide("Regular");
    case ftSpecialOppProductTable:
      return TranslateToWide("Opportunity Product Table");
    case ftSpecialSQL:
      return TranslateToWide("SQL");
    case ftSpecialCustom:
      return TranslateToWide("Custom");
    case ftOutlookSignature:
      return TranslateToWide("Outlook Signature");
    case ftSpecialEmailOptions:
      return TranslateToWide("E-mail Options");
  }
  return {};
}

WideString TQDXMergeFields::DefaultColumnsXML() {
  return DefaultOppProductColumns(false)->GetXML();
}

WideString TQDXMergeFields::DefaultColumnsMCXML() {
  return DefaultOppProductColumns(true)->GetXML();
}

std::unique_ptr<TTableColumns> DefaultOppProductColumns(bool multiCurrency) {
  auto list = std::make_unique<TTableColumns>();
  list->MultiCurrency = multiCurrency;
  const std::span<const TColumnRecord> rows =
      multiCurrency ? std::span<const TColumnRecord>(kOppProductColumnsMultiCurrency)
                    : std::span<const TColumnRecord>(kOppProductColumns);
  int position = 0;
  for (const TColumnRecord& row : rows) {
    TTableColumn& column = list->Add();
    column.Alignment = row.Alignment;
    column.Caption = row.Caption;
    column.FormatType = row.FormatType;
    column.FormatString = row.FormatString;
    column.Width = row.Width;
    column.Position = position++;
  }
  return list;
}

}  // namespace qdx
