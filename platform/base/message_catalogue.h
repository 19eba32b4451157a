// The message texts of the platform's status codes, in one catalogue keyed by code:
// Win32 system errors (as FormatMessage gives them), HRESULTs (COM, automation,
// structured storage), and the wording the registry tool and the storage layer put
// around them. Constant tables; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/status.h"
#include "platform/base/types.h"

namespace qdx {

// The text of a Win32 error code ("The system cannot find the file specified."), or
// "Unknown error (N)." for a code the catalogue does not hold.
std::u16string systemMessage(DWORD code);

// The text of an HRESULT ("Unspecified error.", "Type mismatch."...), or
// "Error 0x80041234" for a code the catalogue does not hold.
std::u16string hresultMessage(HRESULT hr);

// Whether the catalogue holds a text of its own for the code (no fallback wording).
bool hasSystemMessage(DWORD code);
bool hasHresultMessage(HRESULT hr);

// The wording for a code the platform defines but whose text the catalogue lacks:
// "Unknown error 0x000007D0".
std::u16string unknownErrorMessage(std::uint32_t code);

// A registry status as the registry and its tool word it: the system text, but a
// missing key or value is named as such; "Registry error N." for an unknown code.
std::u16string registryMessage(LONG status);

// An HRESULT from structured storage: its text as a sentence ("Catastrophic failure.",
// "Error 0x80041234.").
std::u16string storageMessage(HRESULT hr);

}  // namespace qdx
