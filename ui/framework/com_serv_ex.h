// ComServEx: TQuendrelComServer, the one server object of the user-interface
// library. It names the library (the first part of every ProgID) after its own file,
// holds the library's type library, counts live objects and factory references for
// DllCanUnloadNow, and registers the type library and every externally creatable
// class, per user when the machine-wide keys cannot be written. The counters change
// atomically and the type library is published atomically; COM calls the entry
// points on any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/com/typeinfo.h"

namespace qdx {

class TQuendrelComServerObject {
 public:
  virtual LONG CountObject(bool created) = 0;
  virtual LONG CountFactory(bool created) = 0;
  virtual std::u16string GetHelpFileName() = 0;
  virtual std::u16string GetServerFileName() = 0;
  virtual std::u16string GetServerKey() = 0;
  virtual std::u16string GetServerName() = 0;
  virtual bool GetStartSuspended() = 0;
  virtual ComPtr<ITypeLib> GetTypeLib() = 0;
  virtual void SetHelpFileName(std::u16string_view value) = 0;

 protected:
  ~TQuendrelComServerObject() = default;
};

class TQuendrelComServer final : public TQuendrelComServerObject {
 public:
  LONG CountObject(bool created) override;
  LONG CountFactory(bool created) override;
  std::u16string GetHelpFileName() override;
  // The library's own file (on Linux the module path is already the long form).
  std::u16string GetServerFileName() override;
  std::u16string GetServerKey() override { return u"InprocServer32"; }
  std::u16string GetServerName() override;
  bool GetStartSuspended() override { return false; }
  // Loaded from the library's file on first use; a failure raises EOleSysError.
  ComPtr<ITypeLib> GetTypeLib() override;
  void SetHelpFileName(std::u16string_view value) override;

  // Writes (true) or removes (false) the type library's and the classes' entries.
  void UpdateRegistry(bool doRegister);

  LONG ObjectCount() const { return m_objectCount.load(); }
  LONG FactoryCount() const { return m_factoryCount.load(); }

 private:
  std::atomic<LONG> m_objectCount{0};
  std::atomic<LONG> m_factoryCount{0};
  std::atomic<ITypeLib*> m_typeLib{nullptr};  // owns one reference once set
  std::mutex m_textLock;                      // guards the two texts below
  std::u16string m_serverName;
  std::u16string m_helpFileName;
  bool m_register = false;

 public:
  TQuendrelComServer() = default;
  ~TQuendrelComServer();
  TQuendrelComServer(const TQuendrelComServer&) = delete;
  TQuendrelComServer& operator=(const TQuendrelComServer&) = delete;
};

// The library's server, created on first use.
TQuendrelComServer& QuendrelComServer();

// The server name of a library file: its name cut at the first point, without a
// final "32" or "64" ("QDXMMGUIW.so" and "QDXMMGUIW32.so" give "QDXMMGUIW").
std::u16string ServerNameFromFileName(std::u16string_view path);

// The entry points of the library, for the exports below.
HRESULT QuendrelDllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) noexcept;
HRESULT QuendrelDllCanUnloadNow() noexcept;
HRESULT QuendrelDllRegisterServer() noexcept;
HRESULT QuendrelDllUnregisterServer() noexcept;

}  // namespace qdx

// Defines the four exports of the library from the framework's entry points.
#define QDX_QUENDREL_SERVER_EXPORTS()                                               \
  extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(      \
      REFCLSID rclsid, REFIID riid, void** ppv) {                                   \
    return qdx::QuendrelDllGetClassObject(rclsid, riid, ppv);                       \
  }                                                                                 \
  extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {     \
    return qdx::QuendrelDllCanUnloadNow();                                          \
  }                                                                                 \
  extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {   \
    return qdx::QuendrelDllRegisterServer();                                        \
  }                                                                                 \
  extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() { \
    return qdx::QuendrelDllUnregisterServer();                                      \
  }                                                                                 \
  static_assert(true, "")
