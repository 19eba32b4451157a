// The table-driven dispatch engine behind every stock automation object.
#include <algorithm>
#include <array>
#include <vector>

#include "platform/base/small_array.h"
#include "platform/com/com_error.h"
#include "platform/com/typeinfo.h"
#include "platform/com/variant_ref.h"

namespace qdx {

namespace {

char16_t fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

bool sameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  if (a == b) return true;  // callers mostly spell a name as its table does
  for (std::size_t k = 0; k < a.size(); ++k)
    if (fold(a[k]) != fold(b[k])) return false;
  return true;
}

VARTYPE automationType(const tlb::TypeRef& t) {
  return t.vt == VT_USERDEFINED ? static_cast<VARTYPE>(VT_I4) : t.vt;
}

bool isPut(tlb::InvokeKind k) {
  return k == tlb::InvokeKind::PropPut || k == tlb::InvokeKind::PropPutRef;
}

const tlb::MemberDef* find(const tlb::InterfaceDef& iface, DISPID id, tlb::InvokeKind kind) {
  for (const tlb::MemberDef& m : iface.members)
    if (m.id == id && m.kind == kind) return &m;
  return nullptr;
}

// The member a call means. Gets and methods stand in for each other, as late-bound
// callers often send one for the other; so do put and put-by-reference.
const tlb::MemberDef* pick(const tlb::InterfaceDef& iface, DISPID id, WORD flags) {
  using K = tlb::InvokeKind;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    const bool ref = (flags & DISPATCH_PROPERTYPUTREF) && !(flags & DISPATCH_PROPERTYPUT);
    if (const auto* m = find(iface, id, ref ? K::PropPutRef : K::PropPut)) return m;
    return find(iface, id, ref ? K::PropPut : K::PropPutRef);
  }
  if (flags & DISPATCH_METHOD)
    if (const auto* m = find(iface, id, K::Func)) return m;
  if (flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) {
    if (const auto* m = find(iface, id, K::PropGet)) return m;
    return find(iface, id, K::Func);
  }
  return nullptr;
}

bool isMissing(const VARIANT* v) {
  if (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
  return v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND;
}

constexpr std::size_t kInlineArgs = 24;

// Whether clearing v frees something; the others need no call to clear.
bool holdsResource(const VARIANT& v) {
  if (v.vt & VT_BYREF) return false;
  return (v.vt & VT_ARRAY) || v.vt == VT_BSTR || v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN;
}

// A by-value argument the callee may read in place: the caller's rgvarg outlives the
// call and a callee never frees what it is given, so no copy is made.
bool lendable(VARTYPE vt) {
  return !(vt & (VT_BYREF | VT_ARRAY)) && detail::isValueType(vt);
}

// Owns the argument array handed to the target: by-value entries are cleared at the
// end unless lent from the caller, by-reference ones borrow the caller's or a
// temporary's storage.
struct ArgArray {
  std::size_t size;
  SmallArray<VARIANT, kInlineArgs> args;
  SmallArray<VARIANT, kInlineArgs> temps;
  SmallArray<unsigned char, kInlineArgs> lent;  // not std::vector<bool>: SmallArray needs data()
  explicit ArgArray(std::size_t n) : size(n), args(n), temps(n), lent(n) {}
  ~ArgArray() {
    for (std::size_t k = 0; k < size; ++k) {
      if (!lent[k] && holdsResource(args[k])) VariantClear(&args[k]);
      if (holdsResource(temps[k])) VariantClear(&temps[k]);
    }
  }
  ArgArray(const ArgArray&) = delete;
  ArgArray& operator=(const ArgArray&) = delete;
};

void borrow(VARIANT* slot, VARTYPE vt, VARIANT* storage) {
  slot->vt = static_cast<VARTYPE>(VT_BYREF | vt);
  slot->byref =
      vt == VT_VARIANT ? static_cast<void*>(storage) : static_cast<void*>(&storage->llVal);
}

HRESULT coercionFailure(HRESULT hr) {
  return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
}

void fillException(HRESULT hr, EXCEPINFO* info) {
  *info = EXCEPINFO{};
  info->scode = hr;
  ComPtr<IErrorInfo> error;
  if (GetErrorInfo(0, error.put()) == S_OK && error) {
    error->GetSource(&info->bstrSource);
    error->GetDescription(&info->bstrDescription);
    error->GetHelpFile(&info->bstrHelpFile);
    error->GetHelpContext(&info->dwHelpContext);
  }
  if (SysStringLen(info->bstrDescription) == 0) {
    SysFreeString(info->bstrDescription);
    const std::u16string text = hresultMessage(hr);
    info->bstrDescription = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  }
}

}  // namespace

namespace {

// GetIDsOfNames's answer: the member find gives for names[0], then the ids of the
// parameters names[1..] name. A property's get and put share the id; the first entry
// by name gives the parameters.
template <typename Find>
HRESULT idsOf(LPOLESTR* names, UINT count, DISPID* ids, Find find) {
  if (!names || !ids) return E_INVALIDARG;
  if (count == 0) return S_OK;
  for (UINT k = 0; k < count; ++k) ids[k] = DISPID_UNKNOWN;
  const tlb::MemberDef* member = names[0] ? find(std::u16string_view(names[0])) : nullptr;
  if (!member) return DISP_E_UNKNOWNNAME;
  ids[0] = member->id;
  HRESULT hr = S_OK;
  for (UINT k = 1; k < count; ++k) {
    bool found = false;
    for (std::size_t p = 0; p < member->params.size() && !found; ++p)
      if (names[k] && sameName(member->params[p].name, names[k])) {
        ids[k] = static_cast<DISPID>(p);
        found = true;
      }
    if (!found) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

}  // namespace

HRESULT dispGetIDsOfNames(const tlb::InterfaceDef& iface, LPOLESTR* names, UINT count,
                          DISPID* ids) {
  return idsOf(names, count, ids, [&](std::u16string_view name) -> const tlb::MemberDef* {
    for (const tlb::MemberDef& m : iface.members)
      if (sameName(m.name, name)) return &m;
    return nullptr;
  });
}

DispatchNames::DispatchNames(const tlb::InterfaceDef& iface) {
  m_members.reserve(iface.members.size());
  // emplace keeps the first entry of a name, as the table's order says.
  for (const tlb::MemberDef& m : iface.members) m_members.emplace(m.name, &m);
}

const tlb::MemberDef* DispatchNames::find(std::u16string_view name) const {
  const auto it = m_members.find(name);
  return it == m_members.end() ? nullptr : it->second;
}

std::size_t DispatchNames::FoldedHash::operator()(std::u16string_view name) const noexcept {
  std::size_t h = 14695981039346656037ull;  // FNV-1a
  for (const char16_t c : name) h = (h ^ fold(c)) * 1099511628211ull;
  return h;
}

bool DispatchNames::FoldedEqual::operator()(std::u16string_view a,
                                            std::u16string_view b) const noexcept {
  return sameName(a, b);
}

HRESULT dispGetIDsOfNames(const DispatchNames& index, LPOLESTR* names, UINT count, DISPID* ids) {
  return idsOf(names, count, ids, [&](std::u16string_view name) { return index.find(name); });
}

HRESULT dispInvoke(const tlb::LibraryDef& library, const tlb::InterfaceDef& iface, DISPID id,
                   WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                   UINT* argErr, const DispatchTarget& target) {
  (void)library;
  if (!params) return E_INVALIDARG;
  if (params->cNamedArgs > params->cArgs) return E_INVALIDARG;
  const tlb::MemberDef* member = pick(iface, id, flags);
  if (!member) return DISP_E_MEMBERNOTFOUND;
  const std::size_t n = member->params.size();
  const bool put = isPut(member->kind);
  const bool hasResult = member->result.vt != VT_EMPTY && member->result.vt != VT_VOID;

  // Which caller argument fills which declared parameter.
  SmallArray<VARIANT*, kInlineArgs> given(n);
  SmallArray<UINT, kInlineArgs> position(n);
  for (UINT i = 0; i < params->cNamedArgs; ++i) {
    const DISPID named = params->rgdispidNamedArgs[i];
    std::size_t p;
    if (named == DISPID_PROPERTYPUT && put) {
      p = n - 1;
    } else if (named >= 0 && static_cast<std::size_t>(named) < (put ? n - 1 : n)) {
      p = static_cast<std::size_t>(named);
    } else {
      if (argErr) *argErr = i;
      return DISP_E_PARAMNOTFOUND;
    }
    if (given[p]) {
      if (argErr) *argErr = i;
      return DISP_E_PARAMNOTFOUND;
    }
    given[p] = &params->rgvarg[i];
    position[p] = i;
  }
  UINT positional = params->cArgs - params->cNamedArgs;
  // A put without the DISPID_PROPERTYPUT name takes its value from the last argument.
  if (put && !given[n - 1] && positional > 0) {
    given[n - 1] = &params->rgvarg[params->cNamedArgs];
    position[n - 1] = params->cNamedArgs;
    --positional;
  }
  for (UINT k = 0; k < positional; ++k) {
    const UINT i = params->cArgs - 1 - k;
    if (k >= (put ? n - 1 : n)) return DISP_E_BADPARAMCOUNT;
    if (given[k]) {
      if (argErr) *argErr = i;
      return DISP_E_PARAMNOTFOUND;
    }
    given[k] = &params->rgvarg[i];
    position[k] = i;
  }

  ArgArray call(n + 1);
  std::vector<std::pair<std::size_t, VARIANT*>> writeBack;
  for (std::size_t p = 0; p < n; ++p) {
    const tlb::ParamDef& decl = member->params[p];
    const VARTYPE vt = automationType(decl.type);
    VARIANT* arg = given[p];
    if (!arg || isMissing(arg)) {
      if (!(decl.flags & tlb::kOptional)) {
        if (argErr && arg) *argErr = position[p];
        return arg ? DISP_E_PARAMNOTOPTIONAL : DISP_E_BADPARAMCOUNT;
      }
      if (decl.flags & tlb::kHasDefault) {
        const HRESULT hr = VariantChangeType(&call.temps[p], &decl.defaultValue, 0, vt);
        if (FAILED(hr)) return hr;
      } else {
        call.temps[p].vt = VT_ERROR;
        call.temps[p].scode = DISP_E_PARAMNOTFOUND;
        if (vt != VT_VARIANT && vt != VT_ERROR) return DISP_E_PARAMNOTOPTIONAL;
      }
      if (decl.flags & tlb::kOut)
        borrow(&call.args[p], vt, &call.temps[p]);
      else
        std::swap(call.args[p], call.temps[p]);
      continue;
    }
    if (decl.flags & tlb::kOut) {
      if (arg->vt == (VT_BYREF | vt)) {
        call.args[p] = *arg;  // the caller's own storage
        continue;
      }
      const bool wrapped = arg->vt == (VT_BYREF | VT_VARIANT);
      // A reference to a variable of another type could not take the value back.
      if ((arg->vt & VT_BYREF) && !wrapped && vt != VT_VARIANT) {
        if (argErr) *argErr = position[p];
        return DISP_E_TYPEMISMATCH;
      }
      HRESULT hr = vt == VT_VARIANT ? VariantCopyInd(&call.temps[p], arg)
                                    : VariantChangeType(&call.temps[p], arg, 0, vt);
      if (FAILED(hr)) {
        if (argErr) *argErr = position[p];
        return coercionFailure(hr);
      }
      borrow(&call.args[p], vt, &call.temps[p]);
      if (wrapped) writeBack.emplace_back(p, arg->pvarVal);
      continue;
    }
    if ((vt == VT_VARIANT || vt == arg->vt) && lendable(arg->vt)) {
      call.args[p] = *arg;
      call.lent[p] = 1;
      continue;
    }
    const HRESULT hr = vt == VT_VARIANT ? VariantCopyInd(&call.args[p], arg)
                                        : VariantChangeType(&call.args[p], arg, 0, vt);
    if (FAILED(hr)) {
      if (argErr) *argErr = position[p];
      return coercionFailure(hr);
    }
  }

  Variant value;
  UINT count = static_cast<UINT>(n);
  if (hasResult) {
    const VARTYPE rvt = automationType(member->result);
    if (rvt != VT_VARIANT) value.vt = rvt;
    borrow(&call.args[n], rvt, &value);
    ++count;
  }

  const HRESULT hr = target(*member, call.args.data(), count);
  if (FAILED(hr)) {
    if (!excepInfo) return hr;
    fillException(hr, excepInfo);
    return DISP_E_EXCEPTION;
  }
  for (auto& [p, destination] : writeBack) VariantCopy(destination, &call.temps[p]);
  if (result && hasResult) {
    VariantClear(result);  // a caller reusing its result variant loses nothing
    value.detach(result);
  }
  return S_OK;
}

}  // namespace qdx
