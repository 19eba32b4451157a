// The template manager's commands that change a private template in place: its
// properties (with the main table checked against the document's merge fields), its
// output type, its deletion and its sharing.
#include <QCoreApplication>
#include <QTreeWidget>

#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/framer_control.h"
#include "ui/framework/leaders_store.h"
#include "ui/framework/messages.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/templates/editor/template_properties.h"
#include "ui/templates/fields/main_table_check.h"
#include "ui/templates/manager/form_templates.h"
#include "ui/templates/manager/template_preview.h"
#include "ui/templates/manager/template_rows.h"
#include "ui/templates/manager/plugin_properties.h"
#include "ui/templates/sharing/web_release_plugin.h"

namespace qdx {
namespace {

namespace msg {
// Shown as they are: these have no translation.
constexpr char16_t kReleasedChange[] =
    u"You cannot change this template. It is shared and has been released to other users. Please "
    u"contact your Ombrex CRM Administrator to change it.";
constexpr char16_t kMissingCacheFile[] = u"Missing cache file";
constexpr char16_t kConfirmDelete[] = u"Do you want to delete the template %s?";
constexpr char kReleasedDelete[] =
    "You cannot delete this template. It is shared and has been released to other users.  Please "
    "contact your Ombrex CRM Administrator to delete it.";
constexpr char kPublicNotModified[] =
    "Public templates cannot be modified except by the Administrator.";
constexpr char kUnrelatedFields[] =
    "This template contains merge fields that do not relate to the main table you have "
    "selected.  The main table property will not be changed.  Please remove these fields before "
    "changing this property.";
constexpr const auto& kPropertiesForm = ui_msg::kNewTemplateFormError;
}  // namespace msg

bool differs(WideStringView a, WideStringView b) {
  return WideCompareText(a, b) != 0;
}

}  // namespace

void TFormTemplates::actPropertiesExecute() {
  TTemplateItem* item = SelectedTemplate();
  if (!item) return;
  if (item->Released) {
    WideMessageDlg(msg::kReleasedChange, mtInformation, {mbOK});
    return;
  }
  m_propertyChanges = 0;
  const TTemplateProperties before{item->OutputType, item->Name, item->Family, item->Owner,
                                   item->MainTable};
  if (ShowTemplateProperties(*item) != mrOk) return;
  const TTemplateProperties& after = m_pendingProperties;
  if (after.OutputType != before.OutputType) m_propertyChanges |= pcOutputType;
  // A change of letter case alone is no change.
  if (differs(after.Name, before.Name)) m_propertyChanges |= pcName;
  if (differs(after.Family, before.Family)) m_propertyChanges |= pcFamily;
  if (differs(after.OwnerID, before.OwnerID)) m_propertyChanges |= pcOwner;
  if (differs(after.MainTable, before.MainTable)) m_propertyChanges |= pcMainTable;
  if (m_propertyChanges == 0) return;
  const WideString pluginID = item->PluginID;
  SaveTemplateProperties(*item, m_pendingProperties, m_propertyChanges);
  LoadTemplates();
  if (QTreeWidgetItem* node = nodeOfPluginID(pluginID)) Tree()->setCurrentItem(node);
}

int TFormTemplates::ShowTemplateProperties(TTemplateItem& item) {
  TLeadersStore leaders;
  if (!RequestLeaders(leaders)) return mrCancel;
  TTemplatePlugInData record;
  record.OutputType = item.OutputType;
  record.Name = item.Name;
  record.PluginID = item.PluginID;
  record.Family = item.Family;
  record.PluginType = ptMMTemplate;
  record.UserID = item.Owner;
  record.DataCode = item.MainTable;
  if (const TLeader* owner = leaders.Leaders().FindByID(item.Owner)) record.UserName = owner->Name;
  try {
    TFormPluginProperties dialog;
    dialog.EditMode = true;
    dialog.SetLeaders(leaders.Leaders());
    dialog.PlugInData() = record;
    fillFamilies(dialog);
    for (const auto& [table, entity] : MainTables) dialog.AddMainTable(table + u"=" + entity);
    dialog.SetReadOnly(item.Released || item.Public_);
    const int result = ShowModalFix(dialog);
    if (result != QDialog::Accepted) return result;
    const TTemplatePlugInData& chosen = dialog.PlugInData();
    item.Name = chosen.Name;
    item.Family = chosen.Family;
    item.Owner = chosen.UserID;
    item.OutputType = static_cast<cOutputType>(chosen.OutputType);
    item.MainTable = chosen.DataCode;
    m_pendingProperties = {chosen.OutputType, chosen.Name, chosen.Family, chosen.UserID,
                           chosen.DataCode};
    return mrOk;
  } catch (const std::exception& e) {
    ShowErrorMessage(TranslateToWide(msg::kPropertiesForm) + u" " + ExceptionMessageText(e));
    return mrCancel;
  }
}

bool TFormTemplates::ApplyMainTableToDocument(TTemplateItem& item, WideStringView mainTable) {
  if (item.CacheFileName.empty() || !WideFileExists(item.CacheFileName)) {
    WideMessageDlg(msg::kMissingCacheFile, mtCustom, {mbOK});
    return false;
  }
  QCoreApplication::processEvents();
  return m_preview->WithDocument(item.CacheFileName, [&](TFramerControl& framer) {
    ComPtr<IDispatch> document = framer.ActiveDocument();
    const bool related = MergeFieldsMatchMainTable(
        document.get(), mainTable, [this] { return Rows().NewShortLivedManager(); });
    if (!related) {
      ShowErrorMessage(TranslateToWide(msg::kUnrelatedFields));
      return false;
    }
    WriteMainTableProperty(document.get(), WideString(mainTable));
    framer.SaveDocument();
    return true;
  });
}

void TFormTemplates::miTemplateTypeClick(int outputType) {
  TTemplateItem* item = SelectedTemplate();
  if (!item || item->OutputType == outputType || item->PluginID.empty()) return;
  if (item->Public_) {
    WideMessageDlg(TranslateToWide(msg::kPublicNotModified), mtWarning, {mbOK});
    return;
  }
  if (item->Released) {
    WideMessageDlg(msg::kReleasedChange, mtInformation, {mbOK});
    return;
  }
  if (!ChangeTemplateType(*item, TemplateTypeText(outputType))) return;
  item->OutputType = static_cast<cOutputType>(outputType);
  UpdateTemplateNodeImage(Tree()->currentItem());
}

void TFormTemplates::actDeleteExecute() {
  TTemplateItem* item = SelectedTemplate();
  // Public templates are not the user's to delete; the action is off for them.
  if (!item || item->Public_) return;
  if (item->Released) {
    WideMessageDlg(TranslateToWide(msg::kReleasedDelete), mtWarning, {mbOK});
    return;
  }
  if (WideMessageDlg(WideFormat(msg::kConfirmDelete, {item->Name}), mtConfirmation,
                     {mbYes, mbNo}) != mrYes)
    return;
  DeleteTemplate(*item);
  delete Tree()->currentItem();
}

void TFormTemplates::actShareExecute() {
  const TTemplateItem* item = SelectedTemplate();
  if (!CanShareTemplate(item)) return;
  if (!ShareTemplate(wideToAnsi(item->PluginID), item->Name, ConnectionString, Cookies, UserID))
    return;
  HidePreviewPane();
  LoadTemplates();
}

}  // namespace qdx
