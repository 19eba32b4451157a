#include "platform/com/server/class_factory.h"

#include <cstdio>

#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"

namespace qdx::com {

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return m_create(riid, ppv);
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  if (lock)
    ++moduleLockCount();
  else
    --moduleLockCount();
  return S_OK;
}

namespace {
// An address inside this library, for finding its file.
void anchor() {}

std::u16string decimalVersion(WORD major, WORD minor) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u", major, minor);
  return utf8ToUtf16(buf);
}
}  // namespace

ServerModule::ServerModule(const tlb::LibraryDef& library, std::vector<ClassEntry> classes)
    : m_library(library),
      m_classes(std::move(classes)),
      m_path(modulePathOf(reinterpret_cast<const void*>(&anchor))) {
  declareModuleTypeLib(m_library, m_path);
}

HRESULT ServerModule::getClassObject(REFCLSID rclsid, REFIID riid, void** ppv) const {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (const ClassEntry& c : m_classes)
    if (c.clsid == rclsid)
      return guarded([&] { return makeObject<ClassFactory>(c.create)->QueryInterface(riid, ppv); });
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ServerModule::canUnloadNow() const {
  return moduleLockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT ServerModule::registerServer() const {
  try {
    const std::u16string path = utf8ToUtf16(m_path);
    for (const ClassEntry& c : m_classes) {
      std::u16string description = c.description;
      if (description.empty())
        if (const tlb::CoClassDef* def = m_library.findCoClass(c.clsid))
          description = def->doc.empty() ? def->name : def->doc;
      RegKey key = RegKey::createOrThrow(HKEY_CLASSES_ROOT, u"CLSID\\" + guidToString(c.clsid));
      key.writeString(u"", description);
      RegKey server = RegKey::createOrThrow(key.handle(), u"InprocServer32");
      server.writeString(u"", path);
      server.writeString(u"ThreadingModel", u"Apartment");
      RegKey::createOrThrow(key.handle(), u"TypeLib")
          .writeString(u"", guidToString(m_library.libid));
      RegKey::createOrThrow(key.handle(), u"Version")
          .writeString(u"", decimalVersion(m_library.major, m_library.minor));
      if (!c.progId.empty()) {
        RegKey::createOrThrow(key.handle(), u"ProgID").writeString(u"", c.progId);
        RegKey prog = RegKey::createOrThrow(HKEY_CLASSES_ROOT, c.progId);
        prog.writeString(u"", description);
        RegKey::createOrThrow(prog.handle(), u"CLSID").writeString(u"", guidToString(c.clsid));
      }
    }
  } catch (const RegistryError&) {
    return SELFREG_E_CLASS;
  }
  ComPtr<ITypeLib> lib = createTypeLib(std::make_shared<const tlb::LibraryDef>(m_library));
  const std::u16string path = utf8ToUtf16(m_path);
  return FAILED(RegisterTypeLib(lib.get(), path.c_str(), nullptr)) ? SELFREG_E_TYPELIB : S_OK;
}

HRESULT ServerModule::unregisterServer() const {
  HRESULT result = S_OK;
  try {
    RegKey classes;
    if (classes.open(HKEY_CLASSES_ROOT, u"", KEY_ALL_ACCESS) == ERROR_SUCCESS) {
      for (const ClassEntry& c : m_classes) {
        classes.deleteTree(u"CLSID\\" + guidToString(c.clsid));
        if (!c.progId.empty()) unregisterProgId(c.clsid, c.progId);
      }
    }
  } catch (const RegistryError&) {
    result = SELFREG_E_CLASS;
  }
  const HRESULT hr =
      UnRegisterTypeLib(m_library.libid, m_library.major, m_library.minor, 0, SYS_WIN64);
  if (FAILED(hr) && hr != TYPE_E_LIBNOTREGISTERED && SUCCEEDED(result)) result = SELFREG_E_TYPELIB;
  return result;
}

void registerVersionIndependentProgId(const CLSID& clsid, const std::u16string& progId,
                                      const std::u16string& versionedProgId,
                                      const std::u16string& description) {
  RegKey prog = RegKey::createOrThrow(HKEY_CLASSES_ROOT, progId);
  prog.writeString(u"", description);
  RegKey::createOrThrow(prog.handle(), u"CLSID").writeString(u"", guidToString(clsid));
  RegKey::createOrThrow(prog.handle(), u"CurVer").writeString(u"", versionedProgId);
}

bool unregisterProgId(const CLSID& clsid, const std::u16string& progId) {
  RegKey prog;
  if (prog.open(HKEY_CLASSES_ROOT, progId + u"\\CLSID") != ERROR_SUCCESS ||
      prog.readString(u"") != guidToString(clsid))
    return false;
  prog.close();
  RegKey classes;
  if (classes.open(HKEY_CLASSES_ROOT, u"", KEY_ALL_ACCESS) != ERROR_SUCCESS) return false;
  classes.deleteTree(progId);
  return true;
}

HRESULT ServerModuleGroup::getClassObject(REFCLSID rclsid, REFIID riid, void** ppv) const {
  HRESULT hr = CLASS_E_CLASSNOTAVAILABLE;
  for (const ServerModule* m : m_modules) {
    hr = m->getClassObject(rclsid, riid, ppv);
    if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
  }
  return hr;
}

HRESULT ServerModuleGroup::canUnloadNow() const {
  return moduleLockCount() == 0 ? S_OK : S_FALSE;  // one count for the whole library
}

HRESULT ServerModuleGroup::registerServer() const {
  for (const ServerModule* m : m_modules) RETURN_IF_FAILED(m->registerServer());
  return S_OK;
}

HRESULT ServerModuleGroup::unregisterServer() const {
  HRESULT result = S_OK;
  for (auto m = m_modules.rbegin(); m != m_modules.rend(); ++m) {
    const HRESULT hr = (*m)->unregisterServer();
    if (FAILED(hr)) result = hr;
  }
  return result;
}

}  // namespace qdx::com
