#include "ui/dialogs/edit_message.h"

#include "shared/form_translator.h"
#include "shared/translator.h"
#include "ui/dialogs/memo_form.h"

namespace qdx {

TFormEditMessage::TFormEditMessage() {
  setObjectName(QStringLiteral("TFormEditMessage"));
  setWindowTitle(QStringLiteral("Edit Message"));

  m_memo = BuildMemoForm(*this, "MemoMessage", QStringLiteral("Help"));
  TQDXTranslatorBase(this).TranslateForm();
}

}  // namespace qdx
