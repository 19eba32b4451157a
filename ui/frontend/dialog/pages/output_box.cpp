#include "ui/frontend/dialog/pages/output_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>

#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mail_merge_ui_options.h"
#include "ui/framework/text.h"
#include "ui/frontend/dialog/merge_choices.h"
#include "ui/frontend/dialog/pages/email_page.h"
#include "ui/frontend/dialog/pages/fax_page.h"
#include "ui/frontend/dialog/pages/file_page.h"
#include "ui/frontend/dialog/pages/page_context.h"
#include "ui/frontend/dialog/pages/printer_page.h"

// The output pictures live in a static library, whose resources are linked only
// when named.
static void initOutputToResources() {
  Q_INIT_RESOURCE(output_to);
}

namespace qdx {
namespace {

// A template's output as PLUGIN.TEMPLATE names it.
enum { kTemplateEmail = 0, kTemplateFax = 1 };

constexpr const char* kOutputs[] = {"E-mail", "Fax", "File", "Printer"};
constexpr const char* kOutputImages[] = {":/output_to/BITMAP_OPTEMAIL", ":/output_to/BITMAP_OPTFAX",
                                         ":/output_to/BITMAP_OPTFILE",
                                         ":/output_to/BITMAP_OPTPRINT"};
constexpr const char* kEditAfterCaptions[] = {
    "Edit individual e-mails prior to sending", "Edit individual faxes prior to sending",
    "Edit individual files prior to saving", "Edit individual letters prior to sending"};
// The document's OutputType for each entry of ComboBoxOutputTo.
constexpr int kOutputTypes[] = {2, 3, 1, 0};

}  // namespace

TOutputToBox::TOutputToBox(TPageContext& context)
    : QGroupBox(QStringLiteral("Output To")), m_context(context) {
  initOutputToResources();
  setObjectName(QStringLiteral("GroupBoxOutputTo"));
  auto* layout = new QGridLayout(this);
  m_outputTo = NewNamed<QComboBox>("ComboBoxOutputTo");
  m_outputImage = NewNamed<QLabel>("ImageOutputTo");
  m_outputImage->setFixedSize(32, 32);
  m_outputPages = NewNamed<QStackedWidget>("PageControlOutputTo");
  layout->addWidget(m_outputImage, 0, 0);
  layout->addWidget(m_outputTo, 0, 1);
  layout->addWidget(m_outputPages, 1, 0, 1, 3);
  m_email = new TEmailPage(context);
  m_fax = new TFaxPage(context);
  m_file = new TFilePage(context);
  m_printer = new TPrinterPage(context);
  for (QWidget* page : {static_cast<QWidget*>(m_email), static_cast<QWidget*>(m_fax),
                        static_cast<QWidget*>(m_file), static_cast<QWidget*>(m_printer)})
    m_outputPages->addWidget(page);

  m_editAfter =
      NewCheckBox("CheckBoxEditAfter", QStringLiteral("Edit individual e-mails prior to sending"));
  m_editBefore = NewCheckBox("CheckBoxEditBefore", QStringLiteral("Edit template for all records"));
  m_solicit = NewCheckBox("CheckBoxSolicit",
                          QStringLiteral("Do NOT send to contacts marked \"Do Not Solicit\""));
  m_solicit->setChecked(true);
  layout->addWidget(m_editAfter, 2, 0, 1, 3);
  layout->addWidget(m_editBefore, 3, 0, 1, 3);
  layout->addWidget(m_solicit, 4, 0, 1, 3);
  layout->setColumnStretch(2, 1);

  for (const char* output : kOutputs) m_outputTo->addItem(tx(output));
  connect(m_outputTo, &QComboBox::activated, this, [this] { ComboBoxOutputToChange(); });
}

int TOutputToBox::ListedOutput() const {
  return m_outputTo->currentIndex();
}

void TOutputToBox::SelectOutput(int k) {
  m_outputTo->setCurrentIndex(k);
  ComboBoxOutputToChange();
}

void TOutputToBox::ComboBoxOutputToChange() {
  const int k = m_outputTo->currentIndex();
  if (k < 0) return;
  m_outputPages->setCurrentIndex(k);
  m_outputIndex = k;
  m_outputImage->setPixmap(QPixmap(QString::fromLatin1(kOutputImages[k])));
  m_editAfter->setText(tx(kEditAfterCaptions[k]));
  if (OnOutputChanged) OnOutputChanged(k);
  ShowOutputPage(k);
}

void TOutputToBox::ShowOutputPage(int k) {
  switch (k) {
    case outEmail:
      m_email->ShowPage();
      break;
    case outFax:
      m_fax->ShowPage();
      break;
    case outFile:
      m_file->ShowPage();
      break;
    case outPrinter:
      m_printer->ShowPage();
      break;
    default:
      break;
  }
}

void TOutputToBox::SelectDefaultOutput() {
  if (m_outputTo->count() == 0) return;
  int output = outFile;
  if (m_email->EmailSystem() != 0)
    output = outEmail;
  else if (m_fax->FaxProviderReady(TFaxPage::Failure::Quiet))
    output = outFax;
  SelectOutput(output);
}

void TOutputToBox::Lock() {
  for (QWidget* control : {static_cast<QWidget*>(m_outputTo), static_cast<QWidget*>(m_editAfter),
                           static_cast<QWidget*>(m_editBefore), static_cast<QWidget*>(m_solicit)})
    DisableControlEditing(control);
  for (int page = 0; page < m_outputPages->count(); ++page)
    m_outputPages->widget(page)->setEnabled(false);
}

void TOutputToBox::Unlock() {
  for (QWidget* control : {static_cast<QWidget*>(m_outputTo), static_cast<QWidget*>(m_editAfter),
                           static_cast<QWidget*>(m_editBefore), static_cast<QWidget*>(m_solicit)})
    EnableControlEditing(control, EditMode::ReadWrite, ReadOnlyLook::Plain);
  m_email->setEnabled(true);
  m_email->EnablePage();
  m_fax->EnablePage();
  m_file->EnablePage();
  m_printer->EnablePage();
}

bool TOutputToBox::Unlocked() const {
  return m_outputTo->isEnabled();
}

void TOutputToBox::ApplyTemplate(const WideString& from, const WideString& subject, int outputType,
                                 const WideString& emailFormat) {
  m_email->ApplyTemplate(from, subject, emailFormat);
  m_fax->ApplyTemplate(subject);
  int output = outFile;
  switch (outputType) {
    case kTemplateEmail:
      if (m_email->EmailSystem() != 0) output = outEmail;
      break;
    case kTemplateFax:
      if (m_fax->FaxProviderReady()) output = outFax;
      break;
    default:
      m_printer->RefreshPrinters();
      if (m_printer->PrintersAvailable()) output = outPrinter;
      break;
  }
  SelectOutput(output);
}

bool TOutputToBox::EditBefore() const {
  return m_editBefore->isChecked();
}

bool TOutputToBox::ExcludeDoNotSolicit() const {
  return m_solicit->isChecked();
}

void TOutputToBox::LoadOptions(const TMailMergeUIOptions& options) {
  m_editAfter->setChecked(options.GetEditAfter());
  m_editBefore->setChecked(options.GetEditBefore());
  m_email->LoadOptions(options);
  m_printer->LoadOptions(options);
}

void TOutputToBox::SaveOptions(TMailMergeUIOptions& options) const {
  m_printer->SaveOptions(options);
  options.SetEditAfter(m_editAfter->isChecked());
  options.SetEditBefore(m_editBefore->isChecked());
  m_email->SaveOptions(options);
  m_file->SaveOptions(options);
}

void TOutputToBox::Gather(TMergeChoices& c) const {
  const int output = ListedOutput();
  c.OutputTo = output >= 0 && output < 4 ? kOutputTypes[output] : -1;
  c.EditAfter = m_editAfter->isChecked();
  c.EditBefore = m_editBefore->isChecked();
  c.DoNotSolicit = m_solicit->isChecked();
  m_email->Gather(c);
  m_fax->Gather(c);
  m_file->Gather(c);
  m_printer->Gather(c);
}

}  // namespace qdx
