#include "ui/dialogs/edit_notes.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared/translator.h"
#include "ui/framework/forms_util.h"

namespace qdx {

TFormEditNotes::TFormEditNotes() : m_owner(this, u"TFormEditNotes") {
  setObjectName(QStringLiteral("TFormEditNotes"));
  setWindowTitle(QStringLiteral("Edit Notes"));
  setProperty("helpContext", 860);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* layout = new QHBoxLayout(this);
  m_memo = new QPlainTextEdit;
  m_memo->setObjectName(QStringLiteral("MemoNotes"));
  m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_memo->setMinimumSize(360, 220);
  layout->addWidget(m_memo, 1);
  auto* buttons = new QVBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setObjectName(QStringLiteral("BTN_OK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("BTN_CANCEL"));
  auto* help = new QPushButton(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("BTN_HELP"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  // Esc in the memo reaches the dialog, which closes with Cancel.
  connect(ok, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  TQDXTranslatorBase(this).TranslateForm();
}

}  // namespace qdx
