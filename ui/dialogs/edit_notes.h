// TFormEditNotes: a larger editor for a long notes text. The caller puts the text into
// the memo (MemoNotes), shows the dialog modally and on OK reads the memo back.
// While it lives its window is the library's owner window.
// GUI thread only.
#pragma once

#include <QPlainTextEdit>

#include "ui/framework/owner_window.h"

namespace qdx {

class TFormEditNotes : public TQdxDialog {
 public:
  TFormEditNotes();
  QPlainTextEdit* Memo() const { return m_memo; }

 private:
  TOwnerWindowScope m_owner;
  QPlainTextEdit* m_memo;
};

}  // namespace qdx
