// What the windows that read the CRM database through a data binder share: the
// binding of the transport of their transport type, the wait for an HTTP request,
// and the texts by which HTTP failures are shown. GUI thread only.
#pragma once

#include <exception>
#include <functional>
#include <string_view>

#include "platform/base/types.h"
#include "shared/data_binder.h"
#include "ui/framework/data_mgr.h"

namespace qdx {

namespace data_dialog_msg {
inline constexpr char kSocketsUnsupported[] = "The Sockets transport type is unsupported.";
inline constexpr char kTransportUndefined[] = "The transport type has not been defined.";
inline constexpr char kRequesting[] = "Requesting data from the Web server...";
inline constexpr char kReady[] = "Ready";
inline constexpr char kQueryError[] = "There was an error running a Query. ";
}  // namespace data_dialog_msg

// An exception's message as wide text.
WideString ExceptionMessageText(const std::exception& E);
// Runs action; a failure is shown in an error box with its message and goes no further,
// as nothing above a handler would show it.
void Reported(const std::function<void()>& action);
// Whether a query's answer is an open record set with at least one row.
bool HasRows(const ado::RecordsetPtr& rs);
// One query parameter per group parameter, in order: name, data type, size, value.
void AppendGroupParameters(const TGroupInfo& group, TParameters& parameters);

// The text of a failed HTTP request to url: a status error, a host that cannot be
// resolved or reached, else the exception's own message.
WideString HTTPErrorText(const std::exception& E, WideStringView url);
// An error beep, then one error box with HTTPErrorText; a failure while doing so
// gives a beep and a box with its own message.
void ShowHTTPError(const std::exception& E, WideStringView url);

// A dialog's data binder with its two transports, bound by the transport type.
class TDataDialogBinding {
 public:
  using TWaitSleep = std::function<void()>;

  TDataDialogBinding();
  TDataDialogBinding(const TDataDialogBinding&) = delete;
  TDataDialogBinding& operator=(const TDataDialogBinding&) = delete;

  TADODataBinder& Binder() { return m_binder; }
  THTTPDataTransport& HTTPTransport() { return m_http; }
  TNativeDataTransport& NativeTransport() { return m_native; }
  bool BoundToHTTP() const { return m_binder.DataTransport() == &m_http; }

  TTransportType TransportType = ttUndefined;
  const WideString& ConnectionString() const { return m_connectionString; }
  // A text that differs is stored and given to the transport of the transport type,
  // which the binder is bound to; the sockets and undefined types show their error box.
  void SetConnectionString(WideStringView text);
  // Runs the bound transport; the HTTP one gets the cookies first.
  void Execute(const TCookies& cookies);
  // Serves the thread's messages until the HTTP request has ended, sleeping between
  // looks; without limit, as the request always ends.
  void WaitForHTTP();
  // The HTTP transport's URL, for the failure texts.
  WideString URL() const;
  // The window's connection values with its user, as its data managers get them.
  TDataMgrSettings Settings(const TCookies& cookies, WideStringView userID, WideStringView userName,
                            WideStringView password) const;
  // Runs one query alone: binds the transport of the transport type as it is now (the
  // native one unless HTTP) with the connection string, makes the query the binder's
  // one island, runs it and waits for an HTTP answer. The query's last answer is
  // dropped first, so that a failed run never reads as the one before. A failure is
  // shown ("There was an error running a Query. " and its message; HTTP failures by
  // the transport's own handler) and gives false.
  bool RunQuery(TADOQuery& query, const TCookies& cookies);

  // One sleep of a wait: 100 ms. Tests shorten it.
  TWaitSleep WaitSleep;

 private:
  WideString m_connectionString;
  TNativeDataTransport m_native;
  THTTPDataTransport m_http;
  // Last, so freed first, while the transports it refers to still exist.
  TADODataBinder m_binder;
};

}  // namespace qdx
