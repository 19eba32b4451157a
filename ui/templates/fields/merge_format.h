// The value-format choice of the field pickers: the format-type items shared by the
// insert dialog and TMergeFormat, the small dialog that sets a menu field's format.
// GUI thread only.
#pragma once

#include <QDialog>

#include "platform/base/types.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace qdx {

// The items of a format-type box; item i is format type i.
inline constexpr const char* kFormatTypeItems[] = {"None",    "Fixed",    "Integer",  "DateTime",
                                                   "Percent", "Currency", "User",     "Phone",
                                                   "Owner",   "Boolean",  "Time Zone"};
inline constexpr int kUserFormatType = 6;
// What choosing the User format puts into the format string.
inline constexpr char16_t kUserFormatString[] = u"FL";

// Fills the box with the translated items.
void FillFormatTypes(QComboBox& box);

class TMergeFormat : public QDialog {
 public:
  explicit TMergeFormat(QWidget* parent = nullptr);

  int FormatType = 0;
  WideString FormatString;

  void cboFormatTypeChange();
  void btnOKClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QComboBox* m_cboFormatType;
  QLabel* m_lblFormatString;
  QLineEdit* m_edtFormatString;
};

}  // namespace qdx
