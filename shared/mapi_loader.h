// The MAPI provider library and the Outlook environment: on the first call here the
// provider the registry names (the mail stand-in registers itself where Outlook's
// MAPI would be) is loaded once and its entry points bound by name; the Outlook
// flags are noted right after. Not at library start: the provider brings a mail
// stack of its own, which a job that sends no mail never uses. Without a provider
// every entry point is null and the MAPI users skip their calls. Loading runs once
// (first use, under a lock); afterwards everything here is only read. Outlook
// settings are read anew on every call. Any thread.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

namespace qdx {

// The 48 entry points bound from the provider, in binding order.
std::span<const std::string_view> MapiEntryPointNames();
// The bound entry point of that name; null when no provider is loaded or it lacks it.
void* MapiEntryPoint(std::string_view name);
// True when a provider library is loaded.
bool IsMapiLoaded();
// True when a candidate could not be loaded because it was built for another
// architecture: MAPI calls are skipped, and Outlook counts as not installed.
bool MapiBitnessMismatch();

bool IsOutlookInstalled();
// The number after the last point of HKCR "Outlook.Application\CurVer"; -1 unknown.
int GetOutlookMajorVersion();

// The folder of the user's Outlook signatures, with a trailing '/'.
WideString GetOutlookSignatureFolder();
// The signature Outlook uses for new messages, or empty.
WideString GetOutlookNewSignatureName();
// The new-message signature of the first mail account of the profile, or empty.
WideString GetOutlookProfileAccountValue(WideStringView profile);

namespace detail {
// The account subkey ("0000" + four upper-case hex digits) of a profile's account
// list value, or empty when the list does not hold exactly one number below 65536.
WideString accountSubKeyFromList(const std::vector<BYTE>& value);
}  // namespace detail

}  // namespace qdx
