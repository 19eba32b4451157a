// The template manager's New, Copy and Edit commands: the Word they need, the host's
// user list, the properties dialog of a new template, the store from a base and the
// hand-off to the editor, and the owner a new template is handed to afterwards.
#include <QComboBox>
#include <QTreeWidget>
#include <algorithm>

#include "platform/ado/recordset.h"
#include "platform/base/code_page.h"
#include "platform/base/date_text.h"
#include "platform/com/runtime.h"
#include "shared/host_request.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "shared/word_install.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/leaders_store.h"
#include "ui/framework/messages.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/templates/manager/form_templates.h"
#include "ui/templates/manager/plugin_properties.h"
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

bool TFormTemplates::CanEditPublicTemplate(WideStringView pluginID, WideStringView userID) {
  if (WideUpperCase(WideTrim(userID)) != kAdmin) return false;
  return std::any_of(std::begin(kAdminEditableBases), std::end(kAdminEditableBases),
                     [&](const char16_t* id) { return pluginID == id; });
}

bool TFormTemplates::RequestLeaders(TLeadersStore& leaders) {
  leaders.Leaders().Clear();
  Variant error;
  bool success = false;
  try {
    // Made by class id, as the host makes its own, so that the host can fill it.
    ComPtr<IDispatch> table =
        createInstance<IDispatch>(guiw::CLSID_MultidimensionalArray, CLSCTX_INPROC_SERVER);
    if (EventSinkProvider || OnRequestLeaders) {
      const EventAnswers answers = ExchangeParams(
          [this](DISPID id, std::vector<Variant> args) {
            if (EventSinkProvider) {
              ComPtr<IDispatch> sink = EventSinkProvider(u"OnRequestLeaders");
              if (!sink) return;
              std::vector<DispArg> dispArgs;
              for (Variant& arg : args) dispArgs.push_back(DispArg::of(std::move(arg)));
              DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
            } else {
              OnRequestLeaders(UserID, args[1].toDispatch().get(), args[2].toDispatch().get());
            }
          },
          kOnRequestLeaders, {Variant(UserID), Variant(table.get())}, WithOutcome({}));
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

bool TFormTemplates::PluginExistsHook(TFormPluginProperties& /*sender*/, WideStringView name,
                                      WideStringView family, WideStringView owner) {
  return PluginExists(ptMMTemplate, family, u"", owner, name);
}

void TFormTemplates::fillFamilies(TFormPluginProperties& dialog) {
  // The families the tree was built from, still open on the pick-list manager.
  std::vector<std::pair<WideString, WideString>> families;
  ado::Recordset* rs = PickListMgr().ADOQuery().Recordset().get();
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

int TFormTemplates::ShowNewTemplateProperties(TTemplatePlugInData& record, int mode) {
  TLeadersStore leaders;
  if (!RequestLeaders(leaders)) return mrCancel;
  const TTemplateItem* selected = SelectedTemplate();
  if (mode == kModeCopy && selected && !selected->Name.empty())
    record.Name = selected->Name + TranslateToWide(msg::kCopySuffix);
  else if (mode == kModeNew)
    record.Name = TranslateToWide(msg::kNewName);
  record.PluginID = NewRecordKey(idPlugIn);
  // A lost connection gives no key; the window is already closing.
  if (record.PluginID.empty()) return mrCancel;
  record.PluginType = ptMMTemplate;
  record.Family = kNewFamily;
  record.UserID = UserID;
  record.UserName = UserName;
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
    for (std::size_t i = 0; i < MainTables.size(); ++i) {
      dialog.AddMainTable(MainTables[i].first + u"=" + MainTables[i].second);
      if (current < 0 && WideCompareText(MainTables[i].first, record.DataCode) == 0)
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

void TFormTemplates::handOverTemplate(WideStringView pluginID, WideStringView owner) {
  const bool handed = TTemplateStore(SingleRowMgr()).SetOwner(pluginID, owner);
  if (!CheckConnection(SingleRowMgr())) return;
  if (!handed) {
    WideMessageDlg(msg::kOwnerUpdate, mtCustom, {mbOK});
    return;
  }
  LoadTemplates();
}

void TFormTemplates::editStoredTemplate(WideStringView pluginID) {
  LoadTemplates();
  if (QTreeWidgetItem* node = nodeOfPluginID(pluginID)) {
    Tree()->setCurrentItem(node);
    EditTemplate(*TemplateOfNode(node));
  } else {
    WideString errorText;
    EditTemplateByPluginID(pluginID, 0, errorText);
  }
}

void TFormTemplates::actNewExecute() {
  if (!wordForNew()) {
    ShowErrorMessage(TranslateToWide(msg::kWord2010));
    return;
  }
  TTemplatePlugInData record;
  if (ShowNewTemplateProperties(record, kModeNew) != mrOk) return;
  SchemaCheckNeeded = true;
  // Stored under the current user, who edits it first; the chosen owner gets it after.
  const WideString owner = record.UserID;
  record.UserID = UserID;
  const TBaseTemplate* base = ChooseBaseTemplate(
      *BaseTemplates, SingleRowMgr(), UserID,
      [this](TMMDataMgr& manager) { return CheckConnection(manager); }, record.OutputType,
      record.DataCode);
  if (!base) return;
  if (!StoreTemplateFromBase(ansiToWide(base->PluginId), record)) return;
  editStoredTemplate(record.PluginID);
  if (owner != UserID) handOverTemplate(record.PluginID, owner);
}

void TFormTemplates::actCopyExecute() {
  if (!wordForCopy()) {
    ShowErrorMessage(TranslateToWide(msg::kWord2000) + u"\r\n" +
                     TranslateToWide(msg::kInstallWord));
    return;
  }
  const TTemplateItem* selected = SelectedTemplate();
  if (!selected) return;
  const WideString baseID = selected->PluginID;
  TTemplatePlugInData record;
  if (ShowNewTemplateProperties(record, kModeCopy) != mrOk) return;
  SchemaCheckNeeded = true;
  const WideString owner = record.UserID;
  record.UserID = UserID;
  if (!StoreTemplateFromBase(baseID, record)) return;
  editStoredTemplate(record.PluginID);
  if (owner != UserID) handOverTemplate(record.PluginID, owner);
}

void TFormTemplates::actEditExecute() {
  if (!wordForEdit()) {
    ShowErrorMessage(TranslateToWide(msg::kWord2010));
    return;
  }
  HidePreviewPane();
  TTemplateItem* item = SelectedTemplate();
  if (!item) return;
  if (item->Public_ && !CanEditPublicTemplate(item->PluginID, UserID)) {
    if (WideMessageDlgPos(TranslateToWide(msg::kPublicCopy), mtWarning, {mbYes, mbNo, mbHelp},
                          kPublicCopyHelpContext, -1, -1) != mrYes)
      return;
    const WideString baseID = item->PluginID;
    TTemplatePlugInData record;
    if (ShowNewTemplateProperties(record, kModeCopy) != mrOk) return;
    // The copy goes straight to the owner chosen in the dialog.
    const auto reselect = [&] {
      LoadTemplates();
      QTreeWidgetItem* node = nodeOfPluginID(record.PluginID);
      if (node) Tree()->setCurrentItem(node);
      return node;
    };
    bool stored = false;
    try {
      stored = StoreTemplateFromBase(baseID, record);
    } catch (const std::exception&) {
      reselect();
      throw;
    }
    QTreeWidgetItem* node = reselect();
    if (!stored || !node) return;
    item = TemplateOfNode(node);
  }
  SchemaCheckNeeded = true;
  EditTemplate(*item);
  Tree()->setFocus();
}

}  // namespace qdx
