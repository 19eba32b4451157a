#include "ui/templates/fields/local_join.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/base/unicode.h"
#include "shared/form_translator.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/templates/fields/xml_elements.h"

namespace qdx {

// ---- TdlgShowMessage ---------------------------------------------------------------

TdlgShowMessage::TdlgShowMessage(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("dlgShowMessage"));
  setWindowTitle(QStringLiteral("Dialog"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  m_label = NewLabel("lblMessage", QString(), this);
  QFont bold = m_label->font();
  bold.setBold(true);
  m_label->setFont(bold);
  auto* ok = NewNamedButton(QStringLiteral("OK"), QStringLiteral("btnOK"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(m_label);
  layout->addSpacing(16);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  layout->addSpacing(12);
  TQDXTranslatorBase(this).TranslateForm();
}

void TdlgShowMessage::ShowError(QWidget* owner, WideStringView message) {
  TdlgShowMessage box(owner);
  box.setWindowTitle(tx("Error"));
  box.m_label->setText(qs(message));
  ShowModalFix(box);
}

// ---- TfrmLocalJoin -------------------------------------------------------------------

TfrmLocalJoin::TfrmLocalJoin(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmLocalJoin"));
  setWindowTitle(QStringLiteral("Create Local Join"));
  auto* form = new QFormLayout;
  m_edtFromTable = NewEdit("edtFromTable", 0, this);
  m_edtFromTable->setReadOnly(true);
  m_edtFromField = NewEdit("edtFromField", 0, this);
  m_edtFromField->setReadOnly(true);
  m_cboToTable = NewNamed<QComboBox>("cboToTable", this);
  m_lbToField = NewNamed<QListWidget>("lbToField", this);
  form->addRow(QStringLiteral("From Table:"), m_edtFromTable);
  form->addRow(QStringLiteral("From Field:"), m_edtFromField);
  form->addRow(QStringLiteral("To Table:"), m_cboToTable);
  form->addRow(QStringLiteral("To Field:"), m_lbToField);

  auto* groupLayout = new QVBoxLayout;
  struct Choice {
    const char* name;
    const char* caption;
    const char16_t* type;
    const char* explanation;
  };
  static constexpr Choice kChoices[] = {
      {"rbInner", "Inner", u"inner",
       "Only include rows where the joined fields from both tables are equal."},
      {"rbLeft", "Left", u"left",
       "Include ALL records from Source Table and only those records from Selected Table where the "
       "joined fields are equal."},
      {"rbRight", "Right", u"right",
       "Include ALL records from Selected Table and only those records from Source Table where the "
       "joined fields are equal."}};
  for (const Choice& choice : kChoices) {
    QRadioButton* radio = NewRadioButton(choice.name, QString(choice.caption));
    radio->setChecked(choice.type == WideStringView(u"inner"));
    auto* explanation = new QLabel(QString(choice.explanation));
    explanation->setWordWrap(true);
    groupLayout->addWidget(radio);
    groupLayout->addWidget(explanation);
    const WideString type = choice.type;
    connect(radio, &QRadioButton::toggled, this, [this, type](bool on) {
      if (on) m_joinType = type;
    });
  }
  QGroupBox* group = NewGroup("gbJoinType", QStringLiteral("Join Type"), groupLayout);

  auto* ok = NewNamedButton(QStringLiteral("OK"), QStringLiteral("btnOK"));
  auto* cancel = NewNamedButton(QStringLiteral("Cancel"), QStringLiteral("btnCancel"));
  ok->setDefault(true);
  auto* buttons = NewButtonRow({ok, cancel});
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(group);
  layout->addLayout(buttons);

  TQDXTranslatorBase(this).TranslateForm();
  connect(m_cboToTable, &QComboBox::currentIndexChanged, this, [this] { cboToTableChange(); });
  connect(m_lbToField, &QListWidget::itemClicked, this, [this] { lbToFieldClick(); });
  connect(m_lbToField, &QListWidget::currentRowChanged, this, [this] { lbToFieldClick(); });
  connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmLocalJoin::SetFromTable(WideStringView table) {
  m_fromTable = table;
  m_edtFromTable->setText(qs(table));
}

void TfrmLocalJoin::SetFromField(WideStringView field) {
  m_fromField = field;
  m_edtFromField->setText(qs(field));
}

// Every activation lists the tables again, appended; showing counts as the first.
void TfrmLocalJoin::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  loadTables();
  m_shownNotActivated = true;
}

bool TfrmLocalJoin::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) {
    if (!m_shownNotActivated) loadTables();
    m_shownNotActivated = false;
  }
  return QDialog::event(event);
}

void TfrmLocalJoin::loadTables() {
  std::error_code ec;
  if (SchemaFile.empty() || !std::filesystem::is_regular_file(SchemaFile, ec)) return;
  LoadXMLFile(m_schema, SchemaFile, false);
  const QSignalBlocker block(m_cboToTable);
  for (const pugi::xml_node& table : m_schema.document_element().children()) {
    if (table.type() != pugi::node_element) continue;
    m_cboToTable->addItem(QString::fromUtf8(table.attribute("name").value()));
  }
  m_cboToTable->setCurrentIndex(-1);
}

void TfrmLocalJoin::cboToTableChange() {
  m_toTable = ws(m_cboToTable->currentText());
  m_toField.clear();
  m_lbToField->clear();
  const pugi::xml_node root = m_schema.document_element();
  if (!root) return;
  for (const pugi::xml_node& table : root.children()) {
    if (table.type() != pugi::node_element) continue;
    if (WideCompareText(utf8ToUtf16(table.attribute("name").value()), m_toTable) != 0) continue;
    for (const pugi::xml_node& field : table.child("Fields").children())
      if (field.type() == pugi::node_element)
        m_lbToField->addItem(QString::fromUtf8(field.attribute("name").value()));
    break;
  }
}

void TfrmLocalJoin::lbToFieldClick() {
  if (QListWidgetItem* item = m_lbToField->currentItem()) m_toField = ws(item->text());
}

void TfrmLocalJoin::btnOKClick() {
  if (m_toTable.empty())
    return TdlgShowMessage::ShowError(this, TranslateToWide("To Table not set"));
  if (m_toField.empty())
    return TdlgShowMessage::ShowError(this, TranslateToWide("To Field not set"));
  accept();
}

}  // namespace qdx
