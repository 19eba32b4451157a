// Who merges and over which connection: the user, the connection and the host's
// settings the MailMerge object writes into the main dialog before it shows, and the
// dialog's one query over that connection. The dialog is one; its pages read the
// session through their context. GUI thread only.
#pragma once

#include <QVariant>
#include <functional>
#include <memory>

#include "platform/ado/ado_query.h"
#include "platform/base/types.h"
#include "shared/cookies.h"
#include "ui/dialogs/group_request.h"
#include "ui/dialogs/merge_with_loaders.h"
#include "ui/framework/data_dialog.h"

namespace qdx {

class TMMDataMgr;
struct TDataMgrSettings;

class TMailMergeSession {
 public:
  TMailMergeSession();
  TMailMergeSession(const TMailMergeSession&) = delete;
  TMailMergeSession& operator=(const TMailMergeSession&) = delete;

  // Connection and user, written by the MailMerge object.
  TTransportType TransportType() const { return m_binding.TransportType; }
  void SetTransportType(TTransportType type) { m_binding.TransportType = type; }
  const WideString& ConnectionString() const { return m_binding.ConnectionString(); }
  void SetConnectionString(WideStringView text) { m_binding.SetConnectionString(text); }
  TCookies Cookies;
  WideString Password;
  WideString UserID;
  WideString UserName;
  WideString UserNameLF;
  WideString UserEmailAddress;
  WideString SiteCode;
  WideString BaseKeyCode;
  QVariant Remote = false;
  WideString AttachmentPath;
  WideString LibraryPath;
  WideString MAPIProfileName;
  WideString TemplatePluginID;
  WideString BaseEMailPluginID;
  WideString BaseFAXPluginID;
  WideString BaseLetterPluginID;
  WideString BaseCurrencySymbol;
  bool MultiCurrency = false;
  bool AddressLabelsEnabled = true;

  // The MailMerge object's sink getter; unbound until it shows the dialog.
  TEventSinkProvider EventSinkProvider;

  // One query on QueryMain; its record set, or none after a failure it has shown.
  ado::RecordsetPtr RunQuery(const TLoaderQuery& query);
  TLoaderRunner Runner();
  // The connection values, as every data manager and dialog the session creates gets them.
  TDataMgrSettings Connection() const;
  // A data manager of its own over the session's connection, for the steps that run
  // alongside QueryMain.
  std::shared_ptr<TMMDataMgr> NewDataMgr() const;
  // One select of the template and single-document steps, its values bound; row is
  // called per row until it answers false. False after a failure it has shown.
  bool SelectRows(const TLoaderQuery& query, const std::function<bool(ado::Recordset&)>& row) const;
  TDataDialogBinding& Binding() { return m_binding; }

 private:
  TDataDialogBinding m_binding;
  TADOQuery m_queryMain;
};

}  // namespace qdx
