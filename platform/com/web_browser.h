// The browser's automation interfaces, only as large as a browser helper object needs:
// the browser (IWebBrowser2, its Document and LocationURL), its event interface
// (DWebBrowserEvents2, dispids only), the page's document (IHTMLDocument2: Script and
// URL), the script window that takes new properties (IDispatchEx) and the site
// hand-over (IObjectWithSite). Ids are the platform's published ones. Declarations
// only; objects are used on the browser window's thread.
#pragma once

#include "platform/com/dispatch.h"

struct IServiceProvider;

struct IObjectWithSite : IUnknown {
  QDX_INTERFACE_ID("{FC4801A3-2BA9-11CF-A229-00AA003D7352}");
  virtual HRESULT STDMETHODCALLTYPE SetSite(IUnknown* pUnkSite) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSite(REFIID riid, void** ppvSite) = 0;

 protected:
  ~IObjectWithSite() = default;
};

// Members are reached through IDispatch by the dispids below; the properties a helper
// reads also have their getters.
struct IWebBrowser2 : IDispatch {
  QDX_INTERFACE_ID("{D30C1661-CDAF-11D0-8A3E-00C04FC9E26E}");
  virtual HRESULT STDMETHODCALLTYPE get_Document(IDispatch** ppDisp) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR* locationURL) = 0;

 protected:
  ~IWebBrowser2() = default;
};

inline constexpr DISPID DISPID_WEBBROWSER_DOCUMENT = 203;
inline constexpr DISPID DISPID_WEBBROWSER_LOCATIONURL = 211;

// The outgoing interface of the browser; a dispinterface, so only its id and dispids.
inline constexpr IID DIID_DWebBrowserEvents2 =
    qdx::makeGuid("{34A715A0-6587-11D0-924A-0020AFC7AC4D}");

enum : DISPID {
  DISPID_STATUSTEXTCHANGE = 102,
  DISPID_DOWNLOADCOMPLETE = 104,
  DISPID_COMMANDSTATECHANGE = 105,
  DISPID_DOWNLOADBEGIN = 106,
  DISPID_PROGRESSCHANGE = 108,
  DISPID_PROPERTYCHANGE = 112,
  DISPID_TITLECHANGE = 113,
  DISPID_BEFORENAVIGATE2 = 250,
  DISPID_NEWWINDOW2 = 251,
  DISPID_NAVIGATECOMPLETE2 = 252,
  DISPID_ONQUIT = 253,
  DISPID_ONVISIBLE = 254,
  DISPID_ONTOOLBAR = 255,
  DISPID_ONMENUBAR = 256,
  DISPID_ONSTATUSBAR = 257,
  DISPID_ONFULLSCREEN = 258,
  DISPID_DOCUMENTCOMPLETE = 259,
  DISPID_ONTHEATERMODE = 260,
  DISPID_WINDOWCLOSING = 263,
  DISPID_SETSECURELOCKICON = 269,
  DISPID_NAVIGATEERROR = 271,
  DISPID_SETPHISHINGFILTERSTATUS = 282,
};

struct IHTMLDocument2 : IDispatch {
  QDX_INTERFACE_ID("{332C4425-26CB-11D0-B483-00C04FD90119}");
  // The page's script window object.
  virtual HRESULT STDMETHODCALLTYPE get_Script(IDispatch** p) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_URL(BSTR* p) = 0;

 protected:
  ~IHTMLDocument2() = default;
};

inline constexpr DISPID DISPID_IHTMLDOCUMENT_SCRIPT = 1001;
inline constexpr DISPID DISPID_IHTMLDOCUMENT2_URL = 1025;

// GetDispID flags.
inline constexpr DWORD fdexNameCaseSensitive = 0x1;
inline constexpr DWORD fdexNameEnsure = 0x2;

struct IDispatchEx : IDispatch {
  QDX_INTERFACE_ID("{A6EF9860-C720-11D0-9337-00A0C90DCAA9}");
  virtual HRESULT STDMETHODCALLTYPE GetDispID(BSTR bstrName, DWORD grfdex, DISPID* pid) = 0;
  virtual HRESULT STDMETHODCALLTYPE InvokeEx(DISPID id, LCID lcid, WORD wFlags, DISPPARAMS* pdp,
                                             VARIANT* pvarRes, EXCEPINFO* pei,
                                             IServiceProvider* pspCaller) = 0;

 protected:
  ~IDispatchEx() = default;
};
