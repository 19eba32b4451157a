// The Write-menu members of the MailMergeGUI scripting object over the library's one
// recently-used store: the menu's XML, recording a used template, and the two checks
// of a template in a list. What they need of the object comes as arguments: the
// `Params` bag of the host, the object's data manager, and its ShowMessage box. Every
// member reports as the scripting members do ("Error", "Success" in the bag).
// The host's apartment thread only.
#pragma once

#include <functional>

#include "platform/base/types.h"
#include "platform/com/variant.h"

namespace qdx {

class TMMDataMgr;

namespace write_menu {

namespace msg {
inline constexpr char kTemplateGone[] =
    "The template \"%s\" is no longer available and will be removed from this menu.";
inline constexpr char kTemplateGoneCaption[] = "Template Not Available";
inline constexpr char kInvalidMenu[] = "Invalid MRU Menu";
inline constexpr char kInvalidMenuCaption[] = "MRU Error";
}  // namespace msg

// The object's information box (caption, message).
using TShowMessage = std::function<void(const WideString& caption, const WideString& message)>;

// The menu for the site, user and main table with at most maxItems entries per list;
// the default menu when any step fails.
WideString GetWebWriteMenu(WideStringView siteCode, WideStringView userID, LONG maxItems,
                           WideStringView mainTable);
// Records a used template in the list of menu, newest, and saves the lists.
bool WriteMRU(WideStringView siteCode, WideStringView userID, WideStringView caption,
              WideStringView mainTable, WideStringView pluginID, LONG menu, const VARIANT& params);
// The list of menu holds the plugin id.
bool MRUItemExists(WideStringView siteCode, WideStringView userID, WideStringView pluginID,
                   LONG menu, const VARIANT& params);
// The template still exists as a mail-merge template; otherwise it leaves the list
// of menu, which is saved, and the user is told.
bool MRUPluginExists(TMMDataMgr& dataMgr, WideStringView siteCode, WideStringView userID,
                     WideStringView pluginID, LONG menu, const VARIANT& params,
                     const TShowMessage& showMessage);
WideString RestrictMRUToMainTable();
void SetRestrictMRUToMainTable(WideStringView value);

}  // namespace write_menu
}  // namespace qdx
