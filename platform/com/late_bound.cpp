#include "platform/com/late_bound.h"

#include <algorithm>
#include <array>

#include "platform/base/small_array.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"

namespace qdx {

LateBound::LateBound(ComPtr<IDispatch> object) : m_object(std::move(object)) {
  if (!m_object) throw ComError(E_NOINTERFACE, u"the object does not answer IDispatch");
}

bool LateBound::has(std::u16string_view name) const {
  std::u16string text(name);
  LPOLESTR names[] = {text.data()};
  DISPID id = 0;
  return SUCCEEDED(m_object->GetIDsOfNames(GUID_NULL, names, 1, 0, &id));
}

void LateBound::put(std::u16string_view name, Variant value, std::vector<Variant> args) const {
  args.push_back(std::move(value));
  invokeWith(name, DISPATCH_PROPERTYPUT, args, {});
}

namespace {

// A member's name as GetIDsOfNames takes it: zero-terminated, in place when short.
class MemberName {
 public:
  explicit MemberName(std::u16string_view name) {
    if (name.size() < m_local.size()) {
      std::copy(name.begin(), name.end(), m_local.begin());
      m_local[name.size()] = u'\0';
    } else {
      m_long.assign(name);
      m_text = m_long.data();
    }
  }
  MemberName(const MemberName&) = delete;
  MemberName& operator=(const MemberName&) = delete;
  LPOLESTR text() { return m_text; }

 private:
  std::array<char16_t, 64> m_local;
  std::u16string m_long;
  LPOLESTR m_text = m_local.data();
};

}  // namespace

Variant LateBound::invokeWith(std::u16string_view name, WORD flags, std::span<const Variant> args,
                              std::span<const NamedArg> named) const {
  // The member's name first, then the named parameters'. GetIDsOfNames takes
  // writable names but only reads them.
  MemberName member(name);
  const std::size_t nameCount = named.size() + 1;
  SmallArray<LPOLESTR, 8> names(nameCount);
  names[0] = member.text();
  for (std::size_t k = 0; k < named.size(); ++k)
    names[k + 1] = const_cast<LPOLESTR>(named[k].name.c_str());
  SmallArray<DISPID, 8> ids(nameCount);
  for (std::size_t k = 0; k < nameCount; ++k) ids[k] = DISPID_UNKNOWN;
  const HRESULT found =
      m_object->GetIDsOfNames(GUID_NULL, names.data(), static_cast<UINT>(nameCount), 0, ids.data());
  if (FAILED(found)) {
    std::u16string missing(name);
    for (std::size_t k = 1; k < nameCount && ids[0] != DISPID_UNKNOWN; ++k)
      if (ids[k] == DISPID_UNKNOWN) missing = named[k - 1].name;
    throw ComError(found, u"no member named " + missing);
  }

  // Invoke takes the arguments last first: named ones (in their ids' order), then the
  // positional ones reversed. A put names its value DISPID_PROPERTYPUT.
  const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  const std::size_t count = args.size() + named.size();
  SmallArray<VARIANT, 16> rgvarg(count);
  SmallArray<DISPID, 8> namedIds(named.size() + 1);
  std::size_t filled = 0, namedCount = 0;
  std::size_t positional = args.size();
  if (put && !args.empty()) {
    rgvarg[filled++] = args.back();
    namedIds[namedCount++] = DISPID_PROPERTYPUT;
    --positional;
  }
  for (std::size_t k = 0; k < named.size(); ++k) {
    rgvarg[filled++] = named[k].value;
    namedIds[namedCount++] = ids[k + 1];
  }
  for (std::size_t k = positional; k-- > 0;) rgvarg[filled++] = args[k];
  DISPPARAMS params{filled ? rgvarg.data() : nullptr, namedCount ? namedIds.data() : nullptr,
                    static_cast<UINT>(filled), static_cast<UINT>(namedCount)};
  Variant result;
  EXCEPINFO info{};
  UINT argErr = 0;
  // The VARIANTs in rgvarg are shallow copies of args and named, which own them.
  const HRESULT hr = m_object->Invoke(ids[0], GUID_NULL, 0, flags, &params, put ? nullptr : &result,
                                      &info, &argErr);
  if (FAILED(hr)) throw errorFromInvoke(hr, info);
  return result;
}

ComError errorFromInvoke(HRESULT hr, EXCEPINFO& info) {
  if (hr == DISP_E_EXCEPTION && info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  Bstr source = Bstr::attach(info.bstrSource);
  Bstr description = Bstr::attach(info.bstrDescription);
  Bstr helpFile = Bstr::attach(info.bstrHelpFile);
  info.bstrSource = info.bstrDescription = info.bstrHelpFile = nullptr;
  if (hr != DISP_E_EXCEPTION) return ComError(hr);
  const HRESULT code =
      info.scode ? info.scode : (info.wCode ? static_cast<HRESULT>(0x80040000u + info.wCode) : hr);
  return ComError(code, description.str(), source.str(), helpFile.str(), info.dwHelpContext);
}

TypeAttrPtr typeAttrOf(ITypeInfo* info) {
  TYPEATTR* attr = nullptr;
  throwIfFailed(info->GetTypeAttr(&attr));
  return TypeAttrPtr(attr, TypeAttrRelease{ComPtr<ITypeInfo>(info)});
}

FuncDescPtr funcDescOf(ITypeInfo* info, UINT index) {
  FUNCDESC* desc = nullptr;
  throwIfFailed(info->GetFuncDesc(index, &desc));
  return FuncDescPtr(desc, FuncDescRelease{ComPtr<ITypeInfo>(info)});
}

VarDescPtr varDescOf(ITypeInfo* info, UINT index) {
  VARDESC* desc = nullptr;
  throwIfFailed(info->GetVarDesc(index, &desc));
  return VarDescPtr(desc, VarDescRelease{ComPtr<ITypeInfo>(info)});
}

}  // namespace qdx
