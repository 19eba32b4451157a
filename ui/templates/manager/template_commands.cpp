#include "ui/templates/manager/template_commands.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QTreeWidget>
#include <algorithm>

#include "platform/ado/recordset.h"
#include "platform/base/code_page.h"
#include "platform/base/date_text.h"
#include "platform/base/format.h"
#include "platform/com/runtime.h"
#include "shared/host_request.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "shared/word_install.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/framer_control.h"
#include "ui/framework/leaders_store.h"
#include "ui/framework/messages.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/templates/editor/template_properties.h"
#include "ui/templates/fields/main_table_check.h"
#include "ui/templates/manager/form_templates.h"
#include "ui/templates/manager/plugin_properties.h"
#include "ui/templates/manager/template_preview.h"
#include "ui/templates/manager/template_rows.h"
#include "ui/templates/manager/template_tree.h"
#include "ui/templates/sharing/web_release_plugin.h"
#include "ui/templates/storage/template_store.h"

namespace qdx {
namespace {

constexpr int kModeNew = 0;
constexpr int kModeCopy = 1;
// ITemplateEditorEvents.OnRequestLeaders.
constexpr DISPID kOnRequestLeaders = 9;
constexpr int kPublicCopyHelpContext = 832;
constexpr char16_t kAdmin[] = u"ADMIN";
constexpr char16_t kNewFamily[] = u"Letter";
constexpr char16_t kNewMainTable[] = u"CONTACT";

// The base templates ADMIN may change although they are public.
constexpr const char16_t* kAdminEditableBases[] = {
    u"BASEBLANKTEM", u"BASEEMAILTEM", u"BASEFAXTEMPL", u"BASEOPPTEMPL", u"BASELETTERTE",
    u"BASELLETTERT", u"BASELBLANKTE", u"BASELEMAILTE", u"BASELFAXTEMP"};

namespace msg {
constexpr char kWord2010[] =
    "A 32-bit version of Microsoft Word 2010 or later is required to edit document templates. "
    "Please install a compatible version of Microsoft Word to continue";
constexpr char kWord2000[] =
    "MS Word 2000 or XP must be installed in order to Edit document templates.  ";
constexpr char kInstallWord[] = "Please install MS Word and try again.";
constexpr char kRetrieveUsers[] = "An error occurred while retrieving the list of users:";
constexpr char kReadUsers[] = "An error occurred while reading the user list data:";
constexpr char kNoUsers[] = "Unable to get the user list.";
constexpr char kCopySuffix[] = " - Copy";
constexpr char kNewName[] = "New Word Template";
constexpr const auto& kNewForm = ui_msg::kNewTemplateFormError;
constexpr char kPublicCopy[] =
    "You have selected a public template.  Public templates cannot be edited. Would you like to "
    "make a copy?";
// Shown as it is: it has no translation.
constexpr char16_t kOwnerUpdate[] = u"An error occurred while updating the owner of the template.";
}  // namespace msg

// New needs a Word the editor can drive in place; Copy and Edit make do with less.
bool wordForNew() {
  return GetWordMajorVersion() >= 14 && IsWordInstalled() && !IsOffice64Bit();
}
bool wordForCopy() {
  return GetWordMajorVersion() >= 9 && IsWordInstalled();
}
bool wordForEdit() {
  return wordForCopy() && !IsOffice64Bit();
}

void showError(const char* translated, const std::exception& e) {
  ShowErrorMessage(TranslateToWide(translated) + u" " + ExceptionMessageText(e));
}

WideString cellText(guiw::IMultidimensionalArray& table, LONG row, LONG column) {
  Variant value;
  throwIfFailed(table.GetValue(row, column, &value));
  return value.vt == VT_EMPTY || value.vt == VT_NULL ? WideString() : value.toString();
}

}  // namespace

bool TTemplateCommands::CanEditPublicTemplate(WideStringView pluginID, WideStringView userID) {
  if (WideUpperCase(WideTrim(userID)) != kAdmin) return false;
  return std::any_of(std::begin(kAdminEditableBases), std::end(kAdminEditableBases),
                     [&](const char16_t* id) { return pluginID == id; });
}

bool TTemplateCommands::RequestLeaders(TLeadersStore& leaders) {
  leaders.Leaders().Clear();
  Variant error;
  bool success = false;
  try {
    // Made by class id, as the host makes its own, so that the host can fill it.
    ComPtr<IDispatch> table =
        createInstance<IDispatch>(guiw::CLSID_MultidimensionalArray, CLSCTX_INPROC_SERVER);
    if (m_form.EventSinkProvider || m_form.OnRequestLeaders) {
      const EventAnswers answers = ExchangeParams(
          [this](DISPID id, std::vector<Variant> args) {
            if (m_form.EventSinkProvider) {
              ComPtr<IDispatch> sink = m_form.EventSinkProvider(u"OnRequestLeaders");
              if (!sink) return;
              std::vector<DispArg> dispArgs;
              for (Variant& arg : args) dispArgs.push_back(DispArg::of(std::move(arg)));
              DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
            } else {
              m_form.OnRequestLeaders(m_form.UserID, args[1].toDispatch().get(),
                                      args[2].toDispatch().get());
            }
          },
          kOnRequestLeaders, {Variant(m_form.UserID), Variant(table.get())}, WithOutcome({}));
      error = answers[u"Error"];
      success = answers.Succeeded();
    }
    if (success) {
      try {
        ComPtr<guiw::IMultidimensionalArray> rows;
        throwIfFailed(table->QueryInterface(guiw::IMultidimensionalArray::iid, rows.putVoid()));
        LONG count = 0;
        throwIfFailed(rows->get_RowCount(&count));
        for (LONG r = 0; r < count; ++r) {
          TLeader leader{WideTrim(cellText(*rows, r, 2)), cellText(*rows, r, 0),
                         cellText(*rows, r, 1)};
          leaders.Leaders().Add() = std::move(leader);
        }
      } catch (const std::exception& e) {
        showError(msg::kReadUsers, e);
        return false;
      }
      return true;
    }
  } catch (const std::exception& e) {
    showError(msg::kRetrieveUsers, e);
    return false;
  }
  const WideString text =
      error.vt == VT_EMPTY || error.vt == VT_NULL ? WideString() : error.toString();
  ShowErrorMessage(text.empty() ? TranslateToWide(msg::kNoUsers) : text);
  return true;
}

bool TTemplateCommands::PluginExistsHook(TFormPluginProperties& /*sender*/, WideStringView name,
                                         WideStringView family, WideStringView owner) {
  return m_form.PluginExists(ptMMTemplate, family, u"", owner, name);
}

void TTemplateCommands::fillFamilies(TFormPluginProperties& dialog) {
  // The families the tree was built from, still open on the pick-list manager.
  std::vector<std::pair<WideString, WideString>> families;
  ado::Recordset* rs = m_form.PickListMgr().ADOQuery().Recordset().get();
  if (rs && rs->State() == ado::adStateOpen) {
    for (rs->MoveFirst(); !rs->atEOF(); rs->MoveNext()) {
      const WideString raw = GetFieldAsWide(rs->field(u"TEXT"));
      families.emplace_back(TranslateWide(raw), raw);
    }
  }
  std::stable_sort(families.begin(), families.end(), [](const auto& a, const auto& b) {
    return WideCompareText(a.first, b.first) < 0;
  });
  for (const auto& [shown, raw] : families) dialog.AddFamily(shown, raw);
}

int TTemplateCommands::ShowNewTemplateProperties(TTemplatePlugInData& record, int mode) {
  TLeadersStore leaders;
  if (!RequestLeaders(leaders)) return mrCancel;
  const TTemplateItem* selected = m_form.SelectedTemplate();
  if (mode == kModeCopy && selected && !selected->Name.empty())
    record.Name = selected->Name + TranslateToWide(msg::kCopySuffix);
  else if (mode == kModeNew)
    record.Name = TranslateToWide(msg::kNewName);
  record.PluginID = m_form.NewRecordKey(idPlugIn);
  // A lost connection gives no key; the window is already closing.
  if (record.PluginID.empty()) return mrCancel;
  record.PluginType = ptMMTemplate;
  record.Family = kNewFamily;
  record.UserID = m_form.UserID;
  record.UserName = m_form.UserName;
  record.CreateDate = record.ModifyDate = nowAsDate();
  record.Version = 1;
  record.DataCode = mode == kModeCopy && selected ? selected->MainTable : WideString(kNewMainTable);
  try {
    TFormPluginProperties dialog;
    dialog.EditMode = false;
    dialog.SetLeaders(leaders.Leaders());
    dialog.PlugInData() = record;
    fillFamilies(dialog);
    dialog.SetDuplicateTestHook(
        [this](TFormPluginProperties& sender, WideStringView name, WideStringView family,
               WideStringView owner) { return PluginExistsHook(sender, name, family, owner); });
    int current = -1;
    for (std::size_t i = 0; i < m_form.MainTables.size(); ++i) {
      dialog.AddMainTable(m_form.MainTables[i].first + u"=" + m_form.MainTables[i].second);
      if (current < 0 && WideCompareText(m_form.MainTables[i].first, record.DataCode) == 0)
        current = static_cast<int>(i);
    }
    // The dialog only selects the record's main table when it edits a template.
    if (auto* box = dialog.findChild<QComboBox*>(QStringLiteral("ComboBoxMainTable"));
        box && current >= 0)
      box->setCurrentIndex(current);
    if (ShowModalFix(dialog) != QDialog::Accepted) return mrCancel;
    const TTemplatePlugInData& chosen = dialog.PlugInData();
    record.Name = chosen.Name;
    record.Family = chosen.Family;
    record.UserID = chosen.UserID;
    record.UserName = chosen.UserName;
    record.DataCode = chosen.DataCode;
    record.OutputType = chosen.OutputType;
    return mrOk;
  } catch (const std::exception& e) {
    showError(msg::kNewForm, e);
    return mrCancel;
  }
}

void TTemplateCommands::handOverTemplate(WideStringView pluginID, WideStringView owner) {
  const bool handed = TTemplateStore(m_form.SingleRowMgr()).SetOwner(pluginID, owner);
  if (!m_form.CheckConnection(m_form.SingleRowMgr())) return;
  if (!handed) {
    WideMessageDlg(msg::kOwnerUpdate, mtCustom, {mbOK});
    return;
  }
  m_form.LoadTemplates();
}

void TTemplateCommands::editStoredTemplate(WideStringView pluginID) {
  m_form.LoadTemplates();
  if (QTreeWidgetItem* node = m_tree.NodeOf(pluginID)) {
    m_form.Tree()->setCurrentItem(node);
    m_form.EditTemplate(*TTemplateTree::TemplateOf(node));
  } else {
    WideString errorText;
    m_form.EditTemplateByPluginID(pluginID, 0, errorText);
  }
}

void TTemplateCommands::actNewExecute() {
  if (!wordForNew()) {
    ShowErrorMessage(TranslateToWide(msg::kWord2010));
    return;
  }
  TTemplatePlugInData record;
  if (ShowNewTemplateProperties(record, kModeNew) != mrOk) return;
  m_form.SchemaCheckNeeded = true;
  // Stored under the current user, who edits it first; the chosen owner gets it after.
  const WideString owner = record.UserID;
  record.UserID = m_form.UserID;
  const TBaseTemplate* base = ChooseBaseTemplate(
      *m_form.BaseTemplates, m_form.SingleRowMgr(), m_form.UserID,
      [this](TMMDataMgr& manager) { return m_form.CheckConnection(manager); }, record.OutputType,
      record.DataCode);
  if (!base) return;
  if (!m_form.StoreTemplateFromBase(ansiToWide(base->PluginId), record)) return;
  editStoredTemplate(record.PluginID);
  if (owner != m_form.UserID) handOverTemplate(record.PluginID, owner);
}

void TTemplateCommands::actCopyExecute() {
  if (!wordForCopy()) {
    ShowErrorMessage(TranslateToWide(msg::kWord2000) + u"\r\n" +
                     TranslateToWide(msg::kInstallWord));
    return;
  }
  const TTemplateItem* selected = m_form.SelectedTemplate();
  if (!selected) return;
  const WideString baseID = selected->PluginID;
  TTemplatePlugInData record;
  if (ShowNewTemplateProperties(record, kModeCopy) != mrOk) return;
  m_form.SchemaCheckNeeded = true;
  const WideString owner = record.UserID;
  record.UserID = m_form.UserID;
  if (!m_form.StoreTemplateFromBase(baseID, record)) return;
  editStoredTemplate(record.PluginID);
  if (owner != m_form.UserID) handOverTemplate(record.PluginID, owner);
}

void TTemplateCommands::actEditExecute() {
  if (!wordForEdit()) {
    ShowErrorMessage(TranslateToWide(msg::kWord2010));
    return;
  }
  m_form.HidePreviewPane();
  TTemplateItem* item = m_form.SelectedTemplate();
  if (!item) return;
  if (item->Public_ && !CanEditPublicTemplate(item->PluginID, m_form.UserID)) {
    if (WideMessageDlgPos(TranslateToWide(msg::kPublicCopy), mtWarning, {mbYes, mbNo, mbHelp},
                          kPublicCopyHelpContext, -1, -1) != mrYes)
      return;
    const WideString baseID = item->PluginID;
    TTemplatePlugInData record;
    if (ShowNewTemplateProperties(record, kModeCopy) != mrOk) return;
    // The copy goes straight to the owner chosen in the dialog.
    const auto reselect = [&] {
      m_form.LoadTemplates();
      QTreeWidgetItem* node = m_tree.NodeOf(record.PluginID);
      if (node) m_form.Tree()->setCurrentItem(node);
      return node;
    };
    bool stored = false;
    try {
      stored = m_form.StoreTemplateFromBase(baseID, record);
    } catch (const std::exception&) {
      reselect();
      throw;
    }
    QTreeWidgetItem* node = reselect();
    if (!stored || !node) return;
    item = TTemplateTree::TemplateOf(node);
  }
  m_form.SchemaCheckNeeded = true;
  m_form.EditTemplate(*item);
  m_form.Tree()->setFocus();
}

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

void TTemplateCommands::actPropertiesExecute() {
  TTemplateItem* item = m_form.SelectedTemplate();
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
  m_form.SaveTemplateProperties(*item, m_pendingProperties, m_propertyChanges);
  m_form.LoadTemplates();
  if (QTreeWidgetItem* node = m_tree.NodeOf(pluginID)) m_form.Tree()->setCurrentItem(node);
}

int TTemplateCommands::ShowTemplateProperties(TTemplateItem& item) {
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
    for (const auto& [table, entity] : m_form.MainTables)
      dialog.AddMainTable(table + u"=" + entity);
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

bool TTemplateCommands::ApplyMainTableToDocument(TTemplateItem& item, WideStringView mainTable) {
  if (item.CacheFileName.empty() || !WideFileExists(item.CacheFileName)) {
    WideMessageDlg(msg::kMissingCacheFile, mtCustom, {mbOK});
    return false;
  }
  QCoreApplication::processEvents();
  return m_preview.WithDocument(item.CacheFileName, [&](TFramerControl& framer) {
    ComPtr<IDispatch> document = framer.ActiveDocument();
    const bool related = MergeFieldsMatchMainTable(
        document.get(), mainTable, [this] { return m_form.Rows().NewShortLivedManager(); });
    if (!related) {
      ShowErrorMessage(TranslateToWide(msg::kUnrelatedFields));
      return false;
    }
    WriteMainTableProperty(document.get(), WideString(mainTable));
    framer.SaveDocument();
    return true;
  });
}

void TTemplateCommands::miTemplateTypeClick(int outputType) {
  TTemplateItem* item = m_form.SelectedTemplate();
  if (!item || item->OutputType == outputType || item->PluginID.empty()) return;
  if (item->Public_) {
    WideMessageDlg(TranslateToWide(msg::kPublicNotModified), mtWarning, {mbOK});
    return;
  }
  if (item->Released) {
    WideMessageDlg(msg::kReleasedChange, mtInformation, {mbOK});
    return;
  }
  if (!m_form.ChangeTemplateType(*item, TemplateTypeText(outputType))) return;
  item->OutputType = static_cast<cOutputType>(outputType);
  TTemplateTree::UpdateNodeImage(m_form.Tree()->currentItem());
}

void TTemplateCommands::actDeleteExecute() {
  TTemplateItem* item = m_form.SelectedTemplate();
  // Public templates are not the user's to delete; the action is off for them.
  if (!item || item->Public_) return;
  if (item->Released) {
    WideMessageDlg(TranslateToWide(msg::kReleasedDelete), mtWarning, {mbOK});
    return;
  }
  if (WideMessageDlg(WideFormat(msg::kConfirmDelete, {item->Name}), mtConfirmation,
                     {mbYes, mbNo}) != mrYes)
    return;
  m_form.DeleteTemplate(*item);
  delete m_form.Tree()->currentItem();
}

void TTemplateCommands::actShareExecute() {
  const TTemplateItem* item = m_form.SelectedTemplate();
  if (!m_form.CanShareTemplate(item)) return;
  if (!ShareTemplate(wideToAnsi(item->PluginID), item->Name, m_form.ConnectionString,
                     m_form.Cookies, m_form.UserID))
    return;
  m_form.HidePreviewPane();
  m_form.LoadTemplates();
}

}  // namespace qdx
