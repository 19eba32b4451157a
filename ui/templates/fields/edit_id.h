// TFormEditID: the modal editor of a regular field's identifier, a table part, an
// underscore and a display name. The table part is changed only through its case
// menu; the identifier stays within the 40 characters field identifiers allow.
// GUI thread only.
#pragma once

#include <QDialog>
#include <QString>

#include "platform/base/types.h"

class QLabel;
class QLineEdit;
class QMenu;

namespace qdx {

class TFormEditID : public QDialog {
 public:
  explicit TFormEditID(QWidget* parent = nullptr);

  void SetIdentifier(WideStringView identifier);
  // The composed identifier as shown (the caller trims it).
  WideString GetIdentifier() const;
  const WideString& TablePart() const { return m_table; }

  void lblTableClick();
  void mnuUppercaseClick();
  void mnuLowercaseClick();
  void mnuFirstCapitalClick();
  void edtDisplayNameChange();
  void btnOKClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();

  QLabel* m_lblTable;
  QLineEdit* m_edtDisplayName;
  QLineEdit* m_edtFieldIdentifier;
  QMenu* m_caseMenu;
  WideString m_table;
  // False for an identifier without an underscore, which is kept without one.
  bool m_hasTable = false;
  // What Display Name held before the last edit, for refusing a quote.
  QString m_lastDisplayName;
};

}  // namespace qdx
