#include "ui/dialogs/edit_notes.h"

#include "shared/form_translator.h"
#include "shared/translator.h"
#include "ui/dialogs/memo_form.h"

namespace qdx {

TFormEditNotes::TFormEditNotes() : m_owner(this, u"TFormEditNotes") {
  setObjectName(QStringLiteral("TFormEditNotes"));
  setWindowTitle(QStringLiteral("Edit Notes"));
  setProperty("helpContext", 860);
  m_memo = BuildMemoForm(*this, "MemoNotes", QStringLiteral("&Help"));
  TQDXTranslatorBase(this).TranslateForm();
}

}  // namespace qdx
