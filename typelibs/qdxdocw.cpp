#include "typelibs/qdxdocw.h"

#include <type_traits>

namespace qdx::docw {
namespace {

using namespace qdx::tlb;

// The type of a member list entry; Boolean and Int16 share their C++ type, so the
// token's name tells them apart.
template <typename T>
TypeRef typeOf(std::u16string_view name) {
  if constexpr (std::is_enum_v<T>)
    return enumType(std::u16string(name));
  else if constexpr (std::is_same_v<T, BSTR>)
    return type(VT_BSTR);
  else if constexpr (std::is_same_v<T, SHORT>)
    return type(name == u"Boolean" ? VT_BOOL : VT_I2);
  else if constexpr (std::is_same_v<T, LONG>)
    return type(VT_I4);
  else if constexpr (std::is_same_v<T, DATE>)
    return type(VT_DATE);
  else
    static_assert(!sizeof(T), "not an automation type of this library");
}

MemberDef documented(MemberDef member, std::u16string doc) {
  member.doc = std::move(doc);
  return member;
}

MemberDef hidden(MemberDef member) {
  member.hidden = true;
  return member;
}

// The four members every property-set interface opens with.
std::vector<MemberDef> streamMembers(const char16_t* enumName, DISPID deleteId, DISPID loadId,
                                     DISPID saveId, DISPID wasReadId) {
  return {
      method(deleteId, u"DeleteProperty", {in(u"AProperty", enumType(enumName))}),
      method(loadId, u"LoadFromStream", {in(u"AStream", VT_VARIANT)}, type(VT_BOOL)),
      method(saveId, u"SaveToStream", {in(u"AStream", VT_VARIANT)}, type(VT_BOOL)),
      method(wasReadId, u"WasRead", {in(u"AProperty", enumType(enumName))}, type(VT_BOOL)),
  };
}

#define QDX_TLB_PROPERTY(Name, Id, Type, Index)                       \
  members.push_back(propGet(Id, u"" #Name, typeOf<Type>(u"" #Type))); \
  members.push_back(propPut(Id, u"" #Name, typeOf<Type>(u"" #Type)));
#define QDX_TLB_GETTER(Name, Id, Type, Index) \
  members.push_back(propGet(Id, u"" #Name, typeOf<Type>(u"" #Type)));

InterfaceDef mailMergeInformation() {
  std::vector<MemberDef> members = streamMembers(u"MMIProperty", 1, 2, 4, 5);
  QDX_MMI_PROPERTIES(QDX_TLB_PROPERTY)
  return {u"IMailMergeInformation", IMailMergeInformation::iid, InterfaceKind::Dual,
          std::move(members), u"Dispatch interface for MailMergeInformation Object"};
}

InterfaceDef summaryInformation() {
  std::vector<MemberDef> members = streamMembers(u"SIProperty", 23, 1, 3, 4);
  QDX_SI_PROPERTIES(QDX_TLB_PROPERTY, QDX_TLB_GETTER)
  return {u"ISummaryInformation", ISummaryInformation::iid, InterfaceKind::Dual, std::move(members),
          u"Dispatch interface for SummaryInformation Object"};
}

InterfaceDef documentSummaryInformation() {
  std::vector<MemberDef> members = streamMembers(u"DSIProperty", 21, 1, 3, 4);
  QDX_DSI_PROPERTIES(QDX_TLB_PROPERTY)
  return {u"IDocumentSummaryInformation", IDocumentSummaryInformation::iid, InterfaceKind::Dual,
          std::move(members), u"Dispatch interface for DocumentSummaryInformation Object"};
}

#undef QDX_TLB_PROPERTY
#undef QDX_TLB_GETTER

InterfaceDef collection(const char16_t* name, const IID& iid, const char16_t* itemInterface) {
  return {name,
          iid,
          InterfaceKind::Dual,
          {
              method(4, u"Clear"),
              method(5, u"Delete", {in(u"Item", VT_I4)}),
              propGet(1, u"Count", type(VT_I4)),
              propGet(DISPID_VALUE, u"Item", dispatchType(itemInterface), {in(u"Index", VT_I4)}),
              hidden(propGet(DISPID_NEWENUM, u"_NewEnum", type(VT_UNKNOWN))),
          },
          {}};
}

InterfaceDef attachment() {
  const TypeRef text = type(VT_BSTR);
  return {u"IAttachment",
          IAttachment::iid,
          InterfaceKind::Dual,
          {
              propGet(4, u"AttachmentType", enumType(u"AttachmentType")),
              propPut(4, u"AttachmentType", enumType(u"AttachmentType")),
              propGet(2, u"FileID", text),
              propPut(2, u"FileID", text),
              propGet(3, u"FileName", text),
              propPut(3, u"FileName", text),
              propGet(5, u"FullPath", text),
              propPut(5, u"FullPath", text),
              propGet(1, u"PluginAttachID", text),
              propPut(1, u"PluginAttachID", text),
          },
          {}};
}

InterfaceDef enclosure() {
  return {u"IEnclosure",
          IEnclosure::iid,
          InterfaceKind::Dual,
          {
              propGet(1, u"Count", type(VT_I4)),
              propPut(1, u"Count", type(VT_I4)),
              propGet(2, u"Name", type(VT_BSTR)),
              propPut(2, u"Name", type(VT_BSTR)),
          },
          {}};
}

InterfaceDef qdxDocument() {
  const TypeRef text = type(VT_BSTR);
  const TypeRef boolean = type(VT_BOOL);
  return {
      u"IQDXDocument",
      IQDXDocument::iid,
      InterfaceKind::Dual,
      {
          documented(
              method(20, u"AddAttachment",
                     {in(u"AttachmentType", enumType(u"AttachmentType")), in(u"FileID", VT_BSTR),
                      in(u"FileName", VT_BSTR), in(u"FullPath", VT_BSTR),
                      in(u"PluginAttachID", VT_BSTR)}),
              u"The AddAttachment method adds an IAttachment to the Attachments collection."),
          documented(method(21, u"AddEnclosure", {in(u"Count", VT_I4), in(u"Name", VT_BSTR)}),
                     u"The AddEnclosure method adds an IEnclosure to the Enclosures collection."),
          documented(method(1, u"Close"),
                     u"The Close method closes the current document, releasing its hold on the "
                     u"file. You must "
                     u"call Commit to save any changes."),
          documented(method(8, u"Commit", {}, boolean),
                     u"The Commit methods commits any changes to the document immediately."),
          documented(method(2, u"Compress", {in(u"AFileName", VT_BSTR)}, boolean),
                     u"The Compress method shrinks the document by removing unused empty space. "
                     u"The document "
                     u"must be closed before it can be compressed. The Compress method is "
                     u"recommended only for "
                     u"Quendrel Documents. The Compress method will regain space lost after a "
                     u"template has been "
                     u"deleted via a call from DeleteTemplate."),
          documented(method(3, u"CreateNew", {in(u"AFileName", VT_BSTR)}, boolean),
                     u"The CreateNew method is used to create a new Quendrel Document."),
          documented(method(4, u"DeleteTemplate", {}, boolean),
                     u"The DeleteTemplate method is used to delete a template that is stored "
                     u"internally in the "
                     u"Quendrel Document."),
          documented(
              method(5, u"ExtractTemplate",
                     {in(u"ATemplateFileName", VT_BSTR), in(u"Overwrite", VT_BOOL)}, boolean),
              u"The ExtractTemplate method is used to extract the template that is stored "
              u"internally in "
              u"the Quendrel Document."),
          documented(
              method(6, u"InsertTemplate",
                     {in(u"ATemplateFileName", VT_BSTR), in(u"APluginID", VT_BSTR)}, boolean),
              u"The InsertTemplate method is used to store a template internally into the Quendrel "
              u"Document."),
          documented(method(7, u"Open", {in(u"AFileName", VT_BSTR)}, boolean),
                     u"The Open method is used to open an existing Quendrel or Word Document. When "
                     u"opening a Word "
                     u"document, the Attachments, Enclosures, MailMergeInformation, PlainText, and "
                     u"RichText "
                     u"properties, and the DeleteTemplate, ExtractTemplate, and InsertTemplate "
                     u"methods, are "
                     u"unavailable."),
          documented(propGet(10, u"Attachments", dispatchType(u"IAttachments")),
                     u"The Attachments property exposes the IAttachments stored in the document."),
          documented(propGet(11, u"DocumentSummaryInformation",
                             dispatchType(u"IDocumentSummaryInformation")),
                     u"The DocumentSummaryInformation property exposes the "
                     u"IDocumentSummaryInformation stored in "
                     u"the document."),
          documented(propGet(24, u"Enclosures", dispatchType(u"IEnclosures")),
                     u"The Enclosures property exposes the IEnclosures stored in the document."),
          documented(propGet(19, u"FileName", text),
                     u"The FileName property returns the currently open file name."),
          documented(
              propGet(15, u"HasMacros", boolean),
              u"The HasMacros property is used to determine if a Word document contains macros."),
          documented(propGet(12, u"HasTemplate", boolean),
                     u"The HasTemplate property is used to determine if a document contains a "
                     u"template stored "
                     u"internally."),
          documented(
              propGet(13, u"MailMergeInformation", dispatchType(u"IMailMergeInformation")),
              u"The MailMergeInformation property exposes the IMailMergeInformation stored in the "
              u"document."),
          documented(propGet(16, u"MajorVersion", type(VT_I2)),
                     u"The MajorVersion property returns the major version of the IQDXDocument "
                     u"interface."),
          documented(propGet(17, u"MinorVersion", type(VT_I2)),
                     u"The MinorVersion property returns the minor version of the IQDXDocument "
                     u"interface."),
          documented(
              propGet(9, u"PlainText", text),
              u"The PlainText property is used to store plain text, which can be used to store "
              u"information about the document."),
          documented(
              propPut(9, u"PlainText", text),
              u"The PlainText property is used to store plain text, which can be used to store "
              u"information about the document."),
          documented(propGet(14, u"SummaryInformation", dispatchType(u"ISummaryInformation")),
                     u"The SummaryInformation property exposes the ISummaryInformation stored in "
                     u"the document."),
          documented(propGet(18, u"RichText", text),
                     u"The RichText property is used to store Rich text (or HTML), which can be "
                     u"used to store "
                     u"information about the document."),
          documented(propPut(18, u"RichText", text),
                     u"The RichText property is used to store Rich text (or HTML), which can be "
                     u"used to store "
                     u"information about the document."),
      },
      u"Dispatch interface for QDXDocument Object"};
}

std::vector<EnumDef> enumerations() {
  std::vector<std::pair<std::u16string, LONG>> mmi;
#define QDX_TLB_MMI_VALUE(Name) mmi.emplace_back(u"mp" #Name, static_cast<LONG>(mmi.size()));
  QDX_MMI_PROPERTY_NAMES(QDX_TLB_MMI_VALUE)
#undef QDX_TLB_MMI_VALUE
  return {
      {u"AttachmentType",
       {{u"atRegularAttachment", 0}, {u"atLibraryAttachment", 1}, {u"atTempAttachment", 2}},
       {}},
      {u"EmailSystem",
       {{u"emailNone", 0}, {u"emailExchange", 1}, {u"emailOutlook", 2}, {u"emailQuendrel", 3}},
       {}},
      {u"EmailFormat", {{u"formatHTML", 0}, {u"formatPlainText", 1}}, {}},
      {u"FaxDelivery",
       {{u"delivASAP", 0}, {u"delivDateTime", 1}, {u"delivOffPeak", 2}, {u"delivHold", 3}},
       {}},
      {u"FaxPriority", {{u"priHigh", 0}, {u"priNormal", 1}, {u"priLow", 2}}, {}},
      {u"GroupFamily",
       {{u"famContact", 0}, {u"famAccount", 1}, {u"famOpportunity", 2}, {u"famOther", 3}},
       {}},
      {u"MergeWith",
       {{u"withCurrentEntity", 0},
        {u"withCurrentGroup", 1},
        {u"withSpecificGroup", 2},
        {u"withAccount", 3},
        {u"withOpportunity", 4},
        {u"withEntityIDs", 5},
        {u"withExtEntityName", 6}},
       {}},
      {u"OutputType", {{u"otPrinter", 0}, {u"otFile", 1}, {u"otEmail", 2}, {u"otFax", 3}}, {}},
      {u"FollowUp", {{u"fuNone", 0}, {u"fuMeeting", 1}, {u"fuPhoneCall", 2}, {u"fuToDo", 3}}, {}},
      {u"TransportType",
       {{u"transHTTP", 0}, {u"transNative", 1}, {u"transSockets", 2}, {u"transUndefined", 3}},
       {}},
      {u"RunAs", {{u"raNormal", 0}, {u"raProposal", 1}, {u"raSalesProcess", 2}}, {}},
      {u"MMIProperty", std::move(mmi), {}},
      {u"SIProperty",
       {{u"spApplicationName", 0},
        {u"spAuthor", 1},
        {u"spCharacterCount", 2},
        {u"spCodePage", 3},
        {u"spComments", 4},
        {u"spCreatedDateTime", 5},
        {u"spDocumentSecurity", 6},
        {u"spEditTime", 7},
        {u"spKeywords", 8},
        {u"spLastSavedBy", 9},
        {u"spLastPrintedDateTime", 10},
        {u"spLastSavedDateTime", 11},
        {u"spPageCount", 12},
        {u"spRevisionNumber", 13},
        {u"spSubject", 14},
        {u"spTemplate", 15},
        {u"spTitle", 16},
        {u"spWordCount", 17}},
       {}},
      {u"DSIProperty",
       {{u"dpByteCount", 0},
        {u"dpCategory", 1},
        {u"dpCharactersWithSpaces", 2},
        {u"dpCodePage", 3},
        {u"dpCompanyName", 4},
        {u"dpHiddenSlideCount", 5},
        {u"dpHyperlinksChanged", 6},
        {u"dpLineCount", 7},
        {u"dpLinksUpToDate", 8},
        {u"dpManagerName", 9},
        {u"dpMultimediaClipCount", 10},
        {u"dpNoteCount", 11},
        {u"dpParagraphCount", 12},
        {u"dpPresentationFormat", 13},
        {u"dpScale", 14},
        {u"dpSlideCount", 15}},
       {}},
      {u"SecurityLevels",
       {{u"slDefault", 0},
        {u"slPasswordProtected", 1},
        {u"slReadOnlyRecommended", 2},
        {u"slReadOnlyEnforced", 4},
        {u"slAnnotationsLocked", 8}},
       {}},
  };
}

CoClassDef coclass(const char16_t* name, const CLSID& clsid, const char16_t* defaultInterface,
                   std::u16string doc) {
  return {name, clsid, {{defaultInterface, kImplDefault}}, std::move(doc), true};
}

}  // namespace

const LibraryDef& typeLibrary() {
  static const LibraryDef library{
      .name = u"QDXDocW",
      .libid = LIBID_QDXDocW,
      .major = 1,
      .minor = 0,
      .doc = u"Quendrel Document Description Library - Web",
      .enums = enumerations(),
      .interfaces = {qdxDocument(), mailMergeInformation(), summaryInformation(),
                     documentSummaryInformation(),
                     collection(u"IAttachments", IAttachments::iid, u"IAttachment"), attachment(),
                     collection(u"IEnclosures", IEnclosures::iid, u"IEnclosure"), enclosure()},
      .coclasses =
          {
              coclass(u"QDXDocument", CLSID_QDXDocument, u"IQDXDocument", u"QDXDocument Object"),
              coclass(u"MailMergeInformation", CLSID_MailMergeInformation, u"IMailMergeInformation",
                      u"MailMergeInformation Object"),
              coclass(u"SummaryInformation", CLSID_SummaryInformation, u"ISummaryInformation",
                      u"SummaryInformation Object"),
              coclass(u"DocumentSummaryInformation", CLSID_DocumentSummaryInformation,
                      u"IDocumentSummaryInformation", u"DocumentSummaryInformation Object"),
              coclass(u"Attachments", CLSID_Attachments, u"IAttachments", u"Attachments Object"),
              coclass(u"Attachment", CLSID_Attachment, u"IAttachment", u"Attachment Object"),
              coclass(u"Enclosures", CLSID_Enclosures, u"IEnclosures", u"Enclosures Object"),
              coclass(u"Enclosure", CLSID_Enclosure, u"IEnclosure", u"Enclosure Object"),
          },
  };
  return library;
}

}  // namespace qdx::docw
