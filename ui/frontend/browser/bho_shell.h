// BhoShell: a small framework for browser helper objects. The browser creates one
// helper per window and sites it with its IWebBrowser2; the helper then listens to the
// browser's DWebBrowserEvents2. Inside the browser the process keeps one
// TBrowserHelperApplication with the list of live helpers, which it tells of each
// helper's creation, siting, unsiting and destruction. Outside the browser helpers do
// nothing. One apartment thread: the browser window's.
#pragma once

#include <functional>
#include <vector>

#include "platform/com/event_connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/web_browser.h"
#include "ui/framework/com_obj_ex.h"

namespace qdx {

class TBrowserHelperObject;

struct IBrowserHelperListener : IUnknown {
  QDX_INTERFACE_ID("{A93F12DE-3BA9-4B98-92D0-82CBF157A220}");
  virtual void HelperCreated(TBrowserHelperObject* helper) = 0;
  virtual void HelperDestroyed(TBrowserHelperObject* helper) = 0;
  virtual void HelperSited(TBrowserHelperObject* helper) = 0;
  virtual void HelperUnsited(TBrowserHelperObject* helper) = 0;

 protected:
  ~IBrowserHelperListener() = default;
};

// The DWebBrowserEvents2 sink of one helper. The catch-all handler sees every event
// before the event's own handler.
class TWebBrowserEvents final : public EventSink {
 public:
  using Handler = std::function<void(const DispatchEvent& event)>;

  TWebBrowserEvents();
  // Drops any earlier connection first; a failure raises.
  void Connect(IUnknown* browser);
  // Errors are of no use to anyone here and are dropped.
  void Disconnect() noexcept;
  bool Connected() const { return m_advice.connected(); }

  Handler OnEvent;  // catch-all
  Handler OnQuit;
  Handler OnDocumentComplete;

 private:
  HRESULT dispatch(const DispatchEvent& event);

  EventConnection m_advice;
};

class TBrowserHelperObject : public TQuendrelImplements<TQuendrelComObject, IBrowserHelperListener,
                                                        IObjectWithSite, IDispatch> {
 public:
  ~TBrowserHelperObject() override;

  // IObjectWithSite
  HRESULT STDMETHODCALLTYPE SetSite(IUnknown* site) override;
  HRESULT STDMETHODCALLTYPE GetSite(REFIID riid, void** ppvSite) override;

  // IBrowserHelperListener: nothing by default.
  void HelperCreated(TBrowserHelperObject*) override {}
  void HelperDestroyed(TBrowserHelperObject*) override {}
  void HelperSited(TBrowserHelperObject*) override {}
  void HelperUnsited(TBrowserHelperObject*) override {}

  // IDispatch: a helper offers script nothing.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override;

  IUnknown* Site() const { return m_site.get(); }
  IWebBrowser2* Browser() const { return m_browser.get(); }
  TWebBrowserEvents* EventSinkObject() const { return m_events.get(); }

  // Library unload: the site and the browser's events go, the object stays for those
  // who still hold it.
  void Detach() noexcept;

 protected:
  TBrowserHelperObject() = default;
  void Initialize() override;
  void BeforeDestruction() noexcept override;

  virtual void BrowserConnected() {}
  virtual void BeforeDisconnect() {}
  virtual void SiteChanged(IUnknown* site);
  virtual void BrowserQuit();
  virtual void DisconnectSite();

 private:
  ComPtr<TWebBrowserEvents> m_events;
  ComPtr<IUnknown> m_site;
  ComPtr<IWebBrowser2> m_browser;
  bool m_listed = false;
};

class TBrowserHelperList {
 public:
  ~TBrowserHelperList();
  void Add(TBrowserHelperObject* helper);  // once; keeps insertion order
  void Remove(TBrowserHelperObject* helper);
  const std::vector<TBrowserHelperObject*>& Items() const { return m_items; }

 private:
  std::vector<TBrowserHelperObject*> m_items;  // no references: a helper unlists itself
};

class TBrowserHelperApplication {
 public:
  TBrowserHelperList& Helpers() { return m_helpers; }
  void NotifyCreated(TBrowserHelperObject* helper);
  void NotifyDestroyed(TBrowserHelperObject* helper);
  void NotifySited(TBrowserHelperObject* helper);
  void NotifyUnsited(TBrowserHelperObject* helper);

 private:
  void notify(void (IBrowserHelperListener::*what)(TBrowserHelperObject*),
              TBrowserHelperObject* helper);
  TBrowserHelperList m_helpers;
};

// The process's application; none outside the browser.
TBrowserHelperApplication* BrowserHelperApplication();
// The kind of process the framework was started in (HostProcessKind values).
int BrowserHelperHostKind();
// Unit start: settles the host kind and, in the browser, makes the application.
void BhoShellStart(int hostKind);
// Unit stop: frees the application with the helpers still listed.
void BhoShellStop() noexcept;

// Lists a class as a browser helper: machine-wide, else for this user; then turns the
// browser's extensions on. Progress goes to the debugger output; raises
// EOleRegistrationError when neither hive takes the class.
void RegisterBrowserHelper(const CLSID& classId, const std::u16string& description);
// Takes the class off both hives' lists (the extensions switch stays).
void UnregisterBrowserHelper(const CLSID& classId);

// A factory of helper objects: a plain class factory whose registration also lists the
// class as a browser helper.
class TBrowserHelperFactory : public TQuendrelComObjectFactory {
 public:
  using TQuendrelComObjectFactory::TQuendrelComObjectFactory;
  void UpdateRegistry(bool doRegister) override;
};

}  // namespace qdx
