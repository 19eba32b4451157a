// QDXDocW: the type library of the merge-document library. Its interfaces as C++
// abstract classes laid out in their virtual-table order, its enumerations, its
// identifiers and the library definition that type information, registration and
// the table-driven IDispatch are built from. The member lists are X-macros so that
// the declaration, the type library and each class's dispatch map cannot disagree.
// Declarations only; any thread.
#pragma once

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/typelib_def.h"

namespace qdx::docw {

inline constexpr GUID LIBID_QDXDocW = makeGuid("{3A8E3EF6-1502-43EC-B321-7D37F87569C8}");

inline constexpr CLSID CLSID_QDXDocument = makeGuid("{5D8CA7F7-EFFE-4FE7-B6EA-5032A823CA2E}");
inline constexpr CLSID CLSID_MailMergeInformation =
    makeGuid("{C6409557-CEC1-4BEE-A1A6-55AFCD42037D}");
inline constexpr CLSID CLSID_SummaryInformation =
    makeGuid("{A776028C-018D-46ED-A235-C2209A5178F4}");
inline constexpr CLSID CLSID_DocumentSummaryInformation =
    makeGuid("{0258FBEB-9151-42BE-ABE0-9EFE7C35F362}");
inline constexpr CLSID CLSID_Attachments = makeGuid("{6C5CBA66-2EE5-4F61-AA39-2F213F2B0CC4}");
inline constexpr CLSID CLSID_Attachment = makeGuid("{EE760103-F885-44F5-9E8A-C8D995C3E334}");
inline constexpr CLSID CLSID_Enclosures = makeGuid("{EE5A8B6B-5949-4D2C-8037-789FD353C942}");
inline constexpr CLSID CLSID_Enclosure = makeGuid("{B7002B76-3375-477D-BA80-8FCC231C4EB1}");

inline constexpr char16_t kQDXDocumentProgId[] = u"QDXDocW.QDXDocument";
inline constexpr char16_t kMailMergeInformationProgId[] = u"QDXDocW.MailMergeInformation";
inline constexpr char16_t kSummaryInformationProgId[] = u"QDXDocW.SummaryInformation";
inline constexpr char16_t kDocumentSummaryInformationProgId[] =
    u"QDXDocW.DocumentSummaryInformation";

// ---- enumerations -----------------------------------------------------------------

enum AttachmentType : LONG {
  atRegularAttachment = 0,
  atLibraryAttachment = 1,
  atTempAttachment = 2
};
enum EmailSystem : LONG { emailNone = 0, emailExchange = 1, emailOutlook = 2, emailQuendrel = 3 };
enum EmailFormat : LONG { formatHTML = 0, formatPlainText = 1 };
enum FaxDelivery : LONG { delivASAP = 0, delivDateTime = 1, delivOffPeak = 2, delivHold = 3 };
enum FaxPriority : LONG { priHigh = 0, priNormal = 1, priLow = 2 };
enum GroupFamily : LONG { famContact = 0, famAccount = 1, famOpportunity = 2, famOther = 3 };
enum MergeWith : LONG {
  withCurrentEntity = 0,
  withCurrentGroup = 1,
  withSpecificGroup = 2,
  withAccount = 3,
  withOpportunity = 4,
  withEntityIDs = 5,
  withExtEntityName = 6
};
enum OutputType : LONG { otPrinter = 0, otFile = 1, otEmail = 2, otFax = 3 };
enum FollowUp : LONG { fuNone = 0, fuMeeting = 1, fuPhoneCall = 2, fuToDo = 3 };
enum TransportType : LONG { transHTTP = 0, transNative = 1, transSockets = 2, transUndefined = 3 };
enum RunAs : LONG { raNormal = 0, raProposal = 1, raSalesProcess = 2 };
enum SecurityLevels : LONG {
  slDefault = 0,
  slPasswordProtected = 1,
  slReadOnlyRecommended = 2,
  slReadOnlyEnforced = 4,
  slAnnotationsLocked = 8
};

// MMIProperty, in value order from 0: "mp" and the name of the property in the set.
// clang-format off
#define QDX_MMI_PROPERTY_NAMES(X)                                                                  \
  X(AccountID) X(AccountName) X(AttachmentPath) X(BaseKeyCode) X(BaseTable) X(ConnectionString)    \
  X(ContactIDs) X(CurrentContactID) X(CurrentContactName) X(DoHistoryInfo) X(DoNotSolicit)         \
  X(DoPrintLabels) X(DoScheduleFollowUp) X(EditAfter) X(EditBefore) X(EmailBCC) X(EmailCC)          \
  X(EmailClient) X(EmailFormat) X(EmailFrom) X(EmailSaveCopy) X(EmailSubject) X(FaxBillingCode)     \
  X(FaxClientCode) X(FaxCoverPage) X(FaxDate) X(FaxDelivery) X(FaxKeywords) X(FaxMessage)           \
  X(FaxPriority) X(FaxSendBy) X(FaxSendSecure) X(FaxSubject) X(FileDirectory) X(GroupFamily)        \
  X(GroupID) X(GroupName) X(HistoryInfoCategory) X(HistoryInfoNotes) X(HistoryInfoRegarding)        \
  X(HistoryInfoResult) X(LabelID) X(LabelPrinter) X(LibraryPath) X(MAPIProfileName)                 \
  X(MergeSilently) X(MergeWith) X(OpportunityID) X(OpportunityName) X(OutputTo)                     \
  X(OverrideAttachments) X(PrinterName) X(Remote) X(ScheduleFollowUpAlarmTime)                      \
  X(ScheduleFollowUpCarryOverNotes) X(ScheduleFollowUpCategory) X(ScheduleFollowUpDuration)         \
  X(ScheduleFollowUpNotes) X(ScheduleFollowUpRegarding) X(ScheduleFollowUpSetAlarm)                 \
  X(ScheduleFollowUpStartDate) X(ScheduleFollowUpTimeless) X(ScheduleFollowUpType)                  \
  X(ScheduleFollowUpUserID) X(SiteCode) X(TemplatePluginID) X(TemplatePluginName) X(TransportType)  \
  X(UserID) X(UserName) X(DoAttachments) X(BaseCurrencySymbol) X(MultiCurrency)                     \
  X(PromptFollowUpActivity) X(PromptHistory) X(PromptPrinter) X(PromptScheduleActivity) X(RunAs)    \
  X(FaxJobOptions) X(PromptFaxCoverPage) X(MergeAsUserID) X(EntityIDs) X(CurrentEntityID)           \
  X(CurrentEntityName) X(ExtEntityName) X(UseTemplateDoclProperties)
// clang-format on

#define QDX_MMI_ENUMERATOR(Name) mp##Name,
enum MMIProperty : LONG { QDX_MMI_PROPERTY_NAMES(QDX_MMI_ENUMERATOR) };
#undef QDX_MMI_ENUMERATOR
static_assert(mpUseTemplateDoclProperties == 85);

enum SIProperty : LONG {
  spApplicationName,
  spAuthor,
  spCharacterCount,
  spCodePage,
  spComments,
  spCreatedDateTime,
  spDocumentSecurity,
  spEditTime,
  spKeywords,
  spLastSavedBy,
  spLastPrintedDateTime,
  spLastSavedDateTime,
  spPageCount,
  spRevisionNumber,
  spSubject,
  spTemplate,
  spTitle,
  spWordCount
};
enum DSIProperty : LONG {
  dpByteCount,
  dpCategory,
  dpCharactersWithSpaces,
  dpCodePage,
  dpCompanyName,
  dpHiddenSlideCount,
  dpHyperlinksChanged,
  dpLineCount,
  dpLinksUpToDate,
  dpManagerName,
  dpMultimediaClipCount,
  dpNoteCount,
  dpParagraphCount,
  dpPresentationFormat,
  dpScale,
  dpSlideCount
};

// Stand-ins for the automation types in the member lists below.
using Text = BSTR;
using Boolean = VARIANT_BOOL;
using Int32 = LONG;
using Int16 = SHORT;
using Date = DATE;

// ---- IMailMergeInformation ------------------------------------------------------------

// The properties in virtual-table order: name, dispid, type, index in the set
// (property id - 2).
#define QDX_MMI_PROPERTIES(X)                        \
  X(AccountID, 6, Text, 0)                           \
  X(AccountName, 7, Text, 1)                         \
  X(AttachmentPath, 8, Text, 2)                      \
  X(BaseKeyCode, 9, Text, 3)                         \
  X(BaseTable, 10, Text, 4)                          \
  X(ConnectionString, 72, Text, 5)                   \
  X(ContactIDs, 11, Text, 6)                         \
  X(CurrentContactID, 12, Text, 7)                   \
  X(CurrentContactName, 13, Text, 8)                 \
  X(DoAttachments, 76, Boolean, 70)                  \
  X(DoHistory, 14, Boolean, 9)                       \
  X(DoNotSolicit, 15, Boolean, 10)                   \
  X(DoPrintLabels, 16, Boolean, 11)                  \
  X(DoScheduleFollowUp, 17, Boolean, 12)             \
  X(EditAfter, 18, Boolean, 13)                      \
  X(EditBefore, 19, Boolean, 14)                     \
  X(EmailBCC, 20, Text, 15)                          \
  X(EmailCC, 21, Text, 16)                           \
  X(EmailClient, 22, EmailSystem, 17)                \
  X(EmailFormat, 23, EmailFormat, 18)                \
  X(EmailFrom, 24, Text, 19)                         \
  X(EmailSaveCopy, 25, Boolean, 20)                  \
  X(EmailSubject, 26, Text, 21)                      \
  X(FaxBillingCode, 27, Text, 22)                    \
  X(FaxClientCode, 28, Text, 23)                     \
  X(FaxCoverPage, 29, Text, 24)                      \
  X(FaxDate, 30, Date, 25)                           \
  X(FaxDelivery, 31, FaxDelivery, 26)                \
  X(FaxKeywords, 32, Text, 27)                       \
  X(FaxMessage, 33, Text, 28)                        \
  X(FaxPriority, 34, FaxPriority, 29)                \
  X(FaxSendBy, 35, Text, 30)                         \
  X(FaxSendSecure, 36, Boolean, 31)                  \
  X(FaxSubject, 37, Text, 32)                        \
  X(FileDirectory, 38, Text, 33)                     \
  X(GroupFamily, 39, GroupFamily, 34)                \
  X(GroupID, 40, Text, 35)                           \
  X(GroupName, 41, Text, 36)                         \
  X(HistoryInfoCategory, 42, Text, 37)               \
  X(HistoryInfoNotes, 43, Text, 38)                  \
  X(HistoryInfoRegarding, 44, Text, 39)              \
  X(HistoryInfoResult, 45, Text, 40)                 \
  X(LabelID, 46, Text, 41)                           \
  X(LabelPrinter, 47, Text, 42)                      \
  X(LibraryPath, 48, Text, 43)                       \
  X(MAPIProfileName, 49, Text, 44)                   \
  X(MergeSilently, 74, Boolean, 45)                  \
  X(MergeWith, 50, MergeWith, 46)                    \
  X(OpportunityID, 51, Text, 47)                     \
  X(OpportunityName, 52, Text, 48)                   \
  X(OutputTo, 53, OutputType, 49)                    \
  X(OverrideAttachments, 75, Boolean, 50)            \
  X(PrinterName, 54, Text, 51)                       \
  X(Remote, 55, Boolean, 52)                         \
  X(ScheduleFollowUpAlarmTime, 56, Date, 53)         \
  X(ScheduleFollowUpCarryOverNotes, 57, Boolean, 54) \
  X(ScheduleFollowUpCategory, 58, Text, 55)          \
  X(ScheduleFollowUpDuration, 59, Int32, 56)         \
  X(ScheduleFollowUpNotes, 60, Text, 57)             \
  X(ScheduleFollowUpRegarding, 61, Text, 58)         \
  X(ScheduleFollowUpSetAlarm, 62, Boolean, 59)       \
  X(ScheduleFollowUpStartDate, 63, Date, 60)         \
  X(ScheduleFollowUpTimeless, 64, Boolean, 61)       \
  X(ScheduleFollowUpType, 65, FollowUp, 62)          \
  X(ScheduleFollowUpUserID, 66, Text, 63)            \
  X(SiteCode, 67, Text, 64)                          \
  X(TemplatePluginID, 68, Text, 65)                  \
  X(TemplatePluginName, 69, Text, 66)                \
  X(TransportType, 73, TransportType, 67)            \
  X(UserID, 70, Text, 68)                            \
  X(UserName, 71, Text, 69)                          \
  X(BaseCurrencySymbol, 201, Text, 71)               \
  X(MultiCurrency, 202, Boolean, 72)                 \
  X(PromptFollowUpActivity, 204, Boolean, 73)        \
  X(PromptHistory, 205, Boolean, 74)                 \
  X(PromptPrinter, 207, Boolean, 75)                 \
  X(PromptScheduleActivity, 208, Boolean, 76)        \
  X(RunAs, 203, RunAs, 77)                           \
  X(FaxJobOptions, 206, Text, 78)                    \
  X(PromptFaxCoverPage, 209, Boolean, 79)            \
  X(MergeAsUserID, 210, Text, 80)                    \
  X(EntityIDs, 211, Text, 81)                        \
  X(CurrentEntityID, 212, Text, 82)                  \
  X(CurrentEntityName, 213, Text, 83)                \
  X(ExtEntityName, 214, Text, 84)                    \
  X(ScheduleFollowUpPriority, 215, Text, 85)         \
  X(UseTemplateDocProperties, 216, Boolean, 86)

#define QDX_DOCW_DECLARE_PROPERTY(Name, Id, Type, Index)         \
  virtual HRESULT STDMETHODCALLTYPE get_##Name(Type* value) = 0; \
  virtual HRESULT STDMETHODCALLTYPE put_##Name(Type value) = 0;
#define QDX_DOCW_DECLARE_GETTER(Name, Id, Type, Index) \
  virtual HRESULT STDMETHODCALLTYPE get_##Name(Type* value) = 0;

struct IMailMergeInformation : IDispatch {
  QDX_INTERFACE_ID("{F732BA92-A488-4764-B857-1116D9ED8B08}");
  virtual HRESULT STDMETHODCALLTYPE DeleteProperty(MMIProperty property) = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadFromStream(VARIANT stream, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveToStream(VARIANT stream, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE WasRead(MMIProperty property, VARIANT_BOOL* result) = 0;
  QDX_MMI_PROPERTIES(QDX_DOCW_DECLARE_PROPERTY)

 protected:
  ~IMailMergeInformation() = default;
};

// ---- ISummaryInformation and IDocumentSummaryInformation --------------------------

// RW(name, dispid, type, index) read and write, RO(...) read only; index is the
// SIProperty value.
#define QDX_SI_PROPERTIES(RW, RO)             \
  RW(ApplicationName, 5, Text, 0)             \
  RW(Author, 6, Text, 1)                      \
  RW(CharacterCount, 7, Int32, 2)             \
  RW(CodePage, 8, Int16, 3)                   \
  RW(Comments, 9, Text, 4)                    \
  RO(CreateDateTime, 10, Date, 5)             \
  RW(DocumentSecurity, 11, SecurityLevels, 6) \
  RW(EditTime, 12, Int32, 7)                  \
  RW(Keywords, 13, Text, 8)                   \
  RW(LastSavedBy, 14, Text, 9)                \
  RW(LastPrintedDateTime, 15, Date, 10)       \
  RO(LastSavedDateTime, 16, Date, 11)         \
  RW(PageCount, 17, Int32, 12)                \
  RW(RevisionNumber, 18, Text, 13)            \
  RW(Subject, 19, Text, 14)                   \
  RW(Template, 20, Text, 15)                  \
  RW(Title, 21, Text, 16)                     \
  RW(WordCount, 22, Int32, 17)

#define QDX_DSI_PROPERTIES(RW)           \
  RW(ByteCount, 5, Int32, 0)             \
  RW(Category, 6, Text, 1)               \
  RW(CharactersWithSpaces, 7, Int32, 2)  \
  RW(CodePage, 8, Int16, 3)              \
  RW(CompanyName, 9, Text, 4)            \
  RW(HiddenSlideCount, 10, Int32, 5)     \
  RW(HyperlinksChanged, 11, Boolean, 6)  \
  RW(LineCount, 12, Int32, 7)            \
  RW(LinksUpToDate, 13, Boolean, 8)      \
  RW(ManagerName, 14, Text, 9)           \
  RW(MultimediaClipCount, 15, Int32, 10) \
  RW(NoteCount, 16, Int32, 11)           \
  RW(ParagraphCount, 17, Int32, 12)      \
  RW(PresentationFormat, 18, Text, 13)   \
  RW(Scale, 19, Boolean, 14)             \
  RW(SlideCount, 20, Int32, 15)

struct ISummaryInformation : IDispatch {
  QDX_INTERFACE_ID("{C81E75BF-5FA4-4964-87C6-F957D1824C0B}");
  virtual HRESULT STDMETHODCALLTYPE DeleteProperty(SIProperty property) = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadFromStream(VARIANT stream, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveToStream(VARIANT stream, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE WasRead(SIProperty property, VARIANT_BOOL* result) = 0;
  QDX_SI_PROPERTIES(QDX_DOCW_DECLARE_PROPERTY, QDX_DOCW_DECLARE_GETTER)

 protected:
  ~ISummaryInformation() = default;
};

struct IDocumentSummaryInformation : IDispatch {
  QDX_INTERFACE_ID("{74BC80F3-8FC1-4735-8120-1749A2F05A1C}");
  virtual HRESULT STDMETHODCALLTYPE DeleteProperty(DSIProperty property) = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadFromStream(VARIANT stream, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveToStream(VARIANT stream, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE WasRead(DSIProperty property, VARIANT_BOOL* result) = 0;
  QDX_DSI_PROPERTIES(QDX_DOCW_DECLARE_PROPERTY)

 protected:
  ~IDocumentSummaryInformation() = default;
};

// ---- attachments and enclosures ------------------------------------------------------

struct IAttachment : IDispatch {
  QDX_INTERFACE_ID("{660138AD-9C33-49D9-AC1B-FEC561DF01F8}");
  virtual HRESULT STDMETHODCALLTYPE get_AttachmentType(docw::AttachmentType* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AttachmentType(docw::AttachmentType value) = 0;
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

struct IEnclosure : IDispatch {
  QDX_INTERFACE_ID("{D3B297ED-C6E1-45E1-B496-BCE25E57515A}");
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Count(LONG value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Name(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Name(BSTR value) = 0;

 protected:
  ~IEnclosure() = default;
};

struct IAttachments : IDispatch {
  QDX_INTERFACE_ID("{D33310E2-EA2A-4076-BB20-65DF0EE573E6}");
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(LONG item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IAttachment** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) = 0;

 protected:
  ~IAttachments() = default;
};

struct IEnclosures : IDispatch {
  QDX_INTERFACE_ID("{4DBA9D01-62C9-4D0A-957E-4D78BBCA278C}");
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
  virtual HRESULT STDMETHODCALLTYPE Delete(LONG item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Count(LONG* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Item(LONG index, IEnclosure** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** value) = 0;

 protected:
  ~IEnclosures() = default;
};

// ---- IQDXDocument ------------------------------------------------------------------------

struct IQDXDocument : IDispatch {
  QDX_INTERFACE_ID("{F70F2D6D-39E3-42E3-8340-58877946CD92}");
  virtual HRESULT STDMETHODCALLTYPE AddAttachment(docw::AttachmentType attachmentType, BSTR fileID,
                                                  BSTR fileName, BSTR fullPath,
                                                  BSTR pluginAttachID) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddEnclosure(LONG count, BSTR name) = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Compress(BSTR fileName, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateNew(BSTR fileName, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE DeleteTemplate(VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExtractTemplate(BSTR templateFileName, VARIANT_BOOL overwrite,
                                                    VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE InsertTemplate(BSTR templateFileName, BSTR pluginID,
                                                   VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Open(BSTR fileName, VARIANT_BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Attachments(IAttachments** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  get_DocumentSummaryInformation(IDocumentSummaryInformation** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Enclosures(IEnclosures** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_FileName(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasMacros(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HasTemplate(VARIANT_BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MailMergeInformation(IMailMergeInformation** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MajorVersion(SHORT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MinorVersion(SHORT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PlainText(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PlainText(BSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SummaryInformation(ISummaryInformation** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_RichText(BSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_RichText(BSTR value) = 0;

 protected:
  ~IQDXDocument() = default;
};

// The library definition (built once).
const tlb::LibraryDef& typeLibrary();

}  // namespace qdx::docw
