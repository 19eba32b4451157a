// TFormPickList: offers the items of a CRM pick list (table PICKLIST) that belong to
// ADMIN or to the user, under a first "<None>" row, and returns the chosen row's
// number (0 for none) and text. While it lives its window is the library's owner
// window. GUI thread only.
#pragma once

#include "platform/ado/ado_query.h"
#include "platform/base/types.h"
#include "shared/cookies.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/owner_window.h"

class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace qdx {

// The items of the pick list named by the first parameter (compared in upper case)
// that belong to ADMIN or to the user named by the second, sorted by text.
extern const char16_t kPickListSQL[];

// The sub-items of a row, kept in data roles of its one column.
enum TPickListRole {
  plrID = 0x0101,  // Qt::UserRole + 1
  plrShortText,
  plrItemID,
  plrDefaultIndex,
  plrRowNumber
};

class TFormPickList : public TQdxDialog {
 public:
  TFormPickList();
  ~TFormPickList() override;

  TTransportType TransportType() const { return m_binding.TransportType; }
  void SetTransportType(TTransportType type) { m_binding.TransportType = type; }
  TCookies Cookies;
  WideString Password;  // kept for the caller; the dialog does not use them
  WideString UserID;

  void SetConnectionString(WideStringView text);
  void LoadPickList(WideStringView name, WideStringView userID, int selectedIndex);

  int SelectedIndex() const { return m_selectedIndex; }
  const WideString& SelectedText() const { return m_selectedText; }
  TDataDialogBinding& Binding() { return m_binding; }

 private:
  void FillItems();
  void SelectionChanged();
  void TakeItem(QTreeWidgetItem* item);
  void HTTPException(const std::exception& E);

  TOwnerWindowScope m_owner;
  TDataDialogBinding m_binding;
  TADOQuery m_query;
  QTreeWidget* m_items;
  QPushButton* m_ok;
  QStatusBar* m_status;
  int m_selectedIndex = 0;
  WideString m_selectedText;
};

}  // namespace qdx
