// TFormSelectUser: picks one CRM user from the user list its caller hands in, by name
// and title. While it exists it is the library-wide owner window. GUI thread only.
#pragma once

#include <memory>

#include "platform/base/types.h"
#include "ui/framework/leaders_store.h"
#include "ui/framework/owner_window.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace qdx {

class TFormSelectUser : public TQdxDialog {
 public:
  TFormSelectUser();
  ~TFormSelectUser() override;

  // One row per user (name, title, id trimmed), then sorted.
  void LoadLeaders(const TLeaders& leaders);
  // Selects the first row of that id (case ignored); the same id again does nothing.
  void SetSelectedUserID(WideStringView id);
  const WideString& SelectedUserID() const { return m_selectedID; }
  const WideString& SelectedUserName() const { return m_selectedName; }

  void BTN_OKClick();
  void ListViewUsersDblClick();
  void ListViewUsersColumnClick(int column);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void takeSelection();
  void sortRows();
  void fitTitleColumn();

  QTreeWidget* m_list;
  WideString m_selectedID;
  WideString m_selectedName;
  int m_sortColumn = 0;
  bool m_ascending = true;
  std::unique_ptr<TOwnerWindowScope> m_ownerScope;
};

}  // namespace qdx
