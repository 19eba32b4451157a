// TdlgWebReleasePlugin: the users, teams and departments a template is shared with, read
// from the CRM through the server page and posted back to it, which makes or removes
// the released copies. The sharing request is an asynchronous XMLHTTP POST polled on
// the GUI thread; Cancel aborts it. GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ado/ado_query.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/http/xmlhttp.h"
#include "shared/cookies.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/owner_window.h"
#include "ui/templates/storage/known_plugin_records.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace qdx {

class TProgressWindow;

namespace web_release_msg {
inline constexpr char kCaption[] = "Share Template - [%s]";
inline constexpr char kLabel[] = "Share \"%s\" with the following users:";
inline constexpr char kEveryone[] = "Everyone";
inline constexpr char kError[] = "There was an error attempting to modify the template releases.";
inline constexpr char kUnknownError[] =
    "There was an unknown error attempting to modify the template releases.";
inline constexpr char kReleasesSQL[] =
    "SELECT A1.USERID, A1.SECCODEDESC, A2.SECCODETYPE FROM QDX_RELEASEDPLUGINS A1 INNER JOIN "
    "SECCODE A2 ON A1.USERID = A2.SECCODEID WHERE BASEDON = ? ORDER BY A1.SECCODEDESC";
}  // namespace web_release_msg

// Form encoding of a narrow text: letters, digits and @ ! $ ' ( ) * - . _ stay, a blank
// becomes "+", any other byte "%xx" in lower-case hexadecimal.
std::string FormEncode(std::string_view text);
// "PluginId=...&SecCodeIds=...", each value form-encoded.
std::string ReleaseRequestBody(std::string_view pluginId, std::string_view secCodeIds);
// The type of a SECCODE.SECCODETYPE text: D, G, S and U by the first letter; else a user.
TSecCodeType SecCodeTypeFromText(WideStringView text);

// The onreadystatechange handler of an XMLHTTP request: calls back with the request's
// ready state; an exception inside is kept as LastError, never passed on.
class TMSXMLHttpRequestEventHandler : public ComObject<IDispatch> {
 public:
  using TCallback = std::function<void(void* sender, long readyState)>;
  TMSXMLHttpRequestEventHandler(void* sender, TCallback callback, http::XMLHTTPRequest* request)
      : m_sender(sender), m_callback(std::move(callback)), m_request(request) {}

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override;
  const std::string& LastError() const { return m_lastError; }

 private:
  void* m_sender;
  TCallback m_callback;
  http::XMLHTTPRequest* m_request;
  std::string m_lastError;
};

class TdlgWebReleasePlugin : public TQdxDialog {
 public:
  // window: the caller's window, kept but not used.
  explicit TdlgWebReleasePlugin(HWND window = nullptr);
  ~TdlgWebReleasePlugin() override;

  std::string PluginId;
  WideString UserID;
  WideString Password;  // handed over by the caller, never used
  void SetTemplateName(WideStringView name);
  void SetConnectionString(WideStringView url);
  void SetCookies(const TCookies& cookies) { m_cookies = cookies; }
  TSecCodes& Releases() { return m_releases; }
  // Its WaitSleep is also the sleep between looks at the sharing request.
  TDataDialogBinding& Binding() { return m_binding; }

  void btnEveryoneClick();
  void btnAddClick();
  void btnRemoveClick();
  void btnCancelClick();
  void btnOKClick();
  // Reads the release list from the server (done when the dialog is shown).
  void LoadReleases();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void readReleases();
  void refreshList();
  void updateEveryone();
  void finishRequest();

  HWND m_window;
  WideString m_templateName;
  TCookies m_cookies;
  TSecCodes m_releases;
  bool m_cancelled = false;
  bool m_requestRunning = false;
  TADOQuery m_queryReleases;
  TDataDialogBinding m_binding;
  std::unique_ptr<http::XMLHTTPRequest> m_request;
  ComPtr<TMSXMLHttpRequestEventHandler> m_handler;

  QLabel* m_lblShare;
  QListWidget* m_lbReleases;
  QPushButton* m_btnEveryone;
  QPushButton* m_btnAdd;
  QPushButton* m_btnRemove;
  QPushButton* m_btnOK;
  QPushButton* m_btnCancel;
  TProgressWindow* m_progress;
};

// Shows the share dialog for a template; true when OK was pressed (the caller then
// rebuilds its template tree).
bool ShareTemplate(std::string_view pluginId, WideStringView templateName, WideStringView url,
                   const TCookies& cookies, WideStringView userId);

}  // namespace qdx
