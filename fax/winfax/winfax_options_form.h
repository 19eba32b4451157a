// TFormWinFaxOptions: WinFax's "Delivery Options" dialog, which turns the user's
// choices (device, priority, when to deliver, billing code, keywords) into job-options
// XML and back. Lists come from WinFax's settings when WinFax is installed. Controls
// carry their form names as object names. GUI thread only.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <vector>

#include "fax/winfax/winfax_info.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace qdx::fax {

class TFormWinFaxOptions : public QDialog {
 public:
  explicit TFormWinFaxOptions(QWidget* parent = nullptr);

  // Fills the controls; EFaxError 518 for unreadable XML. Nothing for an empty text.
  void SetOptionsXML(const WideString& text);
  WideString GetOptionsXML() const;

  bool Modified() const { return m_modified; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateDeliveryControls();
  void SetModified(bool on);
  void ComboBoxDeliverChange();
  void CheckBoxSendSecureClick();
  void DateTimePickerTimeChange();
  void DateTimePickerDateChange();
  // Refuses a send time before the dialog opened; true when the pickers were reset.
  bool RefusePastTime();
  void ToggleDebugMode();

  QDateTime m_created;
  bool m_modified = false;
  bool m_filling = false;
  TWinFaxInfo m_info;
  QComboBox* m_sendBy;
  QComboBox* m_priority;
  QComboBox* m_deliver;
  QLabel* m_labelTime;
  QTimeEdit* m_time;
  QLabel* m_labelDate;
  QDateEdit* m_date;
  QComboBox* m_billingCode;
  QComboBox* m_keywords;
  QCheckBox* m_sendSecure;
  QLineEdit* m_editSendSecure;
  QPushButton* m_apply;
};

// The dialog's caption for the off-peak window, from the end of the peak time to its
// beginning: "6:00 PM to 8:00 AM".
WideString OffPeakCaption(DATE endPeak, DATE beginPeak);
// A date and a time of day as a DATE, and back.
DATE DateOf(const QDate& date, const QTime& time);
QDateTime DateTimeOf(DATE date);

}  // namespace qdx::fax
