// ComObjEx: the framework objects of the user-interface library. TQuendrelComObject
// (reference counting, aggregation, error info), TQuendrelTypedComObject (class
// info), their factories, the registry entries the factories write (per user when
// the machine-wide keys cannot be written) and the class manager that keeps every
// factory of the library. Factories live from library start until unload; objects
// live by reference count and run on their apartment thread; the class manager is
// guarded by a multi-read, exclusive-write lock and may be used from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/classfactory.h"
#include "platform/com/errorinfo.h"
#include "platform/com/ole_error.h"
#include "platform/com/typeinfo.h"
#include "platform/registry/registry.h"
#include "ui/framework/com_boundary.h"
#include "ui/framework/com_serv_ex.h"
#include "ui/framework/mrew_synchronizer.h"

namespace qdx {

enum TClassInstancing : int { ciInternal = 0, ciSingleInstance = 1, ciMultiInstance = 2 };
enum TThreadingModel : int { tmSingle = 0, tmApartment = 1, tmFree = 2, tmBoth = 3, tmNeutral = 4 };

// "Error creating system registry entry".
class EOleRegistrationError : public EOleError {
 public:
  using EOleError::EOleError;
};

// Creates or opens root\key and writes one text value; any failure is the
// registration error.
void CreateRegKey(HKEY root, const std::u16string& key, const std::u16string& valueName,
                  const std::u16string& value);

class TQuendrelComObject;
class TQuendrelComObjectFactory;

// A class of framework objects: its name (for messages), how to make one, and which
// interfaces it implements (its interface table).
struct TQuendrelComClass {
  const char* name;
  std::unique_ptr<TQuendrelComObject> (*create)();
  bool (*implements)(REFIID iid);
};

// The class record of T (one per class and library).
template <typename T>
const TQuendrelComClass& ComClassOf(const char* name) {
  static const TQuendrelComClass comClass{
      name, [] { return std::unique_ptr<TQuendrelComObject>(std::make_unique<T>()); },
      [](REFIID iid) { return T::Implements(iid); }};
  return comClass;
}

class TQuendrelComObject : public ISupportErrorInfo {
 public:
  TQuendrelComObject(const TQuendrelComObject&) = delete;
  TQuendrelComObject& operator=(const TQuendrelComObject&) = delete;

  // Direct creation (without a factory): the object is not counted by the server;
  // its class must have a factory (else "Object factory for class %s missing").
  template <typename T>
  static ComPtr<T> Create(const TQuendrelComClass& comClass);

  // Construction by a factory: stores factory and controller, counts the object,
  // runs Initialize. When Initialize raises, the caller frees the object.
  void CreateFromFactory(TQuendrelComObjectFactory* factory, IUnknown* controller);

  // The non-delegating IUnknown (the object's own identity).
  HRESULT ObjQueryInterface(REFIID iid, void** ppv) noexcept;
  ULONG ObjAddRef() noexcept;
  ULONG ObjRelease() noexcept;
  IUnknown* OwnUnknown() noexcept { return &m_inner; }
  LONG RefCount() const noexcept { return m_refCount.load(); }

  TQuendrelComObjectFactory* Factory() const noexcept { return m_factory; }
  IUnknown* Controller() const noexcept { return m_controller; }

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

  static bool Implements(REFIID iid) {
    return iid == IUnknown::iid || iid == ISupportErrorInfo::iid;
  }

  // Call inside a catch block: the exception as HRESULT plus error info naming the
  // factory's ProgID and error interface.
  HRESULT SafeCallException() noexcept;
  // The COM boundary of the object's methods, `return guarded([&] { ... });`: the body
  // runs, and an exception leaving it becomes SafeCallException's answer.
  template <typename F>
  HRESULT guarded(F&& body) noexcept {
    const ErrorSource source = errorSource();
    return qdx::guarded<SafeCallPolicy>(std::forward<F>(body), source.progId, source.iid);
  }

  virtual ~TQuendrelComObject();

 protected:
  TQuendrelComObject();

  // Builds the object's state; every class overrides it and calls the inherited one first.
  virtual void Initialize() {}
  // Called once when the last reference goes, while the whole object still stands (a
  // destructor sees only its own class); it must not take references to the object.
  virtual void BeforeDestruction() noexcept {}
  // The object's pointer for an interface of its table, without a reference; null
  // when the class does not implement it.
  virtual void* InterfaceFor(REFIID iid) noexcept;

  // The IUnknown of every other interface: the controller's when aggregated.
  HRESULT DelegatingQueryInterface(REFIID iid, void** ppv) noexcept;
  ULONG DelegatingAddRef() noexcept;
  ULONG DelegatingRelease() noexcept;

 private:
  // What error info names: the factory's ProgID and error interface.
  struct ErrorSource {
    std::u16string progId;
    IID iid = GUID_NULL;
  };
  ErrorSource errorSource() const noexcept;

  struct Inner final : IUnknown {
    TQuendrelComObject* self = nullptr;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
      return self->ObjQueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return self->ObjAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return self->ObjRelease(); }
  };

  Inner m_inner;
  IUnknown* m_controller = nullptr;  // no reference
  TQuendrelComObjectFactory* m_factory = nullptr;
  bool m_nonCounted = false;
  std::atomic<LONG> m_refCount{0};
};

// Adds interfaces to a framework class: their place in the interface table and
// the final IUnknown of every interface of the object.
template <typename Base, typename... Ifaces>
class TQuendrelImplements : public Base, public Ifaces... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return this->DelegatingQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return this->DelegatingAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return this->DelegatingRelease(); }

  static bool Implements(REFIID iid) {
    return ((iid == Ifaces::iid) || ...) || Base::Implements(iid);
  }

 protected:
  using Base::Base;
  void* InterfaceFor(REFIID iid) noexcept override {
    void* found = nullptr;
    ((found == nullptr && iid == Ifaces::iid ? (found = static_cast<Ifaces*>(this), true) : false),
     ...);
    return found ? found : Base::InterfaceFor(iid);
  }
};

class TQuendrelTypedComObject : public TQuendrelImplements<TQuendrelComObject, IProvideClassInfo> {
 public:
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** ppTI) override;
};

class TQuendrelComObjectFactory : public IClassFactory {
 public:
  TQuendrelComObjectFactory(TQuendrelComServer& server, const TQuendrelComClass& comClass,
                            const CLSID& classId, std::u16string className,
                            std::u16string description, TClassInstancing instancing,
                            TThreadingModel threadingModel);
  virtual ~TQuendrelComObjectFactory();
  TQuendrelComObjectFactory(const TQuendrelComObjectFactory&) = delete;
  TQuendrelComObjectFactory& operator=(const TQuendrelComObjectFactory&) = delete;

  // IUnknown: the counts go to the server; a factory is never freed by them.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IClassFactory
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                           void** ppvObject) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

  // The server name, "." and the class name; empty without a class name.
  virtual std::u16string GetProgID() const;
  // A new object made with CreateFromFactory; raises when its Initialize raises.
  virtual std::unique_ptr<TQuendrelComObject> CreateComObject(IUnknown* controller);
  virtual void UpdateRegistry(bool doRegister);

  TQuendrelComServer& ComServer() const { return m_server; }
  const TQuendrelComClass& ComClass() const { return m_comClass; }
  const CLSID& ClassID() const { return m_classId; }
  const std::u16string& ClassName() const { return m_className; }
  const std::u16string& Description() const { return m_description; }
  const IID& ErrorIID() const { return m_errorIID; }
  TClassInstancing Instancing() const { return m_instancing; }
  TThreadingModel ThreadingModel() const { return m_threadingModel; }

 protected:
  IID m_errorIID = IUnknown::iid;

 private:
  friend class TQuendrelComClassManager;
  TQuendrelComObjectFactory* m_next = nullptr;
  TQuendrelComServer& m_server;
  const TQuendrelComClass& m_comClass;
  CLSID m_classId;
  std::u16string m_className;
  std::u16string m_description;
  TClassInstancing m_instancing;
  TThreadingModel m_threadingModel;
};

class TQuendrelTypedComObjectFactory : public TQuendrelComObjectFactory {
 public:
  // Class name and description come from the coclass in the library's type library
  // (else "Type information missing for class %s"); the library's own server is used.
  TQuendrelTypedComObjectFactory(TQuendrelComServer& server, const TQuendrelComClass& comClass,
                                 const CLSID& classId, TClassInstancing instancing,
                                 TThreadingModel threadingModel);

  ITypeInfo* ClassInfo() const { return m_classInfo.get(); }
  // The first implemented interface whose flags, masked with default and source,
  // equal `flags`; empty when none.
  ComPtr<ITypeInfo> GetIntfTypeInfo(int flags) const;
  void UpdateRegistry(bool doRegister) override;

 private:
  struct Coclass {
    ComPtr<ITypeInfo> info;
    std::u16string name;
    std::u16string doc;
  };
  TQuendrelTypedComObjectFactory(TQuendrelComServer& server, const TQuendrelComClass& comClass,
                                 const CLSID& classId, TClassInstancing instancing,
                                 TThreadingModel threadingModel, Coclass coclass);
  static Coclass describe(const TQuendrelComClass& comClass, const CLSID& classId);

  ComPtr<ITypeInfo> m_classInfo;
};

class TQuendrelComClassManager {
 public:
  ~TQuendrelComClassManager();

  // Library unload: frees every factory made at start-up, newest first; objects
  // released from then on no longer report to the server.
  void FreeFactories();

  void AddObjectFactory(TQuendrelComObjectFactory* factory);
  void RemoveObjectFactory(TQuendrelComObjectFactory* factory);
  // Newest first, under the write lock; `proc` may free the factory it is given.
  void ForEachFactory(TQuendrelComServer& server,
                      const std::function<void(TQuendrelComObjectFactory&)>& proc);
  // Raises "Object factory for class %s missing" when there is none.
  TQuendrelComObjectFactory& GetFactoryFromClass(const TQuendrelComClass& comClass);
  TQuendrelComObjectFactory* GetFactoryFromClassID(const CLSID& classId);

  // Keeps a factory made at library start until the library unloads.
  template <typename F>
  F& Adopt(std::unique_ptr<F> factory) {
    F& ref = *factory;
    WriteLock lock(m_lock);
    m_owned.push_back(std::move(factory));
    return ref;
  }

 private:
  TMultiReadExclusiveWriteSynchronizer m_lock;
  TQuendrelComObjectFactory* m_first = nullptr;
  std::vector<std::unique_ptr<TQuendrelComObjectFactory>> m_owned;
};

// The library's class manager, created on first use.
TQuendrelComClassManager& QuendrelComClassManager();

// Makes a factory that lives until the library unloads.
template <typename F, typename... Args>
F& CreateFactory(Args&&... args) {
  return QuendrelComClassManager().Adopt(std::make_unique<F>(std::forward<Args>(args)...));
}

// True once the library unloads: objects destroyed from then on no longer report
// to the server.
bool QuendrelFrameworkFinalizing();
// Library start-up: objects report to the server again (a library loaded anew).
void QuendrelFrameworkStart();

template <typename T>
ComPtr<T> TQuendrelComObject::Create(const TQuendrelComClass& comClass) {
  TQuendrelComObjectFactory& factory = QuendrelComClassManager().GetFactoryFromClass(comClass);
  auto object = std::make_unique<T>();
  object->m_nonCounted = true;
  object->CreateFromFactory(&factory, nullptr);
  return ComPtr<T>(object.release());  // the reference count owns it from here
}

}  // namespace qdx
