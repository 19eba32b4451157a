#include "ui/dialogs/memo_form.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mm_help.h"

namespace qdx {

QPlainTextEdit* BuildMemoForm(TQdxDialog& form, const char* memoName, const QString& helpCaption) {
  form.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                      Qt::WindowCloseButtonHint);
  auto* layout = new QHBoxLayout(&form);
  auto* memo = NewNamed<QPlainTextEdit>(memoName);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setMinimumSize(360, 220);
  layout->addWidget(memo, 1);
  auto* buttons = new QVBoxLayout;
  auto* ok = NewNamedButton(QStringLiteral("OK"), QStringLiteral("BTN_OK"));
  ok->setDefault(true);
  auto* cancel = NewNamedButton(QStringLiteral("Cancel"), QStringLiteral("BTN_CANCEL"));
  auto* help = NewNamedButton(helpCaption, QStringLiteral("BTN_HELP"));
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  ConnectHelpButton(help, &form);
  buttons->addWidget(help);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  // Esc in the memo reaches the dialog, which closes with Cancel.
  QObject::connect(ok, &QPushButton::clicked, &form, [&form] { form.done(mrOk); });
  QObject::connect(cancel, &QPushButton::clicked, &form, [&form] { form.done(mrCancel); });
  return memo;
}

}  // namespace qdx
