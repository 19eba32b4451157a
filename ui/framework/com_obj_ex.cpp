#include "ui/framework/com_obj_ex.h"

#include <cstdio>

#include "platform/base/code_page.h"
#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/registry/registry.h"
#include "ui/framework/com_boundary.h"

namespace qdx {

void CreateRegKey(HKEY root, const std::u16string& key, const std::u16string& valueName,
                  const std::u16string& value) {
  RegKey handle;
  if (handle.create(root, key, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE) != ERROR_SUCCESS)
    throw EOleRegistrationError("Error creating system registry entry");
  try {
    handle.writeString(valueName, value);
  } catch (const RegistryError&) {
    throw EOleRegistrationError("Error creating system registry entry");
  }
}

namespace {

std::atomic<bool> g_finalizing{false};

void DeleteRegKey(HKEY root, const std::u16string& key) {
  RegDeleteKeyW(root, key.c_str());
}

constexpr char16_t kUserClasses[] = u"Software\\Classes\\";

// The set of keys a registration writes, in order: key, value name, value.
struct RegEntry {
  std::u16string key;
  std::u16string valueName;
  std::u16string value;
};

// Writes the entries under HKEY_CLASSES_ROOT; when any write is refused, writes them
// all again under the user's classes. A refusal there reaches the caller.
void WriteMachineOrUser(const std::vector<RegEntry>& entries) {
  try {
    for (const RegEntry& e : entries) CreateRegKey(HKEY_CLASSES_ROOT, e.key, e.valueName, e.value);
  } catch (const EOleRegistrationError&) {
    for (const RegEntry& e : entries)
      CreateRegKey(HKEY_CURRENT_USER, kUserClasses + e.key, e.valueName, e.value);
  }
}

void DeleteMachineAndUser(const std::vector<std::u16string>& keys) {
  for (const std::u16string& key : keys) DeleteRegKey(HKEY_CLASSES_ROOT, key);
  for (const std::u16string& key : keys) DeleteRegKey(HKEY_CURRENT_USER, kUserClasses + key);
}

const char16_t* ThreadingModelText(TThreadingModel model) {
  switch (model) {
    case tmApartment:
      return u"Apartment";
    case tmFree:
      return u"Free";
    case tmBoth:
      return u"Both";
    case tmNeutral:
      return u"Neutral";
    case tmSingle:
      break;
  }
  return u"";
}

}  // namespace

bool QuendrelFrameworkFinalizing() {
  return g_finalizing.load();
}

void QuendrelFrameworkStart() {
  g_finalizing = false;
}

// ---- TQuendrelComObject ----------------------------------------------------------

TQuendrelComObject::TQuendrelComObject() {
  m_inner.self = this;
}

TQuendrelComObject::~TQuendrelComObject() {
  if (g_finalizing.load()) return;
  if (m_factory && !m_nonCounted) m_factory->ComServer().CountObject(false);
  // The platform has no external references to cut (CoDisconnectObject): objects
  // live in-process only.
}

void TQuendrelComObject::CreateFromFactory(TQuendrelComObjectFactory* factory,
                                           IUnknown* controller) {
  m_refCount = 1;  // keeps the object alive while Initialize hands out interfaces
  m_factory = factory;
  m_controller = controller;
  if (!m_nonCounted) m_factory->ComServer().CountObject(true);
  Initialize();
  --m_refCount;
}

HRESULT TQuendrelComObject::ObjQueryInterface(REFIID iid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (iid == IUnknown::iid) {
    *ppv = OwnUnknown();
  } else if (void* p = InterfaceFor(iid)) {
    *ppv = p;
  } else {
    // Standard marshaling is not offered: the platform's objects never leave the process.
    return E_NOINTERFACE;
  }
  ObjAddRef();
  return S_OK;
}

ULONG TQuendrelComObject::ObjAddRef() noexcept {
  return static_cast<ULONG>(++m_refCount);
}

ULONG TQuendrelComObject::ObjRelease() noexcept {
  const LONG left = --m_refCount;
  if (left == 0) {
    BeforeDestruction();
    delete this;
  }
  return static_cast<ULONG>(left);
}

HRESULT TQuendrelComObject::DelegatingQueryInterface(REFIID iid, void** ppv) noexcept {
  return m_controller ? m_controller->QueryInterface(iid, ppv) : ObjQueryInterface(iid, ppv);
}

ULONG TQuendrelComObject::DelegatingAddRef() noexcept {
  return m_controller ? m_controller->AddRef() : ObjAddRef();
}

ULONG TQuendrelComObject::DelegatingRelease() noexcept {
  return m_controller ? m_controller->Release() : ObjRelease();
}

void* TQuendrelComObject::InterfaceFor(REFIID iid) noexcept {
  if (iid == ISupportErrorInfo::iid) return static_cast<ISupportErrorInfo*>(this);
  return nullptr;
}

// IUnknown is answered by the object's own identity, outside its interface table.
HRESULT TQuendrelComObject::InterfaceSupportsErrorInfo(REFIID riid) {
  return riid == IUnknown::iid || InterfaceFor(riid) ? S_OK : S_FALSE;
}

TQuendrelComObject::ErrorSource TQuendrelComObject::errorSource() const noexcept {
  ErrorSource source;
  try {
    if (m_factory) source.progId = m_factory->GetProgID(), source.iid = m_factory->ErrorIID();
  } catch (...) {
    // Without a ProgID the error still carries its code and description.
  }
  return source;
}

HRESULT TQuendrelComObject::SafeCallException() noexcept {
  const ErrorSource source = errorSource();
  return qdx::SafeCallException(source.progId, source.iid);
}

HRESULT TQuendrelTypedComObject::GetClassInfo(ITypeInfo** ppTI) {
  if (!ppTI) return E_POINTER;
  *ppTI = nullptr;
  auto* typed = dynamic_cast<TQuendrelTypedComObjectFactory*>(Factory());
  if (!typed || !typed->ClassInfo()) return E_UNEXPECTED;
  *ppTI = typed->ClassInfo();
  (*ppTI)->AddRef();
  return S_OK;
}

// ---- TQuendrelComObjectFactory ---------------------------------------------------

TQuendrelComObjectFactory::TQuendrelComObjectFactory(TQuendrelComServer& server,
                                                     const TQuendrelComClass& comClass,
                                                     const CLSID& classId, std::u16string className,
                                                     std::u16string description,
                                                     TClassInstancing instancing,
                                                     TThreadingModel threadingModel)
    : m_server(server),
      m_comClass(comClass),
      m_classId(classId),
      m_className(std::move(className)),
      m_description(std::move(description)),
      m_instancing(instancing),
      m_threadingModel(threadingModel) {
  QuendrelComClassManager().AddObjectFactory(this);
}

TQuendrelComObjectFactory::~TQuendrelComObjectFactory() {
  QuendrelComClassManager().RemoveObjectFactory(this);
}

HRESULT TQuendrelComObjectFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid != IUnknown::iid && riid != IClassFactory::iid) return E_NOINTERFACE;
  *ppv = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG TQuendrelComObjectFactory::AddRef() {
  return static_cast<ULONG>(m_server.CountFactory(true));
}
ULONG TQuendrelComObjectFactory::Release() {
  return static_cast<ULONG>(m_server.CountFactory(false));
}

HRESULT TQuendrelComObjectFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                  void** ppvObject) {
  if (!ppvObject) return E_POINTER;
  *ppvObject = nullptr;
  if (pUnkOuter && riid != IUnknown::iid) return CLASS_E_NOAGGREGATION;
  try {
    std::unique_ptr<TQuendrelComObject> object = CreateComObject(pUnkOuter);
    const HRESULT hr = object->ObjQueryInterface(riid, ppvObject);
    // A handed-out interface now owns the object; without one it goes here.
    if (object->RefCount() != 0) object.release();
    return hr;
  } catch (...) {
    return qdx::SafeCallException(GetProgID(), m_errorIID);
  }
}

HRESULT TQuendrelComObjectFactory::LockServer(BOOL fLock) {
  m_server.CountObject(fLock != 0);
  return S_OK;
}

std::u16string TQuendrelComObjectFactory::GetProgID() const {
  if (m_className.empty()) return {};
  return m_server.GetServerName() + u"." + m_className;
}

std::unique_ptr<TQuendrelComObject> TQuendrelComObjectFactory::CreateComObject(
    IUnknown* controller) {
  std::unique_ptr<TQuendrelComObject> object = m_comClass.create();
  object->CreateFromFactory(this, controller);
  return object;
}

void TQuendrelComObjectFactory::UpdateRegistry(bool doRegister) {
  if (m_instancing == ciInternal) return;
  const std::u16string clsid = guidToString(m_classId);
  const std::u16string progId = GetProgID();
  const std::u16string serverKey = u"CLSID\\" + clsid + u"\\" + m_server.GetServerKey();
  if (doRegister) {
    // Linux paths have no short form: the file is registered as it is, blanks and all.
    std::vector<RegEntry> entries{{u"CLSID\\" + clsid, u"", m_description},
                                  {serverKey, u"", m_server.GetServerFileName()}};
    if (m_threadingModel != tmSingle)
      entries.push_back({serverKey, u"ThreadingModel", ThreadingModelText(m_threadingModel)});
    if (!progId.empty()) {
      entries.push_back({progId, u"", m_description});
      entries.push_back({progId + u"\\Clsid", u"", clsid});
      entries.push_back({u"CLSID\\" + clsid + u"\\ProgID", u"", progId});
    }
    WriteMachineOrUser(entries);
  } else {
    std::vector<std::u16string> keys;
    if (!progId.empty()) keys = {u"CLSID\\" + clsid + u"\\ProgID", progId + u"\\Clsid", progId};
    keys.push_back(serverKey);
    keys.push_back(u"CLSID\\" + clsid);
    DeleteMachineAndUser(keys);
  }
}

// ---- TQuendrelTypedComObjectFactory ----------------------------------------------

TQuendrelTypedComObjectFactory::Coclass TQuendrelTypedComObjectFactory::describe(
    const TQuendrelComClass& comClass, const CLSID& classId) {
  Coclass coclass;
  ComPtr<ITypeLib> lib = QuendrelComServer().GetTypeLib();
  if (lib->GetTypeInfoOfGuid(classId, coclass.info.put()) != S_OK)
    throw EOleError("Type information missing for class %s", {comClass.name});
  Bstr name, doc;
  if (const HRESULT hr =
          coclass.info->GetDocumentation(MEMBERID_NIL, name.put(), doc.put(), nullptr, nullptr);
      FAILED(hr))
    throw EOleSysError(hr);
  coclass.name = name.str();
  coclass.doc = doc.str();
  return coclass;
}

TQuendrelTypedComObjectFactory::TQuendrelTypedComObjectFactory(TQuendrelComServer& server,
                                                               const TQuendrelComClass& comClass,
                                                               const CLSID& classId,
                                                               TClassInstancing instancing,
                                                               TThreadingModel threadingModel)
    : TQuendrelTypedComObjectFactory(server, comClass, classId, instancing, threadingModel,
                                     describe(comClass, classId)) {}

TQuendrelTypedComObjectFactory::TQuendrelTypedComObjectFactory(
    TQuendrelComServer&, const TQuendrelComClass& comClass, const CLSID& classId,
    TClassInstancing instancing, TThreadingModel threadingModel, Coclass coclass)
    : TQuendrelComObjectFactory(QuendrelComServer(), comClass, classId, std::move(coclass.name),
                                std::move(coclass.doc), instancing, threadingModel),
      m_classInfo(std::move(coclass.info)) {}

ComPtr<ITypeInfo> TQuendrelTypedComObjectFactory::GetIntfTypeInfo(int flags) const {
  TYPEATTR* attr = nullptr;
  if (const HRESULT hr = m_classInfo->GetTypeAttr(&attr); FAILED(hr)) throw EOleSysError(hr);
  const WORD count = attr->cImplTypes;
  m_classInfo->ReleaseTypeAttr(attr);
  for (UINT k = 0; k < count; ++k) {
    INT implFlags = 0;
    if (const HRESULT hr = m_classInfo->GetImplTypeFlags(k, &implFlags); FAILED(hr))
      throw EOleSysError(hr);
    if ((implFlags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) != flags) continue;
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> info;
    if (SUCCEEDED(m_classInfo->GetRefTypeOfImplType(k, &ref)) &&
        SUCCEEDED(m_classInfo->GetRefTypeInfo(ref, info.put())))
      return info;
    return {};
  }
  return {};
}

void TQuendrelTypedComObjectFactory::UpdateRegistry(bool doRegister) {
  if (Instancing() == ciInternal) return;
  const std::u16string clsidKey = u"CLSID\\" + guidToString(ClassID());
  if (doRegister) {
    TQuendrelComObjectFactory::UpdateRegistry(true);
    ComPtr<ITypeLib> lib = ComServer().GetTypeLib();
    TLIBATTR* attr = nullptr;
    if (const HRESULT hr = lib->GetLibAttr(&attr); FAILED(hr)) throw EOleSysError(hr);
    char version[16];
    std::snprintf(version, sizeof version, "%d.%d", attr->wMajorVerNum, attr->wMinorVerNum);
    const std::vector<RegEntry> entries{{clsidKey + u"\\Version", u"", ansiToWide(version)},
                                        {clsidKey + u"\\TypeLib", u"", guidToString(attr->guid)}};
    lib->ReleaseTLibAttr(attr);
    WriteMachineOrUser(entries);
  } else {
    DeleteMachineAndUser({clsidKey + u"\\TypeLib", clsidKey + u"\\Version"});
    TQuendrelComObjectFactory::UpdateRegistry(false);
  }
}

// ---- TQuendrelComClassManager ----------------------------------------------------

TQuendrelComClassManager::~TQuendrelComClassManager() {
  FreeFactories();
}

void TQuendrelComClassManager::FreeFactories() {
  // Unloading: objects released from now on leave the server alone.
  g_finalizing = true;
  std::vector<std::unique_ptr<TQuendrelComObjectFactory>> owned;
  {
    WriteLock lock(m_lock);
    owned.swap(m_owned);
  }
  // Newest first, as the factories were listed.
  while (!owned.empty()) owned.pop_back();
}

void TQuendrelComClassManager::AddObjectFactory(TQuendrelComObjectFactory* factory) {
  WriteLock lock(m_lock);
  factory->m_next = m_first;
  m_first = factory;
}

void TQuendrelComClassManager::RemoveObjectFactory(TQuendrelComObjectFactory* factory) {
  WriteLock lock(m_lock);
  for (TQuendrelComObjectFactory** link = &m_first; *link; link = &(*link)->m_next) {
    if (*link == factory) {
      *link = factory->m_next;
      factory->m_next = nullptr;
      return;
    }
  }
}

void TQuendrelComClassManager::ForEachFactory(
    TQuendrelComServer& server, const std::function<void(TQuendrelComObjectFactory&)>& proc) {
  WriteLock lock(m_lock);
  TQuendrelComObjectFactory* factory = m_first;
  while (factory) {
    TQuendrelComObjectFactory* next = factory->m_next;  // proc may free this one
    if (&factory->ComServer() == &server) proc(*factory);
    factory = next;
  }
}

TQuendrelComObjectFactory& TQuendrelComClassManager::GetFactoryFromClass(
    const TQuendrelComClass& comClass) {
  ReadLock lock(m_lock);
  for (TQuendrelComObjectFactory* f = m_first; f; f = f->m_next)
    if (&f->ComClass() == &comClass) return *f;
  throw EOleError("Object factory for class %s missing", {comClass.name});
}

TQuendrelComObjectFactory* TQuendrelComClassManager::GetFactoryFromClassID(const CLSID& classId) {
  ReadLock lock(m_lock);
  for (TQuendrelComObjectFactory* f = m_first; f; f = f->m_next)
    if (f->ClassID() == classId) return f;
  return nullptr;
}

TQuendrelComClassManager& QuendrelComClassManager() {
  static TQuendrelComClassManager manager;
  return manager;
}

}  // namespace qdx
