// TFormEmailOptions: the template editor's E-mail Options dialog (reply-to,
// importance, sensitivity, receipts). The editor hands the values in through the
// setters, shows it modally and reads them back after OK; the SQL parts and the
// reply-to address pass through unchanged. GUI thread only.
#pragma once

#include <QDialog>

#include "platform/base/types.h"

class QCheckBox;
class QComboBox;
class QMenu;

namespace qdx {

class TButtonEdit;
class TFakeWindow;

class TFormEmailOptions : public QDialog {
 public:
  static constexpr int kHelpContext = 903;

  explicit TFormEmailOptions(QWidget* owner = nullptr);

  bool DeliveryReceipt() const;
  void SetDeliveryReceipt(bool value);
  bool ReadReceipt() const;
  void SetReadReceipt(bool value);
  int Importance() const;  // index, as the importance values
  void SetImportance(int index);
  int Sensitivity() const;  // index, as the sensitivity values
  void SetSensitivity(int index);
  WideString ReplyToName() const;
  void SetReplyToName(const WideString& name);
  int ReplyToType() const { return m_replyToType; }
  void SetReplyToType(int type) { m_replyToType = type; }
  // 3 (the CRM's own mail client) fixes reply-to, delivery receipt and sensitivity.
  void SetEmailSystem(int system);
  void SetReadOnly(bool value) { m_readOnly = value; }

  WideString ReplyToAddress;
  WideString AddressSQL[4];

  // Esc and the close box: Cancel (result 2).
  void reject() override;

  // The reply-to menu's commands.
  void ITM_CURRENTUSERClick();
  void ITM_ACCOUNTMANAGERClick();
  void ITM_SPECIFICUSERClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setReplyTo(const WideString& name, int type);

  TButtonEdit* m_replyTo;
  QMenu* m_replyToMenu;
  QComboBox* m_importance;
  QComboBox* m_sensitivity;
  QCheckBox* m_deliveryReceipt;
  QCheckBox* m_readReceipt;
  TFakeWindow* m_placeholder;
  int m_replyToType = 0;
  int m_emailSystem = 0;
  bool m_readOnly = false;  // handed in by the editor; the dialog does not use it
};

}  // namespace qdx
