#include "ui/framework/com_serv_ex.h"

#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/ole_error.h"
#include "platform/com/runtime.h"
#include "ui/framework/com_boundary.h"
#include "ui/framework/com_obj_ex.h"

namespace qdx {

namespace {
// An address inside the library that links this unit, for finding its file.
void anchor() {}
}  // namespace

std::u16string ServerNameFromFileName(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u'/');
  std::u16string name(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
  if (const std::size_t point = name.find(u'.'); point != std::u16string::npos) name.erase(point);
  if (name.size() >= 2) {
    const std::u16string_view tail = std::u16string_view(name).substr(name.size() - 2);
    if (tail == u"32" || tail == u"64") name.erase(name.size() - 2);
  }
  return name;
}

TQuendrelComServer::~TQuendrelComServer() {
  if (ITypeLib* lib = m_typeLib.exchange(nullptr)) lib->Release();
}

LONG TQuendrelComServer::CountObject(bool created) {
  return created ? ++m_objectCount : --m_objectCount;
}

LONG TQuendrelComServer::CountFactory(bool created) {
  return created ? ++m_factoryCount : --m_factoryCount;
}

std::u16string TQuendrelComServer::GetHelpFileName() {
  std::lock_guard lock(m_textLock);
  return m_helpFileName;
}

void TQuendrelComServer::SetHelpFileName(std::u16string_view value) {
  std::lock_guard lock(m_textLock);
  m_helpFileName = value;
}

std::u16string TQuendrelComServer::GetServerFileName() {
  return utf8ToUtf16(modulePathOf(reinterpret_cast<const void*>(&anchor)));
}

std::u16string TQuendrelComServer::GetServerName() {
  std::lock_guard lock(m_textLock);
  if (m_serverName.empty()) m_serverName = ServerNameFromFileName(GetServerFileName());
  return m_serverName;
}

ComPtr<ITypeLib> TQuendrelComServer::GetTypeLib() {
  if (ITypeLib* lib = m_typeLib.load()) return ComPtr<ITypeLib>(lib);
  ComPtr<ITypeLib> loaded;
  const std::u16string path = GetServerFileName();
  if (const HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, loaded.put()); FAILED(hr))
    throw EOleSysError(hr);
  // Two first calls at once: the last one stored stays, the other reference goes.
  if (ITypeLib* previous = m_typeLib.exchange(ComPtr<ITypeLib>(loaded).detach()))
    previous->Release();
  return loaded;
}

void TQuendrelComServer::UpdateRegistry(bool doRegister) {
  ComPtr<ITypeLib> lib = GetTypeLib();
  if (doRegister) {
    const std::u16string path = GetServerFileName();
    std::u16string helpDir = path.substr(0, path.find_last_of(u'/') + 1);
    HRESULT hr = RegisterTypeLib(lib.get(), path.c_str(), helpDir.c_str());
    if (hr != S_OK) {
      std::u16string userPath = path;
      hr = RegisterTypeLibForUser(lib.get(), userPath.data(), helpDir.data());
    }
    if (FAILED(hr)) throw EOleSysError(hr);
  } else {
    TLIBATTR* attr = nullptr;
    if (const HRESULT hr = lib->GetLibAttr(&attr); FAILED(hr)) throw EOleSysError(hr);
    // A library registered for the user only cannot be removed machine-wide; that
    // failure does not stop the classes from going.
    UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid,
                      attr->syskind);
    lib->ReleaseTLibAttr(attr);
  }
  m_register = doRegister;
  QuendrelComClassManager().ForEachFactory(*this, [doRegister](TQuendrelComObjectFactory& factory) {
    if (factory.Instancing() != ciInternal) factory.UpdateRegistry(doRegister);
  });
}

TQuendrelComServer& QuendrelComServer() {
  static TQuendrelComServer server;
  return server;
}

HRESULT QuendrelDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  TQuendrelComObjectFactory* factory = QuendrelComClassManager().GetFactoryFromClassID(rclsid);
  if (!factory) return CLASS_E_CLASSNOTAVAILABLE;
  return factory->QueryInterface(riid, ppv);
}

HRESULT QuendrelDllCanUnloadNow() noexcept {
  const TQuendrelComServer& server = QuendrelComServer();
  return server.ObjectCount() != 0 || server.FactoryCount() != 0 ? S_FALSE : S_OK;
}

HRESULT QuendrelDllRegisterServer() noexcept {
  try {
    QuendrelComServer().UpdateRegistry(true);
    return S_OK;
  } catch (...) {
    return EntryPointFailure();
  }
}

HRESULT QuendrelDllUnregisterServer() noexcept {
  try {
    QuendrelComServer().UpdateRegistry(false);
    return S_OK;
  } catch (...) {
    return EntryPointFailure();
  }
}

}  // namespace qdx
