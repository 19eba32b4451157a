// Reflection of dispatch objects for page script, which can call an object's
// methods but not receive its events: the reflection of an object's type (its
// properties, methods and events, and the calls traced) and the reflector that an
// event sink advises on a source.
// One apartment thread: the one that owns the reflected object.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/connection.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/typeinfo.h"
#include "platform/com/variant.h"
#include "ui/frontend/scripting/dispatch_items.h"

namespace qdx {

// The IDispatch an event sink advises on a source. Calls reach OnInvoke while the
// sink lives; once it has let go (OnInvoke cleared) the source gets E_FAIL, since it
// may still hold the reflector after the sink is gone.
class TDispatchReflector : public ComObject<IDispatch> {
 public:
  using InvokeHandler =
      std::function<HRESULT(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                            VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr)>;

  TDispatchReflector() = default;

  // The event interfaces it answers for with its IDispatch.
  void addEventInterface(const IID& iid) { m_eventInterfaces.push_back(iid); }
  void setOnInvoke(InvokeHandler handler) { m_onInvoke = std::move(handler); }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                                   UINT* argErr) override;

 protected:
  HRESULT queryOther(REFIID riid, void** ppv) override;

 private:
  std::vector<IID> m_eventInterfaces;
  InvokeHandler m_onInvoke;
};

class TDispatch;

// One parameter of a member, or its return value.
struct TParamElement {
  WideString Name;
  // A pointer or C array counts as the type of its element.
  VARTYPE Type = VT_EMPTY;
  // For a user-defined type (also behind a pointer): its name and GUID.
  WideString UserTypeName;
  GUID UserTypeGuid = GUID_NULL;
  USHORT Flags = 0;
  // Copied only when Flags has PARAMFLAG_FHASDEFAULT.
  Variant DefaultValue;
};

// One member of a function table, or a variable. Owner is null for event functions.
class TTypeElement {
 public:
  // A member read from function description `index` of `info`.
  TTypeElement(TDispatch* owner, UINT index, ITypeInfo* info, const FUNCDESC& desc);
  virtual ~TTypeElement() = default;
  TTypeElement(const TTypeElement&) = delete;
  TTypeElement& operator=(const TTypeElement&) = delete;

  TDispatch* Owner = nullptr;
  UINT Index = 0;
  ComPtr<ITypeInfo> TypeInfo;
  // INVOKEKIND; 0 for a variable.
  WORD InvokeKind = 0;
  DISPID DispID = DISPID_UNKNOWN;
  WideString Name;
  WideString DocString;
  WideString HelpFile;
  DWORD HelpContext = 0;
  // The result type, simplified (simplifiedType).
  VARTYPE ValueType = VT_VARIANT;
  // The name of the user-defined type the result refers to.
  WideString ValueTypeName;

 protected:
  TTypeElement(TDispatch* owner, UINT index, ITypeInfo* info);
  void readDocumentation();
};

// A property: its enumeration constants when its type is an enumeration.
class TPropertyElement : public TTypeElement {
 public:
  TPropertyElement(TDispatch* owner, UINT index, ITypeInfo* info, const FUNCDESC& desc);
  std::vector<std::pair<WideString, LONG>> Constants;

  // The owner's value of a property get without arguments; empty when that fails.
  virtual void GetValue(VARIANT* result);

 protected:
  using TTypeElement::TTypeElement;
};

// A variable of an interface, read from its variable description.
class TVarElement : public TPropertyElement {
 public:
  TVarElement(TDispatch* owner, UINT index, ITypeInfo* info, const VARDESC& desc);
  VARKIND VarKind = VAR_PERINSTANCE;

  // Only a dispatch variable has a value to read.
  void GetValue(VARIANT* result) override;
};

// A method or an accessor with parameters, in declaration order, and its result.
class TFunctionElement : public TTypeElement {
 public:
  TFunctionElement(TDispatch* owner, UINT index, ITypeInfo* info, const FUNCDESC& desc);
  std::vector<std::unique_ptr<TParamElement>> Params;
  TParamElement Result;

  // Calls a method of the owner with `args` in their natural order and shows the
  // outcome in a message box; on failure the result is empty.
  virtual void Call(const std::vector<Variant>& args, VARIANT* result);
};

// A put with exactly one parameter: that parameter's type is the value type.
class TPropertyPutElement : public TFunctionElement {
 public:
  TPropertyPutElement(TDispatch* owner, UINT index, ITypeInfo* info, const FUNCDESC& desc);
};

// A property accessor that takes parameters.
class TPropertyWithParamsElement : public TFunctionElement {
 public:
  using TFunctionElement::TFunctionElement;
  // A get, or a put of the last argument, traced as a method call is.
  void Call(const std::vector<Variant>& args, VARIANT* result) override;
};

// One outgoing interface of an object: what its connection point is for.
struct TGUIDObject {
  IID InterfaceId = GUID_NULL;
  WideString InterfaceName;
  bool Connected = false;
  DWORD Cookie = 0;
  ComPtr<IConnectionPoint> ConnectionPoint;
};

// The event sink of one object: finds its event interfaces through its connection
// points, names their functions, and hands each event to OnEvent. It listens on the
// last connection point the object lists only. Nothing the object fails to answer
// makes construction fail: it just finds less.
class TEvents {
 public:
  using EventHandler =
      std::function<void(TEvents* sender, DISPID id, DISPPARAMS* params, VARIANT* result)>;

  explicit TEvents(IDispatch* object);
  ~TEvents();
  TEvents(const TEvents&) = delete;
  TEvents& operator=(const TEvents&) = delete;

  EventHandler OnEvent;

  const std::vector<std::unique_ptr<TGUIDObject>>& Interfaces() const { return m_records; }
  // Every event function by name (dispid -1 in the table).
  const TFunctionElementItems& EventFunctions() const { return m_eventTable; }
  // The event interfaces' names, ", " between them.
  const WideString& InterfaceNames() const { return m_names; }
  bool Connected() const { return m_connected; }
  DWORD Cookie() const { return m_cookie; }
  TDispatchReflector* Reflector() const { return m_reflector.get(); }

 private:
  void collect(const std::vector<ComPtr<ITypeLib>>& libraries);
  void connectLast();

  ComPtr<IDispatch> m_object;
  ComPtr<IConnectionPointContainer> m_container;
  std::vector<std::unique_ptr<TGUIDObject>> m_records;
  std::vector<std::unique_ptr<TFunctionElement>> m_eventFunctions;
  TFunctionElementItems m_eventTable;
  WideString m_names;
  bool m_connected = false;
  DWORD m_cookie = 0;
  ComPtr<TDispatchReflector> m_reflector;
};

// The reflection of one dispatch object from its type information: its properties
// and functions, a table of them by dispid, and its event sink.
class TDispatch {
 public:
  explicit TDispatch(IUnknown* object);
  TDispatch(const TDispatch&) = delete;
  TDispatch& operator=(const TDispatch&) = delete;

  IDispatch* Object() const { return m_object.get(); }
  const WideString& TypeName() const { return m_typeName; }
  const IID& InterfaceId() const { return m_iid; }
  DWORD HelpContext() const { return m_helpContext; }
  const WideString& HelpFile() const { return m_helpFile; }
  const std::vector<std::unique_ptr<TTypeElement>>& Properties() const { return m_properties; }
  const std::vector<std::unique_ptr<TTypeElement>>& Functions() const { return m_functions; }
  // Of accessors sharing a dispid, the last one read.
  const TTypeElementItems& Members() const { return m_members; }
  TEvents& Events() const { return *m_events; }

 private:
  void reflect(ITypeInfo* info);
  void readFunctions(ITypeInfo* info, const TYPEATTR& attr, bool coclassMember);

  ComPtr<IDispatch> m_object;
  WideString m_typeName;
  IID m_iid = GUID_NULL;
  DWORD m_helpContext = 0;
  WideString m_helpFile;
  std::vector<std::unique_ptr<TTypeElement>> m_properties;
  std::vector<std::unique_ptr<TTypeElement>> m_functions;
  TTypeElementItems m_members;
  std::unique_ptr<TEvents> m_events;
};

// A result or parameter type as a reflection shows it: the automation types stay,
// a pointer or safe array takes the type it points to, anything else is a variant.
VARTYPE simplifiedType(const TYPEDESC& type);

}  // namespace qdx
