// TFormSQLEditor: the modal editor of the SELECT statement of an SQL merge field or
// of an e-mail address query, with the record-id parameters the merge engine fills
// in. Statements come and go in their stored form (line-break marks for CR LF).
// GUI thread only.
#pragma once

#include <QDialog>
#include <vector>

#include "platform/base/types.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace qdx {

class TFormSQLEditor : public QDialog {
 public:
  explicit TFormSQLEditor(QWidget* parent = nullptr);

  // The statement in its stored form.
  void SetSQL(WideStringView sql);
  WideString GetSQL() const;
  // The template's main table; for LEAD the contact items insert the lead parameter.
  void SetMainTable(WideStringView mainTable);

  // Inserts the text at the caret, replacing no selection.
  void InsertParameter(WideStringView parameter);
  // Re-evaluates which edit actions apply to the memo.
  void UpdateActions();
  void HelpClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildActions();
  void fillEditMenu(QMenu& menu);
  bool isLead() const;

  QPlainTextEdit* m_memo;
  QMenu* m_popup;
  QToolButton* m_insertButton;
  QMenu* m_buttonMenu;
  WideString m_mainTable;
  QAction* m_undo;
  QAction* m_cut;
  QAction* m_copy;
  QAction* m_paste;
  QAction* m_delete;
  QAction* m_selectAll;
  // The parameter actions in shortcut order: account, account manager, address,
  // contact, opportunity, user, lead.
  std::vector<QAction*> m_parameters;
  // The three menus that list the parameters: the Edit menu's, the memo's and the
  // tool button's.
  std::vector<QMenu*> m_parameterMenus;
};

}  // namespace qdx
