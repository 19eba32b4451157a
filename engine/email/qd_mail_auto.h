// TQDMailAuto: the component over the CRM desktop mail client's connection. It
// connects to CoMailConnection, reads and writes the composed message's fields by
// index, sends it or opens it for the user, and turns the client's events into its
// own through its event sink (TMailEvent). Without a connection every field reads empty
// and every call answers false or 0 without reaching the client. Host's apartment
// thread (the client's events arrive on it).
#pragma once

#include <functional>
#include <string>

#include "platform/com/event_connection.h"
#include "platform/mail/mail_connection.h"

namespace qdx {

class EventSink;
struct DispatchEvent;

class TQDMailAuto {
 public:
  // Loads the client's type library for the event sink: a library that is not
  // registered makes this throw ComError.
  TQDMailAuto();
  ~TQDMailAuto();
  TQDMailAuto(const TQDMailAuto&) = delete;
  TQDMailAuto& operator=(const TQDMailAuto&) = delete;

  bool Connect();
  bool Disconnect();
  bool Connected() const;
  void ClearFields();
  bool Send(bool saveCopy);
  LONG Compose(bool saveCopy);
  bool IsComposing(LONG composeId);

  // Fields 0 to 9 as the client's own UTF-16 texts: names and bodies in any script.
  WideString GetField(mail::MailField index) const;
  void SetField(mail::MailField index, WideStringView value);

  // Component events (event 5 has none).
  std::function<void(LONG, LONG)> OnComposeBegin;
  std::function<void(LONG, LONG, bool)> OnComposeEnd;
  std::function<void(LONG, const std::string&)> OnMessageSent;
  std::function<void(LONG, const std::string&)> OnMessageDelivered;
  std::function<void(LONG)> OnError;
  std::function<void(const std::string&)> OnAddrBookOpen;
  std::function<void(const std::string&)> OnAddrBookClose;
  std::function<void(LONG, const std::string&, LONG)> OnAddrBookUpdate;
  std::function<void()> OnShutdown;
  std::function<void(LONG, const std::string&)> OnUserAction;

 private:
  // TMailEvent: each client event to the component's handler, when one is set; a
  // handler's exception becomes the failed result of the event call.
  HRESULT MailEvent(const DispatchEvent& event);

  ComPtr<mail::IMailConnection> m_connection;
  ComPtr<EventSink> m_events;
  EventConnection m_advice;  // m_events on the connection's event source
};

}  // namespace qdx
