// TdlgWebTeamAssign: the owner-assignment picker of the share dialog. Reads the CRM's
// departments, teams (and which of them the user belongs to) and users through the
// server page and lets the user pick any of them; users are filtered by user type.
// GUI thread only.
#pragma once

#include <string>

#include "platform/ado/ado_query.h"
#include "shared/cookies.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/owner_window.h"
#include "ui/templates/sharing/sec_code_lists.h"
#include "ui/templates/storage/known_plugin_records.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QTabWidget;
class QTreeWidget;

namespace qdx {

namespace web_team_assign_msg {
inline constexpr char kDepartmentsSQL[] =
    "SELECT S.SECCODEID, S.SECCODEDESC FROM SECCODE S WHERE S.SECCODETYPE = 'D' ORDER BY "
    "S.SECCODEDESC";
inline constexpr char kTeamsSQL[] =
    "SELECT S.SECCODEID, S.SECCODEDESC FROM SECCODE S WHERE S.SECCODETYPE = 'G' ORDER BY "
    "S.SECCODEDESC";
inline constexpr char kMyTeamsSQL[] =
    "SELECT S.SECCODEID FROM SECCODE AS S INNER JOIN SECRIGHTS AS R ON S.SECCODEID = "
    "R.SECCODEID WHERE (S.SECCODETYPE = 'G') AND (R.ACCESSID = ?)";
inline constexpr char kUsersSQL[] =
    "SELECT S.SECCODEID, S.SECCODEDESC, UI.TITLE, US.TYPE FROM SECCODE AS S INNER JOIN "
    "USERSECURITY AS US ON US.DEFAULTSECCODEID = S.SECCODEID INNER JOIN USERINFO AS UI ON "
    "US.USERID = UI.USERID WHERE (S.SECCODETYPE = 'U') AND (S.SECCODEDESC IS NOT NULL) AND "
    "(US.TYPE IN ('N', 'M', 'T', 'V', 'C')) ORDER BY S.SECCODEDESC";
inline constexpr char kAll[] = "All";
}  // namespace web_team_assign_msg

class TdlgWebTeamAssign : public TQdxDialog {
 public:
  // window: the share dialog's window, kept but not used.
  explicit TdlgWebTeamAssign(HWND window = nullptr);
  ~TdlgWebTeamAssign() override;

  void SetConnectionString(WideStringView url) { m_binding.SetConnectionString(url); }
  void SetCookies(const TCookies& cookies) { m_cookies = cookies; }
  WideString UserID;
  TDataDialogBinding& Binding() { return m_binding; }

  // The picked teams, then departments, then users; owned by the picker.
  const TSecCodes& GetSelectedCodes();
  const TSecCodeDepartments& Departments() const { return m_departments; }
  const TSecCodeTeams& Teams() const { return m_teams; }
  const TSecCodeUsers& Users() const { return m_users; }

  // Reads the lists from the server (done when the picker is shown).
  void LoadLists();
  void cmbUserTypesChange();
  void chkFilterClick();
  void grdUsersColumnClick(int column);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void readLists();
  void pageChanged(int index);
  void fillUsers();
  void fillDepartments();
  void fillTeams();
  void sortUsers();

  HWND m_window;
  TCookies m_cookies;
  TSecCodeDepartments m_departments;
  TSecCodeTeams m_teams;
  TSecCodeUsers m_users;
  TSecCodes m_result;
  int m_sortColumn = 0;
  bool m_descending = false;
  bool m_filled[3] = {false, false, false};
  TADOQuery m_queryDepartments;
  TADOQuery m_queryMyTeams;
  TADOQuery m_queryTeams;
  TADOQuery m_queryUsers;
  TDataDialogBinding m_binding;

  QTabWidget* m_pages;
  QComboBox* m_cmbUserTypes;
  QTreeWidget* m_grdUsers;
  QListWidget* m_lbDepts;
  QCheckBox* m_chkFilter;
  QListWidget* m_lbTeams;
};

}  // namespace qdx
