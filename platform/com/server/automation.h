// qdx::com::AutomationObject: the stock automation object. A C++ class implements
// its dual interface's methods; IDispatch (names, named and optional arguments,
// coercion to the declared types) is answered from the interface's table in the
// type library, and each table member reaches the C++ method listed for it in the
// class's dispatch map. Errors go out as HRESULT plus error info; events go to every
// sink of the object's connection points. One apartment thread.
//
//   class Doc : public AutomationObject<Doc, IDoc, IConnectionPointContainer> {
//     static const tlb::LibraryDef& typeLibrary();
//     static const DispatchMap<Doc>& dispatchMap() {
//       static const DispatchMap<Doc> map{QDX_DISP_GET(Doc, Title), QDX_DISP_PUT(Doc, Title),
//                                         QDX_DISP_METHOD(Doc, Save)};
//       return map;
//     }
//     ...
//   };
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/com_error.h"
#include "platform/com/errorinfo.h"
#include "platform/com/guarded.h"
#include "platform/com/object.h"
#include "platform/com/server/connection_point.h"
#include "platform/com/typeinfo.h"

namespace qdx::com {

// ---- binding a table member to a C++ method -----------------------------------

namespace detail {

template <typename T>
constexpr bool accepts(VARTYPE vt) {
  if constexpr (std::is_same_v<T, BSTR>)
    return vt == VT_BSTR;
  else if constexpr (std::is_enum_v<T>)
    return vt == VT_I4;
  else if constexpr (std::is_pointer_v<T>)
    return vt == VT_DISPATCH || vt == VT_UNKNOWN;  // interface
  else if constexpr (std::is_same_v<T, VARIANT>)
    return vt == VT_VARIANT;
  else if constexpr (std::is_same_v<T, CY>)
    return vt == VT_CY;
  else if constexpr (std::is_same_v<T, DECIMAL>)
    return vt == VT_DECIMAL;
  else if constexpr (std::is_same_v<T, double>)
    return vt == VT_R8 || vt == VT_DATE;
  else if constexpr (std::is_same_v<T, float>)
    return vt == VT_R4;
  else if constexpr (std::is_same_v<T, std::int16_t>)
    return vt == VT_I2 || vt == VT_BOOL;
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return vt == VT_I4 || vt == VT_INT || vt == VT_ERROR;
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return vt == VT_UI4 || vt == VT_UINT;
  else if constexpr (std::is_same_v<T, std::uint8_t>)
    return vt == VT_UI1;
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return vt == VT_UI2;
  else if constexpr (std::is_same_v<T, std::int64_t>)
    return vt == VT_I8;
  else if constexpr (std::is_same_v<T, std::uint64_t>)
    return vt == VT_UI8;
  else
    return false;
}

// One argument of the C++ method, read from the coerced VARIANT the engine built.
template <typename T>
struct Arg {
  T value{};
  HRESULT load(VARIANT& v) {
    if (!accepts<T>(v.vt)) return DISP_E_TYPEMISMATCH;
    std::memcpy(&value, &v.llVal, sizeof(T));
    return S_OK;
  }
  T get() const { return value; }
};

template <>
struct Arg<VARIANT> {
  VARIANT value{};
  HRESULT load(VARIANT& v) {
    value = (v.vt == (VT_BYREF | VT_VARIANT)) ? *v.pvarVal : v;  // borrowed
    return S_OK;
  }
  VARIANT get() const { return value; }
};

template <typename T>
struct Arg<T*> {
  using Pointee = std::remove_cv_t<T>;
  T* value = nullptr;
  // Holds the reference of an interface argument for the length of the call.
  std::conditional_t<std::is_base_of_v<IUnknown, Pointee>, ComPtr<Pointee>, std::nullptr_t> held{};
  HRESULT load(VARIANT& v) {
    if constexpr (std::is_same_v<Pointee, OLECHAR>) {  // BSTR by value
      if (v.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
      value = v.bstrVal;
    } else if constexpr (std::is_base_of_v<IUnknown, Pointee>) {  // interface in-argument
      if (v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
      if (v.punkVal) {
        if constexpr (std::is_same_v<Pointee, IUnknown>) {
          held = v.punkVal;
        } else if (FAILED(v.punkVal->QueryInterface(Pointee::iid, held.putVoid()))) {
          return DISP_E_TYPEMISMATCH;
        }
      }
      value = held.get();
    } else if constexpr (std::is_same_v<Pointee, VARIANT>) {
      value = v.vt == (VT_BYREF | VT_VARIANT) ? v.pvarVal : &v;
    } else {  // by reference: out, in-out or the result slot
      if (!(v.vt & VT_BYREF) || !accepts<Pointee>(static_cast<VARTYPE>(v.vt & ~VT_BYREF)))
        return DISP_E_TYPEMISMATCH;
      value = static_cast<T*>(v.byref);
    }
    return S_OK;
  }
  T* get() const { return value; }
};

template <typename M>
struct Method;

template <typename C, typename... A>
struct Method<HRESULT (C::*)(A...)> {
  static constexpr UINT arity = sizeof...(A);
  template <typename Obj, typename Fn>
  static HRESULT call(Obj& self, Fn fn, VARIANT* args, UINT count) {
    if (count != sizeof...(A)) return DISP_E_BADPARAMCOUNT;
    return callWith(self, fn, args, std::index_sequence_for<A...>{});
  }
  template <typename Obj, typename Fn, std::size_t... I>
  static HRESULT callWith(Obj& self, Fn fn, VARIANT* args, std::index_sequence<I...>) {
    std::tuple<Arg<A>...> held;
    HRESULT hr = S_OK;
    ((hr = SUCCEEDED(hr) ? std::get<I>(held).load(args[I]) : hr), ...);
    (void)args;
    if (FAILED(hr)) return hr;
    return (static_cast<C&>(self).*fn)(std::get<I>(held).get()...);
  }
};

}  // namespace detail

template <typename Derived>
struct DispatchEntry {
  using Call = HRESULT (*)(Derived& self, VARIANT* args, UINT count);
  static constexpr UINT kAnyArity = ~0u;

  // A hand-written call function checks its own argument count.
  DispatchEntry(const char* n, tlb::InvokeKind k, Call c, UINT a = kAnyArity)
      : name(n), kind(k), call(c), arity(a) {}

  const char* name;  // the member's name in the table (ASCII)
  tlb::InvokeKind kind;
  Call call;
  UINT arity;  // parameters of the C++ method, result pointer included
};

template <typename Derived>
using DispatchMap = std::vector<DispatchEntry<Derived>>;

template <auto Fn, typename Derived>
HRESULT callMember(Derived& self, VARIANT* args, UINT count) {
  return detail::Method<decltype(Fn)>::call(self, Fn, args, count);
}

#define QDX_DISP_ENTRY(Class, Name, Kind, Fn)                                          \
  ::qdx::com::DispatchEntry<Class> {                                                   \
#Name, ::qdx::tlb::InvokeKind::Kind, &::qdx::com::callMember < &Class::Fn, Class>, \
        ::qdx::com::detail::Method < decltype(&Class::Fn)> ::arity                     \
  }
#define QDX_DISP_GET(Class, Name) QDX_DISP_ENTRY(Class, Name, PropGet, get_##Name)
#define QDX_DISP_PUT(Class, Name) QDX_DISP_ENTRY(Class, Name, PropPut, put_##Name)
#define QDX_DISP_PUTREF(Class, Name) QDX_DISP_ENTRY(Class, Name, PropPutRef, putref_##Name)
#define QDX_DISP_METHOD(Class, Name) QDX_DISP_ENTRY(Class, Name, Func, Name)

inline bool sameAsciiName(const char* a, std::u16string_view b) {
  std::size_t k = 0;
  for (; a[k] && k < b.size(); ++k)
    if (static_cast<char16_t>(a[k]) != b[k]) return false;
  return !a[k] && k == b.size();
}

// Members of the interface's table that the class's map does not bind; empty when
// the class answers the whole interface. For tests of each server.
template <typename Derived>
std::vector<std::u16string> unboundMembers(const tlb::InterfaceDef& iface) {
  std::vector<std::u16string> missing;
  for (const tlb::MemberDef& m : iface.members) {
    bool bound = false;
    for (const auto& e : Derived::dispatchMap())
      if (e.kind == m.kind && sameAsciiName(e.name, m.name)) bound = true;
    if (!bound) missing.push_back(m.name);
  }
  return missing;
}

// ---- the object -----------------------------------------------------------------

namespace detail {
template <typename T, typename = void>
struct ErrorPolicyOf {
  using type = DefaultErrorPolicy;
};
template <typename T>
struct ErrorPolicyOf<T, std::void_t<typename T::ErrorPolicy>> {
  using type = typename T::ErrorPolicy;
};
}  // namespace detail

template <typename Derived, typename Iface, typename... Extra>
class AutomationObject : public ComObject<Iface, ISupportErrorInfo, Extra...> {
 public:
  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID, ITypeInfo** ppTInfo) override {
    if (!ppTInfo) return E_POINTER;
    *ppTInfo = nullptr;
    if (iTInfo != 0) return DISP_E_BADINDEX;
    return typeLib()->GetTypeInfoOfGuid(Iface::iid, ppTInfo);
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    static const DispatchNames index(interfaceDef());
    return dispGetIDsOfNames(index, names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    return dispInvoke(
        Derived::typeLibrary(), interfaceDef(), id, flags, params ? params : &none, result,
        excepInfo, argErr, [this](const tlb::MemberDef& member, VARIANT* args, UINT count) {
          const DispatchEntry<Derived>* e = boundEntry(member);
          if (!e) return DISP_E_MEMBERNOTFOUND;
          // A programming error, named plainly so that it is found at once.
          if (e->arity != DispatchEntry<Derived>::kAnyArity && e->arity != count)
            return reportError(E_UNEXPECTED,
                               u"The C++ method of " + interfaceDef().name + u"." + member.name +
                                   u" does not match its type information",
                               errorSource(), Iface::iid);
          return guarded([&] { return e->call(static_cast<Derived&>(*this), args, count); });
        });
  }

  // The dispatch-map entry bound to a member of the interface's table, or null.
  static const DispatchEntry<Derived>* boundEntry(const tlb::MemberDef& member) {
    // Matched by name once per class, then found by the member's place in the table.
    static const std::vector<const DispatchEntry<Derived>*> bound = [] {
      const tlb::InterfaceDef& iface = interfaceDef();
      std::vector<const DispatchEntry<Derived>*> entries(iface.members.size(), nullptr);
      for (std::size_t k = 0; k < iface.members.size(); ++k)
        for (const auto& e : Derived::dispatchMap())
          if (e.kind == iface.members[k].kind && sameAsciiName(e.name, iface.members[k].name)) {
            entries[k] = &e;
            break;
          }
      return entries;
    }();
    const tlb::MemberDef* first = interfaceDef().members.data();
    const std::less<const tlb::MemberDef*> before;
    if (before(&member, first) || !before(&member, first + bound.size())) return nullptr;
    return bound[static_cast<std::size_t>(&member - first)];
  }

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == Iface::iid ? S_OK : S_FALSE;
  }

  // IConnectionPointContainer, when the class lists it among Extra.
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    return m_points.enumerate(ppEnum);
  }
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    return m_points.find(riid, ppCP);
  }

  static const tlb::InterfaceDef& interfaceDef() {
    static const tlb::InterfaceDef* def = Derived::typeLibrary().findInterface(Iface::iid);
    if (!def) throw ComError(TYPE_E_ELEMENTNOTFOUND, u"Interface missing from its type library");
    return *def;
  }

 protected:
  // `events`: the outgoing interfaces offered through IConnectionPointContainer.
  explicit AutomationObject(std::initializer_list<IID> events = {})
      : m_points(containerOf(this), events) {}

  HRESULT queryOther(REFIID riid, void** ppv) override {
    if (riid == IDispatch::iid) {
      *ppv = static_cast<IDispatch*>(static_cast<Iface*>(this));
      this->AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }

  // Calls event `id` on every sink of `events` (arguments in source order), each sink
  // under its own number for the event's name in the class's type library.
  HRESULT fire(const IID& events, DISPID id, std::vector<Variant> args = {}) {
    ConnectionPoint* point = m_points.get(events);
    return point ? point->fire(id, eventName(events, id), args) : CONNECT_E_NOCONNECTION;
  }
  bool hasSinks(const IID& events) {
    return m_points.get(events) && m_points.get(events)->hasSinks();
  }

  // The COM boundary of an interface method: `return guarded([&] { ... });`. A class
  // names how its failures are reported with `using ErrorPolicy = ...;` (see
  // platform/com/guarded.h); without one, DefaultErrorPolicy.
  template <typename F>
  HRESULT guarded(F&& body) noexcept {
    return qdx::guarded<typename detail::ErrorPolicyOf<Derived>::type>(std::forward<F>(body),
                                                                       errorSource(), Iface::iid);
  }
  HRESULT error(HRESULT hr, std::u16string_view description) noexcept {
    return reportError(hr, description, errorSource(), Iface::iid);
  }
  // The source named in error info; classes with a ProgID return it.
  virtual std::u16string errorSource() const { return interfaceDef().name; }

  static ComPtr<ITypeLib> typeLib() {
    static const ComPtr<ITypeLib> lib =
        createTypeLib(std::make_shared<const tlb::LibraryDef>(Derived::typeLibrary()));
    return lib;
  }

 private:
  // The name of event `id` of `events` in the class's type library; empty when the
  // library does not describe it.
  static std::u16string_view eventName(const IID& events, DISPID id) {
    const tlb::InterfaceDef* def = Derived::typeLibrary().findInterface(events);
    if (!def) return {};
    for (const tlb::MemberDef& member : def->members)
      if (member.id == id) return member.name;
    return {};
  }

  static IConnectionPointContainer* containerOf(AutomationObject* self) {
    if constexpr ((std::is_same_v<Extra, IConnectionPointContainer> || ...))
      return static_cast<IConnectionPointContainer*>(self);
    else
      return nullptr;
  }

  ConnectionPoints m_points;
};

}  // namespace qdx::com
