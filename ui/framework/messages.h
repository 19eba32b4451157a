// Message texts that more than one window shows: each is defined here once, and the
// windows' own message tables refer to it, so a wording and its translation cannot
// drift apart. English (ASCII); translated where shown. Constants only.
#pragma once

namespace qdx::ui_msg {

inline constexpr char kInformation[] = "Information";
inline constexpr char kInsertFile[] = "Insert File";
inline constexpr char kFileNotFound[] = "The file \"%s\" could not be found.";
inline constexpr char kGettingLibraryData[] = "Getting Library data...";
inline constexpr char kNewTemplateFormError[] = "An error occurred on the new template form:";
inline constexpr char kTemplatesWindowNotCreated[] =
    "The Ombrex CRM Templates window has not been created, or has been destroyed.";

// The group count.
inline constexpr char kCalculatingCount[] = "Calculating count...";
inline constexpr char kCountFailed[] = "Unable to display the Group count. Error retrieving count.";
inline constexpr char kCountNoGroupID[] =
    "Unable to display the Group count. The Group ID is not available.";

// The fax provider.
inline constexpr char kFaxProviderUndefined[] = "The Fax Provider has not been defined.";
inline constexpr char kFaxProviderInvalid[] = "The Fax Provider is invalid.";
inline constexpr char kFaxProviderCannotCreate[] = "Unable to create Fax Provider object. %s (%d).";
inline constexpr char kFaxProviderCannotCreatePlain[] = "Unable to create Fax Provider object. %s";

}  // namespace qdx::ui_msg
