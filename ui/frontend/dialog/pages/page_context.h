// What the main mail-merge dialog gives each of its pages: the session (user,
// connection, host), the dialog as the owner of their boxes and windows, its wait
// window, its Merge button, the template's main table and whether the dialog is
// setting controls itself (a show or a template being applied: no warnings then).
// Made once by the dialog, which outlives its pages. GUI thread only.
#pragma once

#include <functional>

#include "ui/dialogs/main_table_info.h"
#include "ui/frontend/dialog/mail_merge_session.h"

class QPushButton;
class QWidget;

namespace qdx {

class TFakeWindow;

struct TPageContext {
  TMailMergeSession& Session;
  QWidget& Form;
  TFakeWindow& Wait;
  QPushButton& Merge;
  const TMainTableInfo& MainTable;
  bool Applying = false;
};

// A warning box over the dialog.
void ShowWarning(QWidget& form, const char* text);

// The hourglass and the dialog's wait window while a longer step runs.
class TWaitScope {
 public:
  TWaitScope(TFakeWindow& wait, const char* message);
  ~TWaitScope() { Release(); }
  TWaitScope(const TWaitScope&) = delete;
  TWaitScope& operator=(const TWaitScope&) = delete;

  // Before a window the user works in: no hourglass over it.
  void Release();

 private:
  TFakeWindow* m_wait;
};

}  // namespace qdx
