#include "ui/frontend/scripting/write_menu.h"

#include "platform/ado/ado_query.h"
#include "platform/ado/recordset.h"
#include "platform/base/code_page.h"
#include "platform/base/date_text.h"
#include "platform/base/format.h"
#include "platform/win/process.h"
#include "shared/params_util.h"
#include "shared/translator.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/data_mgr.h"
#include "ui/frontend/scripting/mru_data.h"
#include "ui/templates/storage/template_store.h"

namespace qdx::write_menu {

namespace {

bool isMenu(LONG menu) {
  return menu == mmEmail || menu == mmFax || menu == mmLetter;
}

// Raises when the bag lacks the value, as the members' unguarded steps must.
void setParam(const VARIANT& params, std::u16string_view name, const Variant& value) {
  uParamsUtil::SetParamValue(params, name, value, true);
}

TMailMergeMRUData& storeFor(WideStringView siteCode, WideStringView userID) {
  TMailMergeMRUData& store = MailMergeMRUData();
  store.SetSiteCode(siteCode);
  store.UserID = WideString(userID);
  return store;
}

// Lists loaded for another site or user would answer for the wrong user, and a save
// would write them under this user's keys.
void loadUnlessCurrent(TMailMergeMRUData& store) {
  if (!store.LoadedForCurrentUser()) store.LoadMRUItems();
}

// True when PLUGIN holds the id as a mail-merge template. A query that did not run
// raises, so that nothing is taken for a missing template.
bool isMailMergeTemplate(TMMDataMgr& dataMgr, WideStringView pluginID) {
  if (dataMgr.bConnectionLost()) throw EDataMgrError(TranslateToWide(data_mgr_msg::kUnrecoverable));
  return TTemplateStore(dataMgr).TypeOf(pluginID) == ptMMTemplate;
}

}  // namespace

WideString GetWebWriteMenu(WideStringView siteCode, WideStringView userID, LONG maxItems,
                           WideStringView mainTable) {
  try {
    TMailMergeMRUData& store = storeFor(siteCode, userID);
    store.SetMaxMenuItems(maxItems);
    store.RestrictToMainTable = WideString(mainTable);
    if (!store.ItemsLoaded()) store.LoadMRUItems();
    return store.BuildWriteMenuXml();
  } catch (const std::exception& E) {
    // Page script always gets a menu; this one offers every action.
    outputDebugString(u"Error in TMailMergeGUI.GetWebWriteMenu: " + ExceptionMessageText(E));
    return DefaultWriteMenuXml();
  }
}

bool WriteMRU(WideStringView siteCode, WideStringView userID, WideStringView caption,
              WideStringView mainTable, WideStringView pluginID, LONG menu, const VARIANT& params) {
  setParam(params, u"Error", Variant(u""));
  try {
    TMailMergeMRUData& store = storeFor(siteCode, userID);
    store.LoadMRUItems();
    // Entries read back carry whole seconds (rounded); a finer time could sort the
    // newest entry before one stored a moment earlier and rounded up.
    if (isMenu(menu))
      store.MenuItems(static_cast<TMRUMenu>(menu))
          .AddItem(caption, pluginID, -1, false, mru_detail::StoredWhenAdded(nowAsDate()),
                   mainTable);
    store.SaveMRUItems();
    return true;
  } catch (const std::exception& E) {
    setParam(params, u"Error", Variant(ExceptionMessageText(E)));
  }
  return false;
}

bool MRUItemExists(WideStringView siteCode, WideStringView userID, WideStringView pluginID,
                   LONG menu, const VARIANT& params) {
  setParam(params, u"Error", Variant(u""));
  setParam(params, u"Success", Variant(false));
  bool result = false;
  try {
    TMailMergeMRUData& store = storeFor(siteCode, userID);
    loadUnlessCurrent(store);
    result =
        isMenu(menu) && store.MenuItems(static_cast<TMRUMenu>(menu)).ContainsPluginID(pluginID);
    setParam(params, u"Success", Variant(true));
  } catch (const std::exception& E) {
    setParam(params, u"Error", Variant(ExceptionMessageText(E)));
  }
  return result;
}

bool MRUPluginExists(TMMDataMgr& dataMgr, WideStringView siteCode, WideStringView userID,
                     WideStringView pluginID, LONG menu, const VARIANT& params,
                     const TShowMessage& showMessage) {
  setParam(params, u"Error", Variant(u""));
  setParam(params, u"Success", Variant(false));
  bool result = false;
  try {
    dataMgr.SetSiteCode(WideString(siteCode));
    dataMgr.SetUserID(WideString(userID));
    result = isMailMergeTemplate(dataMgr, pluginID);
    if (!result) {
      TMailMergeMRUData& store = storeFor(siteCode, userID);
      loadUnlessCurrent(store);
      WideString caption;
      if (isMenu(menu)) {
        TMRUItems& list = store.MenuItems(static_cast<TMRUMenu>(menu));
        if (const TMRUItem* item = list.FindByPluginID(pluginID)) {
          caption = item->Caption;
          list.RemoveByPluginID(pluginID);
        }
      } else {
        showMessage(TranslateToWide(msg::kInvalidMenuCaption), TranslateToWide(msg::kInvalidMenu));
      }
      store.SaveMRUItems();
      showMessage(TranslateToWide(msg::kTemplateGoneCaption),
                  WideFormat(TranslateToWide(msg::kTemplateGone), {caption}));
    }
    setParam(params, u"Success", Variant(true));
  } catch (const std::exception& E) {
    setParam(params, u"Error", Variant(ExceptionMessageText(E)));
  }
  return result;
}

WideString RestrictMRUToMainTable() {
  return MailMergeMRUData().RestrictToMainTable;
}

void SetRestrictMRUToMainTable(WideStringView value) {
  TMailMergeMRUData& store = MailMergeMRUData();
  if (store.RestrictToMainTable != value) store.RestrictToMainTable = WideString(value);
}

}  // namespace qdx::write_menu
