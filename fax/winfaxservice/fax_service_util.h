// The fax service's settings, read from the registry on every call: where its
// console, cover-page editor and cover-page folders are, the user's billing code,
// the fax server to connect to, and whether the service is installed and
// configured. This platform counts as a current version of the system (the
// settings of the newest layout apply) and its "system folder", where the fax
// service's programs live, is the platform's machine folder "system". Any thread.
#pragma once

#include "platform/base/types.h"

namespace qdx::fax {

WideString GetSystemFolder();
WideString GetFaxConsoleCommand();
WideString GetCoverPageEditor();
// Folders end in "/"; empty when not set.
WideString GetCommonCoverPageDir();
WideString GetPersonalCoverPageDir();
// A path that does not depend on the current folder.
bool IsAbsolutePath(WideStringView path);
WideString GetUserBillingCode();
// Creates HKEY_CURRENT_USER "Software\Quendrel\FaxProviders" when missing.
WideString GetFaxServerName();
bool IsServerCoverPageOnly();
bool IsFaxClientRegistered();
bool IsFaxInstalled();
bool IsDeviceConfigured();
bool IsUserConfigured();

}  // namespace qdx::fax
