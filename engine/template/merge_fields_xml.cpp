#include "engine/template/merge_fields_xml.h"

#include <unordered_map>

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job_context.h"
#include "platform/base/code_page.h"
#include "platform/base/convert.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/ole_error.h"
#include "shared/main_table_fields.h"
#include "shared/merge_field_items.h"
#include "shared/merge_field_xml.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

constexpr char16_t kStepName[] = u"ProcessMergeFieldsXML";
constexpr char16_t kUpdatingFields[] = u"Updating merge fields in template...";
constexpr char16_t kSavingTemplate[] = u"Saving template...";
constexpr long kWordMergeField = 59;  // wdFieldMergeField
// Keeps Word's own formatting of a field that brings no parameters.
constexpr char kMergeFormat[] = " \\* MERGEFORMAT ";

WideString withoutBreaks(WideStringView text) {
  return WideRemoveChars(text, u"\r\n\t");
}

WideString withoutQuotes(WideStringView text) {
  return WideRemoveChars(text, u"\"");
}

WideString withoutTrailingBreaks(WideString text) {
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\r' || text.back() == u'\n'))
    text.pop_back();
  return text;
}

WideString requiredAttribute(const pugi::xml_node& element, const char* name) {
  if (!element.attribute(name))
    throw EOleSysError(Format("Node not found in XML: %s", {FormatArg(name)}), E_UNEXPECTED);
  return mergexml::Attribute(element, name);
}

// One template field: its item, and the new code written back into Word (returned).
WideString processField(const LateBound& field, WideStringView code, TMergeFieldItems& items,
                        TMergeFieldNames& names, const TMergeFieldsJob& job) {
  TMergeFieldItem& item = items.Add();
  item.OriginalWordMergeField = code;

  const std::size_t blank = code.find(u' ');
  const WideStringView rest = blank == WideStringView::npos ? code : code.substr(blank + 1);
  const std::size_t lt = rest.find(u'<');
  const WideString oldName = WideTrim(rest.substr(0, lt));
  const WideStringView xml = lt == WideStringView::npos ? WideStringView() : rest.substr(lt);

  const std::size_t underscore = oldName.find(u'_');
  const WideString tablePart =
      underscore == WideString::npos
          ? WideString()
          : WideTrim(withoutQuotes(WideTrim(WideStringView(oldName).substr(0, underscore))));
  const WideString table = job.resolveTableName(tablePart);
  item.FieldBaseTable = TMergeFieldItems::GetFieldBaseTable(job.map, table);
  item.FieldBaseTableName = table;

  pugi::xml_document document;
  const pugi::xml_parse_result parsed = mergexml::Parse(document, xml);
  if (!parsed) {
    std::string reason = parsed.description();
    if (reason.empty() || reason.back() != '.') reason += '.';
    RaiseEngineError(msg::k544XMLParseErrorProcessMergeFieldsXML,
                     {FormatArg(static_cast<int>(parsed.status)), FormatArg(reason)}, 544);
  }
  pugi::xml_node root = document.document_element();
  if (!root) RaiseEngineError(msg::k544XMLDocumentElementNilProcessMergeFieldsXML, 544);

  const pugi::xml_node parameters = document.child("QDXMergeField").child("Parameters");
  if (!parameters) {
    root.append_child("PreserveFormatting").append_child(pugi::node_cdata).set_value(kMergeFormat);
  } else if (job.wordMajorVersion < 10) {
    // Word before 10 cannot put text around a field: the engine adds it to the value.
    for (const pugi::xml_node& parameter : parameters.children("Parameter")) {
      const WideString name = mergexml::Attribute(parameter, "name");
      if (WideCompareText(name, u"TextBefore") == 0) item.TextBefore = mergexml::Text(parameter);
      if (WideCompareText(name, u"TextAfter") == 0) item.TextAfter = mergexml::Text(parameter);
    }
  }

  item.FieldName = WideTrim(requiredAttribute(root, "name"));
  item.Calculated = WideCompareText(WideTrim(requiredAttribute(root, "calculated")), u"true") == 0;
  item.FormatString = requiredAttribute(root, "formatString");
  int formatType = 0;
  item.FormatType =
      TryStrToInt(utf16ToUtf8(requiredAttribute(root, "formatType")), formatType) ? formatType : 0;

  WideString fieldName = item.FieldName;
  if (item.Calculated)
    if (const std::size_t at = fieldName.find(u'@'); at != WideString::npos) fieldName.erase(at, 1);
  const WideString newName = WideTrim(names.MakeUnique(table + u"_" + fieldName));
  const WideString newCode =
      u"MERGEFIELD " + newName + u" " + withoutTrailingBreaks(mergexml::DocumentXML(document));
  item.WordMergeFieldName = newName;
  item.WordMergeFieldCodeText = newCode;
  item.QDQueryLayout = TMergeFieldItems::BuildQueryLayout(item, mergexml::OuterXML(root));

  field.object(u"Code").put(u"Text", Variant(newCode));
  field.call(u"Update");

  // The data source knows the column by this name; the Word code does not carry it.
  root.append_attribute("mergeFieldName").set_value(utf16ToUtf8(newName).c_str());
  item.XML = mergexml::OuterXML(root);
  return newCode;
}

}  // namespace

WideString GetRequiredAttributeText(WideStringView elementXML, WideStringView name) {
  pugi::xml_document document;
  mergexml::Parse(document, elementXML);
  return requiredAttribute(document.document_element(), utf16ToUtf8(name).c_str());
}

void ProcessMergeFieldsXML(TJobContext& engine, const LateBound& document, TMergeFieldItems& items,
                           const TMergeFieldsJob& job) {
  engine.TraceEnter(kStepName);
  items.Clear();
  TMergeFieldNames names;
  const LateBound fields = document.object(u"Fields");
  engine.Progress().BeginProgressStep(kUpdatingFields, 10, 500);
  items.AddAddressKeyFields(job.map, names);
  items.AddRequiredFields(job.map, job.outputType, names);

  // Identical fields give identical values: they share one item, and so one column
  // of the data source, however often the template repeats them.
  std::unordered_map<WideString, WideString> newCodes;
  const int count = fields.get(u"Count").toInt32();
  for (int i = 1; i <= count; ++i) {
    const LateBound field = fields.object(u"Item", {Variant(i)});
    if (field.get(u"Type").toInt32() != kWordMergeField) continue;
    const WideString code = withoutBreaks(WideTrim(field.object(u"Code").get(u"Text").toString()));
    if (WideUpperCase(code).find(u"QDXMERGEFIELD") == WideString::npos) continue;
    if (const auto seen = newCodes.find(code); seen != newCodes.end()) {
      field.object(u"Code").put(u"Text", Variant(seen->second));
      field.call(u"Update");
      continue;
    }
    newCodes.emplace(code, processField(field, code, items, names, job));
  }
  if (engine.DebugMode() && !job.debugFolder.empty()) {
    // Listings for whoever debugs a template; failing to write them never fails the job.
    try {
      items.SaveToFile(job.debugFolder / "Merge Field Items.txt");
    } catch (const std::exception&) {
    }
  }
  engine.Progress().EndProgressStep(kUpdatingFields);
  if (engine.DebugMode() && !job.debugFolder.empty()) {
    try {
      names.SaveToFile(job.debugFolder / "Merge Fields.txt");
    } catch (const std::exception&) {
    }
  }

  engine.Progress().BeginProgressStep(kSavingTemplate, 25, 500);
  document.call(u"Save");
  engine.Progress().EndProgressStep(kSavingTemplate);
  engine.TraceExit(kStepName);
}

}  // namespace qdx::engine
