#include "ui/templates/sharing/web_team_assign.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "shared/form_translator.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/mm_help.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/sharing/web_release_plugin.h"

namespace qdx {
namespace {

constexpr int kHelpContext = 866;
constexpr int kUsersPage = 0;
constexpr int kDepartmentsPage = 1;
constexpr int kTeamsPage = 2;
constexpr int kIdRole = Qt::UserRole;

// A column's text; NULL reads as empty.
WideString text(ado::Recordset& rows, const char16_t* name) {
  const Variant value = rows.field(name).Value();
  return value.isNull() || value.isEmpty() ? WideString() : value.toString();
}

bool isOpen(const TADOQuery& query) {
  return query.Recordset() && query.Recordset()->State() == ado::adStateOpen;
}

}  // namespace

TdlgWebTeamAssign::TdlgWebTeamAssign(HWND window) : m_window(window) {
  setObjectName(QStringLiteral("dlgWebTeamAssign"));
  setWindowTitle(QStringLiteral("Owner Assignment"));
  setProperty("helpContext", kHelpContext);
  setMinimumSize(433, 424);
  m_binding.TransportType = ttHTTP;
  m_queryDepartments.setName("QueryDepartments");
  m_queryMyTeams.setName("QueryMyTeams");
  m_queryTeams.setName("QueryTeams");
  m_queryUsers.setName("QueryUsers");

  m_pages = NewNamed<QTabWidget>("PageControl1", this);
  auto* users = NewNamed<QWidget>("tsUsers");
  m_cmbUserTypes = NewNamed<QComboBox>("cmbUserTypes", users);
  for (TUserType type : {utWorkgroup, utRemote, utWebOnly, utWebViewer, utConcurrent})
    m_cmbUserTypes->addItem(tx(UserTypeDisplayText(type)));
  m_cmbUserTypes->addItem(tx(web_team_assign_msg::kAll));
  m_cmbUserTypes->setCurrentIndex(m_cmbUserTypes->count() - 1);
  m_grdUsers = NewNamed<QTreeWidget>("grdUsers", users);
  m_grdUsers->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Title")});
  m_grdUsers->setColumnWidth(0, 110);
  m_grdUsers->setColumnWidth(1, 180);
  m_grdUsers->setRootIsDecorated(false);
  m_grdUsers->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_grdUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_grdUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_grdUsers->header()->setSectionsClickable(true);
  auto* typeRow = new QHBoxLayout;
  auto* typeLabel = new QLabel(QStringLiteral("&User Type"), users);
  typeLabel->setBuddy(m_cmbUserTypes);
  typeRow->addWidget(typeLabel);
  typeRow->addWidget(m_cmbUserTypes, 1);
  auto* usersLayout = new QVBoxLayout(users);
  usersLayout->addLayout(typeRow);
  usersLayout->addWidget(m_grdUsers);

  auto* departments = NewNamed<QWidget>("tsDepartments");
  m_lbDepts = NewNamed<QListWidget>("lbDepts", departments);
  m_lbDepts->setSelectionMode(QAbstractItemView::ExtendedSelection);
  (new QVBoxLayout(departments))->addWidget(m_lbDepts);

  auto* teams = NewNamed<QWidget>("tsTeams");
  m_chkFilter = NewCheckBox("chkFilter", QStringLiteral("&My Teams"));
  m_lbTeams = NewNamed<QListWidget>("lbTeams", teams);
  m_lbTeams->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* teamsLayout = new QVBoxLayout(teams);
  teamsLayout->addWidget(m_chkFilter);
  teamsLayout->addWidget(m_lbTeams);
  QdxWideSetBestFonts({m_grdUsers, m_lbDepts, m_lbTeams});

  m_pages->addTab(users, QStringLiteral("Users"));
  m_pages->addTab(departments, QStringLiteral("Departments"));
  m_pages->addTab(teams, QStringLiteral("Teams"));

  auto* ok = NewNamedButton(QStringLiteral("OK"), QStringLiteral("btnOK"));
  auto* cancel = NewNamedButton(QStringLiteral("Cancel"), QStringLiteral("btnCancel"));
  auto* help = NewNamedButton(QStringLiteral("Help"), QStringLiteral("HelpButton1"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pages);
  layout->addLayout(NewButtonRow({ok, cancel, help}));
  TQDXTranslatorBase(this).TranslateForm();
  resize(433, 424);

  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  ConnectHelpButton(help, this);
  connect(m_cmbUserTypes, &QComboBox::activated, this, [this] { cmbUserTypesChange(); });
  connect(m_chkFilter, &QCheckBox::clicked, this, [this] { chkFilterClick(); });
  connect(m_grdUsers->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { grdUsersColumnClick(column); });
  connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) { pageChanged(index); });
  m_binding.HTTPTransport().OnException = [this](void*, const std::exception& E) {
    ShowHTTPError(E, m_binding.URL());
  };
}

TdlgWebTeamAssign::~TdlgWebTeamAssign() {
  if (m_binding.HTTPTransport().RequestInProgress()) m_binding.HTTPTransport().AbortAndWait();
}

void TdlgWebTeamAssign::showEvent(QShowEvent* event) {
  TQdxDialog::showEvent(event);
  if (QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  LoadLists();
}

void TdlgWebTeamAssign::LoadLists() {
  // The administrator sees every team; "My Teams" means nothing for that user.
  if (WideCompareText(UserID, u"ADMIN") == 0) {
    m_chkFilter->setChecked(false);
    m_chkFilter->setEnabled(false);
  }
  m_departments.Clear();
  m_teams.Clear();
  m_users.Clear();
  std::fill(std::begin(m_filled), std::end(m_filled), false);
  TADOQuery* queries[] = {&m_queryDepartments, &m_queryMyTeams, &m_queryTeams, &m_queryUsers};
  for (TADOQuery* query : queries) {
    query->Close();
    query->SetRecordset(nullptr);
  }
  m_queryDepartments.SQL = {ansiToWide(web_team_assign_msg::kDepartmentsSQL)};
  m_queryTeams.SQL = {ansiToWide(web_team_assign_msg::kTeamsSQL)};
  m_queryMyTeams.SQL = {ansiToWide(web_team_assign_msg::kMyTeamsSQL)};
  // The user id comes from the caller: bound, never spliced.
  const TBoundValues userID(m_queryMyTeams, {UserID});
  m_queryUsers.SQL = {ansiToWide(web_team_assign_msg::kUsersSQL)};
  TDataIslands& islands = m_binding.Binder().DataIslands();
  islands.clear();
  for (TADOQuery* query : queries) {
    TDataIsland& island = islands.Add();
    island.AutoBind = false;
    island.Query = query;
  }
  try {
    m_binding.Execute(m_cookies);
    m_binding.WaitForHTTP();
  } catch (const std::exception& E) {
    ShowHTTPError(E, m_binding.URL());
  }
  readLists();
}

void TdlgWebTeamAssign::readLists() {
  if (isOpen(m_queryDepartments)) {
    ado::Recordset& rows = *m_queryDepartments.Recordset();
    for (rows.MoveFirst(); !rows.atEOF(); rows.MoveNext()) {
      TSecCodeDepartment& item = m_departments.Add();
      item.SecCodeId = wideToAnsi(text(rows, u"SECCODEID"));
      item.Description = text(rows, u"SECCODEDESC");
    }
  }
  std::set<WideString> mine;
  if (isOpen(m_queryMyTeams)) {
    ado::Recordset& rows = *m_queryMyTeams.Recordset();
    for (rows.MoveFirst(); !rows.atEOF(); rows.MoveNext()) {
      const WideString id = WideUpperCase(WideTrim(text(rows, u"SECCODEID")));
      if (!id.empty()) mine.insert(id);
    }
  }
  if (isOpen(m_queryTeams)) {
    ado::Recordset& rows = *m_queryTeams.Recordset();
    for (rows.MoveFirst(); !rows.atEOF(); rows.MoveNext()) {
      TSecCodeTeam& item = m_teams.Add();
      const WideString id = text(rows, u"SECCODEID");
      item.SecCodeId = wideToAnsi(id);
      item.Description = text(rows, u"SECCODEDESC");
      item.CurrentUserIsMember = mine.count(WideUpperCase(WideTrim(id))) > 0;
    }
  }
  if (isOpen(m_queryUsers)) {
    ado::Recordset& rows = *m_queryUsers.Recordset();
    for (rows.MoveFirst(); !rows.atEOF(); rows.MoveNext()) {
      TSecCodeUser& item = m_users.Add();
      item.SecCodeId = wideToAnsi(text(rows, u"SECCODEID"));
      item.Description = text(rows, u"SECCODEDESC");
      item.Title = text(rows, u"TITLE");
      item.UserType = UserTypeFromText(text(rows, u"TYPE"));
    }
  }
  m_pages->setCurrentIndex(kUsersPage);
  pageChanged(m_pages->currentIndex());
}

void TdlgWebTeamAssign::pageChanged(int index) {
  if (index < 0 || index > 2 || m_filled[index]) return;
  m_filled[index] = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (index == kUsersPage) fillUsers();
  if (index == kDepartmentsPage) fillDepartments();
  if (index == kTeamsPage) fillTeams();
  QApplication::restoreOverrideCursor();
}

void TdlgWebTeamAssign::fillUsers() {
  m_grdUsers->clear();
  const int chosen = m_cmbUserTypes->currentIndex();
  // Entries 0 to 4 are the types utWorkgroup to utConcurrent; the last is "All".
  const bool all = chosen < 0 || chosen >= 5;
  for (int i = 0; i < m_users.Count(); ++i) {
    const TSecCodeUser& user = m_users.GetItem(i);
    if (!all && user.UserType != static_cast<TUserType>(utWorkgroup + chosen)) continue;
    auto* row = new QTreeWidgetItem(m_grdUsers);
    row->setText(0, qs(user.Description));
    row->setText(1, qs(user.Title));
    row->setData(0, kIdRole, QString::fromStdString(user.SecCodeId));
  }
  sortUsers();
}

void TdlgWebTeamAssign::fillDepartments() {
  m_lbDepts->clear();
  for (int i = 0; i < m_departments.Count(); ++i) {
    auto* item = new QListWidgetItem(qs(m_departments.GetItem(i).Description), m_lbDepts);
    item->setData(kIdRole, QString::fromStdString(m_departments.GetItem(i).SecCodeId));
  }
}

void TdlgWebTeamAssign::fillTeams() {
  m_lbTeams->clear();
  for (int i = 0; i < m_teams.Count(); ++i) {
    const TSecCodeTeam& team = m_teams.GetItem(i);
    if (m_chkFilter->isChecked() && !team.CurrentUserIsMember) continue;
    auto* item = new QListWidgetItem(qs(team.Description), m_lbTeams);
    item->setData(kIdRole, QString::fromStdString(team.SecCodeId));
  }
}

void TdlgWebTeamAssign::cmbUserTypesChange() {
  fillUsers();
}

void TdlgWebTeamAssign::chkFilterClick() {
  fillTeams();
}

void TdlgWebTeamAssign::grdUsersColumnClick(int column) {
  if (column == m_sortColumn) {
    m_descending = !m_descending;
  } else {
    m_sortColumn = column;
    m_descending = false;
  }
  sortUsers();
}

void TdlgWebTeamAssign::sortUsers() {
  QList<QTreeWidgetItem*> rows;
  while (m_grdUsers->topLevelItemCount() > 0) rows.append(m_grdUsers->takeTopLevelItem(0));
  const int column = m_sortColumn == 1 ? 1 : 0;
  std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    const int order = WideCompareText(ws(a->text(column)), ws(b->text(column)));
    return m_descending ? order > 0 : order < 0;
  });
  m_grdUsers->addTopLevelItems(rows);
}

const TSecCodes& TdlgWebTeamAssign::GetSelectedCodes() {
  m_result = TSecCodes();
  auto add = [this](const QString& id, const QString& description, TSecCodeType type) {
    TSecCode& code = m_result.Add();
    code.Value = id.toStdString();
    code.Description = ws(description);
    code.Type_ = type;
  };
  // In list order, whatever order they were picked in.
  for (QListWidget* list : {m_lbTeams, m_lbDepts})
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->isSelected())
        add(list->item(i)->data(kIdRole).toString(), list->item(i)->text(),
            list == m_lbTeams ? stTeam : stDepartment);
  for (int i = 0; i < m_grdUsers->topLevelItemCount(); ++i)
    if (QTreeWidgetItem* row = m_grdUsers->topLevelItem(i); row->isSelected())
      add(row->data(0, kIdRole).toString(), row->text(0), stUser);
  return m_result;
}

}  // namespace qdx
