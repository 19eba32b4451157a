// What the host tells the main dialog of where its user stands: the current record and
// the current group, each with its type and name (shown on the Merge With box's first
// two buttons), and its account and opportunity, which become the related record when
// their table is chosen. A record, opportunity or group the host names for a single
// document is chosen in the box through it too. The dialog is the context: the
// MailMerge object writes it before a show, and the dialog binds it to its Merge With
// box once the box is made. GUI thread only.
#pragma once

#include "platform/base/types.h"
#include "ui/dialogs/main_table_info.h"

namespace qdx {

class TMailMergeSession;
class TMergeWithBox;

class THostContext {
 public:
  THostContext(const THostContext&) = delete;
  THostContext& operator=(const THostContext&) = delete;

  const WideString& CurrentEntityID() const { return m_currentEntityID; }
  const WideString& CurrentEntityName() const { return m_currentEntityName; }
  void SetCurrentEntityName(WideStringView name);
  const WideString& CurrentEntityType() const { return m_currentEntityType; }
  void SetCurrentEntityType(WideStringView type);
  WideString CurrentGroupID;
  const WideString& CurrentGroupName() const { return m_currentGroupName; }
  void SetCurrentGroupName(WideStringView name);
  const WideString& CurrentGroupType() const { return m_currentGroupType; }
  void SetCurrentGroupType(WideStringView type);
  WideString CurrentAccountID;
  WideString CurrentAccountName;
  WideString CurrentOpportunityID;
  WideString CurrentOpportunityName;

 protected:
  // Over the session's connection the names the host left out are looked up (HTTP).
  explicit THostContext(TMailMergeSession& session) : m_session(session) {}
  ~THostContext() = default;

  // The box the captions show on and the presets go to; bound once, before a show.
  void ShowOn(TMergeWithBox& box) { m_box = &box; }
  void UpdateCurrentRecordCaption();
  void UpdateCurrentGroupCaption();

  // The host's own account or opportunity as the related record, when its table is
  // listed and no related record is chosen yet.
  void PresetAccount();
  void PresetOpportunity();
  // Presets the host's account or opportunity for a related table just chosen.
  void LookupTableChosen(int mergeWith);
  // Chooses the lookup entry of the table name, translated.
  bool SelectLookupEntry(const char16_t* tableName);

  // What the host named for a single document, ticked in the box; false when the
  // database does not hold it.
  bool SelectRecordByID(const TMainTableInfo& table, WideStringView id, WideStringView idType);
  bool SelectOpportunityByID(WideStringView id);
  // A PLUGINID, or "family:name" of the group.
  bool SelectGroupByID(WideStringView id);

  WideString m_currentEntityID;
  WideString m_currentEntityName;
  WideString m_currentEntityType;
  WideString m_currentGroupName;
  WideString m_currentGroupType;

 private:
  WideString LookUpName(const char16_t* sql, const WideString& id);
  void PresetExtEntity(const char16_t* tableName, const WideString& id, const WideString& name);

  TMailMergeSession& m_session;
  TMergeWithBox* m_box = nullptr;
};

}  // namespace qdx
