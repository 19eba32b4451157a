#include "ui/templates/fields/insert_field_dialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QVBoxLayout>
#include <set>

#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/win/message_box.h"
#include "shared/form_translator.h"
#include "shared/merge_field_xml.h"
#include "shared/path_mgr.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/fields/local_join.h"
#include "ui/templates/fields/merge_format.h"
#include "ui/templates/fields/xml_elements.h"

namespace qdx {

namespace {

constexpr int kHelpContext = 849;
constexpr int kWordMergeField = 59;
constexpr char16_t kSchemaFileName[] = u"QDDBSchema.xml";
constexpr char16_t kUserTable[] = u"USERINFO";
constexpr char kEmptySchema[] = "Unable to load \"%s\". The file does not contain any data.";
constexpr char kLoadError[] = "Error loading \"%s\". %s. [4]";
constexpr char kLoadFault[] = "Error loading \"%s\". [3]";
constexpr char kTableNotInSchema[] =
    "The table %s was not found in the schema. This may occur if the table was removed from the "
    "database or if the table was created using regional settings that are not configured on "
    "this computer.";

WideString attribute(const pugi::xml_node& node, const char* name) {
  return utf8ToUtf16(node.attribute(name).value());
}

// The LocalJoin element of a field code, one line; empty without one.
WideString localJoinOf(WideStringView code) {
  const std::size_t begin = code.find(u"<LocalJoin>");
  const std::size_t end = code.find(u"</LocalJoin>");
  if (begin == WideStringView::npos || end == WideStringView::npos || end < begin) return {};
  WideString text(code.substr(begin, end + 12 - begin));
  text = WideStringReplace(text, u"\r\n", u"", rfReplaceAll);
  return WideRemoveChars(text, u"\t");
}

}  // namespace

TFrmInsertMMField::TFrmInsertMMField(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmInsertMMField"));
  setWindowTitle(QStringLiteral("Insert Ombrex CRM Mail Merge Field"));
  setProperty("helpContext", kHelpContext);

  m_tabs = NewNamed<QTabBar>("tcTables", this);
  for (const char* caption : {"&Main Table", "&Address", "&UserInfo"})
    m_tabs->addTab(QString(caption));
  m_tree = NewNamed<TQDDBTreeView>("tvSchema", this);
  m_fields = NewNamed<QListWidget>("lvFields", this);
  m_fields->setContextMenuPolicy(Qt::ActionsContextMenu);
  m_createLocalJoin =
      NewAction(m_fields, "CreateLocalJoin", QStringLiteral("Create Local Join..."));
  m_createLocalJoin->setEnabled(false);
  m_fields->addAction(m_createLocalJoin);
  auto* splitter = NewNamed<QSplitter>("Splitter1", this);
  splitter->addWidget(m_tree);
  splitter->addWidget(m_fields);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);

  m_formatType = NewNamed<QComboBox>("cboFormatType", this);
  FillFormatTypes(*m_formatType);
  m_formatString = NewEdit("edtFormatString", 0, this);
  m_formatString->setEnabled(false);
  m_displayAs = NewEdit("edtDisplayAs", 0, this);
  m_displayAsLabel = NewLabel("lblDisplayAs", QStringLiteral("Display As:"), this);
  QdxWideSetBestFonts({m_tree, m_fields, m_formatString, m_displayAs});
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Format Type:"), m_formatType);
  form->addRow(QStringLiteral("Format String:"), m_formatString);
  form->addRow(m_displayAsLabel, m_displayAs);

  m_showAllJoinsBox = NewCheckBox("chkShowAllJoins", QStringLiteral("Show All Joins"));
  m_insert = NewNamedButton(QStringLiteral("Insert"), QStringLiteral("btnInsert"));
  m_insert->setDefault(true);
  auto* done = NewNamedButton(QStringLiteral("Done"), QStringLiteral("btnDone"));
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("btnHelp"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_showAllJoinsBox);
  buttons->addStretch();
  buttons->addWidget(m_insert);
  buttons->addWidget(done);
  buttons->addWidget(help);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addWidget(splitter, 1);
  layout->addLayout(form);
  layout->addLayout(buttons);
  TQDXTranslatorBase(this).TranslateForm();
  resize(620, 460);

  connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { tabTablesChange(index); });
  // The tree connected its own handler first: the fields are loaded by now.
  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { treeChange(); });
  connect(m_fields, &QListWidget::currentRowChanged, this, [this] { fieldsChange(); });
  connect(m_fields, &QListWidget::itemDoubleClicked, this, [this] { btnInsertClick(); });
  connect(m_formatType, &QComboBox::currentIndexChanged, this,
          [this](int index) { formatTypeChange(index); });
  connect(m_createLocalJoin, &QAction::triggered, this, [this] { CreateLocalJoinClick(); });
  connect(m_showAllJoinsBox, &QCheckBox::toggled, this, [this](bool on) { SetShowAllJoins(on); });
  connect(m_insert, &QPushButton::clicked, this, [this] { btnInsertClick(); });
  connect(done, &QPushButton::clicked, this, &QDialog::reject);
  ConnectHelpButton(help, this);
}

TFrmInsertMMField::~TFrmInsertMMField() = default;

void TFrmInsertMMField::SetShowAllJoins(bool value) {
  m_showAllJoins = value;
  m_tree->ShowAllJoins = value;
  {
    const QSignalBlocker block(m_showAllJoinsBox);
    m_showAllJoinsBox->setChecked(value);
  }
  if (m_tree->topLevelItemCount() > 0) ReloadSchema();
}

void TFrmInsertMMField::SetMainTable(WideStringView table) {
  m_mainTable = table;
  m_rootTable = table;
}

void TFrmInsertMMField::SetInsertMode() {
  m_insertMode = true;
  m_insert->setText(tx("Insert"));
  m_displayAs->hide();
  m_displayAsLabel->hide();
  ReloadSchema();
}

void TFrmInsertMMField::SetAddToMenuMode() {
  m_insertMode = false;
  m_insert->setText(tx("&Add to Menu"));
  m_displayAs->show();
  m_displayAsLabel->show();
  ReloadSchema();
}

void TFrmInsertMMField::ReloadSchema() {
  if (m_schemaFile.empty())
    m_schemaFile = pathFromWide(GetMailMergeDataPath(UserFolder) + kSchemaFileName);
  const WideString name = wideFromPath(m_schemaFile);
  std::error_code ec;
  if (std::filesystem::is_regular_file(m_schemaFile, ec) &&
      std::filesystem::file_size(m_schemaFile, ec) == 0) {
    ShowErrorMessage(TranslateFmtToWide(kEmptySchema, {name}));
    return;
  }
  m_tree->setUpdatesEnabled(false);
  try {
    m_tree->ClearTree();
    if (!m_tree->SchemaLoaded()) m_tree->LoadSchemaFile(m_schemaFile);
    m_tree->Tables = {m_rootTable};
    m_tree->BuildTree();
    RestoreLocalJoins();
    if (!m_firstLoadDone) {
      m_firstLoadDone = true;
      bool addressJoinsMain = false;
      if (m_tree->HasTable(AddressTable))
        for (const TQDDBJoinData& join : m_tree->LoadJoins(AddressTable))
          addressJoinsMain = addressJoinsMain || join.ToTable == m_mainTable;
      if (!addressJoinsMain && m_tabs->count() == 3) {
        const QSignalBlocker block(m_tabs);
        m_tabs->removeTab(1);
      }
    }
  } catch (const std::exception& e) {
    ShowErrorMessage(TranslateFmtToWide(kLoadError, {name, ExceptionMessageText(e)}));
  } catch (...) {
    ShowErrorMessage(TranslateFmtToWide(kLoadFault, {name}));
  }
  m_tree->setUpdatesEnabled(true);
  treeChange();
}

void TFrmInsertMMField::tabTablesChange(int index) {
  const bool withAddress = m_tabs->count() == 3;
  if (index == 0)
    m_rootTable = m_mainTable;
  else if (index == 1 && withAddress)
    m_rootTable = AddressTable;
  else
    m_rootTable = kUserTable;
  // A schema error here reaches the user as an error box; the dialog stays.
  try {
    m_tree->Tables = {m_rootTable};
    m_tree->BuildTree();
    RestoreLocalJoins();
  } catch (const Exception& e) {
    ShowErrorMessage(ExceptionMessageText(e));
  }
  treeChange();
}

void TFrmInsertMMField::treeChange() {
  const QSignalBlocker block(m_fields);
  m_fields->clear();
  if (m_tree->SelectedNode()) {
    const TMergeFieldList& list = m_tree->GetMergeFieldList();
    for (int i = 0; i < list.Count(); ++i) m_fields->addItem(qs(list.GetItem(i).DisplayName));
  }
  if (m_fields->count() > 0) m_fields->setCurrentRow(0);
  fieldsChange();
}

void TFrmInsertMMField::fieldsChange() {
  const QListWidgetItem* row = m_fields->currentItem();
  m_createLocalJoin->setEnabled(row && !row->text().startsWith(QLatin1Char('@')));
  if (row) m_displayAs->setText(row->text());
}

void TFrmInsertMMField::formatTypeChange(int index) {
  m_formatString->setEnabled(index != 0);
  if (index == 0) m_formatString->clear();
  if (index == kUserFormatType) m_formatString->setText(qs(kUserFormatString));
}

const TMergeField* TFrmInsertMMField::selectedField() const {
  const int row = m_fields->currentRow();
  if (!m_tree->SelectedNode() || row < 0) return nullptr;
  const TMergeFieldList& list = m_tree->GetMergeFieldList();
  return row < list.Count() ? &list.GetItem(row) : nullptr;
}

WideString TFrmInsertMMField::DisplayText() const {
  const TMergeField* field = selectedField();
  if (!field) return {};
  std::vector<WideString> tables;
  for (const QTreeWidgetItem* item = m_tree->SelectedNode(); item; item = item->parent())
    tables.push_back(static_cast<const TQDDBTreeNode*>(item)->Data.ToTableDisplayName);
  WideString text;
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) text += *it + u"_";
  WideString name = field->DisplayName;
  if (name.starts_with(u'@')) name.erase(0, 1);
  return text + name;
}

WideString TFrmInsertMMField::fieldXML(const TMergeField& field) const {
  // Parsed without white space, so the join chain's indenting does not reach the code.
  pugi::xml_document document;
  const std::string xml = utf16ToUtf8(m_tree->GetMergeFieldXML(field.Name));
  if (!document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8))
    throw Exception("The merge field XML could not be built.");
  pugi::xml_node root = document.document_element();
  root.attribute("formatType").set_value(std::to_string(m_formatType->currentIndex()).c_str());
  root.attribute("formatString").set_value(m_formatString->text().toUtf8().constData());
  return WideTrim(mergexml::OuterXML(root));
}

void TFrmInsertMMField::btnInsertClick() {
  // Word may refuse the field (a closed or locked document): the user is told in a box,
  // and the dialog, and the editor under it, stay open.
  Reported([this] { insertSelectedField(); });
}

void TFrmInsertMMField::insertSelectedField() {
  const TMergeField* field = selectedField();
  if (!field) return;
  const WideString display = DisplayText();
  const WideString xml = fieldXML(*field);
  const WideString code = u"\"" + display + u"\"\r" + xml;
  if (m_insertMode) {
    if (!Document) return;
    const LateBound document(Document);
    const Variant range = document.object(u"Application").object(u"Selection").get(u"Range");
    document.object(u"Fields").call(
        u"Add", {range, Variant(kWordMergeField), Variant(code), Variant(false)});
    return;
  }
  TAddMenuFieldData data;
  data.Calculated = field->Name.starts_with(u'@') ? u"true" : u"false";
  data.DisplayName = ws(m_displayAs->text());
  data.FieldName = field->Name;
  data.FormatType = utf8ToUtf16(std::to_string(m_formatType->currentIndex()));
  data.FormatString = ws(m_formatString->text());
  for (const QTreeWidgetItem* item = m_tree->SelectedNode(); item && item->parent();
       item = item->parent()) {
    const TQDDBJoinData& join = static_cast<const TQDDBTreeNode*>(item)->Data;
    data.Joins.push_back(join);
    data.FromTable = join.FromTable;
    data.FromField = join.FromField;
    data.ToTable = join.ToTable;
    data.ToField = join.ToField;
    data.JoinType = join.JoinType;
  }
  data.MergeFieldName = u"\"" + display + u"\"";
  data.FieldCode = code;
  if (OnAddToMenu) OnAddToMenu(data);
}

void TFrmInsertMMField::CreateLocalJoinClick() {
  const TMergeField* field = selectedField();
  TQDDBTreeNode* node = m_tree->SelectedNode();
  if (!field || !node || field->Name.starts_with(u'@')) return;
  TfrmLocalJoin dialog(this);
  dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
  dialog.SetFromTable(node->Data.ToTable);
  // The join is made on the field's schema name, which the engine's SQL needs.
  dialog.SetFromField(field->Name);
  dialog.SchemaFile = m_schemaFile;
  if (ShowModalFix(dialog) != QDialog::Accepted) return;

  TQDDBJoinData join;
  join.IsHidden = false;
  join.IsLocalJoin = true;
  join.FromTable = WideUpperCase(dialog.FromTable());
  join.FromField = WideUpperCase(dialog.FromField());
  join.ToTable = WideUpperCase(dialog.ToTable());
  join.ToField = WideUpperCase(dialog.ToField());
  join.JoinType = dialog.JoinType();
  join.ToTableDisplayName = join.ToTable;
  join.FromTableDisplayName = join.FromTable;
  join.FromFieldDisplayName = join.FromField;
  join.ToFieldDisplayName = join.ToField;
  join.LocalJoinXML = join.BuildLocalJoinXML();
  const WideString table = join.ToTable;
  if (m_tree->AddTableNode(table, node, std::move(join))) node->setExpanded(true);
}

void TFrmInsertMMField::RestoreLocalJoins() {
  if (!Document) return;
  std::set<WideString> texts;
  const LateBound fields = LateBound(Document).object(u"Fields");
  const int count = fields.get(u"Count").toInt32();
  for (int i = 1; i <= count; ++i) {
    const LateBound field = fields.object(u"Item", {Variant(i)});
    if (field.get(u"Type").toInt32() != kWordMergeField) continue;
    const WideString text = localJoinOf(field.object(u"Code").get(u"Text").toString());
    if (!text.empty()) texts.insert(text);
  }
  if (texts.empty()) return;
  WideString all = u"<LocalJoins>";
  for (const WideString& text : texts) all += text;
  all += u"</LocalJoins>";
  pugi::xml_document document;
  if (LoadXMLText(document, all, false).ErrorCode != 0) return;

  QTreeWidgetItem* first = m_tree->topLevelItem(0);
  for (const pugi::xml_node& element : document.document_element().children("LocalJoin")) {
    const pugi::xml_node criteria = element.child("Criteria");
    if (!criteria || !criteria.first_attribute()) continue;
    TQDDBJoinData join;
    join.IsHidden = WideCompareText(attribute(criteria, "IsHidden"), u"True") == 0;
    join.IsLocalJoin = true;
    join.FromTable = attribute(criteria, "FromTable");
    join.FromField = attribute(criteria, "FromField");
    join.ToTable = attribute(criteria, "ToTable");
    join.ToField = attribute(criteria, "ToField");
    join.FromTableDisplayName = attribute(criteria, "FromTableDisplayName");
    join.FromFieldDisplayName = attribute(criteria, "FromFieldDisplayName");
    join.ToTableDisplayName = attribute(criteria, "ToTableDisplayName");
    join.ToFieldDisplayName = attribute(criteria, "ToFieldDisplayName");
    join.JoinType = attribute(criteria, "JoinType");
    join.LocalJoinXML = join.BuildLocalJoinXML();
    if (!first || WideCompareText(ws(first->text(0)), join.FromTable) != 0) continue;
    if (!m_tree->HasTable(WideUpperCase(join.ToTable))) {
      MessageBoxW(nullptr, TranslateFmtToWide(kTableNotInSchema, {join.ToTable}).c_str(),
                  ws(windowTitle()).c_str(), MB_OK | MB_ICONERROR | MB_TOPMOST);
      continue;
    }
    // One join that cannot be added does not keep the others out.
    try {
      const WideString table = join.ToTable;
      m_tree->AddTableNode(table, static_cast<TQDDBTreeNode*>(first), std::move(join));
    } catch (const std::exception&) {
    }
  }
}

}  // namespace qdx
