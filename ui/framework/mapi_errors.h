// Telling MAPI's own errors and warnings apart from other HRESULTs, and asking a MAPI
// object for the text of its last error. The code lists are constant; the object is
// called on the caller's thread.
#pragma once

#include <span>
#include <string>

#include "platform/base/status.h"
#include "platform/base/types.h"
#include "platform/com/unknown.h"

namespace qdx {

constexpr HRESULT MAPI_E_USER_CANCEL = static_cast<HRESULT>(0x80040113);

// The MAPI error codes, in the list's order (0x80040111 is listed twice).
std::span<const HRESULT> MAPIErrorCodes();
// The MAPI warning codes.
std::span<const HRESULT> MAPIWarningCodes();

// hr is a failure and one of the MAPI errors.
bool IsMAPIError(HRESULT hr);
// hr is a success code and one of the MAPI warnings.
bool IsMAPIWarning(HRESULT hr);
bool IsMAPIUserCancel(HRESULT hr);

// The error text the object keeps for hr: the first of IMAPIControl, IMAPIProp,
// IMAPITable and IProviderAdmin it answers is asked GetLastError(hr, 0) through that
// interface. Empty when
// there is no object, none of them is answered, the call fails or returns no record.
void GetMAPILastErrorText(HRESULT hr, IUnknown* mapiObject, std::string& text);

}  // namespace qdx
