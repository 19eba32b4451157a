// TFormWinFaxOptions: WinFax's "Delivery Options" dialog, which turns the user's
// choices (device, priority, when to deliver, billing code, keywords) into job-options
// XML and back. Lists come from WinFax's settings when WinFax is installed. Controls
// carry their form names as object names. The user-interface library shows the same
// dialog as its own delivery-options window, with the recipient and number above the
// choices. GUI thread only.
#pragma once

#include <QDateTime>
#include <vector>

#include "fax/winfax/winfax_info.h"
#include "ui/framework/owner_window.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace qdx {
class TFaxDeliveryInfo;
}

namespace qdx::fax {

// JobOptions: the provider's job-options dialog. DeliveryInfo: the delivery-options
// window, which shows "To:" and "Number:" first and centres its messages on itself.
enum class TWinFaxOptionsUse { JobOptions, DeliveryInfo };

class TFormWinFaxOptions : public TQdxDialog {
 public:
  explicit TFormWinFaxOptions(QWidget* parent = nullptr,
                              TWinFaxOptionsUse use = TWinFaxOptionsUse::JobOptions);

  // Fills the controls; EFaxError 518 for unreadable XML. Nothing for an empty text.
  void SetOptionsXML(const WideString& text);
  WideString GetOptionsXML() const;

  bool Modified() const { return m_modified; }
  // The choices as delivery values: texts trimmed, the client id from the send-secure
  // edit, the date and the time of day of the pickers.
  void StoreDeliveryInfo(TFaxDeliveryInfo& info) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Ends the dialog with OK.
  virtual void BTN_OKClick();

 private:
  void UpdateDeliveryControls();
  // 0 high, 1 normal, 2 low.
  int PriorityValue() const;
  void SetModified(bool on);
  void ComboBoxDeliverChange();
  void CheckBoxSendSecureClick();
  void DateTimePickerTimeChange();
  void DateTimePickerDateChange();
  // With WinFax's help file present, its contexts on the controls (F1 asks for them).
  void SetWinFaxHelpContexts();
  // Refuses a send time before the dialog opened; true when the pickers were reset.
  bool RefusePastTime();
  void ToggleDebugMode();

  TWinFaxOptionsUse m_use;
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
