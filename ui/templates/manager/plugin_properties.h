// TFormPluginProperties: the properties of a new, copied or existing template (type,
// name, family, owner, main table). The caller fills the record, the family and
// main-table boxes, shows it and reads the record back on OK. GUI thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/base/types.h"
#include "ui/framework/leaders_store.h"
#include "ui/framework/owner_window.h"
#include "ui/templates/storage/template_storage.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace qdx {

class TButtonEdit;

namespace plugin_properties_msg {
inline constexpr char kNoName[] = "You must choose a name for your template.";
inline constexpr char kDuplicate[] =
    "A template with that name and family and owner already exists. Please choose another name.";
// Shown untranslated; it names two characters more than the check refuses.
inline constexpr char kBadCharacters[] =
    "The following characters may not be used in template names: / \\ : * ? \" ' < > | . ";
inline constexpr char kPublicReadOnly[] = "Public Read-Only";
}  // namespace plugin_properties_msg

// The characters a template's name may have: the width of PLUGIN.NAME.
inline constexpr int kMaxTemplateNameLength = 64;

// Whether a template name holds a character the check refuses (\ / : * ? " < > |).
bool HasBadTemplateNameCharacter(WideStringView name);

class TFormPluginProperties : public TQdxDialog {
 public:
  // Answers whether a template of that name, family and owner exists.
  using TDuplicateTestHook = std::function<bool(TFormPluginProperties& sender, WideStringView name,
                                                WideStringView family, WideStringView ownerId)>;

  TFormPluginProperties();

  TTemplatePlugInData& PlugInData() { return m_data; }
  bool EditMode = false;
  void SetLeaders(const TLeaders& leaders) { m_leaders = leaders; }
  void SetDuplicateTestHook(TDuplicateTestHook hook) { m_duplicateTest = std::move(hook); }
  void SetReadOnly(bool readOnly);
  // A family entry: its shown (translated) text and its raw FAMILY value.
  void AddFamily(WideStringView text, WideStringView rawValue);
  // A main-table entry, "MAINTABLE_NAME=ENTITYNAME_SINGULAR"; the box shows the entity.
  void AddMainTable(WideStringView line);
  const WideString& CurrentOwnerID() const { return m_ownerID; }

  void rgTemplateTypeClick(int index);
  void beOwnerButtonClick();
  void btnOKClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormShow();
  void setEditing(bool enabled);
  int checkedType() const;

  TTemplatePlugInData m_data;
  TLeaders m_leaders;
  WideString m_ownerID;
  TDuplicateTestHook m_duplicateTest;
  bool m_readOnly = false;
  std::vector<WideString> m_mainTables;
  // Set while the dialog fills its own controls, so that their change signals leave
  // the record alone.
  bool m_filling = false;

  QGroupBox* m_rgTemplateType;
  QButtonGroup* m_types;
  QLineEdit* m_txtName;
  QComboBox* m_cmbFamily;
  QComboBox* m_cmbMainTable;
  TButtonEdit* m_beOwner;
  QPushButton* m_btnOK;
  QPushButton* m_btnCancel;
};

}  // namespace qdx
