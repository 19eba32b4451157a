#include "shared/params_util.h"

#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "platform/com/com_error.h"
#include "platform/com/ole_error.h"

namespace qdx::uParamsUtil {

namespace {

constexpr HRESULT kReadMissing = static_cast<HRESULT>(0x80040201);
constexpr HRESULT kWriteMissing = static_cast<HRESULT>(0x80040202);

// The library's string table.
constexpr char kNameNotDefined[] = "The parameter name was not defined.";
constexpr char kNameNotLocated[] = "The parameter name '%s' could not be located.";

[[noreturn]] void RaiseMissing(std::u16string_view name, HRESULT code) {
  if (name.empty()) throw EOleSysError(kNameNotDefined, code);
  throw EOleSysError(Format(kNameNotLocated, {wideToAnsi(name)}), code);
}

}  // namespace

ComPtr<enginew::IParams> ParamsFromVariant(const VARIANT& V) {
  if (V.vt != VT_DISPATCH || !V.pdispVal) return {};
  ComPtr<enginew::IParams> params;
  V.pdispVal->QueryInterface(enginew::IParams::iid, params.putVoid());
  return params;
}

ComPtr<enginew::IParam> FindParam(enginew::IParams* Params, std::u16string_view Name) {
  if (!Params) return {};
  Bstr name(Name);
  ComPtr<enginew::IParam> param;
  if (FAILED(Params->IndexOf(name.get(), param.put()))) return {};
  return param;
}

Variant GetParamValue(enginew::IParams* Params, std::u16string_view Name) {
  Variant value;
  if (ComPtr<enginew::IParam> param = FindParam(Params, Name))
    throwIfFailed(param->get_Value(value.put()));
  return value;
}

bool TryGetParamValue(const VARIANT& Params, std::u16string_view Name, Variant& Value,
                      bool RaiseIfMissing) {
  Value.clear();
  ComPtr<enginew::IParam> param = FindParam(ParamsFromVariant(Params).get(), Name);
  if (!param) {
    if (RaiseIfMissing) RaiseMissing(Name, kReadMissing);
    return false;
  }
  throwIfFailed(param->get_Value(Value.put()));
  return true;
}

bool SetParamValue(const VARIANT& Params, std::u16string_view Name, const VARIANT& Value,
                   bool RaiseIfMissing) {
  ComPtr<enginew::IParam> param = FindParam(ParamsFromVariant(Params).get(), Name);
  if (!param) {
    if (RaiseIfMissing) RaiseMissing(Name, kWriteMissing);
    return false;
  }
  throwIfFailed(param->put_Value(Value));
  return true;
}

}  // namespace qdx::uParamsUtil
