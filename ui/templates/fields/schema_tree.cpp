#include "ui/templates/fields/schema_tree.h"

#include <algorithm>

#include "platform/base/code_page.h"
#include "platform/base/convert.h"
#include "platform/base/unicode.h"
#include "shared/merge_field_xml.h"
#include "shared/wide_string_util.h"
#include "ui/framework/text.h"
#include "ui/templates/fields/xml_elements.h"

namespace qdx {

namespace {

constexpr char16_t kNoSchemaFile[] = u"Schema filename: %s, does not exist.";
constexpr char16_t kNoTable[] = u"Table element %s does not exist in schema";

WideString attribute(const pugi::xml_node& node, const char* name) {
  return utf8ToUtf16(node.attribute(name).value());
}

int fieldType(const pugi::xml_node& node) {
  int value = 0;
  return TryStrToInt(node.attribute("fieldtype").value(), value) ? value : 0;
}

WideString tabs(int count) {
  return WideString(static_cast<std::size_t>(count), u'\t');
}

WideString flag(bool value) {
  return value ? u"true" : u"false";
}

}  // namespace

// ---- TMergeFieldList ------------------------------------------------------------

void TMergeFieldList::Sort() {
  std::stable_sort(m_items.begin(), m_items.end(),
                   [this](const TMergeField& a, const TMergeField& b) {
                     return SortByDisplayName ? WideCompareText(a.DisplayName, b.DisplayName) < 0
                                              : WideCompareText(a.Name, b.Name) < 0;
                   });
}

// ---- TQDDBJoinData -----------------------------------------------------------------

WideString TQDDBJoinData::BuildLocalJoinXML() const {
  if (!IsLocalJoin) return {};
  auto value = [](WideStringView text) { return mergexml::EscapeAttribute(WideUpperCase(text)); };
  return u"<LocalJoin><Criteria IsMainTable=\"" + flag(IsMainTable) + u"\" IsHidden=\"" +
         flag(IsHidden) + u"\" FromTable=\"" + value(FromTable) + u"\" FromField=\"" +
         value(FromField) + u"\" ToTable=\"" + value(ToTable) + u"\" ToField=\"" + value(ToField) +
         u"\" FromTableDisplayName=\"" + value(FromTableDisplayName) +
         u"\" FromFieldDisplayName=\"" + value(FromFieldDisplayName) + u"\" ToTableDisplayName=\"" +
         value(ToTableDisplayName) + u"\" ToFieldDisplayName=\"" + value(ToFieldDisplayName) +
         u"\" JoinType=\"" + mergexml::EscapeAttribute(JoinType) + u"\"></Criteria></LocalJoin>";
}

// ---- TQDDBTreeView -------------------------------------------------------------------

TQDDBTreeView::TQDDBTreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Connected first, so the fields are loaded before the dialog hears of the change.
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
    if (auto* node = dynamic_cast<TQDDBTreeNode*>(current)) LoadFields(node->Data.ToTable);
  });
}

void TQDDBTreeView::LoadSchemaFile(const std::filesystem::path& fileName) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec))
    throw EQDDBTreeView(kNoSchemaFile, {FormatArg(wideFromPath(fileName))});
  // A malformed file leaves what was read, which the tree treats as missing tables.
  LoadXMLFile(m_schema, fileName, false);
  m_schemaLoaded = true;
}

pugi::xml_node TQDDBTreeView::tableElement(WideStringView table) const {
  const pugi::xml_node root = m_schema.document_element();
  if (!root) return {};
  return FindChildElementByAttribute(root, "name", WideUpperCase(table));
}

bool TQDDBTreeView::HasTable(WideStringView table) const {
  return static_cast<bool>(tableElement(table));
}

void TQDDBTreeView::ClearTree() {
  clear();
  m_fields.Clear();
}

void TQDDBTreeView::BuildTree() {
  ClearTree();
  for (const WideString& table : Tables) {
    TQDDBJoinData data;
    data.IsMainTable = true;
    data.ToTable = table;
    AddTableNode(table, nullptr, std::move(data));
  }
  if (QTreeWidgetItem* first = topLevelItem(0)) {
    first->setExpanded(true);
    setCurrentItem(first);
    LoadFields(static_cast<TQDDBTreeNode*>(first)->Data.ToTable);
  }
}

TQDDBTreeNode* TQDDBTreeView::AddTableNode(WideStringView table, TQDDBTreeNode* parent,
                                           TQDDBJoinData data) {
  for (QTreeWidgetItem* up = parent; up; up = up->parent())
    if (static_cast<TQDDBTreeNode*>(up)->Data.ToTable == table) return nullptr;

  TQDDBTreeNode* node = nullptr;
  if (parent) {
    node = new TQDDBTreeNode(std::move(data));
    parent->addChild(node);
  } else {
    const pugi::xml_node element = tableElement(table);
    if (!element) throw EQDDBTreeView(kNoTable, {FormatArg(table)});
    data.ToTableDisplayName = attribute(element, "displayname");
    if (data.ToTableDisplayName.empty()) data.ToTableDisplayName = data.ToTable;
    if (data.FromTableDisplayName.empty()) data.FromTableDisplayName = data.FromTable;
    if (data.FromFieldDisplayName.empty()) data.FromFieldDisplayName = data.FromField;
    if (data.ToFieldDisplayName.empty()) data.ToFieldDisplayName = data.ToField;
    node = new TQDDBTreeNode(std::move(data));
    addTopLevelItem(node);
  }
  node->setText(0, qs(NodeCaption(node->Data)));

  for (TQDDBJoinData join : LoadJoins(table)) {
    if (join.IsHidden) continue;
    join.IsLocalJoin = node->Data.IsLocalJoin;
    join.LocalJoinXML = node->Data.LocalJoinXML;
    const WideString to = join.ToTable;
    AddTableNode(to, node, std::move(join));
  }
  return node;
}

std::vector<TQDDBJoinData> TQDDBTreeView::LoadJoins(WideStringView table) const {
  const pugi::xml_node element = tableElement(table);
  if (!element) throw EQDDBTreeView(kNoTable, {FormatArg(table)});
  std::vector<TQDDBJoinData> joins;
  for (const pugi::xml_node& join : element.child("JoinData").children("Join")) {
    const pugi::xml_node from = join.child("From");
    const pugi::xml_node to = join.child("To");
    TQDDBJoinData& data = joins.emplace_back();
    data.FromTable = table;
    data.FromField = attribute(from, "field");
    data.ToTable = attribute(to, "table");
    data.ToField = attribute(to, "field");
    data.FromTableDisplayName = attribute(element, "displayname");
    data.FromFieldDisplayName = attribute(from, "fielddisplayname");
    data.ToTableDisplayName = attribute(to, "tabledisplayname");
    data.ToFieldDisplayName = attribute(to, "fielddisplayname");
    data.JoinType = attribute(join, "type");
    data.IsHidden = WideCompareText(attribute(join, "hidden"), u"TRUE") == 0 && !ShowAllJoins;
  }
  return joins;
}

void TQDDBTreeView::LoadFields(WideStringView table) {
  m_fields.Clear();
  const pugi::xml_node element = tableElement(table);
  if (!element) throw EQDDBTreeView(kNoTable, {FormatArg(table)});
  for (const pugi::xml_node& field : element.child("Fields").children()) {
    TMergeField& f = m_fields.Add();
    f.Name = attribute(field, "name");
    f.DisplayName = attribute(field, "displayname");
    f.FieldType = fieldType(field);
  }
  for (const pugi::xml_node& field : element.child("CalcFields").children()) {
    TMergeField& f = m_fields.Add();
    f.Name = u"@" + attribute(field, "name");
    f.DisplayName = u"@" + attribute(field, "displayname");
    f.FieldType = fieldType(field);
  }
}

WideString TQDDBTreeView::NodeCaption(const TQDDBJoinData& data) {
  if (data.IsMainTable) return data.ToTableDisplayName;
  return data.ToTableDisplayName + u" (" + data.FromFieldDisplayName + u"->" +
         data.ToFieldDisplayName + u") [" + data.JoinType + u"]";
}

TMergeFieldList& TQDDBTreeView::GetMergeFieldList() {
  m_fields.SortByDisplayName = true;
  m_fields.Sort();
  return m_fields;
}

TQDDBTreeNode* TQDDBTreeView::SelectedNode() const {
  return dynamic_cast<TQDDBTreeNode*>(currentItem());
}

WideString TQDDBTreeView::GetMergeFieldXML(WideStringView fieldName) const {
  const TQDDBTreeNode* selected = SelectedNode();
  if (!selected) return {};
  WideString name(fieldName);
  const bool calculated = name.starts_with(u'@');
  if (calculated) name.erase(0, 1);
  WideString xml = u"<QDXMergeField name=\"" + mergexml::EscapeAttribute(name) +
                   u"\" calculated=\"" + flag(calculated) +
                   u"\" formatType=\"0\" formatString=\"\">";
  if (!selected->Data.IsMainTable) xml += selected->Data.LocalJoinXML;
  int depth = 0;
  for (const QTreeWidgetItem* item = selected; item && item->parent(); item = item->parent()) {
    const TQDDBJoinData& data = static_cast<const TQDDBTreeNode*>(item)->Data;
    ++depth;
    xml += tabs(depth) + u"<Join type=\"" + mergexml::EscapeAttribute(data.JoinType) + u"\">" +
           tabs(depth + 1) + u"<From table=\"" + mergexml::EscapeAttribute(data.FromTable) +
           u"\" field=\"" + mergexml::EscapeAttribute(data.FromField) + u"\" />" + tabs(depth + 1) +
           u"<To table=\"" + mergexml::EscapeAttribute(data.ToTable) + u"\" field=\"" +
           mergexml::EscapeAttribute(data.ToField) + u"\" />";
  }
  for (; depth > 0; --depth) xml += tabs(depth) + u"</Join>";
  return xml + u"</QDXMergeField>";
}

}  // namespace qdx
