// Type library QDXFaxW, the fax-provider contract shared by both fax plug-ins: the
// provider, its documents, cover pages and user-interface object as C++ abstract
// classes in their virtual-table order, the FaxOption enumeration, the identifiers
// and the library definition. The document's text properties are an X-macro so
// that the declaration, the type library and the dispatch map cannot disagree.
// Declarations only; any thread.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/typelib_def.h"

namespace qdx::faxw {

inline constexpr GUID LIBID_QDXFaxW = makeGuid("{40D82F81-67AB-429D-BE2A-9CF0D158830A}");
inline constexpr CLSID CLSID_FaxProvider = makeGuid("{E0CBB0DC-5568-41C8-86E7-392441DAA199}");
inline constexpr char16_t kFaxProviderProgId[] = u"QDXFaxW.FaxProvider";

enum FaxOption : LONG {
  foCoverPages = 0,
  foEditCoverPage = 1,
  foRunFaxApp = 2,
  foRunFaxConfig = 3,
  foShowJobOptions = 4,
  foShowAdminSettings = 5,
  foShowUserSettings = 6
};

struct IFaxCoverPage : IDispatch {
  QDX_INTERFACE_ID("{62F10BA0-6499-4172-8B59-E6C3024E042A}");
  virtual HRESULT STDMETHODCALLTYPE get_Editable(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Editable(VARIANT_BOOL value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FileName(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Identifier(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Identifier(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Title(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Title(BSTR value) = 0;

 protected:
  ~IFaxCoverPage() = default;
};

struct IFaxCoverPages : IDispatch {
  QDX_INTERFACE_ID("{910CC369-F897-472C-8A0D-FD2ED650B517}");
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IFaxCoverPage** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Sortable(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Top(IFaxCoverPage** value) = 0;

 protected:
  ~IFaxCoverPages() = default;
};

// The text properties of IFaxDoc after CoverPage, in virtual-table order: name and
// dispid. CoverPage (dispid 1) comes first.
#define QDX_FAXDOC_TEXTS(X)            \
  X(CoverPageText, 2)                  \
  X(FileName, 3)                       \
  X(RecipientAccountID, 4)             \
  X(RecipientAddress, 5)               \
  X(RecipientAddressID, 6)             \
  X(RecipientCity, 7)                  \
  X(RecipientCompany, 8)               \
  X(RecipientContactID, 9)             \
  X(RecipientCountry, 10)              \
  X(RecipientDepartment, 11)           \
  X(RecipientEmailAddress, 12)         \
  X(RecipientFaxNumberAreaCode, 13)    \
  X(RecipientFaxNumberCountryCode, 14) \
  X(RecipientFaxNumberFormatted, 15)   \
  X(RecipientFaxNumberLocalNumber, 16) \
  X(RecipientFaxNumberUnformatted, 17) \
  X(RecipientFirstName, 18)            \
  X(RecipientHomePhone, 19)            \
  X(RecipientLastName, 20)             \
  X(RecipientOffice, 21)               \
  X(RecipientOfficePhone, 22)          \
  X(RecipientOpportunityID, 23)        \
  X(RecipientState, 24)                \
  X(RecipientTitle, 25)                \
  X(RecipientZip, 26)                  \
  X(SenderAddress, 27)                 \
  X(SenderCompany, 28)                 \
  X(SenderDepartment, 29)              \
  X(SenderEmailAddress, 30)            \
  X(SenderFaxNumber, 31)               \
  X(SenderHomePhone, 32)               \
  X(SenderName, 33)                    \
  X(SenderOffice, 34)                  \
  X(SenderOfficePhone, 35)             \
  X(SenderTitle, 36)                   \
  X(Subject, 37)                       \
  X(MainTable, 201)                    \
  X(RecipientEntityID, 202)

#define QDX_FAXDOC_DECLARE_TEXT(Name, Id)                        \
  virtual HRESULT STDMETHODCALLTYPE get_##Name(BSTR* value) = 0; \
  virtual HRESULT STDMETHODCALLTYPE put_##Name(BSTR value) = 0;

struct IFaxDoc : IDispatch {
  QDX_INTERFACE_ID("{89638EA9-DE8C-4192-8B08-C6311B810BFE}");
  virtual HRESULT STDMETHODCALLTYPE get_CoverPage(IFaxCoverPage** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_CoverPage(IFaxCoverPage* value) = 0;
  QDX_FAXDOC_TEXTS(QDX_FAXDOC_DECLARE_TEXT)

 protected:
  ~IFaxDoc() = default;
};

struct IFaxUI : IDispatch {
  QDX_INTERFACE_ID("{97F71123-E5F2-4E22-A73B-B0542A60E692}");
  virtual HRESULT STDMETHODCALLTYPE EditCoverPage(BSTR fileName) = 0;
  virtual HRESULT STDMETHODCALLTYPE RunFaxApp() = 0;
  virtual HRESULT STDMETHODCALLTYPE RunFaxConfig() = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowJobOptions(LONG ownerWnd, BSTR* jobOptions,
                                                   LONG* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowAdminSettings(LONG ownerWnd, BSTR* adminSettings,
                                                      LONG* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ShowUserSettings(LONG ownerWnd, BSTR adminSettings,
                                                     BSTR* userSettings, LONG* result) = 0;

 protected:
  ~IFaxUI() = default;
};

struct IFaxProvider : IDispatch {
  QDX_INTERFACE_ID("{F9DF1DF2-FFA3-4C90-8D87-514348FC84CE}");
  virtual HRESULT STDMETHODCALLTYPE get_AdminSettings(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AdminSettings(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ApplicationConfigured(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ApplicationInstalled(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Connect() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ConnectionString(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ConnectionString(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CoverPages(IFaxCoverPages** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateDocument(BSTR fileName, IFaxDoc** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Description(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Disconnect() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_JobOptions(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_JobOptions(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Send(IFaxDoc* faxDoc, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Supports(FaxOption option, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UI(IFaxUI** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserID(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserID(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_UserSettings(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_UserSettings(BSTR value) = 0;

 protected:
  ~IFaxProvider() = default;
};

// The library definition (built once).
const tlb::LibraryDef& typeLibrary();

}  // namespace qdx::faxw
