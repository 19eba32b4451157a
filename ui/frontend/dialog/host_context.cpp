#include "ui/frontend/dialog/host_context.h"

#include <QComboBox>
#include <QRadioButton>

#include "platform/base/case_map.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/dialogs/merge_with.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/forms_util.h"
#include "ui/frontend/dialog/mail_merge_session.h"
#include "ui/frontend/dialog/template_rows.h"

namespace qdx {
namespace {

constexpr char16_t kAccountNameSQL[] = u"SELECT ACCOUNT FROM ACCOUNT WHERE ACCOUNTID = ?";
constexpr char16_t kOpportunityNameSQL[] =
    u"SELECT DESCRIPTION FROM OPPORTUNITY WHERE OPPORTUNITYID = ?";

}  // namespace

// --- The current record and group ------------------------------------------------------

void THostContext::UpdateCurrentRecordCaption() {
  m_box->ShowCurrentRecord(m_currentEntityType, m_currentEntityName);
}

void THostContext::UpdateCurrentGroupCaption() {
  m_box->ShowCurrentGroup(m_currentGroupType, m_currentGroupName);
}

void THostContext::SetCurrentEntityName(WideStringView name) {
  if (m_currentEntityType.empty()) m_currentEntityType = u"Contact";
  if (name == m_currentEntityName) return;
  m_currentEntityName = WideString(name);
  UpdateCurrentRecordCaption();
}

void THostContext::SetCurrentEntityType(WideStringView type) {
  if (type == m_currentEntityType) return;
  m_currentEntityType = WideString(type);
  UpdateCurrentRecordCaption();
}

void THostContext::SetCurrentGroupName(WideStringView name) {
  if (m_currentGroupType.empty()) m_currentGroupType = u"Contact";
  if (name == m_currentGroupName) return;
  m_currentGroupName = WideString(name);
  UpdateCurrentGroupCaption();
}

void THostContext::SetCurrentGroupType(WideStringView type) {
  if (type == m_currentGroupType) return;
  m_currentGroupType = WideString(type);
  UpdateCurrentGroupCaption();
}

// --- The account and opportunity ---------------------------------------------------------

WideString THostContext::LookUpName(const char16_t* sql, const WideString& id) {
  const ado::RecordsetPtr rs = m_session.RunQuery({sql, {id}});
  if (!HasRows(rs)) return {};
  rs->MoveFirst();
  return GetFieldAsWide(rs->field(0L));
}

// A preset only names the lookup entry and its record: the Merge With choice the
// host's context gave stays ticked, so the merge covers what the user sees chosen.
void THostContext::PresetExtEntity(const char16_t* tableName, const WideString& id,
                                   const WideString& name) {
  if (SelectLookupEntry(tableName)) m_box->SetExtEntity(id, name);
}

bool THostContext::SelectLookupEntry(const char16_t* tableName) {
  return m_box->SelectLookupEntry(TranslateWide(tableName));
}

void THostContext::PresetAccount() {
  if (m_session.TransportType() == ttHTTP && !CurrentAccountID.empty() &&
      CurrentAccountName.empty())
    CurrentAccountName = LookUpName(kAccountNameSQL, CurrentAccountID);
  if (CurrentAccountID.empty() || CurrentAccountName.empty() || !m_box->ExtEntityID().empty())
    return;
  PresetExtEntity(u"Account", CurrentAccountID, CurrentAccountName);
}

void THostContext::PresetOpportunity() {
  if (m_session.TransportType() == ttHTTP && !CurrentOpportunityID.empty() &&
      CurrentOpportunityName.empty())
    CurrentOpportunityName = LookUpName(kOpportunityNameSQL, CurrentOpportunityID);
  if (CurrentOpportunityID.empty() || CurrentOpportunityName.empty() ||
      !m_box->ExtEntityID().empty())
    return;
  PresetExtEntity(u"Opportunity", CurrentOpportunityID, CurrentOpportunityName);
}

void THostContext::LookupTableChosen(int mergeWith) {
  if (mergeWith == 3 && !CurrentAccountID.empty()) {
    if (CurrentAccountName.empty())
      CurrentAccountName = LookUpName(kAccountNameSQL, CurrentAccountID);
    m_box->SetExtEntity(CurrentAccountID, CurrentAccountName);
  } else if (mergeWith == 4 && !CurrentOpportunityID.empty()) {
    if (CurrentOpportunityName.empty())
      CurrentOpportunityName = LookUpName(kOpportunityNameSQL, CurrentOpportunityID);
    m_box->SetExtEntity(CurrentOpportunityID, CurrentOpportunityName);
  }
}

// --- What a single document names ----------------------------------------------------------

bool THostContext::SelectRecordByID(const TMainTableInfo& table, WideStringView id,
                                    WideStringView idType) {
  const WideString name = RecordNameOf(m_session, table, id);
  if (name.empty()) return false;
  // Set directly: the host named the record, nothing is to be looked up again.
  m_currentEntityID = WideString(id);
  m_currentEntityName = name;
  m_currentEntityType = WideString(idType);
  UpdateCurrentRecordCaption();
  QRadioButton* button = m_box->CurrentRecordButton();
  EnableControlEditing(button, EditMode::ReadWrite, ReadOnlyLook::Plain);
  m_box->CheckAndClick(button);
  return true;
}

bool THostContext::SelectOpportunityByID(WideStringView id) {
  const WideString description = OpportunityDescription(m_session, id);
  if (description.empty()) return false;
  CurrentOpportunityID = WideString(id);
  CurrentOpportunityName = description;
  QRadioButton* button = m_box->SpecificButton();
  EnableControlEditing(button, EditMode::ReadWrite, ReadOnlyLook::Plain);
  if (!SelectLookupEntry(u"Opportunity")) return false;
  // Ticking Specific runs the lookup-table change, which takes the opportunity.
  m_box->CheckAndClick(button);
  return true;
}

bool THostContext::SelectGroupByID(WideStringView id) {
  WideString groupID(id);
  WideString name;
  if (groupID.find(u':') != WideString::npos) groupID = TemplateIDByName(m_session, groupID, name);
  if (groupID.empty()) return false;
  QComboBox* groups = m_box->SpecificGroups();
  for (int i = 0; i < groups->count(); ++i) {
    if (!SameText(groups->itemData(i).toString().toStdU16String(), groupID)) continue;
    groups->setCurrentIndex(i);
    QRadioButton* button = m_box->SpecificGroupButton();
    EnableControlEditing(button, EditMode::ReadWrite, ReadOnlyLook::Plain);
    button->setChecked(true);
    m_box->ComboBoxSpecificGroupChange();
    m_box->HandleMergeWithRadioGroupChange(button);
    return true;
  }
  return false;
}

}  // namespace qdx
