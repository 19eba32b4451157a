#include "platform/com/late_bound.h"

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

Variant LateBound::call(std::u16string_view name, std::vector<Variant> args,
                        std::vector<NamedArg> named) const {
  return invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::move(args), std::move(named));
}

Variant LateBound::get(std::u16string_view name, std::vector<Variant> args) const {
  return invoke(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args));
}

void LateBound::put(std::u16string_view name, Variant value, std::vector<Variant> args) const {
  args.push_back(std::move(value));
  invoke(name, DISPATCH_PROPERTYPUT, std::move(args));
}

Variant LateBound::invoke(std::u16string_view name, WORD flags, std::vector<Variant> args,
                          std::vector<NamedArg> named) const {
  // The member's name first, then the named parameters'.
  std::vector<std::u16string> texts{std::u16string(name)};
  for (const NamedArg& n : named) texts.push_back(n.name);
  std::vector<LPOLESTR> names;
  for (std::u16string& t : texts) names.push_back(t.data());
  std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
  const HRESULT found = m_object->GetIDsOfNames(GUID_NULL, names.data(),
                                                static_cast<UINT>(names.size()), 0, ids.data());
  if (FAILED(found)) {
    std::u16string missing = texts[0];
    for (std::size_t k = 1; k < ids.size() && ids[0] != DISPID_UNKNOWN; ++k)
      if (ids[k] == DISPID_UNKNOWN) missing = texts[k];
    throw ComError(found, u"no member named " + missing);
  }

  // Invoke takes the arguments last first: named ones (in their ids' order), then the
  // positional ones reversed. A put names its value DISPID_PROPERTYPUT.
  const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  std::vector<VARIANT> rgvarg;
  std::vector<DISPID> namedIds;
  std::size_t positional = args.size();
  if (put && !args.empty()) {
    rgvarg.push_back(args.back());
    namedIds.push_back(DISPID_PROPERTYPUT);
    --positional;
  }
  for (std::size_t k = 0; k < named.size(); ++k) {
    rgvarg.push_back(named[k].value);
    namedIds.push_back(ids[k + 1]);
  }
  for (std::size_t k = positional; k-- > 0;) rgvarg.push_back(args[k]);
  DISPPARAMS params{rgvarg.empty() ? nullptr : rgvarg.data(),
                    namedIds.empty() ? nullptr : namedIds.data(), static_cast<UINT>(rgvarg.size()),
                    static_cast<UINT>(namedIds.size())};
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
