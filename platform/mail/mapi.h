// The Extended MAPI shapes the mail stand-in serves and the engine calls: property
// values and tag arrays, named-property ids, address lists, and the property,
// message and attachment interfaces laid out as COM interfaces, written here from
// the interfaces' documented members. Memory handed out by these methods comes from
// MAPIAllocateBuffer and goes back through MAPIFreeBuffer. One apartment thread.
#pragma once

#include "platform/base/types.h"
#include "platform/com/stream.h"
#include "platform/com/unknown.h"
#include "platform/mail/mail_props.h"

namespace qdx::mail {

struct SBinary {
  ULONG cb;
  BYTE* lpb;
};

struct SLPSTRArray {
  ULONG cValues;
  char** lppszA;
};

union PropUnion {
  int16_t i;
  LONG l;
  ULONG ul;
  float flt;
  double dbl;
  uint16_t b;
  LONGLONG li;
  char* lpszA;
  WCHAR* lpszW;
  SBinary bin;
  SLPSTRArray MVszA;
  LONG err;
  LONG x;
};

struct SPropValue {
  ULONG ulPropTag;
  ULONG dwAlignPad;
  PropUnion Value;
};

struct SPropTagArray {
  ULONG cValues;
  ULONG aulPropTag[1];  // cValues entries
};

inline constexpr ULONG MNID_ID = 0, MNID_STRING = 1;
struct MAPINAMEID {
  GUID* lpguid;
  ULONG ulKind;
  union {
    LONG lID;
    WCHAR* lpwstrName;
  } Kind;
};

struct ADRENTRY {
  ULONG ulReserved1;
  ULONG cValues;
  SPropValue* rgPropVals;
};
struct ADRLIST {
  ULONG cEntries;
  ADRENTRY aEntries[1];  // cEntries entries
};

struct SPropProblem {
  ULONG ulIndex;
  ULONG ulPropTag;
  LONG scode;
};
struct SPropProblemArray {
  ULONG cProblem;
  SPropProblem aProblem[1];
};

// Flags and codes.
inline constexpr ULONG MAPI_CREATE = 0x00000002;
inline constexpr ULONG MAPI_MODIFY = 0x00000001;
inline constexpr ULONG MAPI_UNICODE = 0x80000000;
inline constexpr ULONG KEEP_OPEN_READONLY = 0x00000001;
inline constexpr ULONG KEEP_OPEN_READWRITE = 0x00000002;
inline constexpr ULONG MODRECIP_ADD = 0x00000002;
inline constexpr ULONG MODRECIP_MODIFY = 0x00000004;
inline constexpr ULONG MODRECIP_REMOVE = 0x00000008;
inline constexpr ULONG MAPI_BEST_ACCESS = 0x00000010;
inline constexpr ULONG MDB_WRITE = 0x00000004;
inline constexpr ULONG PT_ERROR = 0x000A;
inline constexpr ULONG PT_MV_STRING8 = 0x101E;
inline constexpr ULONG PT_UNSPECIFIED = 0x0000;

inline constexpr HRESULT MAPI_E_NO_SUPPORT = static_cast<HRESULT>(0x80040102);
inline constexpr HRESULT MAPI_E_NOT_FOUND = static_cast<HRESULT>(0x8004010F);
inline constexpr HRESULT MAPI_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = static_cast<HRESULT>(0x8007000E);
inline constexpr HRESULT MAPI_E_CALL_FAILED = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT MAPI_E_BAD_CHARWIDTH = static_cast<HRESULT>(0x80040103);
inline constexpr HRESULT MAPI_E_NETWORK_ERROR = static_cast<HRESULT>(0x80040115);
inline constexpr HRESULT MAPI_E_CORRUPT_DATA = static_cast<HRESULT>(0x8004011B);
inline constexpr HRESULT MAPI_E_USER_CANCEL = static_cast<HRESULT>(0x80040113);
inline constexpr HRESULT MAPI_E_AMBIGUOUS_RECIP = static_cast<HRESULT>(0x80040700);
inline constexpr HRESULT MAPI_E_UNKNOWN_ENTRYID = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT MAPI_E_BAD_VALUE = static_cast<HRESULT>(0x80040301);
inline constexpr HRESULT MAPI_W_ERRORS_RETURNED = static_cast<HRESULT>(0x00040380);

// The published property sets the engine names its properties in.
inline constexpr GUID PS_PUBLIC_STRINGS = makeGuid("{00020329-0000-0000-C000-000000000046}");
inline constexpr GUID PSETID_Common = makeGuid("{00062008-0000-0000-C000-000000000046}");

// An object's last error, as GetLastError gives it (with MAPI_UNICODE: the texts
// are wide), in one buffer freed with MAPIFreeBuffer.
struct MAPIERROR {
  ULONG ulVersion;
  LPWSTR lpszError;
  LPWSTR lpszComponent;
  ULONG ulLowLevelError;
  ULONG ulContext;
};

struct IMAPIProp : IUnknown {
  QDX_INTERFACE_ID("{00020303-0000-0000-C000-000000000046}");
  virtual HRESULT STDMETHODCALLTYPE GetLastError(HRESULT hResult, ULONG ulFlags,
                                                 MAPIERROR** lppMAPIError) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveChanges(ULONG ulFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProps(SPropTagArray* lpPropTagArray, ULONG ulFlags,
                                             ULONG* lpcValues, SPropValue** lppPropArray) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPropList(ULONG ulFlags, SPropTagArray** lppPropTagArray) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenProperty(ULONG ulPropTag, const IID* lpiid,
                                                 ULONG ulInterfaceOptions, ULONG ulFlags,
                                                 IUnknown** lppUnk) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetProps(ULONG cValues, SPropValue* lpPropArray,
                                             SPropProblemArray** lppProblems) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteProps(SPropTagArray* lpPropTagArray,
                                                SPropProblemArray** lppProblems) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyTo(ULONG ciidExclude, const IID* rgiidExclude,
                                           SPropTagArray* lpExcludeProps, ULONG ulUIParam,
                                           void* lpProgress, const IID* lpInterface,
                                           void* lpDestObj, ULONG ulFlags,
                                           SPropProblemArray** lppProblems) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyProps(SPropTagArray* lpIncludeProps, ULONG ulUIParam,
                                              void* lpProgress, const IID* lpInterface,
                                              void* lpDestObj, ULONG ulFlags,
                                              SPropProblemArray** lppProblems) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNamesFromIDs(SPropTagArray** lppPropTags,
                                                    GUID* lpPropSetGuid, ULONG ulFlags,
                                                    ULONG* lpcPropNames,
                                                    MAPINAMEID*** lpppPropNames) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsFromNames(ULONG cPropNames, MAPINAMEID** lppPropNames,
                                                    ULONG ulFlags, SPropTagArray** lppPropTags) = 0;

 protected:
  ~IMAPIProp() = default;
};

struct IAttach : IMAPIProp {
  QDX_INTERFACE_ID("{00020308-0000-0000-C000-000000000046}");

 protected:
  ~IAttach() = default;
};

struct IMessage : IMAPIProp {
  QDX_INTERFACE_ID("{00020307-0000-0000-C000-000000000046}");
  virtual HRESULT STDMETHODCALLTYPE GetAttachmentTable(ULONG ulFlags, IUnknown** lppTable) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenAttach(ULONG ulAttachmentNum, const IID* lpInterface,
                                               ULONG ulFlags, IAttach** lppAttach) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateAttach(const IID* lpInterface, ULONG ulFlags,
                                                 ULONG* lpulAttachmentNum, IAttach** lppAttach) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteAttach(ULONG ulAttachmentNum, ULONG ulUIParam,
                                                 void* lpProgress, ULONG ulFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRecipientTable(ULONG ulFlags, IUnknown** lppTable) = 0;
  virtual HRESULT STDMETHODCALLTYPE ModifyRecipients(ULONG ulFlags, ADRLIST* lpMods) = 0;
  virtual HRESULT STDMETHODCALLTYPE SubmitMessage(ULONG ulFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetReadFlag(ULONG ulFlags) = 0;

 protected:
  ~IMessage() = default;
};

// A table of rows; here it is handed on to HrQueryAllRows and asked for its last error,
// so its methods after GetLastError are not declared.
struct IMAPITable : IUnknown {
  QDX_INTERFACE_ID("{00020301-0000-0000-C000-000000000046}");
  virtual HRESULT STDMETHODCALLTYPE GetLastError(HRESULT hResult, ULONG ulFlags,
                                                 MAPIERROR** lppMAPIError) = 0;

 protected:
  ~IMAPITable() = default;
};

// A control of a provider's property sheet and a provider's administration: here they
// are only asked for their last error, so their other methods are not declared.
struct IMAPIControl : IUnknown {
  QDX_INTERFACE_ID("{0002031B-0000-0000-C000-000000000046}");
  virtual HRESULT STDMETHODCALLTYPE GetLastError(HRESULT hResult, ULONG ulFlags,
                                                 MAPIERROR** lppMAPIError) = 0;

 protected:
  ~IMAPIControl() = default;
};
struct IProviderAdmin : IUnknown {
  QDX_INTERFACE_ID("{00020325-0000-0000-C000-000000000046}");
  virtual HRESULT STDMETHODCALLTYPE GetLastError(HRESULT hResult, ULONG ulFlags,
                                                 MAPIERROR** lppMAPIError) = 0;

 protected:
  ~IProviderAdmin() = default;
};

struct SRow {
  ULONG ulAdrEntryPad;
  ULONG cValues;
  SPropValue* lpProps;  // its own buffer
};
struct SRowSet {
  ULONG cRows;
  SRow aRow[1];  // cRows entries
};

inline constexpr ULONG PR_DEFAULT_PROFILE = propTag(PT_BOOLEAN, 0x3D04);

// Restrictions: only a property compared with a value is served.
inline constexpr ULONG RES_PROPERTY = 4;
inline constexpr ULONG RELOP_EQ = 4;
struct SPropertyRestriction {
  ULONG relop;
  ULONG ulPropTag;
  SPropValue* lpProp;
};
struct SRestriction {
  ULONG rt;
  union {
    SPropertyRestriction resProperty;
    void* other[3];  // the shapes of the other restriction kinds are not read
  } res;
};

// Logon flags.
inline constexpr ULONG MAPI_LOGON_UI = 0x00000001;
inline constexpr ULONG MAPI_EXTENDED = 0x00000020;
inline constexpr ULONG MAPI_USE_DEFAULT = 0x00000040;
inline constexpr ULONG MAPI_ALLOW_OTHERS = 0x00000008;

// The message stores' table and a message store. The store's own methods are not
// called through this shape, so only its properties are declared.
inline constexpr ULONG PR_DEFAULT_STORE = propTag(PT_BOOLEAN, 0x3400);
struct IMsgStore : IMAPIProp {
  QDX_INTERFACE_ID("{00020306-0000-0000-C000-000000000046}");

 protected:
  ~IMsgStore() = default;
};

// The address-book dialog's parameters; the texts are wide with AB_UNICODEUI.
inline constexpr ULONG DIALOG_MODAL = 0x00000001;
inline constexpr ULONG AB_RESOLVE = 0x00000020;
inline constexpr ULONG AB_UNICODEUI = 0x00000040;
struct ADRPARM {
  ULONG cbABContEntryID;
  void* lpABContEntryID;
  ULONG ulFlags;
  void* lpReserved;
  ULONG ulHelpContext;
  LPWSTR lpszHelpFileName;
  void* lpfnABSDI;
  void* lpfnDismiss;
  void* lpvDismissContext;
  LPWSTR lpszCaption;
  LPWSTR lpszNewEntryTitle;
  LPWSTR lpszDestWellsTitle;
  ULONG cDestFields;
  ULONG nDestFieldFocus;
  LPWSTR* lppszDestTitles;
  ULONG* lpulDestComps;
  SRestriction* lpContRestriction;
  SRestriction* lpHierRestriction;
};

// Address-book entries: PR_SMTP_ADDRESS and the proxy list ("SMTP:" marks the
// primary address, "smtp:" the others) besides the stock tags.
inline constexpr ULONG PR_SMTP_ADDRESS = propTag(PT_UNICODE, 0x39FE);
inline constexpr ULONG PR_EMS_AB_PROXY_ADDRESSES = propTag(PT_MV_STRING8, 0x800F);
inline constexpr ULONG MAPI_MAILUSER = 0x00000006;

struct IAddrBook : IMAPIProp {
  QDX_INTERFACE_ID("{00020309-0000-0000-C000-000000000046}");
  virtual HRESULT STDMETHODCALLTYPE OpenEntry(ULONG cbEntryID, BYTE* lpEntryID,
                                              const IID* lpInterface, ULONG ulFlags,
                                              ULONG* lpulObjType, IUnknown** lppUnk) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareEntryIDs(ULONG cbEntryID1, BYTE* lpEntryID1,
                                                    ULONG cbEntryID2, BYTE* lpEntryID2,
                                                    ULONG ulFlags, ULONG* lpulResult) = 0;
  virtual HRESULT STDMETHODCALLTYPE Advise(ULONG cbEntryID, BYTE* lpEntryID, ULONG ulEventMask,
                                           void* lpAdviseSink, ULONG* lpulConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(ULONG ulConnection) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateOneOff(LPWSTR lpszName, LPWSTR lpszAdrType,
                                                 LPWSTR lpszAddress, ULONG ulFlags,
                                                 ULONG* lpcbEntryID, BYTE** lppEntryID) = 0;
  virtual HRESULT STDMETHODCALLTYPE NewEntry(uintptr_t ulUIParam, ULONG ulFlags,
                                             ULONG cbEIDContainer, BYTE* lpEIDContainer,
                                             ULONG cbEIDNewEntryTpl, BYTE* lpEIDNewEntryTpl,
                                             ULONG* lpcbEIDNewEntry, BYTE** lppEIDNewEntry) = 0;
  virtual HRESULT STDMETHODCALLTYPE ResolveName(uintptr_t ulUIParam, ULONG ulFlags,
                                                LPWSTR lpszNewEntryTitle, ADRLIST* lpAdrList) = 0;
  virtual HRESULT STDMETHODCALLTYPE Address(uintptr_t* lpulUIParam, ADRPARM* lpAdrParms,
                                            ADRLIST** lppAdrList) = 0;

 protected:
  ~IAddrBook() = default;
};

// A section of a profile: a property object of its own, named by a 16-byte uid.
struct IProfSect : IMAPIProp {
  QDX_INTERFACE_ID("{00020304-0000-0000-C000-000000000046}");

 protected:
  ~IProfSect() = default;
};

// The message services of a session's profile; only its sections are opened here.
struct IMsgServiceAdmin : IUnknown {
  QDX_INTERFACE_ID("{0002031D-0000-0000-C000-000000000046}");
  virtual HRESULT STDMETHODCALLTYPE OpenProfileSection(GUID* lpUID, const IID* lpInterface,
                                                       ULONG ulFlags, IProfSect** lppProfSect) = 0;

 protected:
  ~IMsgServiceAdmin() = default;
};

// The profile-wide section, and the signature settings it keeps: the names of the
// signatures (8-bit, multi-valued), the index of the one in use among them, and the
// single name kept where there is no list.
inline constexpr GUID pbGlobalProfileSectionGuid =
    makeGuid("{00020D0A-0000-0000-C000-000000000046}");
inline constexpr ULONG kPropSignatureNames = propTag(PT_MV_STRING8, 0x035C);
inline constexpr ULONG kPropSignatureIndex = propTag(PT_LONG, 0x035D);
inline constexpr ULONG kPropSignatureName = propTag(PT_STRING8, 0x0361);

// A logged-on session of the one profile.
struct IMAPISession : IUnknown {
  QDX_INTERFACE_ID("{00020300-0000-0000-C000-000000000046}");
  virtual HRESULT STDMETHODCALLTYPE GetLastError(HRESULT hResult, ULONG ulFlags,
                                                 MAPIERROR** lppMAPIError) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetMsgStoresTable(ULONG ulFlags, IMAPITable** lppTable) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenMsgStore(uintptr_t ulUIParam, ULONG cbEntryID,
                                                 BYTE* lpEntryID, const IID* lpInterface,
                                                 ULONG ulFlags, IMsgStore** lppMDB) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenAddressBook(uintptr_t ulUIParam, const IID* lpInterface,
                                                    ULONG ulFlags, IAddrBook** lppAdrBook) = 0;
  virtual HRESULT STDMETHODCALLTYPE Logoff(uintptr_t ulUIParam, ULONG ulFlags,
                                           ULONG ulReserved) = 0;
  virtual HRESULT STDMETHODCALLTYPE AdminServices(ULONG ulFlags,
                                                  IMsgServiceAdmin** lppServiceAdmin) = 0;

 protected:
  ~IMAPISession() = default;
};

// Profile administration (8-bit texts).
struct IProfAdmin : IUnknown {
  QDX_INTERFACE_ID("{0002031C-0000-0000-C000-000000000046}");
  virtual HRESULT STDMETHODCALLTYPE GetLastError(HRESULT hResult, ULONG ulFlags,
                                                 MAPIERROR** lppMAPIError) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetProfileTable(ULONG ulFlags, IMAPITable** lppTable) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateProfile(char* lpszProfileName, char* lpszPassword,
                                                  uintptr_t ulUIParam, ULONG ulFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteProfile(char* lpszProfileName, ULONG ulFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE ChangeProfilePassword(char* lpszProfileName,
                                                          char* lpszOldPassword,
                                                          char* lpszNewPassword, ULONG ulFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyProfile(char* lpszOldProfileName, char* lpszOldPassword,
                                                char* lpszNewProfileName, uintptr_t ulUIParam,
                                                ULONG ulFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE RenameProfile(char* lpszOldProfileName, char* lpszOldPassword,
                                                  char* lpszNewProfileName, uintptr_t ulUIParam,
                                                  ULONG ulFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetDefaultProfile(char* lpszProfileName, ULONG ulFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE AdminServices(char* lpszProfileName, char* lpszPassword,
                                                  uintptr_t ulUIParam, ULONG ulFlags,
                                                  IUnknown** lppServiceAdmin) = 0;

 protected:
  ~IProfAdmin() = default;
};

}  // namespace qdx::mail
