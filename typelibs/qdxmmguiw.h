// QDXMMGUIW: the type library of the user-interface library. Its interfaces as C++
// abstract classes in their virtual-table order, its identifiers and the library
// definition that type information, registration and IDispatch are built from.
// It grows with the library's classes. Declarations only; any thread.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/typelib_def.h"

namespace qdx::guiw {

inline constexpr GUID LIBID_QDXMMGUIW = makeGuid("{016812A0-8063-4C5D-A6FA-F241441731B2}");

inline constexpr CLSID CLSID_MultidimensionalArray =
    makeGuid("{8EBC3AA7-F873-4EBE-A2FC-F4F810A0D0AB}");
inline constexpr char16_t kMultidimensionalArrayProgId[] = u"QDXMMGUIW.MultidimensionalArray";

// A two-dimensional table of variants, rows by columns, both counted from 0.
struct IMultidimensionalArray : IDispatch {
  QDX_INTERFACE_ID("{4F652F78-380E-40E8-A765-5F61988C2C4F}");
  virtual HRESULT STDMETHODCALLTYPE GetValue(LONG row, LONG column, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValue(LONG row, LONG column, VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ColumnCount(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RowCount(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Resize(LONG rowCount, LONG columnCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OleArray(VARIANT* value) = 0;

 protected:
  ~IMultidimensionalArray() = default;
};

inline constexpr CLSID CLSID_ProgressDlg = makeGuid("{80A3C9A7-6C6E-447B-9F03-25CCD41A5479}");
inline constexpr CLSID CLSID_SelectName = makeGuid("{F915B1BB-4371-4DCA-9BF5-A32AB5393D5E}");
inline constexpr CLSID CLSID_SelectEmailNames = makeGuid("{DC24E075-B897-4F60-8385-89D650A37E7E}");
inline constexpr CLSID CLSID_SelectPrinter = makeGuid("{8B8ED0C1-475C-4AF8-96E6-B9818C0BF8D6}");
inline constexpr CLSID CLSID_SelectAddressType = makeGuid("{1699D321-F6DF-4A1D-A3CB-4FD534304F80}");
inline constexpr char16_t kProgressDlgProgId[] = u"QDXMMGUIW.ProgressDlg";
inline constexpr char16_t kSelectNameProgId[] = u"QDXMMGUIW.SelectName";
inline constexpr char16_t kSelectEmailNamesProgId[] = u"QDXMMGUIW.SelectEmailNames";
inline constexpr char16_t kSelectPrinterProgId[] = u"QDXMMGUIW.SelectPrinter";
inline constexpr char16_t kSelectAddressTypeProgId[] = u"QDXMMGUIW.SelectAddressType";

// The modal result of a window's ShowModal (the platform's dialog results).
enum ModalResult : LONG {
  resNone = 0,
  resOk = 1,
  resCancel = 2,
  resAbort = 3,
  resRetry = 4,
  resIgnore = 5,
  resYes = 6,
  resNo = 7
};
enum TransportType : LONG { transHTTP = 0, transNative = 1, transSockets = 2, transUndefined = 3 };
enum AddressSelectType : LONG { astPrimary = 0, astShip = 1, astOther = 2 };
enum MaxTo : LONG { maxOne = 0, maxNoMax = 1 };
enum RecipientType : LONG { rtTo = 0, rtCC = 1, rtBCC = 2 };

// The progress window of a running merge job.
struct IProgressDlg : IDispatch {
  QDX_INTERFACE_ID("{BFF1CEA9-6616-4114-BF5A-7DB3A5D14ECF}");
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE Hide() = 0;
  virtual HRESULT STDMETHODCALLTYPE Show() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EnableCancel(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_EnableCancel(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Message1(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Message1(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Message2(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Message2(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Message3(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Message3(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProgressHandlerWnd(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ProgressHandlerWnd(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProgressMax(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ProgressMax(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProgressPosition(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ProgressPosition(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProgressTotalPosition(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ProgressTotalPosition(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShowProgress(VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ShowProgress(VARIANT value) = 0;

 protected:
  ~IProgressDlg() = default;
};
// The progress window's events (dispatch only): OnCancel 1, Bogus 201.
inline constexpr IID DIID_IProgressDlgEvents = makeGuid("{C5CE3EF9-9E78-497B-AC12-8F2406DD566F}");
inline constexpr DISPID kOnCancel = 1;
// The address-labels window's events (dispatch only).
inline constexpr IID DIID_IAddressLabelsEvents = makeGuid("{21123DE3-D0C7-4831-BCB9-711520F6B65B}");
inline constexpr DISPID kOnPrint = 4;
inline constexpr DISPID kOnRequestGroupInfoEx = 18;

// Asks for one of the installed printers.
struct ISelectPrinter : IDispatch {
  QDX_INTERFACE_ID("{D00976B7-EBE5-4E10-8479-A831FBF867D0}");
  virtual HRESULT STDMETHODCALLTYPE CreateWindow(LONG ownerWnd) = 0;
  virtual HRESULT STDMETHODCALLTYPE DestroyWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowModal(ModalResult* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedPrinter(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Caption(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Caption(BSTR value) = 0;

 protected:
  ~ISelectPrinter() = default;
};

// Asks which address of a contact a template uses.
struct ISelectAddressType : IDispatch {
  QDX_INTERFACE_ID("{5483FBE9-13B9-4E39-9E2A-A73D48719BCC}");
  virtual HRESULT STDMETHODCALLTYPE get_SelectedAddressType(AddressSelectType* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Show() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowModal(ModalResult* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE DestroyWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Password(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Password(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TransportType(TransportType* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TransportType(TransportType value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserID(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserName(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ConnectionString(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ConnectionString(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OtherAddressText(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OtherAddressID(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddCookie(BSTR name, BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearCookies() = 0;

 protected:
  ~ISelectAddressType() = default;
};

// One chosen recipient of the Select Names window; fixed when made.
struct IRecipient : IDispatch {
  QDX_INTERFACE_ID("{B9A9AEB8-884A-4EBE-83C6-22F1FDC1156B}");
  virtual HRESULT STDMETHODCALLTYPE get_AccountID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AccountName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ContactID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EmailAddress(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FirstName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LastName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OpportunityID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OpportunityName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Type_(RecipientType* value) = 0;

 protected:
  ~IRecipient() = default;
};

struct IRecipients : IDispatch {
  QDX_INTERFACE_ID("{7125A8EF-AD9F-473B-BDF4-E29853DF87B8}");
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IRecipient** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItem(LONG index, IRecipient** value) = 0;

 protected:
  ~IRecipients() = default;
};

// Picks one contact from a plain list.
struct ISelectName : IDispatch {
  QDX_INTERFACE_ID("{399C9987-C249-43B2-BF7D-BF09F298D8FD}");
  virtual HRESULT STDMETHODCALLTYPE AddContactInfo(BSTR accountID, BSTR accountName, BSTR contactID,
                                                   BSTR firstName, BSTR lastName,
                                                   BSTR opportunityID, BSTR opportunityName) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE DestroyWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowModal(ModalResult* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedAccountID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedAccountName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedContactID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedFirstName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedLastName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedOpportunityID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedOpportunityName(BSTR* value) = 0;

 protected:
  ~ISelectName() = default;
};

// Distributes contacts over To, CC and BCC.
struct ISelectEmailNames : IDispatch {
  QDX_INTERFACE_ID("{E00E9512-5C98-40A9-A227-AC0B38C80A35}");
  virtual HRESULT STDMETHODCALLTYPE AddContactInfo(BSTR accountID, BSTR accountName, BSTR contactID,
                                                   BSTR emailAddress, BSTR firstName, BSTR lastName,
                                                   BSTR opportunityID, BSTR opportunityName,
                                                   VARIANT_BOOL isTo) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE DestroyWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowModal(ModalResult* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MaxTo(MaxTo* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MaxTo(MaxTo value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Recipients(IRecipients** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_StatusText(BSTR value) = 0;

 protected:
  ~ISelectEmailNames() = default;
};

// The sales-library documents a user picked, handed to the host in an event; no
// factories: the objects are only handed out.
inline constexpr CLSID CLSID_LibraryFile = makeGuid("{3AA373DF-4E8E-4346-9B2A-D92035979E2C}");
inline constexpr CLSID CLSID_LibraryFiles = makeGuid("{AB3250C7-60DD-42D1-896B-65CF7BD7DD91}");

struct ILibraryFile : IDispatch {
  QDX_INTERFACE_ID("{39AA82AE-6B1F-4728-B268-D98CAEBE1F75}");
  virtual HRESULT STDMETHODCALLTYPE get_Abstract(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CreateDate(DATE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DirID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Downloaded(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DownloadError(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExpireDate(DATE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileSize(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Flags(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Found(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FullyQualifiedPath(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RevisionDate(DATE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Status(BSTR* value) = 0;

 protected:
  ~ILibraryFile() = default;
};

struct ILibraryFiles : IDispatch {
  QDX_INTERFACE_ID("{CB952C76-3178-4A59-A1D3-A72BAD6D484E}");
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, ILibraryFile** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;

 protected:
  ~ILibraryFiles() = default;
};

// ---- SalesLibrary and AddressLabels: the host's doors to those two windows -----------

inline constexpr CLSID CLSID_SalesLibrary = makeGuid("{A6C68A68-B353-4932-809C-4C4B59880BAE}");
inline constexpr char16_t kSalesLibraryProgId[] = u"QDXMMGUIW.SalesLibrary";
inline constexpr CLSID CLSID_AddressLabels = makeGuid("{2C1E68E0-7517-4F62-9B01-69B2C0C3B901}");
inline constexpr char16_t kAddressLabelsProgId[] = u"QDXMMGUIW.AddressLabels";

// The sales-library window: the host's settings and its ways of showing it.
struct ISalesLibrary : IDispatch {
  QDX_INTERFACE_ID("{0D776335-45C7-4D98-BA9D-628546883887}");
  virtual HRESULT STDMETHODCALLTYPE AddCookie(BSTR Name, BSTR Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearCookies() = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE DestroyWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE DownloadFilesFromWeb(ILibraryFiles* LibraryFiles) = 0;
  virtual HRESULT STDMETHODCALLTYPE Show() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowModal(ModalResult* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ConnectionString(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ConnectionString(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LibraryPath(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_LibraryPath(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Password(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Password(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TransportType(TransportType* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TransportType(TransportType value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserID(BSTR value) = 0;

 protected:
  ~ISalesLibrary() = default;
};
// The sales-library window's events (dispatch only); only OnInsert is ever raised.
inline constexpr IID DIID_ISalesLibraryEvents = makeGuid("{0B2B3A6B-E0B3-4528-8FE3-92B17EB93910}");
inline constexpr DISPID kOnInsert = 3;

// The properties of IAddressLabels from ConnectionString on, in slot order, each a
// get then a put: X(name, dispid, C++ type, type-library type).
#define QDX_ADDRESSLABELS_PROPERTIES(X)                           \
  X(ConnectionString, 13, BSTR, text)                             \
  X(CurrentEntityID, 14, BSTR, text)                              \
  X(CurrentEntityName, 15, BSTR, text)                            \
  X(CurrentGroupID, 16, BSTR, text)                               \
  X(CurrentGroupName, 17, BSTR, text)                             \
  X(OwnerWnd, 18, LONG, integer)                                  \
  X(Password, 19, BSTR, text)                                     \
  X(TransportType, 20, ::qdx::guiw::TransportType, TransportType) \
  X(UserID, 21, BSTR, text)                                       \
  X(UserName, 22, BSTR, text)                                     \
  X(ShowMergeWith, 2, VARIANT, variant)                           \
  X(CurrentEntityType, 201, BSTR, text)                           \
  X(CurrentGroupType, 202, BSTR, text)

// The address-labels window: connection, user, the host's record and group.
struct IAddressLabels : IDispatch {
  QDX_INTERFACE_ID("{AFD05C26-F4B3-4727-B2C8-A2C9B8FCBE17}");
  virtual HRESULT STDMETHODCALLTYPE AddCookie(BSTR Name, BSTR Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearCookies() = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE DestroyWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE Show() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowModal(ModalResult* result) = 0;
#define QDX_ADDRESSLABELS_PROPERTY_SLOTS(Name, id, T, t)      \
  virtual HRESULT STDMETHODCALLTYPE get_##Name(T* value) = 0; \
  virtual HRESULT STDMETHODCALLTYPE put_##Name(T value) = 0;
  QDX_ADDRESSLABELS_PROPERTIES(QDX_ADDRESSLABELS_PROPERTY_SLOTS)
#undef QDX_ADDRESSLABELS_PROPERTY_SLOTS

 protected:
  ~IAddressLabels() = default;
};

// ---- TemplateEditor: the host's door to the template manager and editor ------------

inline constexpr CLSID CLSID_TemplateEditor = makeGuid("{BE80B4DA-DCF8-4D86-9B43-3A56EBC39ADA}");
inline constexpr char16_t kTemplateEditorProgId[] = u"QDXMMGUIW.TemplateEditor";

enum cOutputType : LONG { cEMail = 0, cFAX = 1, cLetter = 2 };
enum cEditMode : LONG { idtEditBefore = 0, idtEditAfter = 1 };
enum EmailSystem : LONG { emailNone = 0, emailExchange = 1, emailOutlook = 2, emailQuendrel = 3 };

// The template manager window: its settings, the selected template, and the editing
// of templates and documents in the template editor.
struct ITemplateEditor : IDispatch {
  QDX_INTERFACE_ID("{748C7777-11E4-4E46-B3F1-98EFB452D61D}");
  virtual HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE DestroyWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE Show() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowModal(ModalResult* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddCookie(BSTR Name, BSTR Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearCookies() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AttachmentPath(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AttachmentPath(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ConnectionString(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ConnectionString(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_LibraryPath(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_LibraryPath(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Password(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Password(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TransportType(TransportType* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TransportType(TransportType value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserID(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserName(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Remote(VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Remote(VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SiteCode(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_SiteCode(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BaseKeyCode(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BaseKeyCode(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EmailSystem(EmailSystem* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_EmailSystem(EmailSystem value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OutputType(cOutputType* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedTemplatePluginID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedTemplateName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedTemplateOwner(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedTemplateIsPublic(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedTemplateFamily(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE EditDocumentByFileName(BSTR sFileName, cEditMode EditMode,
                                                           cOutputType OutputType, VARIANT Params,
                                                           VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE EditDocumentByEditInfo(VARIANT* EditInfo, cEditMode EditMode,
                                                           cOutputType OutputType, VARIANT Params,
                                                           VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateNewDocument(BSTR aName, BSTR aFamily, BSTR aOwnerID,
                                                      BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShowPreviewButton(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ShowPreviewButton(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShowMailMergePreviewButton(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ShowMailMergePreviewButton(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BaseEMailPluginID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BaseEMailPluginID(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BaseFAXPluginID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BaseFAXPluginID(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BaseLetterPluginID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BaseLetterPluginID(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentEntityID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CurrentEntityID(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentEntityName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CurrentEntityName(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AllowSelectOnly(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowSelectOnly(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE DisplayPreview(BSTR FileName) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShowQDXMergeButton(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ShowQDXMergeButton(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE EditDocumentByPluginID(BSTR PluginID, LONG Mode, VARIANT Params,
                                                           VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Manage(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Manage(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedCacheFileName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentEntityType(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CurrentEntityType(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SelectedTemplateMainTable(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ShowAllTemplates(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ShowAllTemplates(VARIANT_BOOL value) = 0;

 protected:
  ~ITemplateEditor() = default;
};
// The template manager's requests to the host (dispatch only).
inline constexpr IID DIID_ITemplateEditorEvents =
    makeGuid("{84554379-288E-46C7-B228-2CA97124D6EC}");
namespace template_editor_events {
inline constexpr DISPID kOnTemplateSelected = 5;
inline constexpr DISPID kOnShowPreview = 7;
inline constexpr DISPID kOnRequestLeaders = 9;
inline constexpr DISPID kOnRequestRebuildSchema = 10;
}  // namespace template_editor_events

// ---- MailMergeGUI: the scripting services of page script and hosts ------------------

inline constexpr CLSID CLSID_MailMergeGUI = makeGuid("{A974E28C-1484-4FBD-8716-1ECAB24A6F1B}");
inline constexpr char16_t kMailMergeGUIProgId[] = u"QDXMMGUIW.MailMergeGUI";

enum MRUMenu : LONG { mmEmail = 0, mmFax = 1, mmLetter = 2 };
enum NameOrder : LONG { noFirstLast = 0, noLastFirst = 1 };
enum FormatSetting : LONG {
  fsCurrencyString = 0,
  fsCurrencyFormat = 1,
  fsNegCurrFormat = 2,
  fsThousandSeparator = 3,
  fsDecimalSeparator = 4,
  fsCurrencyDecimals = 5,
  fsDateSeparator = 6,
  fsShortDateFormat = 7,
  fsLongDateFormat = 8,
  fsTimeSeparator = 9,
  fsTimeAMString = 10,
  fsTimePMString = 11,
  fsShortTimeFormat = 12,
  fsLongTimeFormat = 13,
  fsShortMonthNames = 14,
  fsLongMonthNames = 15,
  fsShortDayNames = 16,
  fsLongDayNames = 17,
  fsSysLocale = 18,
  fsTwoDigitYearCenturyWindow = 19,
  fsListSeparator = 20
};
enum UrlZone : LONG {
  uzLocalMachine = 0,
  uzIntranet = 1,
  uzTrusted = 2,
  uzInternet = 3,
  uzUntrusted = 4,
  uzUnknown = 5
};

// What page script cannot do itself: boxes, folders, printers, fax providers, the
// Write menu, e-mail drafts, the modal web dialog, locale, time and process facts.
struct IMailMergeGUI : IDispatch {
  QDX_INTERFACE_ID("{3728C422-B8B9-416F-AAB7-78749F34C9EE}");
  virtual HRESULT STDMETHODCALLTYPE ConfirmMessage(BSTR caption, BSTR message,
                                                   ModalResult* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetWebWriteMenu(BSTR siteCode, BSTR userID, LONG maxItems,
                                                    BSTR mainTable, BSTR* xml) = 0;
  virtual HRESULT STDMETHODCALLTYPE MRUItemExists(BSTR siteCode, BSTR userID, BSTR pluginID,
                                                  MRUMenu menu, VARIANT params,
                                                  VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE MRUPluginExists(BSTR siteCode, BSTR userID, BSTR pluginID,
                                                    MRUMenu menu, VARIANT params,
                                                    VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowError(BSTR caption, BSTR message) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowMessage(BSTR caption, BSTR message) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteMRU(BSTR siteCode, BSTR userID, BSTR caption,
                                             BSTR mainTable, BSTR pluginID, MRUMenu menu,
                                             VARIANT params, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ConnectionString(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ConnectionString(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Password(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Password(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TransportType(TransportType* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TransportType(TransportType value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserID(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE SelectFolder(BSTR caption, BSTR title, VARIANT params,
                                                 VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFaxProviderOptions(BSTR selectedFaxProvider,
                                                          BSTR* options) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RestrictMRUToMainTable(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_RestrictMRUToMainTable(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteEmail(BSTR mainTable, BSTR entityID, BSTR subject,
                                               BSTR body, NameOrder nameOrderValue,
                                               BSTR emailField) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPersonalDataPath(BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFileSize(BSTR path, LONGLONG* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Debug(BSTR msg) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetNewMailMergeDocumentFileName(BSTR userID, BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Sleep(LONG milliSeconds) = 0;
  virtual HRESULT STDMETHODCALLTYPE ProcessMessages() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTickCount(LONG* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDefaultPrinterName(BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDefaultProfileName(BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE DateTimeToStr(DATE dateTime, BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE DateToISO(DATE dateTime, BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ISOToDate(BSTR isoDateTime, DATE* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddCookie(BSTR name, BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearCookies() = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FaxProvider(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowModalDialog(BSTR url, LONG width, LONG height,
                                                    VARIANT params, LONG* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPrinterNameWithPort(BSTR printerName, BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SalesProcessPath(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_SalesProcessPath(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFormatSetting(FormatSetting value, VARIANT* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SystemDefaultLangID(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SystemDefaultUILanguage(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ACP(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserDefaultUILanguage(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserDefaultLCID(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MajorVersion(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MinorVersion(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE PivotCachesAdd(VARIANT workbook, BSTR pivotSourceName,
                                                   BSTR pivotTableName, VARIANT* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WorkAreaWidth(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_WorkAreaHeight(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProcessMajorVersion(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProcessMinorVersion(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ProcessName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetUrlZone(BSTR url, UrlZone* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE LocalToUTC(DATE localDate, DATE* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE UTCToLocal(DATE utcDate, DATE* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentTimeZone(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetExcelInternationalValue(VARIANT excelApp, LONG enumValue,
                                                               VARIANT* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE WriteEmailEx(VARIANT recipients, BSTR subject, BSTR body,
                                                 NameOrder nameOrderValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OutlookIsAvailable(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OutlookVersion(LONG* value) = 0;

 protected:
  ~IMailMergeGUI() = default;
};

// ---- The fax options and fax delivery-options windows ----------------------------

inline constexpr CLSID CLSID_fFaxOptions = makeGuid("{479B3350-FDCA-4611-BCE6-8608E9490489}");
inline constexpr char16_t kfFaxOptionsProgId[] = u"QDXMMGUIW.fFaxOptions";
// Declared but never served: no client can create them.
inline constexpr CLSID CLSID_IFaxDeliveryInfo = makeGuid("{D4EB3087-7F9E-46FE-911C-5D2D7B43B7A1}");
inline constexpr CLSID CLSID_FaxDeliveryOptionsForm =
    makeGuid("{B12AFA8B-094E-42C2-8848-5A9914716640}");

enum FaxDelivery : LONG { afdASAP = 0, afdDateTime = 1, afdOffPeak = 2, afdHold = 3 };
enum FaxPriority : LONG { afpHigh = 0, afpNormal = 1, afpLow = 2 };

// A holder of fax delivery values.
struct IIFaxDeliveryInfo : IDispatch {
  QDX_INTERFACE_ID("{D328A9C1-80D1-4AA2-B169-0AC20360FFEC}");
  virtual HRESULT STDMETHODCALLTYPE get_BillingCode(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BillingCode(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ClientID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ClientID(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Delivery(FaxDelivery* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Delivery(FaxDelivery value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Keywords(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Keywords(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Number(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Number(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Priority(FaxPriority* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Priority(FaxPriority value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SendSecure(VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_SendSecure(VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SendBy(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_SendBy(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_To_(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_To_(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DeliveryDate(DATE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DeliveryDate(DATE value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DeliveryTime(DATE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DeliveryTime(DATE value) = 0;
  virtual HRESULT STDMETHODCALLTYPE AssignTo(VARIANT dest) = 0;
  virtual HRESULT STDMETHODCALLTYPE ConCatDateTime(DATE deliveryDate, BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeliveryDateToString(DATE deliveryDate, BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeliveryTimeToString(DATE deliveryTime, BSTR* result) = 0;

 protected:
  ~IIFaxDeliveryInfo() = default;
};

// Shows the WinFax delivery-options dialog.
struct IFaxDeliveryOptionsForm : IDispatch {
  QDX_INTERFACE_ID("{19FD7382-FCAC-40CC-94A3-DC46714C0DC3}");
  virtual HRESULT STDMETHODCALLTYPE Show() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowModal(ModalResult* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE DestroyWindow() = 0;

 protected:
  ~IFaxDeliveryOptionsForm() = default;
};

// Asks for a fax's subject, cover page and message before a fax from a template.
struct IfFaxOptions : IDispatch {
  QDX_INTERFACE_ID("{8B2BCFC6-B158-473B-A50F-A7C61DCE7746}");
  virtual HRESULT STDMETHODCALLTYPE Show() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowModal(ModalResult* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_OwnerWnd(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_OwnerWnd(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE DestroyWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Subject(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Subject(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MessageText(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_MessageText(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CoverPage(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CoverPage(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FaxDeliveryInfo(IIFaxDeliveryInfo** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FaxDeliveryInfo(IIFaxDeliveryInfo* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_BillingCode(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_BillingCode(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ClientID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ClientID(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Delivery(FaxDelivery* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Delivery(FaxDelivery value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Keywords(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Keywords(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Number(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Number(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Priority(FaxPriority* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Priority(FaxPriority value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SendSecure(VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_SendSecure(VARIANT value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SendBy(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_SendBy(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_To_(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_To_(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DeliveryDate(DATE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DeliveryDate(DATE value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DeliveryTime(DATE* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DeliveryTime(DATE value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ConCatDateTime(DATE deliveryDate, DATE deliveryTime,
                                                   DATE* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeliveryDateToString(DATE deliveryDate, BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeliveryTimeToString(DATE deliveryTime, BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserID(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FaxProvider(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FaxProvider(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FaxJobOptions(BSTR* value) = 0;

 protected:
  ~IfFaxOptions() = default;
};

// The page-script object of the modal web dialog (no coclass).
struct IModalDialog : IDispatch {
  QDX_INTERFACE_ID("{5B9CB40E-2AB3-4410-B61C-CD68953B27A0}");
  virtual HRESULT STDMETHODCALLTYPE SetReturnValue(BSTR Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE CloseDialog(LONG ModalResult) = 0;

 protected:
  ~IModalDialog() = default;
};

// ---- Page-script objects: the root object of web-client pages and its creator ------

inline constexpr CLSID CLSID_Qdx = makeGuid("{42DCBC8D-5C17-4F1A-8B52-9A3C094E9092}");
inline constexpr CLSID CLSID_COM = makeGuid("{FE51E739-E5A9-4021-936A-AE19F918DD4C}");
// The root object's ProgID is fixed, not the library's name and the class name.
inline constexpr char16_t kQdxProgId[] = u"bho.qdxmm";
// Described for tools only; nothing implements or registers them.
inline constexpr CLSID CLSID_GlobalObject = makeGuid("{36E06248-28E3-4223-8B50-7405B81DAC4D}");
inline constexpr IID IID_IGlobalObject = makeGuid("{92FB7C61-46A3-4B30-8E01-528B1D9E9453}");
inline constexpr CLSID CLSID_ComFactory = makeGuid("{24AFB9AD-49D3-40B4-9599-1F09A686268A}");
inline constexpr IID IID_IComFactory = makeGuid("{333C269C-2C6E-4B17-A52F-235ADDFF1653}");
inline constexpr CLSID CLSID_EventHook = makeGuid("{759FBDB7-1C14-4F13-AFF0-B8CFB5C5AFA9}");
inline constexpr IID IID_IEventHook = makeGuid("{3B557942-1114-44CF-A306-4D683BBD44D0}");

// Creates whitelisted automation objects for page script and wraps objects so that
// script can take their events.
struct ICOM : IDispatch {
  QDX_INTERFACE_ID("{E8C55B02-230B-47EB-A938-00A5ECA62432}");
  virtual HRESULT STDMETHODCALLTYPE create(BSTR ClassName, IDispatch** retVal) = 0;
  virtual HRESULT STDMETHODCALLTYPE hookEvents(IDispatch* obj, IDispatch** wrapper) = 0;

 protected:
  ~ICOM() = default;
};

// window.qdxmm of a web-client page.
struct IQdx : IDispatch {
  QDX_INTERFACE_ID("{65156969-B612-465D-BBB0-09C26092E30B}");
  virtual HRESULT STDMETHODCALLTYPE get_COM(ICOM** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE getBuildInfo(BSTR* buildInfo) = 0;

 protected:
  ~IQdx() = default;
};

// ---- MailMerge: the host's front door to a merge ---------------------------------

inline constexpr CLSID CLSID_MailMerge = makeGuid("{13D601CC-E344-493E-9E8B-0AB6257A2C99}");
inline constexpr char16_t kMailMergeProgId[] = u"QDXMMGUIW.MailMerge";

enum ActivityType : LONG { actMeeting = 0, actPhoneCall = 1, actToDo = 2 };
enum RecipientField : LONG { fieldCC = 0, fieldBCC = 1 };

// The properties of IMailMerge in slot order, each a get then a put:
// X(name, dispid, C++ type, type-library type: text, integer, boolean or an enum name).
#define QDX_MAILMERGE_PROPERTIES(X)                               \
  X(AttachmentPath, 3, BSTR, text)                                \
  X(ConnectionString, 4, BSTR, text)                              \
  X(CurrentEntityID, 5, BSTR, text)                               \
  X(CurrentEntityName, 6, BSTR, text)                             \
  X(CurrentGroupID, 7, BSTR, text)                                \
  X(CurrentGroupName, 8, BSTR, text)                              \
  X(EmailSystem, 21, ::qdx::guiw::EmailSystem, EmailSystem)       \
  X(LibraryPath, 9, BSTR, text)                                   \
  X(OwnerWnd, 10, LONG, integer)                                  \
  X(MAPIProfileName, 26, BSTR, text)                              \
  X(Password, 11, BSTR, text)                                     \
  X(TransportType, 12, ::qdx::guiw::TransportType, TransportType) \
  X(UserEmailAddress, 19, BSTR, text)                             \
  X(UserID, 13, BSTR, text)                                       \
  X(UserName, 22, BSTR, text)                                     \
  X(UserNameLF, 14, BSTR, text)                                   \
  X(SiteCode, 20, BSTR, text)                                     \
  X(BaseKeyCode, 23, BSTR, text)                                  \
  X(Remote, 24, VARIANT_BOOL, boolean)                            \
  X(TemplatePluginID, 25, BSTR, text)                             \
  X(BaseEMailPluginID, 28, BSTR, text)                            \
  X(BaseFAXPluginID, 29, BSTR, text)                              \
  X(BaseLetterPluginID, 30, BSTR, text)                           \
  X(BaseCurrencySymbol, 201, BSTR, text)                          \
  X(MultiCurrency, 202, VARIANT_BOOL, boolean)                    \
  X(AddressLabelsEnabled, 203, VARIANT_BOOL, boolean)             \
  X(CurrentEntityType, 204, BSTR, text)                           \
  X(CurrentGroupType, 205, BSTR, text)                            \
  X(CurrentAccountName, 206, BSTR, text)                          \
  X(CurrentAccountID, 207, BSTR, text)                            \
  X(CurrentOpportunityName, 208, BSTR, text)                      \
  X(CurrentOpportunityID, 209, BSTR, text)

// The main mail-merge dialog, its connection, user and host context.
struct IMailMerge : IDispatch {
  QDX_INTERFACE_ID("{14F6D65E-7E2C-4A1D-A2FA-B4178631297E}");
  virtual HRESULT STDMETHODCALLTYPE AddCookie(BSTR Name, BSTR Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearCookies() = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDocument(BSTR Type_, BSTR EntityID, BSTR EntityIDType,
                                                   BSTR Template, BSTR Regarding,
                                                   VARIANT_BOOL RecordHistory,
                                                   VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE DestroyWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE Show() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowModal(ModalResult* result) = 0;
#define QDX_MAILMERGE_PROPERTY_SLOTS(Name, id, T, t)          \
  virtual HRESULT STDMETHODCALLTYPE get_##Name(T* value) = 0; \
  virtual HRESULT STDMETHODCALLTYPE put_##Name(T value) = 0;
  QDX_MAILMERGE_PROPERTIES(QDX_MAILMERGE_PROPERTY_SLOTS)
#undef QDX_MAILMERGE_PROPERTY_SLOTS

 protected:
  ~IMailMerge() = default;
};

// The main dialog's requests to the host and its hand-off (dispatch only).
inline constexpr IID DIID_IMailMergeEvents = makeGuid("{4AAE3ADC-2AAB-4098-9647-53AFE33FA993}");
inline constexpr DISPID kOnMerge = 3;
inline constexpr DISPID kOnRequestAlarmLeadInfo = 4;
inline constexpr DISPID kOnRequestAddressBook = 6;
inline constexpr DISPID kOnRequestGroups = 7;
inline constexpr DISPID kOnRequestLeaders = 8;
inline constexpr DISPID kOnRequestCrystalReport = 10;
inline constexpr DISPID kOnMergePreview = 11;
inline constexpr DISPID kOnRequestRebuildSchema = 12;

// ---- EditMergedDocs: the merged documents a user edits before they go out ----------

inline constexpr CLSID CLSID_EditMergedDocs = makeGuid("{9DF44A3E-286A-4163-8425-AA8B1BDF58E8}");
inline constexpr char16_t kEditMergedDocsProgId[] = u"QDXMMGUIW.EditMergedDocs";

// Where merged documents go (a template's output is cOutputType above).
enum cOutputTo : LONG { otPrint = 0, otFile = 1, otEmail = 2, otFax = 3 };

// The properties of IEditMergedDocs from AttachmentPath on, in slot order, each a get
// then a put: X(name, dispid, C++ type, type-library type).
#define QDX_EDITMERGEDDOCS_PROPERTIES(X)                          \
  X(AttachmentPath, 35, BSTR, text)                               \
  X(ConnectionString, 36, BSTR, text)                             \
  X(LibraryPath, 11, BSTR, text)                                  \
  X(Password, 13, BSTR, text)                                     \
  X(TransportType, 14, ::qdx::guiw::TransportType, TransportType) \
  X(UserID, 15, BSTR, text)                                       \
  X(UserName, 16, BSTR, text)                                     \
  X(Remote, 24, VARIANT, variant)                                 \
  X(SiteCode, 25, BSTR, text)                                     \
  X(BaseKeyCode, 26, BSTR, text)                                  \
  X(EmailSystem, 32, ::qdx::guiw::EmailSystem, EmailSystem)       \
  X(EditInfos, 5, IDispatch*, dispatch)                           \
  X(OutputType, 6, ::qdx::guiw::cOutputType, cOutputType)         \
  X(OwnerWnd, 4, LONG, integer)                                   \
  X(OutputTo, 8, ::qdx::guiw::cOutputTo, cOutputTo)               \
  X(OleVariantEditInfos, 9, VARIANT, variant)

// The merged-documents window: connection, user and the engine's edit infos.
struct IEditMergedDocs : IDispatch {
  QDX_INTERFACE_ID("{793A28E4-D84A-429C-A0A8-C5EBB1E442FA}");
  virtual HRESULT STDMETHODCALLTYPE CreateWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE DestroyWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE Show() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowModal(ModalResult* result) = 0;
#define QDX_EDITMERGEDDOCS_PROPERTY_SLOTS(Name, id, T, t)     \
  virtual HRESULT STDMETHODCALLTYPE get_##Name(T* value) = 0; \
  virtual HRESULT STDMETHODCALLTYPE put_##Name(T value) = 0;
  QDX_EDITMERGEDDOCS_PROPERTIES(QDX_EDITMERGEDDOCS_PROPERTY_SLOTS)
#undef QDX_EDITMERGEDDOCS_PROPERTY_SLOTS
  virtual HRESULT STDMETHODCALLTYPE AddCookie(BSTR Name, BSTR Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearCookies() = 0;

 protected:
  ~IEditMergedDocs() = default;
};

// The library definition (built once).
const tlb::LibraryDef& typeLibrary();

}  // namespace qdx::guiw
