#include "ui/frontend/dialog/pages/printer_page.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "platform/win/page_setup.h"
#include "platform/win/printers.h"
#include "shared/translator.h"
#include "ui/dialogs/address_labels.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mail_merge_ui_options.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/framework/text.h"
#include "ui/frontend/dialog/mail_merge_messages.h"
#include "ui/frontend/dialog/merge_choices.h"
#include "ui/frontend/dialog/pages/page_context.h"

namespace qdx {

using namespace mail_merge_msg;

// --- Building ---------------------------------------------------------------------------

TPrinterPage::TPrinterPage(TPageContext& context) : m_context(context) {
  Build();
  Connect();
}

void TPrinterPage::Build() {
  setObjectName(QStringLiteral("TabSheetPrinter"));
  auto* layout = new QGridLayout(this);
  m_printers = NewNamed<QComboBox>("ComboBoxPrinters");
  m_printerProperties = NewNamedButton(QStringLiteral("Printer Properties..."),
                                       QStringLiteral("BTN_PRINTER_PROPERTIES"));
  m_addressLabels = NewCheckBox("CheckBoxAddressLabels", QStringLiteral("Create Address Labels"));
  m_configureLabels =
      NewNamedButton(QStringLiteral("Configure Labels..."), QStringLiteral("BTN_CONFIGURE_LABELS"));
  m_configureLabels->setEnabled(false);
  layout->addWidget(new QLabel(QStringLiteral("Printer:")), 0, 0);
  layout->addWidget(m_printers, 0, 1);
  layout->addWidget(m_printerProperties, 1, 1, Qt::AlignRight);
  layout->addWidget(m_addressLabels, 2, 1);
  layout->addWidget(m_configureLabels, 3, 1, Qt::AlignRight);
  // The printer list takes the page's width; its controls keep to the top.
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(layout->rowCount(), 1);
}

void TPrinterPage::Connect() {
  for (QPushButton* button : {m_printerProperties, m_configureLabels})
    button->setAutoDefault(false);
  m_printersMenu = NewNamed<QMenu>("PopupMenuPrinters", this);
  QAction* refresh =
      NewMenuItem(m_printersMenu, "ITM_REFRESH_PRINTERS", QStringLiteral("Refresh Printers List"));
  m_printers->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(m_printers, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { m_printersMenu->popup(m_printers->mapToGlobal(at)); });
  connect(refresh, &QAction::triggered, this, [this] { RefreshPrinters(); });
  connect(m_printerProperties, &QPushButton::clicked, this,
          [this] { Reported([this] { BTN_PRINTER_PROPERTIESClick(); }); });
  connect(m_addressLabels, &QCheckBox::clicked, this, [this] { CheckBoxAddressLabelsClick(); });
  connect(m_configureLabels, &QPushButton::clicked, this,
          [this] { Reported([this] { BTN_CONFIGURE_LABELSClick(); }); });
}

void TPrinterPage::LoadOptions(const TMailMergeUIOptions& options) {
  m_labelPluginID = options.GetLabelPluginID();
  m_labelPrinter = options.GetLabelPrinter();
}

void TPrinterPage::SaveOptions(TMailMergeUIOptions& options) const {
  options.SetCreateAddressLabels(m_addressLabels->isChecked());
}

void TPrinterPage::SavePrinterOption() const {
  if (m_printers->count() == 0 || m_printers->currentIndex() < 0) return;
  TMailMergeUIOptions(m_context.Session.UserID).SetPrinter(ws(m_printers->currentText()));
}

void TPrinterPage::Gather(TMergeChoices& c) const {
  c.DoPrintLabels = m_addressLabels->isChecked();
  c.LabelID = m_labelPluginID;
  c.LabelPrinter = m_labelPrinter;
  c.PrinterName = m_printers->currentIndex() >= 0 ? ws(m_printers->currentText()) : WideString();
}

bool TPrinterPage::LabelTypeMissing() const {
  return m_addressLabels->isChecked() && m_labelPluginID.empty();
}

// --- Page state --------------------------------------------------------------------------

void TPrinterPage::ShowPage() {
  m_context.Merge.setEnabled(true);
  const bool refreshed = m_printers->count() == 0;
  if (refreshed) RefreshPrinters();
  if (m_printers->count() == 0 || !m_printersAvailable) {
    // A refresh that found none has already said so.
    if (!refreshed) DisablePage();
    return;
  }
  if (m_context.Session.AddressLabelsEnabled) {
    if (!m_addressLabelsLoaded) {
      m_addressLabelsLoaded = true;
      if (!m_context.Session.UserID.empty())
        Reported([&] {
          m_addressLabels->setChecked(
              TMailMergeUIOptions(m_context.Session.UserID).GetCreateAddressLabels());
        });
    }
    m_configureLabels->setEnabled(m_addressLabels->isChecked() && m_addressLabels->isEnabled());
  } else {
    m_addressLabels->setChecked(false);
    DisableControlEditing(m_addressLabels);
    m_configureLabels->setEnabled(false);
  }
  if (m_context.Form.isVisible()) m_printers->setFocus();
}

void TPrinterPage::RefreshPrinters() {
  TWaitScope wait(m_context.Wait, kGettingPrinters);
  EnablePage();
  m_printers->clear();
  const std::vector<std::u16string> printers = installedPrinters();
  for (const std::u16string& printer : printers) m_printers->addItem(qs(printer));
  if (printers.empty()) {
    m_printers->addItem(tx(address_labels_msg::kNoPrinters));
    m_printers->setCurrentIndex(0);
    m_printersAvailable = false;
    DisablePage();
    return;
  }
  const int current = m_printers->findText(qs(defaultPrinterName()), Qt::MatchExactly);
  m_printers->setCurrentIndex(current >= 0 ? current : 0);
  m_printersAvailable = true;
  if (!m_printerRestored) RestorePrinterOption();
}

void TPrinterPage::RestorePrinterOption() {
  if (m_context.Session.UserID.empty()) return;
  WideString saved;
  Reported([&] { saved = TMailMergeUIOptions(m_context.Session.UserID).GetPrinter(); });
  if (saved.empty()) return;
  const int index = m_printers->findText(qs(saved), Qt::MatchExactly);
  if (index < 0) return;
  m_printers->setCurrentIndex(index);
  m_printerRestored = true;
}

void TPrinterPage::EnablePage() {
  setEnabled(true);
  for (QWidget* control :
       {static_cast<QWidget*>(m_printers), static_cast<QWidget*>(m_printerProperties),
        static_cast<QWidget*>(m_addressLabels)})
    EnableControlEditing(control, EditMode::ReadWrite, ReadOnlyLook::Plain);
  m_configureLabels->setEnabled(m_addressLabels->isChecked());
  m_context.Merge.setEnabled(true);
}

void TPrinterPage::DisablePage() {
  setEnabled(true);
  for (QWidget* control :
       {static_cast<QWidget*>(m_printerProperties), static_cast<QWidget*>(m_addressLabels),
        static_cast<QWidget*>(m_configureLabels)})
    DisableControlEditing(control);
  m_context.Merge.setEnabled(false);
  if (!m_context.Applying) ShowWarning(m_context.Form, kNoPrinterInstalled);
}

void TPrinterPage::ShowPrinterProperties() {
  if (m_printers->currentIndex() < 0 || !m_printersAvailable) return;
  // The chosen queue's page set-up; the system's default printer is left as it is.
  const std::unique_ptr<QDialog> dialog =
      CreatePageSetupDialog(m_printers->currentText(), &m_context.Form);
  dialog->setObjectName(QStringLiteral("PrinterProperties"));
  ShowModalFix(*dialog);
}

void TPrinterPage::BTN_PRINTER_PROPERTIESClick() {
  ShowPrinterProperties();
}

void TPrinterPage::CheckBoxAddressLabelsClick() {
  m_configureLabels->setEnabled(m_addressLabels->isChecked());
  if (m_addressLabels->isChecked() && m_context.Form.isVisible()) m_configureLabels->setFocus();
}

void TPrinterPage::BTN_CONFIGURE_LABELSClick() {
  TFormAddressLabels labels;
  labels.ConfigureMode = true;
  labels.UseOKButton();
  labels.SetShowMergeWith(false);
  labels.SetTransportType(m_context.Session.TransportType());
  labels.SetConnectionString(m_context.Session.ConnectionString());
  labels.Cookies = m_context.Session.Cookies;
  if (OnPrepareLabels) OnPrepareLabels(labels);
  labels.UserName = m_context.Session.UserName;
  labels.Password = m_context.Session.Password;
  labels.UserID = m_context.Session.UserID;
  if (ShowModalFix(labels) != mrOk) return;
  m_labelPrinter = labels.GetSelectedPrinter();
  m_labelPluginID = labels.GetSelectedLabelPluginID();
}

}  // namespace qdx
