// The readable form of a type library: plain C++ tables (library, enumerations,
// interfaces with their members, coclasses) from which the run-time type
// information (ITypeLib, ITypeInfo), the registration keys and the table-driven
// IDispatch of the stock servers all come. Each library of the system defines one
// LibraryDef in typelibs/. Definitions are immutable after construction; any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/com/variant.h"

namespace qdx::tlb {

// Parameter flags, with the platform's PARAMFLAG values.
enum : USHORT {
  kIn = 0x1,
  kOut = 0x2,
  kRetVal = 0x8,
  kOptional = 0x10,
  kHasDefault = 0x20,
};

// A type: an automation VARTYPE, or VT_USERDEFINED with the name of an enumeration
// of the library, or VT_DISPATCH/VT_UNKNOWN with the name of an interface.
struct TypeRef {
  VARTYPE vt = VT_EMPTY;
  std::u16string ref;
};
inline TypeRef type(VARTYPE vt) {
  return TypeRef{vt, {}};
}
inline TypeRef enumType(std::u16string name) {
  return TypeRef{VT_USERDEFINED, std::move(name)};
}
inline TypeRef dispatchType(std::u16string name) {
  return TypeRef{VT_DISPATCH, std::move(name)};
}
inline TypeRef unknownType(std::u16string name) {
  return TypeRef{VT_UNKNOWN, std::move(name)};
}

// One parameter. kOut means by reference ([in, out] with kIn, [out] without).
struct ParamDef {
  std::u16string name;
  TypeRef type;
  USHORT flags = kIn;
  Variant defaultValue;  // used when kHasDefault is set
};
inline ParamDef in(std::u16string name, TypeRef t) {
  return {std::move(name), std::move(t), kIn, {}};
}
inline ParamDef in(std::u16string name, VARTYPE vt) {
  return in(std::move(name), type(vt));
}
inline ParamDef optional(std::u16string name) {
  return {std::move(name), type(VT_VARIANT), kIn | kOptional, {}};
}
inline ParamDef withDefault(std::u16string name, VARTYPE vt, Variant value) {
  return {std::move(name), type(vt), kIn | kOptional | kHasDefault, std::move(value)};
}
inline ParamDef byRef(std::u16string name, VARTYPE vt) {
  return {std::move(name), type(vt), kIn | kOut, {}};
}

// INVOKEKIND values.
enum class InvokeKind : WORD { Func = 1, PropGet = 2, PropPut = 4, PropPutRef = 8 };

// One member. For a dual interface the C++ method takes `params` and then, when
// `result` is not VT_EMPTY, a pointer to the result ([out, retval]); a property put
// has its value as its last parameter.
struct MemberDef {
  DISPID id = 0;
  InvokeKind kind = InvokeKind::Func;
  std::u16string name;
  std::vector<ParamDef> params;
  TypeRef result;  // VT_EMPTY: no result
  std::u16string doc;
  bool hidden = false;
};
inline MemberDef method(DISPID id, std::u16string name, std::vector<ParamDef> params = {},
                        TypeRef result = {}) {
  return {id, InvokeKind::Func, std::move(name), std::move(params), std::move(result), {}, false};
}
inline MemberDef propGet(DISPID id, std::u16string name, TypeRef result,
                         std::vector<ParamDef> params = {}) {
  return {id,   InvokeKind::PropGet, std::move(name), std::move(params), std::move(result), {},
          false};
}
inline MemberDef propPut(DISPID id, std::u16string name, TypeRef value,
                         std::vector<ParamDef> params = {}) {
  params.push_back(in(u"Value", std::move(value)));
  return {id, InvokeKind::PropPut, std::move(name), std::move(params), {}, {}, false};
}
inline MemberDef propPutRef(DISPID id, std::u16string name, TypeRef value) {
  return {id,   InvokeKind::PropPutRef, std::move(name), {in(u"Value", std::move(value))}, {}, {},
          false};
}

enum class InterfaceKind { Dual, DispatchOnly, Custom };

struct InterfaceDef {
  std::u16string name;
  IID iid;
  InterfaceKind kind = InterfaceKind::Dual;
  std::vector<MemberDef> members;
  std::u16string doc;
  bool hidden = false;
};

struct EnumDef {
  std::u16string name;
  std::vector<std::pair<std::u16string, LONG>> values;
  std::u16string doc;
};

// IMPLTYPEFLAGS values.
enum : int { kImplDefault = 0x1, kImplSource = 0x2, kImplRestricted = 0x4 };

struct ImplementedDef {
  std::u16string interfaceName;
  int flags = 0;
};

struct CoClassDef {
  std::u16string name;
  CLSID clsid;
  std::vector<ImplementedDef> implemented;
  std::u16string doc;
  bool canCreate = true;
};

struct LibraryDef {
  std::u16string name;
  GUID libid;
  WORD major = 1;
  WORD minor = 0;
  std::u16string doc;
  std::vector<EnumDef> enums;
  std::vector<InterfaceDef> interfaces;
  std::vector<CoClassDef> coclasses;

  const InterfaceDef* findInterface(const IID& iid) const;
  const InterfaceDef* findInterface(std::u16string_view name) const;
  const CoClassDef* findCoClass(const CLSID& clsid) const;
};

}  // namespace qdx::tlb
