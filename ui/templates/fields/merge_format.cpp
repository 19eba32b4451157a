#include "ui/templates/fields/merge_format.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared/form_translator.h"
#include "shared/translator.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"

namespace qdx {

namespace {

constexpr int kHelpContext = 851;

}  // namespace

void FillFormatTypes(QComboBox& box) {
  box.clear();
  for (const char* item : kFormatTypeItems) box.addItem(tx(item));
}

TMergeFormat::TMergeFormat(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MergeFormat"));
  setWindowTitle(QStringLiteral("Format Ombrex CRM Field"));
  setProperty("helpContext", kHelpContext);
  m_cboFormatType = NewNamed<QComboBox>("cboFormatType", this);
  FillFormatTypes(*m_cboFormatType);
  m_edtFormatString = NewEdit("edtFormatString", 0, this);
  m_lblFormatString = NewLabel("lblFormatString", QStringLiteral("Format String:"), this);
  m_edtFormatString->setEnabled(false);
  m_lblFormatString->setEnabled(false);
  QdxWideSetBestFonts({m_cboFormatType, m_edtFormatString});

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Format Type:"), m_cboFormatType);
  form->addRow(m_lblFormatString, m_edtFormatString);
  auto* ok = NewNamedButton(QStringLiteral("OK"), QStringLiteral("btnOK"));
  auto* cancel = NewNamedButton(QStringLiteral("Cancel"), QStringLiteral("btnCancel"));
  auto* help = NewNamedButton(QStringLiteral("Help"), QStringLiteral("HelpButton1"));
  ok->setDefault(true);
  auto* buttons = NewButtonRow({ok, cancel, help});
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  TQDXTranslatorBase(this).TranslateForm();
  resize(340, sizeHint().height());

  connect(m_cboFormatType, &QComboBox::activated, this, [this] { cboFormatTypeChange(); });
  connect(ok, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  ConnectHelpButton(help, this);
}

void TMergeFormat::showEvent(QShowEvent* event) {
  if (FormatType < 0 || FormatType >= m_cboFormatType->count()) FormatType = 0;
  // The boxes keep their enabled state: only a change of type switches it.
  m_cboFormatType->setCurrentIndex(FormatType);
  m_edtFormatString->setText(qs(FormatString));
  QDialog::showEvent(event);
}

void TMergeFormat::cboFormatTypeChange() {
  const bool on = m_cboFormatType->currentIndex() != 0;
  m_edtFormatString->setEnabled(on);
  m_lblFormatString->setEnabled(on);
  if (!on) m_edtFormatString->clear();
}

void TMergeFormat::btnOKClick() {
  FormatType = m_cboFormatType->currentIndex();
  FormatString = ws(m_edtFormatString->text());
  accept();
}

}  // namespace qdx
