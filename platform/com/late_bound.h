// qdx::LateBound, the one late-bound client: calls an IDispatch's members by name, as
// a script does, with positional and named arguments, and turns a failure into
// ComError carrying the callee's EXCEPINFO texts. Also owners for the descriptions an
// ITypeInfo lends out. One apartment thread, like the object it calls.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_error.h"
#include "platform/com/typeinfo.h"
#include "platform/com/variant.h"

namespace qdx {

// A named argument of a call: the parameter's name and its value.
struct NamedArg {
  std::u16string name;
  Variant value;
};

class LateBound {
 public:
  // Throws ComError(E_NOINTERFACE) for an object that does not answer IDispatch.
  explicit LateBound(ComPtr<IDispatch> object);
  explicit LateBound(const Variant& object) : LateBound(object.toDispatch()) {}

  IDispatch* dispatch() const { return m_object.get(); }

  bool has(std::u16string_view name) const;
  // A method call (a get when the member is a property), arguments in source order.
  Variant call(std::u16string_view name, std::initializer_list<Variant> args = {},
               std::initializer_list<NamedArg> named = {}) const {
    return invokeWith(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, named);
  }
  Variant call(std::u16string_view name, std::vector<Variant> args,
               std::vector<NamedArg> named = {}) const {
    return invokeWith(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, named);
  }
  // A property get (a method call when the member is a method).
  Variant get(std::u16string_view name, std::initializer_list<Variant> args = {}) const {
    return invokeWith(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, {});
  }
  Variant get(std::u16string_view name, std::vector<Variant> args) const {
    return invokeWith(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, {});
  }
  // A property put; args are the property's own arguments before the value.
  void put(std::u16string_view name, const Variant& value) const {
    invokeWith(name, DISPATCH_PROPERTYPUT, {&value, 1}, {});
  }
  void put(std::u16string_view name, Variant value, std::vector<Variant> args) const;
  // The object a property or method returns.
  LateBound object(std::u16string_view name, std::initializer_list<Variant> args = {}) const {
    return LateBound(get(name, args));
  }
  LateBound object(std::u16string_view name, std::vector<Variant> args) const {
    return LateBound(get(name, std::move(args)));
  }

  // The general form: flags are IDispatch::Invoke's.
  Variant invoke(std::u16string_view name, WORD flags, std::vector<Variant> args,
                 std::vector<NamedArg> named = {}) const {
    return invokeWith(name, flags, args, named);
  }

 private:
  // For a put the value is the last of args. Invoke reads the arguments in place.
  Variant invokeWith(std::u16string_view name, WORD flags, std::span<const Variant> args,
                     std::span<const NamedArg> named) const;

  ComPtr<IDispatch> m_object;
};

// The ComError a failed Invoke means: for DISP_E_EXCEPTION the callee's code and
// texts (the EXCEPINFO's strings are taken over and freed), else hr with its text.
ComError errorFromInvoke(HRESULT hr, EXCEPINFO& info);

// Owners for the descriptions an ITypeInfo lends out; released through it.
struct TypeAttrRelease {
  ComPtr<ITypeInfo> info;
  void operator()(TYPEATTR* attr) const { info->ReleaseTypeAttr(attr); }
};
struct FuncDescRelease {
  ComPtr<ITypeInfo> info;
  void operator()(FUNCDESC* desc) const { info->ReleaseFuncDesc(desc); }
};
struct VarDescRelease {
  ComPtr<ITypeInfo> info;
  void operator()(VARDESC* desc) const { info->ReleaseVarDesc(desc); }
};
using TypeAttrPtr = std::unique_ptr<TYPEATTR, TypeAttrRelease>;
using FuncDescPtr = std::unique_ptr<FUNCDESC, FuncDescRelease>;
using VarDescPtr = std::unique_ptr<VARDESC, VarDescRelease>;

// Throw ComError on failure.
TypeAttrPtr typeAttrOf(ITypeInfo* info);
FuncDescPtr funcDescOf(ITypeInfo* info, UINT index);
VarDescPtr varDescOf(ITypeInfo* info, UINT index);

}  // namespace qdx
