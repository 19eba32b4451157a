// The CRM desktop mail client's type library as its callers see it: the ids of
// the library, the class CoMailConnection, the dual interface IMailConnection in
// its virtual-table order and the event interface, with the message fields and
// event ids by number. Declarations only; any thread.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

namespace qdx::mail {

inline constexpr GUID LIBID_QDMailClient = makeGuid("{624DDEA1-70F1-11D1-B877-0000B4552A26}");
inline constexpr CLSID CLSID_CoMailConnection = makeGuid("{624DDEA3-70F1-11D1-B877-0000B4552A26}");
inline constexpr IID DIID_IMailConnectionEvents =
    makeGuid("{2A611DD1-743E-11D1-B87F-0000B4552A26}");

// The message fields by index.
enum MailField : LONG {
  mfFrom,
  mfTo,
  mfCC,
  mfBCC,
  mfSubject,
  mfBody,
  mfAttachments,
  mfReceipt,
  mfPriority,
  mfDate,
  mfFieldCount
};

// Event ids of the event interface, in their order.
enum MailEvent : DISPID {
  meComposeBegin = 1,
  meComposeEnd,
  meMessageSent,
  meMessageDelivered,
  meMessageStatus,
  meError,
  meAddrBookOpen,
  meAddrBookClose,
  meAddrBookUpdate,
  meShutdown,
  meUserAction
};

struct IMailConnection : IDispatch {
  QDX_INTERFACE_ID("{624DDEA2-70F1-11D1-B877-0000B4552A26}");
  virtual HRESULT STDMETHODCALLTYPE get_EventSource(IUnknown** value) = 0;                // 1
  virtual HRESULT STDMETHODCALLTYPE get_Connected(VARIANT_BOOL* value) = 0;               // 2
  virtual HRESULT STDMETHODCALLTYPE Reserved3() = 0;                                      // 3
  virtual HRESULT STDMETHODCALLTYPE get_SessionID(LONG* value) = 0;                       // 4
  virtual HRESULT STDMETHODCALLTYPE get_AddrBookFieldCount(LONG* value) = 0;              // 5
  virtual HRESULT STDMETHODCALLTYPE Reserved6() = 0;                                      // 6
  virtual HRESULT STDMETHODCALLTYPE Reserved7() = 0;                                      // 7
  virtual HRESULT STDMETHODCALLTYPE Reserved8() = 0;                                      // 8
  virtual HRESULT STDMETHODCALLTYPE Send(VARIANT_BOOL saveCopy, VARIANT_BOOL* sent) = 0;  // 9
  virtual HRESULT STDMETHODCALLTYPE SetField(LONG index, VARIANT value) = 0;              // 10
  virtual HRESULT STDMETHODCALLTYPE GetField(LONG index, VARIANT* value) = 0;             // 11
  virtual HRESULT STDMETHODCALLTYPE Reserved12() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved13() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved14() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved15() = 0;
  virtual HRESULT STDMETHODCALLTYPE Compose(VARIANT_BOOL saveCopy, LONG* composeId) = 0;  // 16
  virtual HRESULT STDMETHODCALLTYPE IsComposing(LONG composeId, VARIANT_BOOL* open) = 0;  // 17
  virtual HRESULT STDMETHODCALLTYPE Reserved18() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved19() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved20() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved21() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved22() = 0;
  virtual HRESULT STDMETHODCALLTYPE ExchangeAddrBook(BSTR addrBook, VARIANT buffer,
                                                     VARIANT* result) = 0;  // 23

 protected:
  ~IMailConnection() = default;
};

}  // namespace qdx::mail
