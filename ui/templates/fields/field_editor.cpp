#include "ui/templates/fields/field_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <span>

#include "platform/base/convert.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "shared/merge_field_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/fields/column_editor.h"
#include "ui/templates/fields/edit_id.h"
#include "ui/templates/fields/merge_field_list.h"
#include "ui/templates/fields/sql_editor.h"

namespace qdx {

namespace {

constexpr int kHelpContext = 900;
constexpr int kWordMergeField = 59;
constexpr int kBlankPage = 6;
constexpr int kSqlTableFormatDefault = 35;
constexpr int kSqlFormatAsTable = 3;
constexpr int kFormatAsImage = 1;
constexpr int kFormatAsText = 4;
constexpr char16_t kWrittenVersion[] = u"6.2";
constexpr char16_t kStarPair[] = u"\\*";

// The eight apply options in the order of the option lists.
constexpr const char16_t* kApplyNames[] = {
    u"ApplyBorders",     u"ApplyColor",      u"ApplyFirstColumn", u"ApplyFont",
    u"ApplyHeadingRows", u"ApplyLastColumn", u"ApplyLastRow",     u"ApplyShading"};
constexpr const char* kApplyCaptions[] = {
    "Apply the border properties of the specified format",
    "Apply the color properties of the specified format",
    "Apply the first column properties of the specified format",
    "Apply the font properties of the specified format",
    "Apply the heading rows properties of the specified format",
    "Apply the last column properties of the specified format",
    "Apply the last row properties of the specified format",
    "Apply the shading properties of the specified format"};
constexpr const char* kFormatAsCaptions[] = {"Bulleted List", "Image", "Numbered List", "Table",
                                             "Text"};

WideString decimal(int value) {
  return utf8ToUtf16(std::to_string(value));
}

void errorBox(WideStringView text) {
  MessageBoxW(nullptr, WideString(text).c_str(), u"", MB_OK | MB_ICONERROR);
}

// ---- parameters of the current field ------------------------------------------

const WideString& valueOf(const TQDXMergeField& field, WideStringView name) {
  static const WideString empty;
  const TMergeFieldParameter* p = field.Parameters.FindByName(name);
  return p ? p->Value : empty;
}

int intOf(const TQDXMergeField& field, WideStringView name, int fallback) {
  int value = 0;
  return TryStrToInt(utf16ToUtf8(valueOf(field, name)), value) ? value : fallback;
}

// A parameter of the field's type is written with its table's wrap flag.
void setValue(TQDXMergeField& field, WideStringView name, WideStringView value) {
  TMergeFieldParameter* p = field.Parameters.FindByName(name);
  if (!p) {
    bool wrap = false;
    for (const TParameterRecord& row : MergeFieldParameters(field.Type_))
      if (name == row.Name) wrap = row.Wrap;
    p = &field.Parameters.Add(name, u"", wrap);
  }
  p->Value = value;
}
void setValue(TQDXMergeField& field, WideStringView name, int value) {
  setValue(field, name, decimal(value));
}

// A row of a combo box; a value outside its rows shows no row rather than failing.
void setRow(QComboBox* box, int row) {
  box->setCurrentIndex(row >= 0 && row < box->count() ? row : -1);
}
int rowOf(const QComboBox* box) {
  return std::max(box->currentIndex(), 0);
}

QComboBox* newCombo(const char* name) {
  auto* box = new QComboBox;
  box->setObjectName(QString::fromLatin1(name));
  return box;
}
QLineEdit* newEdit(const char* name, int maxLength = 0) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(name));
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}
QCheckBox* newCheck(const char* name, const char* caption) {
  auto* box = new QCheckBox(QString(caption));
  box->setObjectName(QString::fromLatin1(name));
  return box;
}
QListWidget* newOptions(const char* name) {
  auto* list = new QListWidget;
  list->setObjectName(QString::fromLatin1(name));
  for (const char* caption : kApplyCaptions) {
    auto* item = new QListWidgetItem(tx(caption), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  list->setFixedHeight(8 * list->sizeHintForRow(0) + 2 * list->frameWidth() + 2);
  return list;
}
TButtonEdit* newButtonEdit(const char* name, TGlyphType glyph) {
  auto* edit = new TButtonEdit;
  edit->setObjectName(QString::fromLatin1(name));
  edit->SetButtonGlyphType(glyph);
  return edit;
}

template <typename Row>
void fillCaptions(QComboBox* box, std::span<const Row> rows) {
  for (const Row& row : rows) box->addItem(qs(TranslateWide(row.Caption)));
}
void fillFormatTypes(QComboBox* box) {
  fillCaptions(box, std::span<const TFormatRecord>(kFormats));
}

QWidget* pageWith(const char* name, const char* title, QLayout* body) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  if (title) {
    auto* heading = new QLabel(QString(title));
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
  }
  layout->addLayout(body);
  layout->addStretch();
  return page;
}

QFormLayout* newForm() {
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setLabelAlignment(Qt::AlignLeft);
  return form;
}

// The text a new special field's code carries after the display text.
WideString newFieldCode(WideStringView caption, WideStringView name, WideStringView parameters) {
  return u"\"" + WideString(caption) +
         u"\" <QDXMergeField new=\"true\" source=\"QDXSPECIAL\" name=\"" + WideString(name) +
         u"\" calculated=\"false\" formatType=\"0\" formatString=\"\" version=\"" +
         kWrittenVersion + u"\">" + WideString(parameters) + u"</QDXMergeField>";
}

ComPtr<IDispatch> insertField(const ComPtr<IDispatch>& document, WideStringView text) {
  const LateBound doc(document);
  const Variant range = doc.object(u"Application").object(u"Selection").get(u"Range");
  LateBound(range).call(u"Collapse", {Variant(0)});  // wdCollapseEnd
  return doc.object(u"Fields")
      .call(u"Add", {range, Variant(kWordMergeField), Variant(WideString(text)), Variant(false)})
      .toDispatch();
}

}  // namespace

// The controls of the pages, named as the tests and the translator find them.
struct TFormFieldEditor::Pages {
  // Regular
  TButtonEdit* regIdentifier;
  QComboBox* regFormatType;
  QLineEdit* regFormatString;
  QLineEdit* regTextBefore;
  QLineEdit* regTextAfter;
  QComboBox* regSpecialFormat;
  QLabel* regTableLabel;
  QLineEdit* regTable;
  QLabel* regFieldLabel;
  QLineEdit* regField;
  QLineEdit* regCalculated;
  QLineEdit* regJoin;
  QCheckBox* regPreserve;
  // Opportunity-product table
  QLineEdit* oppIdentifier;
  QComboBox* oppTableFormat;
  QListWidget* oppOptions;
  QCheckBox* oppAutoFit;
  QComboBox* oppAutoFitBehavior;
  QLineEdit* oppSumText;
  QPushButton* oppColumns;
  QToolButton* oppColumnsArrow;
  QAction* standardColumns;
  QAction* multiCurrencyColumns;
  // SQL
  QLineEdit* sqlIdentifier;
  TButtonEdit* sql;
  QComboBox* sqlFormatAs;
  QStackedWidget* sqlPages;
  QComboBox* imageSource;
  QComboBox* imageType;
  TButtonEdit* imageLinkAddress;
  QComboBox* imageLinkTarget;
  TButtonEdit* imageLinkScreenTip;
  QComboBox* sqlTableFormat;
  QListWidget* sqlOptions;
  QCheckBox* sqlAutoFit;
  QComboBox* sqlAutoFitBehavior;
  QPushButton* sqlColumns;
  QComboBox* sqlFormatType;
  QLineEdit* sqlFormatString;
  QLineEdit* sqlTextBefore;
  QLineEdit* sqlTextAfter;
  QComboBox* sqlSpecialFormat;
  TButtonEdit* textLinkAddress;
  QComboBox* textLinkTarget;
  TButtonEdit* textLinkScreenTip;
  QCheckBox* sqlPreserve;
  // Custom, Outlook signature
  QLineEdit* customIdentifier;
  QLineEdit* outlookIdentifier;
  // E-mail options: shown, never saved
  QLineEdit* emailIdentifier;
  TButtonEdit* emailReplyTo;
  QComboBox* emailImportance;
  QComboBox* emailSensitivity;
  QComboBox* emailAddressType;
  QLineEdit* emailSql;
  QCheckBox* emailDeliveryReceipt;
  QCheckBox* emailReadReceipt;

  QMenu* parameters;
};

TFormFieldEditor::TFormFieldEditor(QWidget* owner)
    : QDialog(owner), m_ui(std::make_unique<Pages>()) {
  setObjectName(QStringLiteral("FormFieldEditor"));
  setWindowTitle(QStringLiteral("Ombrex CRM Mail Merge Field Editor"));
  setProperty("helpContext", kHelpContext);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);

  auto* left = new QWidget;
  buildList(left);
  m_pages = new QStackedWidget;
  m_pages->setObjectName(QStringLiteral("pcFieldTypes"));
  buildPages();

  m_ok = NewNamedButton(QStringLiteral("&OK"), QStringLiteral("btnOK"));
  m_cancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("btnCancel"));
  m_apply = NewNamedButton(QStringLiteral("&Apply"), QStringLiteral("btnApply"));
  m_help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("btnHelp"));
  m_ok->setDefault(true);
  m_apply->setEnabled(false);
  connect(m_ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  connect(m_apply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
  connect(m_help, &QPushButton::clicked, this, [this] { btnHelpClick(); });
  auto* buttons = NewButtonRow({m_ok, m_cancel, m_apply, m_help});

  auto* right = new QVBoxLayout;
  right->addWidget(m_pages, 1);
  right->addLayout(buttons);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(left);
  layout->addLayout(right, 1);

  TQDXTranslatorBase(this).TranslateForm();
  auto* dump = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F12), this);
  connect(dump, &QShortcut::activated, this, [this] { SaveFieldsXMLClick(); });

  connectChanges();
  m_pages->setCurrentIndex(kBlankPage);
  setFixedSize(sizeHint().expandedTo(QSize(760, 470)));
}

TFormFieldEditor::~TFormFieldEditor() = default;

void TFormFieldEditor::buildList(QWidget* panel) {
  m_remove = new QToolButton;
  m_remove->setObjectName(QStringLiteral("btnRemove"));
  m_remove->setText(QStringLiteral("Remove From Template"));
  m_remove->setToolButtonStyle(Qt::ToolButtonTextOnly);
  m_remove->setEnabled(false);
  connect(m_remove, &QToolButton::clicked, this, [this] { btnRemoveClick(); });

  m_list = new QTreeWidget;
  m_list->setObjectName(QStringLiteral("lvFields"));
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setAllColumnsShowFocus(true);
  m_list->setHeaderLabels(
      {QStringLiteral("Field"), QStringLiteral("Type"), QStringLiteral("Position")});
  m_list->setColumnWidth(0, 106);
  m_list->setColumnWidth(1, 100);
  m_list->setColumnWidth(2, 75);
  m_list->header()->setSectionsClickable(true);
  m_list->header()->setSortIndicatorShown(false);
  m_list->setFixedWidth(106 + 100 + 75 + 6);
  connect(m_list, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* next, QTreeWidgetItem* previous) {
            selectionChanging(next, previous);
          });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { lvFieldsDblClick(); });
  connect(m_list->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { headerClicked(column); });

  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_remove, 0, Qt::AlignLeft);
  layout->addWidget(m_list, 1);
}

void TFormFieldEditor::buildPages() {
  Pages& ui = *m_ui;
  ui.parameters = new QMenu(this);
  ui.parameters->setObjectName(QStringLiteral("PopupMenuParameters"));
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
  const auto linkEdit = [this](const char* name) {
    TButtonEdit* edit = newButtonEdit(name, gtTools);
    edit->OnButtonClick = [this](TButtonEdit* e) {
      parameterMenu(e)->popup(e->mapToGlobal(QPoint(0, e->height())));
    };
    return edit;
  };
  const auto hyperlinkGroup = [](const char* name, TButtonEdit* address, QComboBox* target,
                                 TButtonEdit* tip) {
    auto* group = new QGroupBox(QStringLiteral("Hyperlink"));
    group->setObjectName(QString::fromLatin1(name));
    auto* form = newForm();
    form->addRow(QStringLiteral("Address:"), address);
    form->addRow(QStringLiteral("Target:"), target);
    form->addRow(QStringLiteral("Screen Tip:"), tip);
    group->setLayout(form);
    return group;
  };

  // Regular
  ui.regIdentifier = newButtonEdit("edtRegIdentifier", gtElipses);
  ui.regIdentifier->setReadOnly(true);
  ui.regIdentifier->OnButtonClick = [this](TButtonEdit*) { editIdentifier(); };
  ui.regIdentifier->installEventFilter(this);
  ui.regFormatType = newCombo("cmbRegFormatType");
  fillFormatTypes(ui.regFormatType);
  ui.regFormatString = newEdit("edtRegFormatString");
  ui.regTextBefore = newEdit("edtRegTextBefore");
  ui.regTextAfter = newEdit("edtRegTextAfter");
  ui.regSpecialFormat = newCombo("cmbRegSpecialFormat");
  fillCaptions(ui.regSpecialFormat, std::span<const TSpecialFormatRecord>(kSpecialFormats));
  ui.regTableLabel = new QLabel(QStringLiteral("Table:"));
  ui.regTable = newEdit("edtRegTable");
  ui.regFieldLabel = new QLabel(QStringLiteral("Field:"));
  ui.regField = newEdit("edtRegField");
  ui.regCalculated = newEdit("edtRegCalculated");
  ui.regJoin = newEdit("edtRegJoin");
  for (QLineEdit* e : {ui.regTable, ui.regField, ui.regCalculated, ui.regJoin})
    DisableControlEditing(e);
  ui.regPreserve = newCheck("chkRegPreserve", "Preserve Character Formatting");
  {
    auto* form = newForm();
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
    m_pages->addWidget(pageWith("tsRegular", "Regular Mail Merge Field", form));
  }

  // Opportunity-product table
  ui.oppIdentifier = newEdit("edtOppIdentifier", 40);
  ui.oppTableFormat = newCombo("cmbOppTableFormat");
  fillCaptions(ui.oppTableFormat, std::span<const TTableFormatRecord>(kTableFormats));
  ui.oppOptions = newOptions("lstOppOptions");
  ui.oppAutoFit = newCheck("chkOppAutoFit", "Auto Fit");
  ui.oppAutoFitBehavior = newCombo("cmbOppAutoFitBehavior");
  fillCaptions(ui.oppAutoFitBehavior, std::span<const TAutoFitRecord>(kAutoFits));
  ui.oppSumText = newEdit("edtOppSumText");
  ui.oppColumns =
      NewNamedButton(QStringLiteral("&Edit Table Columns..."), QStringLiteral("btnOppColumns"));
  ui.oppColumnsArrow = new QToolButton;
  ui.oppColumnsArrow->setObjectName(QStringLiteral("btnOppColumnsArrow"));
  ui.oppColumnsArrow->setArrowType(Qt::DownArrow);
  ui.oppColumnsArrow->setPopupMode(QToolButton::InstantPopup);
  {
    auto* menu = new QMenu(ui.oppColumnsArrow);
    menu->setObjectName(QStringLiteral("PopupMenuColumns"));
    ui.standardColumns = menu->addAction(QStringLiteral("&Standard Columns"));
    ui.standardColumns->setObjectName(QStringLiteral("itmStandardColumns"));
    ui.multiCurrencyColumns = menu->addAction(QStringLiteral("&Multi-Currency Columns"));
    ui.multiCurrencyColumns->setObjectName(QStringLiteral("itmMultiCurrencyColumns"));
    for (QAction* a : {ui.standardColumns, ui.multiCurrencyColumns}) a->setCheckable(true);
    ui.standardColumns->setChecked(true);
    connect(ui.standardColumns, &QAction::triggered, this, [this] { editColumns(false, false); });
    connect(ui.multiCurrencyColumns, &QAction::triggered, this,
            [this] { editColumns(false, true); });
    ui.oppColumnsArrow->setMenu(menu);
  }
  connect(ui.oppColumns, &QPushButton::clicked, this,
          [this] { editColumns(false, m_multiCurrencyColumns); });
  {
    auto* form = newForm();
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
    m_pages->addWidget(pageWith("tsOppProduct", "Opportunity Product Mail Merge Field", form));
  }

  // SQL with its inner pages in FormatAs order
  ui.sqlIdentifier = newEdit("edtSqlIdentifier", 40);
  ui.sql = newButtonEdit("edtSql", gtElipses);
  ui.sql->setReadOnly(true);
  ui.sql->OnButtonClick = [this](TButtonEdit*) { editSql(m_ui->sql, m_storedSql); };
  ui.sql->installEventFilter(this);
  ui.sqlFormatAs = newCombo("cmbSqlFormatAs");
  for (const char* caption : kFormatAsCaptions) ui.sqlFormatAs->addItem(tx(caption));
  ui.sqlPages = new QStackedWidget;
  ui.sqlPages->setObjectName(QStringLiteral("pcSqlFormat"));
  ui.sqlPages->addWidget(pageWith("tsSqlBullList", nullptr, new QVBoxLayout));
  ui.imageSource = newCombo("cmbImageSource");
  ui.imageSource->addItems(
      {tx("Image blob data"), tx("Fully-qualified path and file name of an image")});
  ui.imageType = newCombo("cmbImageType");
  fillCaptions(ui.imageType, std::span<const TImageRecord>(kImageTypes));
  ui.imageLinkAddress = linkEdit("edtImageLinkAddress");
  ui.imageLinkTarget = newCombo("cmbImageLinkTarget");
  fillCaptions(ui.imageLinkTarget, std::span<const THyperLinkRecord>(kHyperLinkTargets));
  ui.imageLinkScreenTip = linkEdit("edtImageLinkScreenTip");
  {
    auto* form = newForm();
    form->addRow(QStringLiteral("Query Returns:"), ui.imageSource);
    form->addRow(QStringLiteral("Image Type:"), ui.imageType);
    auto* body = new QVBoxLayout;
    body->addLayout(form);
    body->addWidget(hyperlinkGroup("gbImageLink", ui.imageLinkAddress, ui.imageLinkTarget,
                                   ui.imageLinkScreenTip));
    ui.sqlPages->addWidget(pageWith("tsSqlImage", nullptr, body));
  }
  ui.sqlPages->addWidget(pageWith("tsSqlNumList", nullptr, new QVBoxLayout));
  ui.sqlTableFormat = newCombo("cmbSqlTableFormat");
  fillCaptions(ui.sqlTableFormat, std::span<const TTableFormatRecord>(kTableFormats));
  ui.sqlOptions = newOptions("lstSqlOptions");
  ui.sqlAutoFit = newCheck("chkSqlAutoFit", "Auto Fit");
  ui.sqlAutoFitBehavior = newCombo("cmbSqlAutoFitBehavior");
  fillCaptions(ui.sqlAutoFitBehavior, std::span<const TAutoFitRecord>(kAutoFits));
  ui.sqlColumns =
      NewNamedButton(QStringLiteral("&Edit Table Columns..."), QStringLiteral("btnSqlColumns"));
  connect(ui.sqlColumns, &QPushButton::clicked, this, [this] { editColumns(true, false); });
  {
    auto* form = newForm();
    form->addRow(QStringLiteral("Table Format:"), ui.sqlTableFormat);
    form->addRow(QStringLiteral("Options:"), ui.sqlOptions);
    auto* fit = new QHBoxLayout;
    fit->addWidget(ui.sqlAutoFit);
    fit->addWidget(ui.sqlAutoFitBehavior, 1);
    form->addRow(QString(), fit);
    form->addRow(QString(), ui.sqlColumns);
    ui.sqlPages->addWidget(pageWith("tsSqlTable", nullptr, form));
  }
  ui.sqlFormatType = newCombo("cmbSqlFormatType");
  fillFormatTypes(ui.sqlFormatType);
  ui.sqlFormatString = newEdit("edtSqlFormatString");
  ui.sqlTextBefore = newEdit("edtSqlTextBefore");
  ui.sqlTextAfter = newEdit("edtSqlTextAfter");
  ui.sqlSpecialFormat = newCombo("cmbSqlSpecialFormat");
  fillCaptions(ui.sqlSpecialFormat, std::span<const TSpecialFormatRecord>(kSpecialFormats));
  ui.textLinkAddress = linkEdit("edtTextLinkAddress");
  ui.textLinkTarget = newCombo("cmbTextLinkTarget");
  fillCaptions(ui.textLinkTarget, std::span<const THyperLinkRecord>(kHyperLinkTargets));
  ui.textLinkScreenTip = linkEdit("edtTextLinkScreenTip");
  ui.sqlPreserve = newCheck("chkSqlPreserve", "Preserve Character Formatting");
  ui.sqlPreserve->setVisible(false);
  {
    auto* form = newForm();
    form->addRow(QStringLiteral("Format Type:"), ui.sqlFormatType);
    form->addRow(QStringLiteral("Format String:"), ui.sqlFormatString);
    form->addRow(QStringLiteral("Text Before:"), ui.sqlTextBefore);
    form->addRow(QStringLiteral("Text After:"), ui.sqlTextAfter);
    form->addRow(QStringLiteral("Special Format:"), ui.sqlSpecialFormat);
    auto* body = new QVBoxLayout;
    body->addLayout(form);
    body->addWidget(
        hyperlinkGroup("gbTextLink", ui.textLinkAddress, ui.textLinkTarget, ui.textLinkScreenTip));
    ui.sqlPages->addWidget(pageWith("tsSqlText", nullptr, body));
  }
  {
    auto* form = newForm();
    form->addRow(QStringLiteral("Field Identifier:"), ui.sqlIdentifier);
    form->addRow(QStringLiteral("SQL:"), ui.sql);
    form->addRow(QStringLiteral("Format As:"), ui.sqlFormatAs);
    auto* body = new QVBoxLayout;
    body->addLayout(form);
    body->addWidget(ui.sqlPages);
    m_pages->addWidget(pageWith("tsSQL", "SQL Mail Merge Field", body));
  }

  // Custom
  ui.customIdentifier = newEdit("edtCustomIdentifier", 40);
  {
    auto* form = newForm();
    form->addRow(QStringLiteral("Field Identifier:"), ui.customIdentifier);
    auto* note = new QLabel(QStringLiteral(
        "Custom field identifiers must be handled by the host's script in response to the "
        "merge engine's OnCustomFieldName event (Sub MailMergeEngine_OnCustomFieldName in "
        "QdxClient\\jscript\\MailMerge.vbs)."));
    note->setObjectName(QStringLiteral("lblCustomNote"));
    note->setWordWrap(true);
    auto* body = new QVBoxLayout;
    body->addLayout(form);
    body->addWidget(note);
    m_pages->addWidget(pageWith("tsCustom", "Custom Mail Merge Field", body));
  }

  // Outlook signature
  ui.outlookIdentifier = newEdit("edtOutlookIdentifier", 40);
  {
    auto* form = newForm();
    form->addRow(QStringLiteral("Field Identifier:"), ui.outlookIdentifier);
    m_pages->addWidget(pageWith("tsOutlook", "Outlook Signature Mail Merge Field", form));
  }

  // E-mail options: its settings are edited with the template's e-mail options, so the
  // page only shows them, greyed under its note.
  ui.emailIdentifier = newEdit("edtEmailIdentifier");
  ui.emailReplyTo = newButtonEdit("edtEmailReplyTo", gtWab);
  ui.emailImportance = newCombo("cmbEmailImportance");
  fillCaptions(ui.emailImportance, std::span<const TEmailImportanceRecord>(kEmailImportances));
  ui.emailSensitivity = newCombo("cmbEmailSensitivity");
  fillCaptions(ui.emailSensitivity, std::span<const TEmailSensitivityRecord>(kEmailSensitivities));
  ui.emailAddressType = newCombo("cmbEmailAddressType");
  ui.emailAddressType->addItems(
      {tx("Use the CONTACT.EMAIL address"), tx("Use the CONTACT.SECONDARYEMAIL address"),
       tx("Use the CONTACT.EMAIL3 address"), tx("Specify address based on SQL")});
  ui.emailSql = newEdit("edtEmailSql");
  ui.emailDeliveryReceipt = newCheck("chkEmailDeliveryReceipt", "Request a delivery receipt");
  ui.emailReadReceipt = newCheck("chkEmailReadReceipt", "Request a read receipt");
  {
    auto* form = newForm();
    form->addRow(QStringLiteral("Field Identifier:"), ui.emailIdentifier);
    auto* notUsed = new QGroupBox(QStringLiteral("Not Used - See fEmailOptions"));
    notUsed->setObjectName(QStringLiteral("pnlNotUsed"));
    notUsed->setEnabled(false);
    auto* covered = newForm();
    covered->addRow(QStringLiteral("Reply To:"), ui.emailReplyTo);
    covered->addRow(QStringLiteral("Importance:"), ui.emailImportance);
    covered->addRow(QStringLiteral("Sensitivity:"), ui.emailSensitivity);
    covered->addRow(QStringLiteral("Contact E-mail Address:"), ui.emailAddressType);
    covered->addRow(QStringLiteral("SQL:"), ui.emailSql);
    covered->addRow(QString(), ui.emailDeliveryReceipt);
    covered->addRow(QString(), ui.emailReadReceipt);
    notUsed->setLayout(covered);
    auto* body = new QVBoxLayout;
    body->addLayout(form);
    body->addWidget(notUsed);
    m_pages->addWidget(pageWith("tsEmail", "E-mail Options Mail Merge Field", body));
  }

  m_pages->addWidget(pageWith("tsBlank", nullptr, new QVBoxLayout));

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

void TFormFieldEditor::connectChanges() {
  Pages& ui = *m_ui;
  const auto change = [this] { userChange(); };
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
          [this] { autoFitChanged(m_ui->oppAutoFit, m_ui->oppAutoFitBehavior); });
  connect(ui.sqlAutoFit, &QCheckBox::toggled, this,
          [this] { autoFitChanged(m_ui->sqlAutoFit, m_ui->sqlAutoFitBehavior); });
  connect(ui.oppTableFormat, &QComboBox::currentIndexChanged, this,
          [this] { tableFormatChanged(m_ui->oppTableFormat, m_ui->oppOptions); });
  connect(ui.sqlTableFormat, &QComboBox::currentIndexChanged, this,
          [this] { tableFormatChanged(m_ui->sqlTableFormat, m_ui->sqlOptions); });
  connect(ui.sqlFormatAs, &QComboBox::currentIndexChanged, this,
          [this](int row) { formatAsChanged(row); });
  connect(ui.imageSource, &QComboBox::currentIndexChanged, this,
          [this](int row) { m_ui->imageType->setEnabled(row == 0); });
  connect(ui.emailAddressType, &QComboBox::currentIndexChanged, this,
          [this](int row) { m_ui->emailSql->setEnabled(row == 3); });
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

// ---- change tracking ------------------------------------------------------------

void TFormFieldEditor::userChange() {
  if (m_loading || m_applying || !m_current) return;
  m_current->Modified = true;
  setPending(true);
}

void TFormFieldEditor::setPending(bool on) {
  m_pending = on;
  m_apply->setEnabled(on);
}

void TFormFieldEditor::autoFitChanged(QCheckBox* box, QComboBox* behaviour) {
  behaviour->setEnabled(box->isChecked());
  QPalette palette = behaviour->palette();
  palette.setColor(QPalette::Base, box->isChecked()
                                       ? palette.color(QPalette::Active, QPalette::Base)
                                       : palette.color(QPalette::Button));
  behaviour->setPalette(palette);
}

void TFormFieldEditor::tableFormatChanged(QComboBox* format, QListWidget* options) {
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

void TFormFieldEditor::formatAsChanged(int row) {
  if (row < 0) return;
  m_ui->sqlPages->setCurrentIndex(row);
  if (m_current && m_current->Type_ == ftSpecialSQL) {
    if (QTreeWidgetItem* item = m_current->ListItem) item->setIcon(0, MergeFieldImage(6 + row));
    if (row == kFormatAsImage || row == kFormatAsText) {
      const bool loading = m_loading;
      m_loading = true;
      loadHyperlink(*m_current, row);
      m_loading = loading;
    }
  }
}

void TFormFieldEditor::refuseStarPair(QLineEdit* edit) {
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

void TFormFieldEditor::refuseQuotes(QLineEdit* edit, const QString& before) {
  const QString text = edit->text();
  const char* what = text.contains(u'"')    ? "double quote character"
                     : text.contains(u'\'') ? "single quote character"
                                            : nullptr;
  if (!what) return;
  errorBox(TranslateFmtToWide("The %s cannot be used in this field.", {Translate(what)}));
  edit->setText(before);
}

// ---- the list -------------------------------------------------------------------

void TFormFieldEditor::FillListView() {
  {
    const QSignalBlocker block(m_list);
    ::qdx::FillListView(m_fields, *m_list);
  }
  sortList();
  showField(MergeFieldOfListItem(m_list->currentItem()));
}

void TFormFieldEditor::selectionChanging(QTreeWidgetItem* next, QTreeWidgetItem* previous) {
  TQDXMergeField* field = MergeFieldOfListItem(next);
  if (m_closing || (field && field == m_current)) return;
  if (m_current && previous && MergeFieldOfListItem(previous) == m_current &&
      !allowSelectionChange()) {
    // The current row stays: put the selection back without asking again.
    const QSignalBlocker block(m_list);
    m_list->setCurrentItem(previous);
    previous->setSelected(true);
    return;
  }
  showField(field);
}

bool TFormFieldEditor::allowSelectionChange() {
  if (!m_pending || m_list->topLevelItemCount() <= 1) return true;
  if (m_refuseNext) {
    m_refuseNext = false;
    return false;
  }
  const WideString question = TranslateFmtToWide(
      "You have modified one or more properties of the \"%s\" field. Do you want to save your "
      "changes?",
      {m_current->Caption});
  switch (MessageBoxW(nullptr, question.c_str(), u"", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
      if (ApplyChanges()) return true;
      m_refuseNext = true;
      return false;
    case IDNO:
      setPending(false);
      return true;
    default:
      m_refuseNext = true;
      return false;
  }
}

void TFormFieldEditor::showField(TQDXMergeField* field) {
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  m_current = field;
  if (field) {
    m_anySelected = true;
    if (field->WordField) field->SelectWordField();
    showPageOf(field);
    m_loading = true;
    try {
      loadField(*field);
    } catch (...) {
      m_loading = false;
      setUpdatesEnabled(updates);
      throw;
    }
    m_loading = false;
    if (!m_firstSelection) {
      m_firstSelection = true;
      setPending(false);
    }
  } else if (!(m_anySelected && m_fields.Count() == 1)) {
    m_pages->setCurrentIndex(kBlankPage);
  }
  m_remove->setEnabled(m_list->currentItem() != nullptr);
  setUpdatesEnabled(updates);
}

void TFormFieldEditor::showPageOf(const TQDXMergeField* field) {
  m_pages->setCurrentIndex(field ? static_cast<int>(field->Type_) : kBlankPage);
}

void TFormFieldEditor::headerClicked(int column) {
  m_sortColumn = column;
  m_sortAscending = !m_sortAscending;
  sortList();
}

void TFormFieldEditor::sortList() {
  const QSignalBlocker block(m_list);
  QTreeWidgetItem* current = m_list->currentItem();
  std::vector<QTreeWidgetItem*> rows;
  while (m_list->topLevelItemCount() > 0) rows.push_back(m_list->takeTopLevelItem(0));
  const int column = m_sortColumn;
  const bool ascending = m_sortAscending;
  std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    const int order = column == 2 ? a->text(2).toInt() - b->text(2).toInt()
                                  : QString::compare(a->text(column), b->text(column));
    return ascending ? order < 0 : order > 0;
  });
  for (QTreeWidgetItem* row : rows) m_list->addTopLevelItem(row);
  if (current) {
    m_list->setCurrentItem(current);
    current->setSelected(true);
  }
}

// ---- loading and saving a field ---------------------------------------------------

void TFormFieldEditor::loadField(TQDXMergeField& field) {
  Pages& ui = *m_ui;
  // Parameters the type names and the field lacks start with their defaults.
  m_fields.AddDefaultParameters();
  const QString caption = qs(field.Caption);
  const auto loadOptions = [&](QListWidget* options) {
    for (int i = 0; i < 8; ++i)
      options->item(i)->setCheckState(intOf(field, kApplyNames[i], 1) != 0 ? Qt::Checked
                                                                           : Qt::Unchecked);
  };
  switch (field.Type_) {
    case ftRegular: {
      ui.regIdentifier->setText(caption);
      ui.regTable->setText(qs(WideUpperCase(field.Source)));
      ui.regField->setText(qs(field.Name));
      const bool joined = !field.JoinXML.empty();
      ui.regJoin->setText(joined ? tx("Yes") : tx("No"));
      ui.regCalculated->setText(field.Calculated ? tx("Yes") : tx("No"));
      setRow(ui.regFormatType, static_cast<int>(field.FormatType));
      ui.regFormatString->setText(qs(field.FormatString));
      ui.regTextBefore->setText(qs(valueOf(field, u"TextBefore")));
      ui.regTextAfter->setText(qs(valueOf(field, u"TextAfter")));
      setRow(ui.regSpecialFormat, intOf(field, u"SpecialFormat", 0));
      ui.regPreserve->setChecked(intOf(field, u"PreserveFormatting", 0) != 0);
      ui.regTableLabel->setText(joined ? tx("Main Table:") : tx("Table:"));
      ui.regFieldLabel->setText(joined && !field.Calculated ? tx("Key Field:") : tx("Field:"));
      break;
    }
    case ftSpecialOppProductTable:
      ui.oppIdentifier->setText(caption);
      setRow(ui.oppTableFormat, intOf(field, u"TableFormat", 0));
      loadOptions(ui.oppOptions);
      tableFormatChanged(ui.oppTableFormat, ui.oppOptions);
      ui.oppAutoFit->setChecked(intOf(field, u"AutoFit", 0) != 0);
      autoFitChanged(ui.oppAutoFit, ui.oppAutoFitBehavior);
      setRow(ui.oppAutoFitBehavior, intOf(field, u"AutoFitBehavior", 0));
      setValue(field, u"DefaultTableBehavior", 0);
      ui.oppSumText->setText(qs(valueOf(field, u"SumText")));
      if (!field.Columns) field.SetColumns(DefaultOppProductColumns(false));
      if (!field.Columns_MC) field.SetColumns_MC(DefaultOppProductColumns(true));
      break;
    case ftSpecialSQL: {
      ui.sqlIdentifier->setText(caption);
      setRow(ui.sqlFormatType, static_cast<int>(field.FormatType));
      ui.sqlFormatString->setText(qs(field.FormatString));
      m_storedSql = valueOf(field, u"SQL");
      ui.sql->setText(qs(LineBreaksToBlanks(m_storedSql)));
      ui.sql->setCursorPosition(0);
      setRow(ui.sqlTableFormat, intOf(field, u"TableFormat", kSqlTableFormatDefault));
      loadOptions(ui.sqlOptions);
      tableFormatChanged(ui.sqlTableFormat, ui.sqlOptions);
      ui.sqlAutoFit->setChecked(intOf(field, u"AutoFit", 0) != 0);
      autoFitChanged(ui.sqlAutoFit, ui.sqlAutoFitBehavior);
      setRow(ui.sqlAutoFitBehavior, intOf(field, u"AutoFitBehavior", 0));
      setValue(field, u"DefaultTableBehavior", 0);
      setRow(ui.imageSource, intOf(field, u"ImageSource", 0));
      ui.imageType->setEnabled(ui.imageSource->currentIndex() == 0);
      setRow(ui.imageType, intOf(field, u"ImageType", 4));
      ui.sqlTextBefore->setText(qs(valueOf(field, u"TextBefore")));
      ui.sqlTextAfter->setText(qs(valueOf(field, u"TextAfter")));
      setRow(ui.sqlSpecialFormat, intOf(field, u"SpecialFormat", 0));
      ui.sqlPreserve->setChecked(intOf(field, u"PreserveFormatting", 0) != 0);
      if (!field.Columns) field.SetColumns(std::make_unique<TTableColumns>());
      const int formatAs = intOf(field, u"FormatAs", kSqlFormatAsTable);
      setRow(ui.sqlFormatAs, formatAs);
      formatAsChanged(ui.sqlFormatAs->currentIndex());
      loadHyperlink(field, formatAs);
      break;
    }
    case ftSpecialCustom:
      ui.customIdentifier->setText(caption);
      break;
    case ftOutlookSignature:
      ui.outlookIdentifier->setText(caption);
      break;
    case ftSpecialEmailOptions:
      ui.emailIdentifier->setText(caption);
      ui.emailReplyTo->setText(qs(valueOf(field, u"EmailReplyToName")));
      ui.emailReplyTo->setProperty("replyToType", intOf(field, u"EmailReplyToType", 0));
      ui.emailReplyTo->setProperty("replyToAddress", qs(valueOf(field, u"EmailReplyToAddress")));
      setRow(ui.emailImportance, intOf(field, u"EmailImportance", 1));
      setRow(ui.emailSensitivity, intOf(field, u"EmailSensitivity", 0));
      setRow(ui.emailAddressType, intOf(field, u"EmailAddressType", 0));
      ui.emailSql->setText(qs(LineBreaksToBlanks(valueOf(field, u"EmailAddressSQL"))));
      ui.emailDeliveryReceipt->setChecked(intOf(field, u"EmailDeliveryReceipt", 0) != 0);
      ui.emailReadReceipt->setChecked(intOf(field, u"EmailReadReceipt", 0) != 0);
      break;
  }
}

void TFormFieldEditor::loadHyperlink(const TQDXMergeField& field, int formatAs) {
  if (formatAs != kFormatAsImage && formatAs != kFormatAsText) return;
  const bool image = formatAs == kFormatAsImage;
  (image ? m_ui->imageLinkAddress : m_ui->textLinkAddress)
      ->setText(qs(valueOf(field, u"HyperLinkAddress")));
  setRow(image ? m_ui->imageLinkTarget : m_ui->textLinkTarget, intOf(field, u"HyperLinkTarget", 0));
  (image ? m_ui->imageLinkScreenTip : m_ui->textLinkScreenTip)
      ->setText(qs(valueOf(field, u"HyperLinkScreenTip")));
}

void TFormFieldEditor::saveHyperlink(TQDXMergeField& field, int formatAs) {
  if (formatAs != kFormatAsImage && formatAs != kFormatAsText) return;
  const bool image = formatAs == kFormatAsImage;
  setValue(field, u"HyperLinkAddress",
           ws((image ? m_ui->imageLinkAddress : m_ui->textLinkAddress)->text()));
  setValue(field, u"HyperLinkTarget", rowOf(image ? m_ui->imageLinkTarget : m_ui->textLinkTarget));
  setValue(field, u"HyperLinkScreenTip",
           ws((image ? m_ui->imageLinkScreenTip : m_ui->textLinkScreenTip)->text()));
}

bool TFormFieldEditor::CheckIdentifier(QLineEdit* edit, int page) {
  if (!edit->text().trimmed().isEmpty()) return true;
  errorBox(TranslateToWide("The field identifier cannot be empty."));
  m_pages->setCurrentIndex(page);
  edit->setFocus();
  return false;
}

bool TFormFieldEditor::saveField(TQDXMergeField& field) {
  Pages& ui = *m_ui;
  const int page = static_cast<int>(field.Type_);
  const auto identifier = [](QLineEdit* edit) { return WideTrim(ws(edit->text())); };
  const auto saveOptions = [&](QListWidget* options) {
    for (int i = 0; i < 8; ++i)
      setValue(field, kApplyNames[i], options->item(i)->checkState() == Qt::Checked ? 1 : 0);
  };
  switch (field.Type_) {
    case ftRegular:
      if (!CheckIdentifier(ui.regIdentifier, page)) return false;
      field.Caption = identifier(ui.regIdentifier);
      field.FormatType = static_cast<TFormatType>(rowOf(ui.regFormatType));
      field.FormatString = WideTrim(ws(ui.regFormatString->text()));
      setValue(field, u"TextBefore", ws(ui.regTextBefore->text()));
      setValue(field, u"TextAfter", ws(ui.regTextAfter->text()));
      setValue(field, u"SpecialFormat", rowOf(ui.regSpecialFormat));
      setValue(field, u"PreserveFormatting", ui.regPreserve->isChecked() ? 1 : 0);
      return true;
    case ftSpecialOppProductTable:
      if (!CheckIdentifier(ui.oppIdentifier, page)) return false;
      field.Caption = identifier(ui.oppIdentifier);
      setValue(field, u"TableFormat", rowOf(ui.oppTableFormat));
      saveOptions(ui.oppOptions);
      setValue(field, u"AutoFit", ui.oppAutoFit->isChecked() ? 1 : 0);
      setValue(field, u"AutoFitBehavior", rowOf(ui.oppAutoFitBehavior));
      setValue(field, u"DefaultTableBehavior", 0);
      if (!field.Columns) field.SetColumns(DefaultOppProductColumns(false));
      if (!field.Columns_MC) field.SetColumns_MC(DefaultOppProductColumns(true));
      setValue(field, u"Columns", field.Columns->GetXML());
      setValue(field, u"Columns_MC", field.Columns_MC->GetXML());
      setValue(field, u"SumText", ws(ui.oppSumText->text()));
      return true;
    case ftSpecialSQL: {
      if (!CheckIdentifier(ui.sqlIdentifier, page)) return false;
      field.Caption = identifier(ui.sqlIdentifier);
      field.FormatType = static_cast<TFormatType>(rowOf(ui.sqlFormatType));
      field.FormatString = WideTrim(ws(ui.sqlFormatString->text()));
      setValue(field, u"SQL", WideTrim(m_storedSql));
      const int formatAs = rowOf(ui.sqlFormatAs);
      setValue(field, u"FormatAs", formatAs);
      setValue(field, u"TableFormat", rowOf(ui.sqlTableFormat));
      saveOptions(ui.sqlOptions);
      setValue(field, u"AutoFit", ui.sqlAutoFit->isChecked() ? 1 : 0);
      setValue(field, u"AutoFitBehavior", rowOf(ui.sqlAutoFitBehavior));
      setValue(field, u"DefaultTableBehavior", 0);
      setValue(field, u"ImageSource", rowOf(ui.imageSource));
      setValue(field, u"ImageType", rowOf(ui.imageType));
      if (!field.Columns) field.SetColumns(std::make_unique<TTableColumns>());
      setValue(field, u"Columns", field.Columns->GetXML());
      setValue(field, u"TextBefore", ws(ui.sqlTextBefore->text()));
      setValue(field, u"TextAfter", ws(ui.sqlTextAfter->text()));
      setValue(field, u"SpecialFormat", rowOf(ui.sqlSpecialFormat));
      setValue(field, u"PreserveFormatting", ui.sqlPreserve->isChecked() ? 1 : 0);
      saveHyperlink(field, formatAs);
      return true;
    }
    case ftSpecialCustom:
      if (!CheckIdentifier(ui.customIdentifier, page)) return false;
      field.Caption = identifier(ui.customIdentifier);
      field.Parameters.Clear();
      field.Parameters.Add(u"FieldName", field.Caption, true);
      return true;
    case ftOutlookSignature:
      if (!CheckIdentifier(ui.outlookIdentifier, page)) return false;
      field.Caption = identifier(ui.outlookIdentifier);
      return true;
    case ftSpecialEmailOptions:
      // Edited with the template's e-mail options; never saved from here.
      return false;
  }
  return false;
}

bool TFormFieldEditor::ApplyChanges() {
  if (!m_current) return false;
  m_applying = true;
  bool saved = false;
  try {
    saved = saveField(*m_current);
  } catch (...) {
    m_applying = false;
    throw;
  }
  m_applying = false;
  if (!saved) return false;
  setPending(false);
  if (QTreeWidgetItem* row = m_current->ListItem; row && ws(row->text(0)) != m_current->Caption) {
    row->setText(0, qs(m_current->Caption));
    sortList();
  }
  return true;
}

// ---- the sub-dialogs --------------------------------------------------------------

void TFormFieldEditor::editIdentifier() {
  if (!m_current || m_current->Type_ != ftRegular) return;
  TFormEditID dialog(this);
  dialog.SetIdentifier(ws(m_ui->regIdentifier->text()));
  if (ShowModalFix(dialog) != QDialog::Accepted) return;
  m_ui->regIdentifier->setText(qs(WideTrim(dialog.GetIdentifier())));
}

void TFormFieldEditor::editSql(QLineEdit* view, WideString& stored) {
  TFormSQLEditor dialog(this);
  dialog.SetSQL(stored);
  dialog.SetMainTable(MainTable);
  if (ShowModalFix(dialog) != QDialog::Accepted) return;
  stored = dialog.GetSQL();
  view->setText(qs(LineBreaksToBlanks(stored)));
  view->setCursorPosition(0);
  userChange();
}

void TFormFieldEditor::editColumns(bool sqlPage, bool multiCurrency) {
  if (!m_current) return;
  TQDXMergeField& field = *m_current;
  if (!sqlPage) {
    m_multiCurrencyColumns = multiCurrency;
    m_ui->standardColumns->setChecked(!multiCurrency);
    m_ui->multiCurrencyColumns->setChecked(multiCurrency);
  }
  std::unique_ptr<TTableColumns>& list = multiCurrency ? field.Columns_MC : field.Columns;
  if (!list)
    list = sqlPage ? std::make_unique<TTableColumns>() : DefaultOppProductColumns(multiCurrency);
  TFormColumnEditor dialog(this);
  dialog.AutoFit = (sqlPage ? m_ui->sqlAutoFit : m_ui->oppAutoFit)->isChecked();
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
  userChange();
}

QMenu* TFormFieldEditor::parameterMenu(QLineEdit* edit) {
  m_parameterEdit = edit;
  return m_ui->parameters;
}

// ---- commands -----------------------------------------------------------------------

void TFormFieldEditor::btnApplyClick() {
  ApplyChanges();
}

void TFormFieldEditor::btnOKClick() {
  // An apply that fails keeps the dialog open: closing would lose the user's other
  // changes to the field. E-mail options never save and must not hold the dialog.
  if (m_current && m_current->Modified && !ApplyChanges() &&
      m_current->Type_ != ftSpecialEmailOptions)
    return;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = m_list->topLevelItem(i);
    const TQDXMergeField* field = MergeFieldOfListItem(row);
    if (!field || field->Type_ != ftSpecialSQL) continue;
    const WideString sql = WideTrim(valueOf(*field, u"SQL"));
    const char* problem = nullptr;
    if (sql.empty())
      problem = "There is one or more Ombrex CRM SQL field where the SQL has not been defined.";
    else if (!WideUpperCase(sql).starts_with(u"SELECT"))
      problem =
          "There is one or more Ombrex CRM SQL field where something other than a SELECT "
          "statement has been used.";
    if (!problem) continue;
    errorBox(TranslateToWide(problem));
    m_list->setFocus();
    if (!m_pending) {
      m_list->setCurrentItem(row);
      row->setSelected(true);
    }
    return;
  }
  m_fields.UpdateModifiedFields();
  m_fields.DeleteMarkedFields();
  m_closing = true;
  accept();
}

void TFormFieldEditor::btnCancelClick() {
  m_fields.DeleteNewFields();
  m_closing = true;
  reject();
}

void TFormFieldEditor::btnRemoveClick() {
  QTreeWidgetItem* row = m_list->currentItem();
  TQDXMergeField* field = MergeFieldOfListItem(row);
  if (!field) return;
  if (MessageBoxW(nullptr, TranslateToWide("Are you sure you want to remove this field?").c_str(),
                  u"", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  field->MarkedForDeletion = true;
  field->ListItem = nullptr;
  // The removed field's pending change goes with it.
  m_current = nullptr;
  setPending(false);
  delete row;
  if (QTreeWidgetItem* next = m_list->currentItem()) {
    next->setSelected(true);
    if (MergeFieldOfListItem(next) != m_current) showField(MergeFieldOfListItem(next));
  } else {
    m_pages->setCurrentIndex(kBlankPage);
  }
  m_remove->setEnabled(m_list->currentItem() != nullptr);
}

void TFormFieldEditor::btnHelpClick() {
  ShowHelpFor(this, kHelpContext);
}

void TFormFieldEditor::lvFieldsDblClick() {
  switch (m_pages->currentIndex()) {
    case ftRegular:
      editIdentifier();
      break;
    case ftSpecialSQL:
      editSql(m_ui->sql, m_storedSql);
      break;
    case ftSpecialOppProductTable:
      editColumns(false, false);
      break;
    default:
      break;
  }
}

void TFormFieldEditor::SaveFieldsXMLClick() {
  const std::filesystem::path folder = tempFolder() / "XML Merge Fields";
  std::filesystem::create_directories(folder);
  m_fields.SaveFieldsXML(folder);
  const WideString question = TranslateFmtToWide(
      "The XML for all merge fields was placed into \"%s\". Do you want to view the files now?",
      {wideFromPath(folder / "")});
  if (MessageBoxW(nullptr, question.c_str(), u"", MB_YESNO | MB_ICONQUESTION) == IDYES)
    WideShellExecute(nullptr, u"open", wideFromPath(folder), u"", u"", 1);
}

// ---- events ---------------------------------------------------------------------------

void TFormFieldEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  m_firstSelection = false;
  m_closing = false;
  setPending(false);
}

void TFormFieldEditor::closeEvent(QCloseEvent* event) {
  m_closing = true;
  QDialog::closeEvent(event);
}

void TFormFieldEditor::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    btnCancelClick();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TFormFieldEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == m_ui->regIdentifier) editIdentifier();
    if (watched == m_ui->sql) editSql(m_ui->sql, m_storedSql);
  }
  return QDialog::eventFilter(watched, event);
}

// ---- new special fields ----------------------------------------------------------------

ComPtr<IDispatch> TFormFieldEditor::InsertOppProductTableField(const ComPtr<IDispatch>& document) {
  return insertField(document, newFieldCode(u"New Quendrel Opportunity Product Field",
                                            u"QDXSPECIAL_OPPPRODUCTTABLE", u""));
}

ComPtr<IDispatch> TFormFieldEditor::InsertSQLField(const ComPtr<IDispatch>& document,
                                                   int formatAs) {
  return insertField(document, newFieldCode(u"New Quendrel SQL Field", u"QDXSPECIAL_SQL",
                                            u"<Parameters><Parameter name=\"FormatAs\">" +
                                                decimal(formatAs) + u"</Parameter></Parameters>"));
}

ComPtr<IDispatch> TFormFieldEditor::InsertCustomField(const ComPtr<IDispatch>& document) {
  return insertField(document, newFieldCode(u"New Quendrel Custom Field", u"QDXSPECIAL_CUSTOM",
                                            u"<Parameters><Parameter name=\"FieldName\"><![CDATA["
                                            u"New Quendrel Custom Field]]></Parameter></"
                                            u"Parameters>"));
}

}  // namespace qdx
