// The user-interface library's one COM boundary: how an exception escaping a COM
// method becomes an HRESULT plus the thread's error information. Every exported
// method of the framework and of its classes is `try { ... } catch (...) { return
// <one of these>; }`, so this is the single place to change the rule.
// Call only inside a catch block; any thread (error info is per thread).
#pragma once

#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"

namespace qdx {

// The safe-call rule of the framework's objects: the code of an OLE system error
// (or of a ComError) when it is negative, else E_UNEXPECTED; the exception's message
// becomes the description, `source` (the class's ProgID) and `iid` name the failing
// object.
HRESULT SafeCallException(std::u16string_view source, REFIID iid) noexcept;

// The rule of the library's registration entry points: any exception is E_FAIL
// (its description stays as the thread's error information).
HRESULT EntryPointFailure() noexcept;

}  // namespace qdx
