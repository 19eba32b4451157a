#include "ui/frontend/scripting/type_info.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/com/late_bound.h"
#include "platform/com/oleauto.h"
#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "platform/win/message_box.h"
#include "ui/frontend/scripting/variant_text.h"

namespace qdx {

HRESULT TDispatchReflector::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TDispatchReflector::GetTypeInfo(UINT, LCID, ITypeInfo**) {
  return E_UNEXPECTED;
}

HRESULT TDispatchReflector::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT TDispatchReflector::Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                   UINT* argErr) {
  if (!m_onInvoke) return E_FAIL;
  try {
    return m_onInvoke(id, riid, lcid, flags, params, result, excepInfo, argErr);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT TDispatchReflector::queryOther(REFIID riid, void** ppv) {
  if (std::find(m_eventInterfaces.begin(), m_eventInterfaces.end(), riid) ==
      m_eventInterfaces.end())
    return E_NOINTERFACE;
  *ppv = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

// ---- reflection -----------------------------------------------------------------

namespace {

// The type a pointer or array leads to, at its end.
const TYPEDESC& pointee(const TYPEDESC& type) {
  const TYPEDESC* at = &type;
  while ((at->vt == VT_PTR || at->vt == VT_SAFEARRAY || at->vt == VT_CARRAY) && at->lptdesc)
    at = at->lptdesc;
  return *at;
}

// The user-defined type a description leads to, or null.
ComPtr<ITypeInfo> userType(ITypeInfo* info, const TYPEDESC& type) {
  const TYPEDESC& end = pointee(type);
  ComPtr<ITypeInfo> referred;
  if (end.vt != VT_USERDEFINED || FAILED(info->GetRefTypeInfo(end.hreftype, referred.put())))
    return nullptr;
  return referred;
}

WideString typeName(ITypeInfo* info) {
  Bstr name;
  if (!info || FAILED(info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr)))
    return {};
  return name.str();
}

TParamElement paramElement(ITypeInfo* info, const ELEMDESC& desc, WideString name) {
  TParamElement param;
  param.Name = std::move(name);
  param.Type = pointee(desc.tdesc).vt;
  if (const ComPtr<ITypeInfo> user = userType(info, desc.tdesc)) {
    param.UserTypeName = typeName(user.get());
    TYPEATTR* attr = nullptr;
    if (SUCCEEDED(user->GetTypeAttr(&attr))) {
      param.UserTypeGuid = attr->guid;
      user->ReleaseTypeAttr(attr);
    }
  }
  param.Flags = desc.paramdesc.wParamFlags;
  if ((param.Flags & PARAMFLAG_FHASDEFAULT) && desc.paramdesc.pparamdescex)
    param.DefaultValue = Variant(desc.paramdesc.pparamdescex->varDefaultValue);
  return param;
}

}  // namespace

VARTYPE simplifiedType(const TYPEDESC& type) {
  if ((type.vt == VT_PTR || type.vt == VT_SAFEARRAY) && type.lptdesc)
    return simplifiedType(*type.lptdesc);
  switch (type.vt) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UI1:
    case VT_VOID:
      return type.vt;
    default:
      return VT_VARIANT;
  }
}

TTypeElement::TTypeElement(TDispatch* owner, UINT index, ITypeInfo* info)
    : Owner(owner), Index(index), TypeInfo(info) {}

TTypeElement::TTypeElement(TDispatch* owner, UINT index, ITypeInfo* info, const FUNCDESC& desc)
    : TTypeElement(owner, index, info) {
  InvokeKind = static_cast<WORD>(desc.invkind);
  DispID = desc.memid;
  readDocumentation();
  ValueType = simplifiedType(desc.elemdescFunc.tdesc);
  ValueTypeName = typeName(userType(info, desc.elemdescFunc.tdesc).get());
}

void TTypeElement::readDocumentation() {
  Bstr name, doc, helpFile;
  if (FAILED(
          TypeInfo->GetDocumentation(DispID, name.put(), doc.put(), &HelpContext, helpFile.put())))
    return;
  Name = name.str();
  DocString = doc.str();
  HelpFile = helpFile.str();
}

TPropertyElement::TPropertyElement(TDispatch* owner, UINT index, ITypeInfo* info,
                                   const FUNCDESC& desc)
    : TTypeElement(owner, index, info, desc) {
  const ComPtr<ITypeInfo> user = userType(info, desc.elemdescFunc.tdesc);
  if (!user) return;
  try {
    const TypeAttrPtr attr = typeAttrOf(user.get());
    if (attr->typekind != TKIND_ENUM) return;
    for (UINT k = 0; k < attr->cVars; ++k) {
      const VarDescPtr constant = varDescOf(user.get(), k);
      Bstr name;
      Variant value;
      if (!constant->lpvarValue ||
          FAILED(user->GetDocumentation(constant->memid, name.put(), nullptr, nullptr, nullptr)) ||
          FAILED(VariantChangeType(&value, constant->lpvarValue, 0, VT_I4)))
        continue;
      Constants.emplace_back(name.str(), value.lVal);
    }
  } catch (...) {
    // A list that cannot be read leaves the property without constants.
  }
}

TVarElement::TVarElement(TDispatch* owner, UINT index, ITypeInfo* info, const VARDESC& desc)
    : TPropertyElement(owner, index, info) {
  DispID = desc.memid;
  readDocumentation();
  ValueType = simplifiedType(desc.elemdescVar.tdesc);
  ValueTypeName = typeName(userType(info, desc.elemdescVar.tdesc).get());
  VarKind = desc.varkind;
}

TFunctionElement::TFunctionElement(TDispatch* owner, UINT index, ITypeInfo* info,
                                   const FUNCDESC& desc)
    : TTypeElement(owner, index, info, desc) {
  const UINT wanted = static_cast<UINT>(desc.cParams) + 1;
  std::vector<BSTR> names(wanted, nullptr);
  UINT count = 0;
  if (FAILED(info->GetNames(desc.memid, names.data(), wanted, &count))) count = 0;
  std::vector<Bstr> owned;
  for (UINT k = 0; k < count; ++k) owned.push_back(Bstr::attach(names[k]));
  for (SHORT k = 0; k < desc.cParams; ++k) {
    const UINT at = static_cast<UINT>(k) + 1;
    Params.push_back(std::make_unique<TParamElement>(paramElement(
        info, desc.lprgelemdescParam[k], at < owned.size() ? owned[at].str() : WideString())));
  }
  Result = paramElement(info, desc.elemdescFunc, {});
}

TPropertyPutElement::TPropertyPutElement(TDispatch* owner, UINT index, ITypeInfo* info,
                                         const FUNCDESC& desc)
    : TFunctionElement(owner, index, info, desc) {
  if (Params.size() != 1) return;
  ValueType = Params.front()->Type;
  Params.clear();
}

// ---- evaluation and traced calls ------------------------------------------------

namespace {

WideString hex8(HRESULT code) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(code));
  return utf8ToUtf16(text);
}

struct InvokeOutcome {
  HRESULT hr = E_FAIL;
  WideString exceptionText;
};

// Invoke with the arguments last first, as dispatch calls take them.
InvokeOutcome invokeMember(IDispatch* object, DISPID id, WORD flags,
                           const std::vector<Variant>& args, bool namedPut, VARIANT* result) {
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS params{reversed.data(), namedPut ? &putId : nullptr,
                    static_cast<UINT>(reversed.size()), namedPut ? 1u : 0u};
  EXCEPINFO excep{};
  UINT argErr = 0;
  InvokeOutcome outcome;
  outcome.hr = object ? object->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, result,
                                       &excep, &argErr)
                      : E_POINTER;
  const Bstr source = Bstr::attach(excep.bstrSource);
  const Bstr description = Bstr::attach(excep.bstrDescription);
  const Bstr helpFile = Bstr::attach(excep.bstrHelpFile);
  outcome.exceptionText = description.str();
  return outcome;
}

WideString errorInfoText() {
  ComPtr<IErrorInfo> info;
  Bstr description;
  if (GetErrorInfo(0, info.put()) != S_OK || !info ||
      FAILED(info->GetDescription(description.put())))
    return {};
  return description.str();
}

WideString successText(const WideString& name, const VARIANT& result) {
  return u"Successfully called " + name + u"()\nReturn value: " + VariantToDisplayText(result) +
         u"\nReturn value type: " + VarTypeToText(result.vt);
}

}  // namespace

void TPropertyElement::GetValue(VARIANT* result) {
  VariantClear(result);
  if (InvokeKind != INVOKE_PROPERTYGET || !Owner) return;
  if (FAILED(invokeMember(Owner->Object(), DispID, DISPATCH_PROPERTYGET, {}, false, result).hr))
    VariantClear(result);
}

void TVarElement::GetValue(VARIANT* result) {
  VariantClear(result);
  if (VarKind != VAR_DISPATCH || !Owner) return;
  if (FAILED(invokeMember(Owner->Object(), DispID, DISPATCH_PROPERTYGET, {}, false, result).hr))
    VariantClear(result);
}

void TFunctionElement::Call(const std::vector<Variant>& args, VARIANT* result) {
  VariantClear(result);
  if (InvokeKind != INVOKE_FUNC || !Owner) return;
  const InvokeOutcome outcome =
      invokeMember(Owner->Object(), DispID, DISPATCH_METHOD, args, false, result);
  if (SUCCEEDED(outcome.hr)) {
    WideString text = successText(Name, *result) + u"\n";
    if (outcome.hr != S_OK)
      text += u"Noncritical error calling IDispatch::Invoke(): 0x" + hex8(outcome.hr);
    MessageBoxW(nullptr, text.c_str(), (u"Calling " + Name + u"()").c_str(), MB_ICONINFORMATION);
    return;
  }
  VariantClear(result);
  WideString text = u"Error calling " + Name + u"()\nReturn code 0x" + hex8(outcome.hr) + u"\n";
  if (!outcome.exceptionText.empty()) text += outcome.exceptionText + u"\n";
  if (const WideString described = errorInfoText(); !described.empty()) text += described + u"\n";
  MessageBoxW(nullptr, text.c_str(), u"Quendrel", MB_ICONERROR);
}

void TPropertyWithParamsElement::Call(const std::vector<Variant>& args, VARIANT* result) {
  VariantClear(result);
  if (!Owner) return;
  const bool put = InvokeKind == INVOKE_PROPERTYPUT || InvokeKind == INVOKE_PROPERTYPUTREF;
  const InvokeOutcome outcome =
      invokeMember(Owner->Object(), DispID, put ? DISPATCH_PROPERTYPUT : DISPATCH_PROPERTYGET, args,
                   put, result);
  if (SUCCEEDED(outcome.hr)) {
    MessageBoxW(nullptr, successText(Name, *result).c_str(), (u"Calling " + Name + u"()").c_str(),
                MB_ICONINFORMATION);
    return;
  }
  VariantClear(result);
  const WideString text = u"Error calling " + Name + u"()\nReturn code 0x" + hex8(outcome.hr);
  MessageBoxW(nullptr, text.c_str(), u"Error", MB_ICONERROR);
}

// ---- the event sink ------------------------------------------------------------

TEvents::TEvents(IDispatch* object)
    : m_object(object), m_reflector(makeObject<TDispatchReflector>()) {
  m_reflector->setOnInvoke([this](DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO*, UINT*) {
    if (OnEvent) OnEvent(this, id, params, result);
    return S_OK;
  });
  std::vector<ComPtr<ITypeLib>> libraries;
  UINT count = 0;
  if (m_object && SUCCEEDED(m_object->GetTypeInfoCount(&count)))
    for (UINT k = 0; k < count; ++k) {
      ComPtr<ITypeInfo> info;
      ComPtr<ITypeLib> library;
      UINT index = 0;
      if (SUCCEEDED(m_object->GetTypeInfo(k, 0, info.put())) && info &&
          SUCCEEDED(info->GetContainingTypeLib(library.put(), &index)) && library)
        libraries.push_back(library);
    }
  if (libraries.empty() ||
      FAILED(m_object->QueryInterface(IConnectionPointContainer::iid, m_container.putVoid())))
    return;
  collect(libraries);
  connectLast();
}

void TEvents::collect(const std::vector<ComPtr<ITypeLib>>& libraries) {
  ComPtr<IEnumConnectionPoints> points;
  if (FAILED(m_container->EnumConnectionPoints(points.put())) || !points) return;
  for (;;) {
    ComPtr<IConnectionPoint> point;
    ULONG fetched = 0;
    if (points->Next(1, point.put(), &fetched) != S_OK || fetched == 0 || !point) return;
    IID iid = GUID_NULL;
    if (FAILED(point->GetConnectionInterface(&iid))) continue;
    // An enumerator that starts over would otherwise never end.
    for (const auto& record : m_records)
      if (record->InterfaceId == iid) return;
    auto record = std::make_unique<TGUIDObject>();
    record->InterfaceId = iid;
    record->ConnectionPoint = point;
    m_reflector->addEventInterface(iid);
    for (const ComPtr<ITypeLib>& library : libraries) {
      ComPtr<ITypeInfo> info;
      if (FAILED(library->GetTypeInfoOfGuid(iid, info.put())) || !info) continue;
      record->InterfaceName = typeName(info.get());
      if (!m_names.empty()) m_names += u", ";
      m_names += record->InterfaceName;
      try {
        const TypeAttrPtr attr = typeAttrOf(info.get());
        for (UINT k = 0; k < attr->cFuncs; ++k) {
          const FuncDescPtr desc = funcDescOf(info.get(), k);
          m_eventFunctions.push_back(
              std::make_unique<TFunctionElement>(nullptr, k, info.get(), *desc));
          m_eventTable.SetByName(-1, m_eventFunctions.back().get());
        }
      } catch (...) {
        // An interface that cannot be read names fewer events.
      }
      break;
    }
    m_records.push_back(std::move(record));
  }
}

void TEvents::connectLast() {
  if (m_records.empty()) return;
  TGUIDObject& last = *m_records.back();
  DWORD cookie = 0;
  if (FAILED(last.ConnectionPoint->Advise(static_cast<IDispatch*>(m_reflector.get()), &cookie)))
    return;
  last.Connected = true;
  last.Cookie = cookie;
  m_connected = true;
  m_cookie = cookie;
}

TEvents::~TEvents() {
  // The object may keep the reflector; from now on it answers E_FAIL.
  m_reflector->setOnInvoke(nullptr);
  if (m_connected)
    for (const auto& record : m_records)
      if (record->Connected) record->ConnectionPoint->Unadvise(record->Cookie);
}

// ---- the reflection ------------------------------------------------------------

TDispatch::TDispatch(IUnknown* object) {
  if (object) object->QueryInterface(IDispatch::iid, m_object.putVoid());
  UINT count = 0;
  ComPtr<ITypeInfo> info;
  if (m_object && SUCCEEDED(m_object->GetTypeInfoCount(&count)) && count > 0 &&
      SUCCEEDED(m_object->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, info.put())) && info)
    reflect(info.get());
  m_events = std::make_unique<TEvents>(m_object.get());
}

void TDispatch::reflect(ITypeInfo* info) {
  Bstr name, helpFile;
  if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, &m_helpContext,
                                       helpFile.put()))) {
    m_typeName = name.str();
    m_helpFile = helpFile.str();
  }
  try {
    const TypeAttrPtr attr = typeAttrOf(info);
    if (attr->typekind == TKIND_COCLASS) {
      HREFTYPE ref = 0;
      ComPtr<ITypeInfo> first;
      if (attr->cImplTypes == 0 || FAILED(info->GetRefTypeOfImplType(0, &ref)) ||
          FAILED(info->GetRefTypeInfo(ref, first.put())))
        return;
      const TypeAttrPtr firstAttr = typeAttrOf(first.get());
      if (firstAttr->guid == attr->guid) return;
      Bstr firstName, firstHelp;
      if (SUCCEEDED(first->GetDocumentation(MEMBERID_NIL, firstName.put(), nullptr, &m_helpContext,
                                            firstHelp.put()))) {
        m_typeName = firstName.str();
        m_helpFile = firstHelp.str();
      }
      m_iid = firstAttr->guid;
      readFunctions(first.get(), *firstAttr, true);
    } else if (attr->typekind == TKIND_INTERFACE || attr->typekind == TKIND_DISPATCH) {
      m_iid = attr->guid;
      readFunctions(info, *attr, false);
      for (UINT k = 0; k < attr->cVars; ++k) {
        try {
          const VarDescPtr desc = varDescOf(info, k);
          m_properties.push_back(std::make_unique<TVarElement>(this, k, info, *desc));
        } catch (...) {
          // A variable that cannot be read is left out.
        }
      }
    }
  } catch (...) {
    // Type information that cannot be read leaves the reflection as far as it got.
  }
}

void TDispatch::readFunctions(ITypeInfo* info, const TYPEATTR& attr, bool coclassMember) {
  for (UINT k = 0; k < attr.cFuncs; ++k) {
    FuncDescPtr desc;
    try {
      desc = funcDescOf(info, k);
    } catch (...) {
      continue;  // a member that cannot be read is left out
    }
    const bool put = desc->invkind == INVOKE_PROPERTYPUT || desc->invkind == INVOKE_PROPERTYPUTREF;
    std::unique_ptr<TTypeElement> element;
    bool isProperty = false;
    if (desc->invkind == INVOKE_FUNC) {
      element = std::make_unique<TFunctionElement>(this, k, info, *desc);
    } else if (coclassMember || (desc->invkind == INVOKE_PROPERTYGET && desc->cParams == 0)) {
      element = std::make_unique<TPropertyElement>(this, k, info, *desc);
      isProperty = true;
    } else if (put && desc->cParams == 1) {
      element = std::make_unique<TPropertyPutElement>(this, k, info, *desc);
      isProperty = true;
    } else if (desc->cParams == 0) {
      element = std::make_unique<TFunctionElement>(this, k, info, *desc);
    } else {
      element = std::make_unique<TPropertyWithParamsElement>(this, k, info, *desc);
    }
    m_members.SetItem(element->DispID, element.get());
    (isProperty ? m_properties : m_functions).push_back(std::move(element));
  }
}

}  // namespace qdx
