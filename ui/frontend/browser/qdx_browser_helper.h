// This library's browser helper: inside the browser it puts the page-script root
// object into the pages of the CRM web client as window.qdxmm, and puts a new one there
// after every browser event that may bring a new document. Pages of other origins get
// nothing. One apartment thread: the browser window's.
#pragma once

#include <string>

#include "platform/com/guid.h"
#include "ui/frontend/browser/bho_shell.h"

namespace qdx {

inline constexpr CLSID CLSID_QuendrelBrowserHelper =
    makeGuid("{D2B66DFF-EFCD-4E54-8F74-A225DF802619}");
inline constexpr char16_t kBrowserHelperDescription[] =
    u"Ombrex CRM Mail Merge Internet Explorer Browser Helper";
// The name the root object has in page script.
inline constexpr char16_t kPageObjectName[] = u"qdxmm";

class TQuendrelBrowserHelperObject final : public TBrowserHelperObject {
 public:
  static const TQuendrelComClass& Class();

  IDispatch* PageObject() const { return m_pageObject.get(); }

  // The browser events after which the page keeps its object: none of them brings
  // another document.
  static bool KeepsPageObject(DISPID event);

 protected:
  void BrowserConnected() override;
  void SiteChanged(IUnknown* site) override;

 private:
  void HandleBrowserEvent(const DispatchEvent& event);
  void InjectScriptObject();
  void HandleQuit();
  bool admitted(IHTMLDocument2& document);

  ComPtr<IDispatch> m_pageObject;
  bool m_toldNoOrigins = false;
};

// Makes the root object a helper puts into its page; the unit of the page-script
// objects sets it when it starts. Without one nothing is injected.
using TPageObjectCreator = ComPtr<IDispatch> (*)(TQuendrelBrowserHelperObject& owner);
void SetPageObjectCreator(TPageObjectCreator creator);

// Start-up step: the helper factory, and the helper framework for this process.
void RegisterBrowserHelperFactory();
void StopBrowserHelperFramework() noexcept;

}  // namespace qdx
