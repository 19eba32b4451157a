#include "ui/templates/manager/plugin_properties.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/base/code_page.h"
#include "shared/form_translator.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/manager/select_user.h"
#include "ui/templates/sharing/sec_code_lists.h"
#include "ui/templates/storage/template_storage.h"

namespace qdx {
namespace {

constexpr int kHelpContext = 848;

// The name part of a "NAME=ENTITY" line.
WideString lineName(WideStringView line) {
  return WideString(line.substr(0, line.find(u'=')));
}

}  // namespace

bool HasBadTemplateNameCharacter(WideStringView name) {
  return name.find_first_of(u"\\/:*?\"<>|") != WideStringView::npos;
}

TFormPluginProperties::TFormPluginProperties() {
  setObjectName(QStringLiteral("FormPluginProperties"));
  setWindowTitle(QStringLiteral("Properties for: New Word Template"));
  setProperty("helpContext", kHelpContext);

  m_types = new QButtonGroup(this);
  auto* typeRow = new QHBoxLayout;
  const std::pair<const char*, const char*> types[] = {
      {"rgTemplateType_0", "E-mail"}, {"rgTemplateType_1", "FAX"}, {"rgTemplateType_2", "Letter"}};
  for (int i = 0; i < 3; ++i) {
    QRadioButton* button = NewRadioButton(types[i].first, QString(types[i].second));
    m_types->addButton(button, i);
    typeRow->addWidget(button);
  }
  m_rgTemplateType = NewGroup("rgTemplateType", QStringLiteral("Template Type"), typeRow);
  // PLUGIN.NAME holds 64 characters: a longer name is cut as it is typed or pasted,
  // not refused by the database after the dialog closed.
  m_txtName = NewEdit("txtName", kMaxTemplateNameLength, this);
  m_cmbFamily = NewNamed<QComboBox>("cmbFamily", this);
  m_cmbMainTable = NewNamed<QComboBox>("ComboBoxMainTable", this);
  m_beOwner = NewButtonEdit("beOwner", gtLookup);
  QdxWideSetBestFonts({m_txtName, m_beOwner});

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Name:"), m_txtName);
  form->addRow(QStringLiteral("&Family:"), m_cmbFamily);
  form->addRow(QStringLiteral("&Owner:"), m_beOwner);
  form->addRow(QStringLiteral("&Main Table:"), m_cmbMainTable);
  m_btnOK = NewNamedButton(QStringLiteral("&OK"), QStringLiteral("btnOK"));
  m_btnCancel = NewNamedButton(QStringLiteral("&Cancel"), QStringLiteral("btnCancel"));
  auto* help = NewNamedButton(QStringLiteral("&Help"), QStringLiteral("HelpButton1"));
  m_btnOK->setDefault(true);
  m_btnOK->setEnabled(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_rgTemplateType);
  layout->addLayout(form);
  layout->addSpacing(8);
  layout->addLayout(NewButtonRow({m_btnOK, m_btnCancel, help}));
  TQDXTranslatorBase(this).TranslateForm();
  setMinimumWidth(380);

  connect(m_types, &QButtonGroup::idClicked, this, [this](int id) { rgTemplateTypeClick(id); });
  connect(m_txtName, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!m_filling) m_data.Name = ws(text);
  });
  connect(m_cmbFamily, &QComboBox::activated, this,
          [this](int index) { m_data.Family = ws(m_cmbFamily->itemData(index).toString()); });
  connect(m_cmbMainTable, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < static_cast<int>(m_mainTables.size()))
      m_data.DataCode = lineName(m_mainTables[static_cast<std::size_t>(index)]);
  });
  connect(m_beOwner, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (m_filling) return;
    m_data.UserID = m_ownerID;
    m_data.UserName = ws(text);
  });
  m_beOwner->OnButtonClick = [this](TButtonEdit*) { beOwnerButtonClick(); };
  connect(m_btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  ConnectHelpButton(help, this);
}

void TFormPluginProperties::SetReadOnly(bool readOnly) {
  m_readOnly = readOnly;
  const auto controls = {static_cast<QWidget*>(m_rgTemplateType), static_cast<QWidget*>(m_txtName),
                         static_cast<QWidget*>(m_cmbFamily), static_cast<QWidget*>(m_beOwner),
                         static_cast<QWidget*>(m_cmbMainTable)};
  for (QWidget* control : controls) control->setEnabled(!readOnly);
}

void TFormPluginProperties::AddFamily(WideStringView text, WideStringView rawValue) {
  m_cmbFamily->addItem(qs(text), qs(rawValue));
}

void TFormPluginProperties::AddMainTable(WideStringView line) {
  m_mainTables.emplace_back(line);
  const std::size_t eq = line.find(u'=');
  m_cmbMainTable->addItem(qs(eq == WideStringView::npos ? line : line.substr(eq + 1)));
}

void TFormPluginProperties::showEvent(QShowEvent* event) {
  TQdxDialog::showEvent(event);
  FormShow();
}

void TFormPluginProperties::FormShow() {
  m_filling = true;
  if (m_cmbFamily->count() > 0) {
    m_cmbFamily->setCurrentIndex(0);
    m_cmbFamily->setEnabled(!m_readOnly);
  }
  m_ownerID = m_data.UserID;
  if (IsEveryoneSecCode(m_ownerID)) {
    m_data.UserName = TranslateToWide(plugin_properties_msg::kPublicReadOnly);
  } else {
    for (std::size_t i = 0; i < m_leaders.Count(); ++i) {
      if (m_leaders.GetItem(i).ID != m_ownerID) continue;
      m_data.UserName = m_leaders.GetItem(i).Name;
      break;
    }
  }
  m_beOwner->setText(qs(m_data.UserName));
  m_txtName->setText(qs(m_data.Name));
  setWindowTitle(qs(TranslateFmtToWide("Properties for: %s", {m_data.Name})));
  m_btnOK->setVisible(true);
  m_btnCancel->setText(tx("Close"));
  m_btnOK->setDefault(false);
  m_btnCancel->setDefault(true);
  m_filling = false;
  if (!EditMode) return;
  int family = -1;
  for (int i = 0; i < m_cmbFamily->count() && family < 0; ++i) {
    if (WideCompareText(ws(m_cmbFamily->itemData(i).toString()), m_data.Family) == 0) family = i;
  }
  // A family outside the pick list (the tree shows those too) stays a choice of its own:
  // else OK would move the template into the first family of the list.
  if (family < 0 && !m_data.Family.empty()) {
    m_cmbFamily->addItem(tx(m_data.Family), qs(m_data.Family));
    family = m_cmbFamily->count() - 1;
    m_cmbFamily->setEnabled(!m_readOnly);
  }
  if (family >= 0) m_cmbFamily->setCurrentIndex(family);
  if (QAbstractButton* type = m_types->button(m_data.OutputType)) {
    type->setChecked(true);
    rgTemplateTypeClick(m_data.OutputType);
  }
  if (m_data.DataCode.empty()) m_data.DataCode = u"CONTACT";
  for (std::size_t i = 0; i < m_mainTables.size(); ++i) {
    if (WideCompareText(lineName(m_mainTables[i]), m_data.DataCode) != 0) continue;
    m_cmbMainTable->setCurrentIndex(static_cast<int>(i));
    break;
  }
}

void TFormPluginProperties::rgTemplateTypeClick(int index) {
  if (!m_readOnly) {
    for (QWidget* control : {static_cast<QWidget*>(m_txtName), static_cast<QWidget*>(m_cmbFamily),
                             static_cast<QWidget*>(m_beOwner), static_cast<QWidget*>(m_btnOK)})
      control->setEnabled(true);
  }
  if (index >= 0) m_data.OutputType = index;
}

void TFormPluginProperties::beOwnerButtonClick() {
  m_beOwner->setFocus();
  TFormSelectUser chooser;
  chooser.LoadLeaders(m_leaders);
  chooser.SetSelectedUserID(m_ownerID);
  if (ShowModalFix(chooser) != QDialog::Accepted) return;
  // The owner id first, so that the text change records the new owner.
  m_ownerID = chooser.SelectedUserID();
  m_beOwner->setText(qs(chooser.SelectedUserName()));
}

int TFormPluginProperties::checkedType() const {
  return m_types->checkedId();
}

void TFormPluginProperties::btnOKClick() {
  const WideString name = ws(m_txtName->text());
  if (name.empty()) {
    WideMessageDlg(TranslateToWide(plugin_properties_msg::kNoName), mtError, {mbOK});
    m_txtName->setFocus();
    return;
  }
  // Where the database ends a text at a NUL the name would be stored cut short; told
  // here, the user can still correct it.
  if (name.find(u'\0') != WideString::npos) {
    WideMessageDlg(TranslateToWide(template_storage_msg::kNulInText), mtError, {mbOK});
    m_txtName->setFocus();
    return;
  }
  const WideString family =
      m_cmbFamily->currentIndex() >= 0 ? ws(m_cmbFamily->currentData().toString()) : WideString();
  if (m_duplicateTest && m_duplicateTest(*this, name, family, m_ownerID)) {
    WideMessageDlg(TranslateToWide(plugin_properties_msg::kDuplicate), mtError, {mbOK});
    return;
  }
  if (HasBadTemplateNameCharacter(name)) {
    WideMessageDlg(ansiToWide(plugin_properties_msg::kBadCharacters), mtError, {mbOK});
    m_txtName->setFocus();
    return;
  }
  m_data.Name = name;
  m_data.Family = family;
  m_data.UserID = m_ownerID;
  if (checkedType() >= 0) m_data.OutputType = checkedType();
  accept();
}

}  // namespace qdx
