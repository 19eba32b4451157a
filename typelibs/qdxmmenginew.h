// QDXMMEngineW: the type library of the merge-engine library. Its interfaces as C++
// abstract classes in their virtual-table order, its enumerations and identifiers,
// and the library definition that type information, registration and the
// table-driven IDispatch come from. The user-interface library reaches `Params`
// through the same declarations. Declarations only; any thread.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/typelib_def.h"

namespace qdx::enginew {

inline constexpr GUID LIBID_QDXMMEngineW = makeGuid("{CBB94C5E-3C5B-4104-AD19-41D73D0E4E52}");

inline constexpr CLSID CLSID_MailMergeEngine = makeGuid("{769A28E1-0A56-4F75-AD14-F4CB272A0F7B}");
inline constexpr CLSID CLSID_Params = makeGuid("{428FB980-556B-4218-A16B-789512C1F39C}");
inline constexpr CLSID CLSID_Attachments = makeGuid("{B210D799-0BF1-40C2-A2AB-C4A862C52DDD}");

inline constexpr char16_t kParamsProgId[] = u"QDXMMEngineW.Params";
inline constexpr char16_t kMailMergeEngineProgId[] = u"QDXMMEngineW.MailMergeEngine";
inline constexpr char16_t kAttachmentsProgId[] = u"QDXMMEngineW.Attachments";

// The outgoing interface of MailMergeEngine (dispatch only: sinks are called by name).
inline constexpr IID DIID_IMailMergeEngineEvents =
    makeGuid("{07BB6B5B-4FE6-4CD0-BE0F-E434CFCA603F}");

// ---- enumerations -----------------------------------------------------------------

enum ErrorType : LONG {
  errAccessViolation = 0,
  errAttachmentPath = 1,
  errConnectionString = 2,
  errEmailSystem = 3,
  errException = 4,
  errHTTP = 5,
  errInternal = 6,
  errInvalidEmail = 7,
  errInvalidFax = 8,
  errLibraryPath = 9,
  errMissingEmail = 10,
  errMissingFax = 11,
  errDefaultPrinter = 12,
  errOther = 13,
  errOutlook = 14,
  errQueryEmpty = 15,
  errRemote = 16,
  errSiteCode = 17,
  errQDXDocument = 18,
  errTemplateID = 19,
  errTransportType = 20,
  errUnknown = 21,
  errUserID = 22,
  errWinFax = 23,
  errWord = 24,
  errAbort = 25,
  errMergeSilently = 26,
  errDBType = 27,
  errQDXSpecial = 28,
  errImage = 29,
  errMultiCurrency = 30,
  errFaxProvider = 31
};
enum MergeMode : LONG { mmEmail = 0, mmFax = 1, mmLetter = 2 };
enum EmailSystem : LONG { emailNone = 0, emailExchange = 1, emailOutlook = 2, emailQuendrel = 3 };
enum TransportType : LONG { transHTTP = 0, transNative = 1, transSockets = 2, transUndefined = 3 };
enum EditType : LONG { etEditBefore = 0, etEditAfter = 1 };
enum FormatType : LONG {
  fmtNone = 0,
  fmtFixed = 1,
  fmtInteger = 2,
  fmtDateTime = 3,
  fmtPercent = 4,
  fmtCurrency = 5,
  fmtUser = 6,
  fmtPhone = 7,
  fmtOwner = 8,
  fmtBoolean = 9,
  fmtTimeZone = 10
};
enum RefreshType : LONG { refAttachments = 0, refGroups = 1, refHistory = 2, refAll = 3 };
enum FollowUpType : LONG { futNone = 0, futMeeting = 1, futPhoneCall = 2, futToDo = 3 };
enum AttachmentType : LONG {
  atRegularAttachment = 0,
  atLibraryAttachment = 1,
  atTempAttachment = 2
};
enum ContactEmail : LONG { ceEmail = 0, ceSecondaryEmail = 1, ceEmail3 = 2, ceEmailCustom = 3 };
enum EmailImportance : LONG { eiLow = 0, eiNormal = 1, eiHigh = 2 };
enum ReplyTo : LONG { toCurrentUser = 0, toAccountManager = 1, toSpecificUser = 2 };
enum EmailSensitivity : LONG { esNormal = 0, esPersonal = 1, esPrivate = 2, esConfidential = 3 };

// ---- Params ------------------------------------------------------------------------

// One named value of a bag.
struct IParam : IDispatch {
  QDX_INTERFACE_ID("{44E8A401-7E5E-4A58-AD47-52CD224CF98C}");
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Value(VARIANT value) = 0;

 protected:
  ~IParam() = default;
};

// An ordered bag of named values; names compare ignoring case, the first match wins.
struct IParams : IDispatch {
  QDX_INTERFACE_ID("{E8A37FD6-4927-4931-8678-BF752EBBB910}");
  virtual HRESULT STDMETHODCALLTYPE Add(IParam** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(LONG index) = 0;
  // The item itself (null when there is none), not its position.
  virtual HRESULT STDMETHODCALLTYPE IndexOf(BSTR name, IParam** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IParam** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddNameValuePair(BSTR name, VARIANT value, IParam** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Find(BSTR name, IParam** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItem(LONG index, IParam** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Exists(BSTR name, VARIANT_BOOL* value) = 0;

 protected:
  ~IParams() = default;
};

// ---- Errors ------------------------------------------------------------------------

// The Source of the errors that name CRM rows a job could not write after it reached
// its recipients (a rerun would reach them again): a host tells them by it from a
// delivery that failed. The engine's other errors have no source of their own.
inline constexpr char16_t kCRMRowsErrorSource[] = u"QDXMMEngineW.CRMRows";

struct IError : IDispatch {
  QDX_INTERFACE_ID("{2C2B95BE-D72B-44C2-9111-566D76FB61C9}");
  virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HelpContext(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HelpFile(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Message(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Type_(ErrorType* value) = 0;

 protected:
  ~IError() = default;
};

struct IErrors : IDispatch {
  QDX_INTERFACE_ID("{BA0A4E3B-0C1E-47C3-BF19-4C7E2A71523F}");
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IError** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItem(LONG index, IError** value) = 0;

 protected:
  ~IErrors() = default;
};

// ---- Attachments and edit information ------------------------------------------------

// One file to attach to an e-mail: a template attachment, a sales-library file or
// a file given by its full path.
struct IAttachment : IDispatch {
  QDX_INTERFACE_ID("{E4EC0164-DFD7-4012-A49F-664A20E38B95}");
  virtual HRESULT STDMETHODCALLTYPE get_AttachmentType(AttachmentType* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AttachmentType(AttachmentType value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FileID(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FileName(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FullPath(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FullPath(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PluginAttachID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PluginAttachID(BSTR value) = 0;

 protected:
  ~IAttachment() = default;
};

struct IAttachments : IDispatch {
  QDX_INTERFACE_ID("{FCD5174E-F67F-4F2B-8545-F3EE4CB2F870}");
  virtual HRESULT STDMETHODCALLTYPE Add(IAttachment** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(LONG index) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IAttachment** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItem(LONG index, IAttachment** value) = 0;

 protected:
  ~IAttachments() = default;
};

// What the host may see and change of one document before or after the merge.
struct IEditInfo : IDispatch {
  QDX_INTERFACE_ID("{5722B933-C6D1-451C-9FFC-00592A0B522C}");
  virtual HRESULT STDMETHODCALLTYPE get_Account(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Attachments(IAttachments** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Attachments(IAttachments* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EntityID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FirstName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_From(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_From(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Modified(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Modified(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Subject(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Subject(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ReplyToName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ReplyToName(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ReplyToType(ReplyTo* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ReplyToType(ReplyTo value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Importance(EmailImportance* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Importance(EmailImportance value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Sensitivity(EmailSensitivity* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Sensitivity(EmailSensitivity value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestDeliveryReceipt(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_RequestDeliveryReceipt(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RequestReadReceipt(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_RequestReadReceipt(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContactEmailType(ContactEmail* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ContactEmailType(ContactEmail value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContactEmailCustomSQL(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ContactEmailCustomSQL(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MainTable(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MainTable(BSTR value) = 0;

 protected:
  ~IEditInfo() = default;
};

struct IEditInfos : IDispatch {
  QDX_INTERFACE_ID("{EAB21EFE-7D71-4193-B3E2-4E4A3879C158}");
  virtual HRESULT STDMETHODCALLTYPE Add(IEditInfo** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(LONG index) = 0;
  // The first item of that entity id (ignoring case), null when there is none.
  virtual HRESULT STDMETHODCALLTYPE IndexOf(BSTR entityID, IEditInfo** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IEditInfo** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItem(LONG index, IEditInfo** value) = 0;

 protected:
  ~IEditInfos() = default;
};

// ---- MailMergeEngine ----------------------------------------------------------------

// The engine's dual interface, so far its progress, cancellation and error members
// (in type-library order); the job members join them with the job flow.
struct IMailMergeEngine : IDispatch {
  QDX_INTERFACE_ID("{924BE9CC-9C74-4570-AD35-048E05E1005C}");
  virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
  virtual HRESULT STDMETHODCALLTYPE Merge(VARIANT* document, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE MergeFromFile(BSTR fileName, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE MergeFromPlugin(BSTR pluginID, MergeMode mode, BSTR entityID,
                                                    BSTR opportunityID, BSTR ticketID,
                                                    VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE MergePreview(BSTR templateFileName, BSTR entityID,
                                                 VARIANT params, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AttachmentPath(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AttachmentPath(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BaseKeyCode(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BaseKeyCode(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Canceled(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ConnectionString(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ConnectionString(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EmailSystem(EmailSystem* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_EmailSystem(EmailSystem value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Errors(IErrors** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LibraryPath(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_LibraryPath(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MAPIProfileName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MAPIProfileName(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MergeSilently(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MergeSilently(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Remote(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Remote(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SiteCode(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_SiteCode(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TransportType(TransportType* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TransportType(TransportType value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserID(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BaseCurrencySymbol(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BaseCurrencySymbol(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MultiCurrency(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MultiCurrency(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE MergeFromPluginEx(BSTR pluginID, MergeMode mode, BSTR entityID,
                                                      BSTR opportunityID, BSTR ticketID,
                                                      IDispatch* attachments,
                                                      VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AddressLabelsEnabled(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AddressLabelsEnabled(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddCookie(BSTR name, BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearCookies() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MajorVersion(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MinorVersion(LONG* value) = 0;

 protected:
  ~IMailMergeEngine() = default;
};

// The dispatch ids of IMailMergeEngineEvents.
enum EngineEventId : DISPID {
  kOnShowProgress = 1,
  kOnRequestSelectAddressType = 2,
  kOnHideProgress = 3,
  kOnRequestEditAfter = 4,
  kOnRequestFormat = 5,
  kOnRequestRefresh = 6,
  kOnOutputDebug = 7,
  kOnRequestCreateAdHocGroup = 8,
  kOnRequestCrystalReport = 9,
  kOnRequestCompleteFax = 11,
  kOnRequestPrintAddressLabels = 14,
  kOnRequestFaxOptions = 15,
  kOnRequestEditDocument = 16,
  kOnRequestCompleteLetter = 17,
  kOnRequestGroupInfoEx = 18,
  kOnRequestViewGroup = 19,
  kOnRequestData = 20,
  kOnCustomFieldName = 201,
  kOnSelectPrinter = 202,
  kOnCancel = 203,
  kOnRequestScheduleFollowUp = 204,
};

// The library definition (built once).
const tlb::LibraryDef& typeLibrary();

}  // namespace qdx::enginew
