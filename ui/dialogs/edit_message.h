// TFormEditMessage: a larger editor for a long message text. The caller puts the text into
// the memo (MemoMessage), shows the dialog modally and on OK reads the memo back.

// GUI thread only.
#pragma once

#include <QPlainTextEdit>

#include "ui/framework/owner_window.h"

namespace qdx {

class TFormEditMessage : public TQdxDialog {
 public:
  TFormEditMessage();
  QPlainTextEdit* Memo() const { return m_memo; }

 private:
  QPlainTextEdit* m_memo;
};

}  // namespace qdx
