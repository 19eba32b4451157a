// uParamsUtil: reading and writing one named value of the engine's `Params` bag,
// which carries the questions and answers of every host event. Names compare
// ignoring case and the first match wins; a missing value is never created.
// Calls run on the caller's apartment thread.
#pragma once

#include <string_view>

#include "platform/com/variant.h"
#include "typelibs/qdxmmenginew.h"

namespace qdx::uParamsUtil {

// The bag held by V (a dispatch interface, not by reference); null otherwise.
ComPtr<enginew::IParams> ParamsFromVariant(const VARIANT& V);

// The first parameter named Name; null when there is none, when the lookup fails or
// without a bag.
ComPtr<enginew::IParam> FindParam(enginew::IParams* Params, std::u16string_view Name);

// The value of the first parameter named Name; Unassigned (VT_EMPTY) when there is none.
Variant GetParamValue(enginew::IParams* Params, std::u16string_view Name);

// True and the value when the parameter exists. Otherwise Value is Unassigned and
// the result false, or, with RaiseIfMissing, an EOleSysError 0x80040201.
bool TryGetParamValue(const VARIANT& Params, std::u16string_view Name, Variant& Value,
                      bool RaiseIfMissing);

// Stores a copy of Value in the existing parameter. A missing one gives false, or,
// with RaiseIfMissing, an EOleSysError 0x80040202.
bool SetParamValue(const VARIANT& Params, std::u16string_view Name, const VARIANT& Value,
                   bool RaiseIfMissing);

}  // namespace qdx::uParamsUtil
