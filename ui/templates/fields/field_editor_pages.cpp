// The field editor's pages, one for each field type, and what their controls do
// between a field's loading and its saving: the option lists, the SQL page's inner
// pages, the refusals of text a field cannot carry, and the sub-dialogs.
#include "ui/templates/fields/field_editor_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <span>

#include "platform/win/message_box.h"
#include "shared/merge_field_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/fields/column_editor.h"
#include "ui/templates/fields/edit_id.h"
#include "ui/templates/fields/field_editor_values.h"
#include "ui/templates/fields/merge_field_list.h"
#include "ui/templates/fields/sql_editor.h"

namespace qdx {

using namespace field_editor_parts;

namespace {

constexpr char16_t kStarPair[] = u"\\*";
constexpr const char* kFormatAsCaptions[] = {"Bulleted List", "Image", "Numbered List", "Table",
                                             "Text"};

// The eight apply options, each ticked; the list as high as all eight.
void fillApplyOptions(QListWidget* list) {
  for (const char* caption : kApplyCaptions) {
    auto* item = new QListWidgetItem(tx(caption), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  list->setFixedHeight(8 * list->sizeHintForRow(0) + 2 * list->frameWidth() + 2);
}

template <typename Row>
void fillCaptions(QComboBox* box, std::span<const Row> rows) {
  for (const Row& row : rows) box->addItem(tx(row.Caption));
}
void fillFormatTypes(QComboBox* box) {
  fillCaptions(box, std::span<const TFormatRecord>(kFormats));
}

// A hyperlink's rows: address, target and screen tip.
QFormLayout* hyperlinkRows(TButtonEdit* address, QComboBox* target, TButtonEdit* tip) {
  auto* form = NewFormRows();
  form->addRow(QStringLiteral("Address:"), address);
  form->addRow(QStringLiteral("Target:"), target);
  form->addRow(QStringLiteral("Screen Tip:"), tip);
  return form;
}

}  // namespace

namespace field_editor_parts {

void errorBox(WideStringView text) {
  MessageBoxW(nullptr, WideString(text).c_str(), u"", MB_OK | MB_ICONERROR);
}

}  // namespace field_editor_parts

TFieldEditorPages::TFieldEditorPages(TFieldEditorContext context) : m_context(std::move(context)) {
  TFieldPageControls& ui = m_ui;
  QStackedWidget& pages = m_context.Stack;
  ui.parameters = NewNamed<QMenu>("PopupMenuParameters", &m_context.Form);
  for (const auto* table : {kUserParameters, kAccountManagerParameters}) {
    for (int i = 0; i < 5; ++i) {
      QAction* action = ui.parameters->addAction(qs(table[i].Name));
      const WideString text = table[i].Name;
      connect(action, &QAction::triggered, this, [this, text] {
        if (!m_parameterEdit) return;
        m_parameterEdit->deselect();
        m_parameterEdit->insert(qs(text));
      });
    }
    if (table == kUserParameters) ui.parameters->addSeparator();
  }
  // A hyperlink's address and screen tip offer the user and account-manager parameters.
  const auto offerParameters = [this](TButtonEdit* edit) {
    edit->OnButtonClick = [this](TButtonEdit* e) {
      parameterMenu(e)->popup(e->mapToGlobal(QPoint(0, e->height())));
    };
    return edit;
  };

  // Regular
  ui.regIdentifier = NewButtonEdit("edtRegIdentifier", gtElipses);
  ui.regIdentifier->setReadOnly(true);
  ui.regIdentifier->OnButtonClick = [this](TButtonEdit*) { EditIdentifier(); };
  ui.regIdentifier->installEventFilter(this);
  ui.regFormatType = NewNamed<QComboBox>("cmbRegFormatType");
  fillFormatTypes(ui.regFormatType);
  ui.regFormatString = NewEdit("edtRegFormatString");
  ui.regTextBefore = NewEdit("edtRegTextBefore");
  ui.regTextAfter = NewEdit("edtRegTextAfter");
  ui.regSpecialFormat = NewNamed<QComboBox>("cmbRegSpecialFormat");
  fillCaptions(ui.regSpecialFormat, std::span<const TSpecialFormatRecord>(kSpecialFormats));
  ui.regTableLabel = NewLabel("lblRegTable", QStringLiteral("Table:"));
  ui.regTable = NewEdit("edtRegTable");
  ui.regFieldLabel = NewLabel("lblRegField", QStringLiteral("Field:"));
  ui.regField = NewEdit("edtRegField");
  ui.regCalculated = NewEdit("edtRegCalculated");
  ui.regJoin = NewEdit("edtRegJoin");
  for (QLineEdit* e : {ui.regTable, ui.regField, ui.regCalculated, ui.regJoin})
    DisableControlEditing(e);
  ui.regPreserve = NewCheckBox("chkRegPreserve", QStringLiteral("Preserve Character Formatting"));
  {
    auto* form = NewFormRows();
    form->addRow(QStringLiteral("Field Identifier:"), ui.regIdentifier);
    form->addRow(QStringLiteral("Format Type:"), ui.regFormatType);
    form->addRow(QStringLiteral("Format String:"), ui.regFormatString);
    form->addRow(QStringLiteral("Text Before:"), ui.regTextBefore);
    form->addRow(QStringLiteral("Text After:"), ui.regTextAfter);
    form->addRow(QStringLiteral("Special Format:"), ui.regSpecialFormat);
    form->addRow(ui.regTableLabel, ui.regTable);
    form->addRow(ui.regFieldLabel, ui.regField);
    form->addRow(QStringLiteral("Calculated:"), ui.regCalculated);
    form->addRow(QStringLiteral("Join:"), ui.regJoin);
    form->addRow(QString(), ui.regPreserve);
    pages.addWidget(NewPage("tsRegular", "Regular Mail Merge Field", form));
  }

  // Opportunity-product table
  ui.oppIdentifier = NewEdit("edtOppIdentifier", 40);
  ui.oppTableFormat = NewNamed<QComboBox>("cmbOppTableFormat");
  fillCaptions(ui.oppTableFormat, std::span<const TTableFormatRecord>(kTableFormats));
  ui.oppOptions = NewNamed<QListWidget>("lstOppOptions");
  fillApplyOptions(ui.oppOptions);
  ui.oppAutoFit = NewCheckBox("chkOppAutoFit", QStringLiteral("Auto Fit"));
  ui.oppAutoFitBehavior = NewNamed<QComboBox>("cmbOppAutoFitBehavior");
  fillCaptions(ui.oppAutoFitBehavior, std::span<const TAutoFitRecord>(kAutoFits));
  ui.oppSumText = NewEdit("edtOppSumText");
  ui.oppColumns =
      NewNamedButton(QStringLiteral("&Edit Table Columns..."), QStringLiteral("btnOppColumns"));
  ui.oppColumnsArrow = NewNamed<QToolButton>("btnOppColumnsArrow");
  ui.oppColumnsArrow->setArrowType(Qt::DownArrow);
  ui.oppColumnsArrow->setPopupMode(QToolButton::InstantPopup);
  {
    auto* menu = NewNamed<QMenu>("PopupMenuColumns", ui.oppColumnsArrow);
    ui.standardColumns =
        NewMenuItem(menu, "itmStandardColumns", QStringLiteral("&Standard Columns"));
    ui.multiCurrencyColumns =
        NewMenuItem(menu, "itmMultiCurrencyColumns", QStringLiteral("&Multi-Currency Columns"));
    for (QAction* a : {ui.standardColumns, ui.multiCurrencyColumns}) a->setCheckable(true);
    ui.standardColumns->setChecked(true);
    connect(ui.standardColumns, &QAction::triggered, this, [this] { EditColumns(false, false); });
    connect(ui.multiCurrencyColumns, &QAction::triggered, this,
            [this] { EditColumns(false, true); });
    ui.oppColumnsArrow->setMenu(menu);
  }
  connect(ui.oppColumns, &QPushButton::clicked, this,
          [this] { EditColumns(false, m_multiCurrencyColumns); });
  {
    auto* form = NewFormRows();
    form->addRow(QStringLiteral("Field Identifier:"), ui.oppIdentifier);
    form->addRow(QStringLiteral("Table Format:"), ui.oppTableFormat);
    form->addRow(QStringLiteral("Options:"), ui.oppOptions);
    auto* fit = new QHBoxLayout;
    fit->addWidget(ui.oppAutoFit);
    fit->addWidget(ui.oppAutoFitBehavior, 1);
    form->addRow(QString(), fit);
    form->addRow(QStringLiteral("Sum Text:"), ui.oppSumText);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(0);
    columns->addWidget(ui.oppColumns);
    columns->addWidget(ui.oppColumnsArrow);
    columns->addStretch();
    form->addRow(QString(), columns);
    pages.addWidget(NewPage("tsOppProduct", "Opportunity Product Mail Merge Field", form));
  }

  // SQL with its inner pages in FormatAs order
  ui.sqlIdentifier = NewEdit("edtSqlIdentifier", 40);
  ui.sql = NewButtonEdit("edtSql", gtElipses);
  ui.sql->setReadOnly(true);
  ui.sql->OnButtonClick = [this](TButtonEdit*) { EditSql(); };
  ui.sql->installEventFilter(this);
  ui.sqlFormatAs = NewNamed<QComboBox>("cmbSqlFormatAs");
  for (const char* caption : kFormatAsCaptions) ui.sqlFormatAs->addItem(tx(caption));
  ui.sqlPages = NewNamed<QStackedWidget>("pcSqlFormat");
  ui.sqlPages->addWidget(NewPage("tsSqlBullList", nullptr, new QVBoxLayout));
  ui.imageSource = NewNamed<QComboBox>("cmbImageSource");
  ui.imageSource->addItems(
      {tx("Image blob data"), tx("Fully-qualified path and file name of an image")});
  ui.imageType = NewNamed<QComboBox>("cmbImageType");
  fillCaptions(ui.imageType, std::span<const TImageRecord>(kImageTypes));
  ui.imageLinkAddress = offerParameters(NewButtonEdit("edtImageLinkAddress", gtTools));
  ui.imageLinkTarget = NewNamed<QComboBox>("cmbImageLinkTarget");
  fillCaptions(ui.imageLinkTarget, std::span<const THyperLinkRecord>(kHyperLinkTargets));
  ui.imageLinkScreenTip = offerParameters(NewButtonEdit("edtImageLinkScreenTip", gtTools));
  {
    auto* form = NewFormRows();
    form->addRow(QStringLiteral("Query Returns:"), ui.imageSource);
    form->addRow(QStringLiteral("Image Type:"), ui.imageType);
    auto* body = new QVBoxLayout;
    body->addLayout(form);
    body->addWidget(
        NewGroup("gbImageLink", QStringLiteral("Hyperlink"),
                 hyperlinkRows(ui.imageLinkAddress, ui.imageLinkTarget, ui.imageLinkScreenTip)));
    ui.sqlPages->addWidget(NewPage("tsSqlImage", nullptr, body));
  }
  ui.sqlPages->addWidget(NewPage("tsSqlNumList", nullptr, new QVBoxLayout));
  ui.sqlTableFormat = NewNamed<QComboBox>("cmbSqlTableFormat");
  fillCaptions(ui.sqlTableFormat, std::span<const TTableFormatRecord>(kTableFormats));
  ui.sqlOptions = NewNamed<QListWidget>("lstSqlOptions");
  fillApplyOptions(ui.sqlOptions);
  ui.sqlAutoFit = NewCheckBox("chkSqlAutoFit", QStringLiteral("Auto Fit"));
  ui.sqlAutoFitBehavior = NewNamed<QComboBox>("cmbSqlAutoFitBehavior");
  fillCaptions(ui.sqlAutoFitBehavior, std::span<const TAutoFitRecord>(kAutoFits));
  ui.sqlColumns =
      NewNamedButton(QStringLiteral("&Edit Table Columns..."), QStringLiteral("btnSqlColumns"));
  connect(ui.sqlColumns, &QPushButton::clicked, this, [this] { EditColumns(true, false); });
  {
    auto* form = NewFormRows();
    form->addRow(QStringLiteral("Table Format:"), ui.sqlTableFormat);
    form->addRow(QStringLiteral("Options:"), ui.sqlOptions);
    auto* fit = new QHBoxLayout;
    fit->addWidget(ui.sqlAutoFit);
    fit->addWidget(ui.sqlAutoFitBehavior, 1);
    form->addRow(QString(), fit);
    form->addRow(QString(), ui.sqlColumns);
    ui.sqlPages->addWidget(NewPage("tsSqlTable", nullptr, form));
  }
  ui.sqlFormatType = NewNamed<QComboBox>("cmbSqlFormatType");
  fillFormatTypes(ui.sqlFormatType);
  ui.sqlFormatString = NewEdit("edtSqlFormatString");
  ui.sqlTextBefore = NewEdit("edtSqlTextBefore");
  ui.sqlTextAfter = NewEdit("edtSqlTextAfter");
  ui.sqlSpecialFormat = NewNamed<QComboBox>("cmbSqlSpecialFormat");
  fillCaptions(ui.sqlSpecialFormat, std::span<const TSpecialFormatRecord>(kSpecialFormats));
  ui.textLinkAddress = offerParameters(NewButtonEdit("edtTextLinkAddress", gtTools));
  ui.textLinkTarget = NewNamed<QComboBox>("cmbTextLinkTarget");
  fillCaptions(ui.textLinkTarget, std::span<const THyperLinkRecord>(kHyperLinkTargets));
  ui.textLinkScreenTip = offerParameters(NewButtonEdit("edtTextLinkScreenTip", gtTools));
  ui.sqlPreserve = NewCheckBox("chkSqlPreserve", QStringLiteral("Preserve Character Formatting"));
  ui.sqlPreserve->setVisible(false);
  {
    auto* form = NewFormRows();
    form->addRow(QStringLiteral("Format Type:"), ui.sqlFormatType);
    form->addRow(QStringLiteral("Format String:"), ui.sqlFormatString);
    form->addRow(QStringLiteral("Text Before:"), ui.sqlTextBefore);
    form->addRow(QStringLiteral("Text After:"), ui.sqlTextAfter);
    form->addRow(QStringLiteral("Special Format:"), ui.sqlSpecialFormat);
    auto* body = new QVBoxLayout;
    body->addLayout(form);
    body->addWidget(
        NewGroup("gbTextLink", QStringLiteral("Hyperlink"),
                 hyperlinkRows(ui.textLinkAddress, ui.textLinkTarget, ui.textLinkScreenTip)));
    ui.sqlPages->addWidget(NewPage("tsSqlText", nullptr, body));
  }
  {
    auto* form = NewFormRows();
    form->addRow(QStringLiteral("Field Identifier:"), ui.sqlIdentifier);
    form->addRow(QStringLiteral("SQL:"), ui.sql);
    form->addRow(QStringLiteral("Format As:"), ui.sqlFormatAs);
    auto* body = new QVBoxLayout;
    body->addLayout(form);
    body->addWidget(ui.sqlPages);
    pages.addWidget(NewPage("tsSQL", "SQL Mail Merge Field", body));
  }

  // Custom
  ui.customIdentifier = NewEdit("edtCustomIdentifier", 40);
  {
    auto* form = NewFormRows();
    form->addRow(QStringLiteral("Field Identifier:"), ui.customIdentifier);
    auto* note = NewLabel(
        "lblCustomNote",
        QStringLiteral(
            "Custom field identifiers must be handled by the host's script in response to the "
            "merge engine's OnCustomFieldName event (Sub MailMergeEngine_OnCustomFieldName in "
            "QdxClient\\jscript\\MailMerge.vbs)."));
    note->setWordWrap(true);
    auto* body = new QVBoxLayout;
    body->addLayout(form);
    body->addWidget(note);
    pages.addWidget(NewPage("tsCustom", "Custom Mail Merge Field", body));
  }

  // Outlook signature
  ui.outlookIdentifier = NewEdit("edtOutlookIdentifier", 40);
  {
    auto* form = NewFormRows();
    form->addRow(QStringLiteral("Field Identifier:"), ui.outlookIdentifier);
    pages.addWidget(NewPage("tsOutlook", "Outlook Signature Mail Merge Field", form));
  }

  // E-mail options: its settings are edited with the template's e-mail options, so the
  // page only shows them, greyed under its note.
  ui.emailIdentifier = NewEdit("edtEmailIdentifier");
  ui.emailReplyTo = NewButtonEdit("edtEmailReplyTo", gtWab);
  ui.emailImportance = NewNamed<QComboBox>("cmbEmailImportance");
  fillCaptions(ui.emailImportance, std::span<const TEmailImportanceRecord>(kEmailImportances));
  ui.emailSensitivity = NewNamed<QComboBox>("cmbEmailSensitivity");
  fillCaptions(ui.emailSensitivity, std::span<const TEmailSensitivityRecord>(kEmailSensitivities));
  ui.emailAddressType = NewNamed<QComboBox>("cmbEmailAddressType");
  ui.emailAddressType->addItems(
      {tx("Use the CONTACT.EMAIL address"), tx("Use the CONTACT.SECONDARYEMAIL address"),
       tx("Use the CONTACT.EMAIL3 address"), tx("Specify address based on SQL")});
  ui.emailSql = NewEdit("edtEmailSql");
  ui.emailDeliveryReceipt =
      NewCheckBox("chkEmailDeliveryReceipt", QStringLiteral("Request a delivery receipt"));
  ui.emailReadReceipt =
      NewCheckBox("chkEmailReadReceipt", QStringLiteral("Request a read receipt"));
  {
    auto* form = NewFormRows();
    form->addRow(QStringLiteral("Field Identifier:"), ui.emailIdentifier);
    auto* covered = NewFormRows();
    covered->addRow(QStringLiteral("Reply To:"), ui.emailReplyTo);
    covered->addRow(QStringLiteral("Importance:"), ui.emailImportance);
    covered->addRow(QStringLiteral("Sensitivity:"), ui.emailSensitivity);
    covered->addRow(QStringLiteral("Contact E-mail Address:"), ui.emailAddressType);
    covered->addRow(QStringLiteral("SQL:"), ui.emailSql);
    covered->addRow(QString(), ui.emailDeliveryReceipt);
    covered->addRow(QString(), ui.emailReadReceipt);
    auto* notUsed = NewGroup("pnlNotUsed", QStringLiteral("Not Used - See fEmailOptions"), covered);
    notUsed->setEnabled(false);
    auto* body = new QVBoxLayout;
    body->addLayout(form);
    body->addWidget(notUsed);
    pages.addWidget(NewPage("tsEmail", "E-mail Options Mail Merge Field", body));
  }

  pages.addWidget(NewPage("tsBlank", nullptr, new QVBoxLayout));

  // Initial choices.
  setRow(ui.oppTableFormat, 0);
  setRow(ui.sqlTableFormat, kSqlTableFormatDefault);
  for (QListWidget* options : {ui.oppOptions, ui.sqlOptions}) options->setEnabled(false);
  for (QComboBox* box : {ui.oppAutoFitBehavior, ui.sqlAutoFitBehavior}) {
    setRow(box, 0);
    box->setEnabled(false);
  }
  setRow(ui.sqlFormatAs, kFormatAsText);
  ui.sqlPages->setCurrentIndex(kFormatAsText);
  setRow(ui.imageType, 4);
  setRow(ui.emailImportance, 1);
  for (QComboBox* box : {ui.emailSensitivity, ui.regSpecialFormat, ui.sqlSpecialFormat,
                         ui.imageLinkTarget, ui.textLinkTarget, ui.imageSource})
    setRow(box, 0);
}

void TFieldEditorPages::ConnectChanges() {
  TFieldPageControls& ui = m_ui;
  const auto change = [this] { m_context.UserChange(); };
  for (QLineEdit* e :
       {static_cast<QLineEdit*>(ui.regIdentifier), ui.regFormatString, ui.regTextBefore,
        ui.regTextAfter, ui.oppIdentifier, ui.oppSumText, ui.sqlIdentifier,
        static_cast<QLineEdit*>(ui.sql), ui.sqlFormatString, ui.sqlTextBefore, ui.sqlTextAfter,
        static_cast<QLineEdit*>(ui.imageLinkAddress),
        static_cast<QLineEdit*>(ui.imageLinkScreenTip), static_cast<QLineEdit*>(ui.textLinkAddress),
        static_cast<QLineEdit*>(ui.textLinkScreenTip), ui.customIdentifier, ui.outlookIdentifier})
    connect(e, &QLineEdit::textChanged, this, change);
  for (QComboBox* box :
       {ui.regFormatType, ui.regSpecialFormat, ui.oppTableFormat, ui.oppAutoFitBehavior,
        ui.sqlFormatAs, ui.imageSource, ui.imageType, ui.imageLinkTarget, ui.sqlTableFormat,
        ui.sqlAutoFitBehavior, ui.sqlFormatType, ui.sqlSpecialFormat, ui.textLinkTarget})
    connect(box, &QComboBox::currentIndexChanged, this, change);
  for (QCheckBox* box : {ui.regPreserve, ui.oppAutoFit, ui.sqlAutoFit, ui.sqlPreserve})
    connect(box, &QCheckBox::toggled, this, change);
  for (QListWidget* list : {ui.oppOptions, ui.sqlOptions})
    connect(list, &QListWidget::itemChanged, this, change);

  connect(ui.oppAutoFit, &QCheckBox::toggled, this,
          [this] { autoFitChanged(m_ui.oppAutoFit, m_ui.oppAutoFitBehavior); });
  connect(ui.sqlAutoFit, &QCheckBox::toggled, this,
          [this] { autoFitChanged(m_ui.sqlAutoFit, m_ui.sqlAutoFitBehavior); });
  connect(ui.oppTableFormat, &QComboBox::currentIndexChanged, this,
          [this] { tableFormatChanged(m_ui.oppTableFormat, m_ui.oppOptions); });
  connect(ui.sqlTableFormat, &QComboBox::currentIndexChanged, this,
          [this] { tableFormatChanged(m_ui.sqlTableFormat, m_ui.sqlOptions); });
  connect(ui.sqlFormatAs, &QComboBox::currentIndexChanged, this,
          [this](int row) { formatAsChanged(row); });
  connect(ui.imageSource, &QComboBox::currentIndexChanged, this,
          [this](int row) { m_ui.imageType->setEnabled(row == 0); });
  connect(ui.emailAddressType, &QComboBox::currentIndexChanged, this,
          [this](int row) { m_ui.emailSql->setEnabled(row == 3); });
  for (QLineEdit* e : {ui.regTextBefore, ui.regTextAfter, ui.sqlTextBefore, ui.sqlTextAfter})
    connect(e, &QLineEdit::textEdited, this, [this, e] { refuseStarPair(e); });
  for (QLineEdit* e : {ui.oppIdentifier, ui.sqlIdentifier, ui.customIdentifier,
                       ui.outlookIdentifier, ui.emailIdentifier}) {
    connect(e, &QLineEdit::textChanged, this, [e](const QString& text) {
      if (!text.contains(u'"') && !text.contains(u'\'')) e->setProperty("acceptedText", text);
    });
    connect(e, &QLineEdit::textEdited, this,
            [this, e] { refuseQuotes(e, e->property("acceptedText").toString()); });
  }
}

void TFieldEditorPages::autoFitChanged(QCheckBox* box, QComboBox* behaviour) {
  behaviour->setEnabled(box->isChecked());
  QPalette palette = behaviour->palette();
  palette.setColor(QPalette::Base, box->isChecked()
                                       ? palette.color(QPalette::Active, QPalette::Base)
                                       : palette.color(QPalette::Button));
  behaviour->setPalette(palette);
}

void TFieldEditorPages::tableFormatChanged(QComboBox* format, QListWidget* options) {
  // The own table format applies every part of itself.
  const bool own = format->currentIndex() == 0;
  if (own) {
    const bool loading = m_loading;
    m_loading = true;
    for (int i = 0; i < options->count(); ++i) options->item(i)->setCheckState(Qt::Checked);
    m_loading = loading;
  }
  options->setEnabled(!own);
}

void TFieldEditorPages::formatAsChanged(int row) {
  if (row < 0) return;
  m_ui.sqlPages->setCurrentIndex(row);
  if (m_context.Current && m_context.Current->Type_ == ftSpecialSQL) {
    if (QTreeWidgetItem* item = m_context.Current->ListItem)
      item->setIcon(0, MergeFieldImage(6 + row));
    if (row == kFormatAsImage || row == kFormatAsText) {
      const bool loading = m_loading;
      m_loading = true;
      LoadHyperlink(m_ui, *m_context.Current, row);
      m_loading = loading;
    }
  }
}

void TFieldEditorPages::refuseStarPair(QLineEdit* edit) {
  WideString text = ws(edit->text());
  if (text.find(kStarPair) == WideString::npos) return;
  errorBox(TranslateToWide("The character combination \"\\*\" cannot be used."));
  WideString kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    kept += text[i];
    if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'*') ++i;
  }
  edit->setText(qs(kept));
  edit->end(false);
}

void TFieldEditorPages::refuseQuotes(QLineEdit* edit, const QString& before) {
  const QString text = edit->text();
  const char* what = text.contains(u'"')    ? "double quote character"
                     : text.contains(u'\'') ? "single quote character"
                                            : nullptr;
  if (!what) return;
  errorBox(TranslateFmtToWide("The %s cannot be used in this field.", {Translate(what)}));
  SetEditText(edit, before);
}

// ---- a field loaded and saved ----------------------------------------------------

void TFieldEditorPages::Load(TQDXMergeField& field) {
  const QScopedValueRollback<bool> loading(m_loading, true);
  // Parameters the type names and the field lacks start with their defaults.
  m_context.Fields.AddDefaultParameters();
  LoadFieldPage(m_ui, field, m_storedSql);
  // What a control does on its change, done too where the load left its row as it was.
  switch (field.Type_) {
    case ftSpecialOppProductTable:
      tableFormatChanged(m_ui.oppTableFormat, m_ui.oppOptions);
      autoFitChanged(m_ui.oppAutoFit, m_ui.oppAutoFitBehavior);
      break;
    case ftSpecialSQL:
      tableFormatChanged(m_ui.sqlTableFormat, m_ui.sqlOptions);
      autoFitChanged(m_ui.sqlAutoFit, m_ui.sqlAutoFitBehavior);
      m_ui.imageType->setEnabled(m_ui.imageSource->currentIndex() == 0);
      // The shown field's hyperlink comes with its Format As.
      formatAsChanged(m_ui.sqlFormatAs->currentIndex());
      break;
    default:
      break;
  }
}

bool TFieldEditorPages::Save(TQDXMergeField& field) {
  QLineEdit* identifier = nullptr;
  switch (field.Type_) {
    case ftRegular:
      identifier = m_ui.regIdentifier;
      break;
    case ftSpecialOppProductTable:
      identifier = m_ui.oppIdentifier;
      break;
    case ftSpecialSQL:
      identifier = m_ui.sqlIdentifier;
      break;
    case ftSpecialCustom:
      identifier = m_ui.customIdentifier;
      break;
    case ftOutlookSignature:
      identifier = m_ui.outlookIdentifier;
      break;
    case ftSpecialEmailOptions:
      // Edited with the template's e-mail options; never saved from here.
      return false;
  }
  if (!identifier || !checkIdentifier(identifier, static_cast<int>(field.Type_))) return false;
  SaveFieldPage(m_ui, field, m_storedSql);
  return true;
}

bool TFieldEditorPages::checkIdentifier(QLineEdit* edit, int page) {
  if (!edit->text().trimmed().isEmpty()) return true;
  errorBox(TranslateToWide("The field identifier cannot be empty."));
  m_context.Stack.setCurrentIndex(page);
  edit->setFocus();
  return false;
}

bool TFieldEditorPages::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == m_ui.regIdentifier) EditIdentifier();
    if (watched == m_ui.sql) EditSql();
  }
  return QObject::eventFilter(watched, event);
}

// ---- the sub-dialogs --------------------------------------------------------------

void TFieldEditorPages::EditIdentifier() {
  if (!m_context.Current || m_context.Current->Type_ != ftRegular) return;
  TFormEditID dialog(&m_context.Form);
  dialog.SetIdentifier(ws(m_ui.regIdentifier->text()));
  if (ShowModalFix(dialog) != QDialog::Accepted) return;
  m_ui.regIdentifier->setText(qs(WideTrim(dialog.GetIdentifier())));
}

void TFieldEditorPages::EditSql() {
  QLineEdit* view = m_ui.sql;
  WideString& stored = m_storedSql;
  TFormSQLEditor dialog(&m_context.Form);
  dialog.SetSQL(stored);
  dialog.SetMainTable(m_context.MainTable);
  if (ShowModalFix(dialog) != QDialog::Accepted) return;
  stored = dialog.GetSQL();
  view->setText(qs(LineBreaksToBlanks(stored)));
  view->setCursorPosition(0);
  m_context.UserChange();
}

void TFieldEditorPages::EditColumns(bool sqlPage, bool multiCurrency) {
  if (!m_context.Current) return;
  TQDXMergeField& field = *m_context.Current;
  if (!sqlPage) {
    m_multiCurrencyColumns = multiCurrency;
    m_ui.standardColumns->setChecked(!multiCurrency);
    m_ui.multiCurrencyColumns->setChecked(multiCurrency);
  }
  std::unique_ptr<TTableColumns>& list = multiCurrency ? field.Columns_MC : field.Columns;
  if (!list)
    list = sqlPage ? std::make_unique<TTableColumns>() : DefaultOppProductColumns(multiCurrency);
  TFormColumnEditor dialog(&m_context.Form);
  dialog.AutoFit = (sqlPage ? m_ui.sqlAutoFit : m_ui.oppAutoFit)->isChecked();
  dialog.setWindowTitle(sqlPage         ? tx("Edit Columns")
                        : multiCurrency ? tx("Edit Columns (Multi-Currency)")
                                        : tx("Edit Columns (Standard)"));
  dialog.HideFormatColumns = !sqlPage;
  dialog.SetColumns(*list);
  dialog.SetEditable(sqlPage);
  if (ShowModalFix(dialog) != QDialog::Accepted || !dialog.Modified) return;
  const bool keepKind = list->MultiCurrency;
  *list = dialog.Columns;
  list->MultiCurrency = keepKind;
  m_context.UserChange();
}

QMenu* TFieldEditorPages::parameterMenu(QLineEdit* edit) {
  m_parameterEdit = edit;
  return m_ui.parameters;
}

}  // namespace qdx
