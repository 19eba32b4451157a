// The CRM desktop mail client's stand-in: the class CoMailConnection with its dual
// interface IMailConnection and its event interface, in the client's own type
// library. A connection composes one message through numbered fields and sends
// it through the message store's delivery; a compose window cannot be shown on
// this platform, so Compose files the message under Drafts and the window counts
// as closed at once. Positions the system never calls answer E_NOTIMPL. One
// apartment thread.
#pragma once

#include <map>

#include "platform/com/dispatch.h"
#include "platform/com/server/automation.h"
#include "platform/com/typelib_def.h"
#include "platform/com/variant.h"
#include "platform/mail/mail_connection.h"
#include "platform/mail/message_store.h"
#include "platform/mail/submission.h"

namespace qdx::mail::server {

const tlb::LibraryDef& mailClientTypeLibrary();

class MailConnection final
    : public com::AutomationObject<MailConnection, IMailConnection, IConnectionPointContainer> {
 public:
  MailConnection();
  static const tlb::LibraryDef& typeLibrary() { return mailClientTypeLibrary(); }
  static const com::DispatchMap<MailConnection>& dispatchMap();

  HRESULT STDMETHODCALLTYPE get_EventSource(IUnknown** value) override;
  HRESULT STDMETHODCALLTYPE get_Connected(VARIANT_BOOL* value) override;
  HRESULT STDMETHODCALLTYPE get_SessionID(LONG* value) override;
  HRESULT STDMETHODCALLTYPE get_AddrBookFieldCount(LONG* value) override;
  HRESULT STDMETHODCALLTYPE Send(VARIANT_BOOL saveCopy, VARIANT_BOOL* sent) override;
  HRESULT STDMETHODCALLTYPE SetField(LONG index, VARIANT value) override;
  HRESULT STDMETHODCALLTYPE GetField(LONG index, VARIANT* value) override;
  HRESULT STDMETHODCALLTYPE Compose(VARIANT_BOOL saveCopy, LONG* composeId) override;
  HRESULT STDMETHODCALLTYPE IsComposing(LONG composeId, VARIANT_BOOL* open) override;
  HRESULT STDMETHODCALLTYPE ExchangeAddrBook(BSTR addrBook, VARIANT buffer,
                                             VARIANT* result) override;
#define QDX_MAIL_RESERVED(N)                         \
  HRESULT STDMETHODCALLTYPE Reserved##N() override { \
    return E_NOTIMPL;                                \
  }
  QDX_MAIL_RESERVED(3)
  QDX_MAIL_RESERVED(6)
  QDX_MAIL_RESERVED(7)
  QDX_MAIL_RESERVED(8)
  QDX_MAIL_RESERVED(12)
  QDX_MAIL_RESERVED(13)
  QDX_MAIL_RESERVED(14)
  QDX_MAIL_RESERVED(15)
  QDX_MAIL_RESERVED(18)
  QDX_MAIL_RESERVED(19)
  QDX_MAIL_RESERVED(20)
  QDX_MAIL_RESERVED(21)
  QDX_MAIL_RESERVED(22)
#undef QDX_MAIL_RESERVED

 protected:
  std::u16string errorSource() const override {
    return u"QDMailClient.MailConnection";
  }

 private:
  // The composed message as a stored one; throws when a field cannot be used.
  StoredMessage composed() const;

  std::shared_ptr<MessageStore> m_store;
  SubmitSession m_submission;  // the connection's messages share one relay connection
  std::map<LONG, std::u16string> m_fields;
  LONG m_sessionId;
  LONG m_nextComposeId = 1;
};

}  // namespace qdx::mail::server
