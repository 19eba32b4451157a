#include "typelibs/qdxmmenginew.h"

namespace qdx::enginew {
namespace {

using namespace qdx::tlb;

MemberDef hidden(MemberDef member) {
  member.hidden = true;
  return member;
}

InterfaceDef param() {
  return {u"IParam",
          IParam::iid,
          InterfaceKind::Dual,
          {
              propGet(202, u"Name", type(VT_BSTR)),
              propPut(202, u"Name", type(VT_BSTR)),
              propGet(201, u"Value", type(VT_VARIANT)),
              propPut(201, u"Value", type(VT_VARIANT)),
          },
          u"Dispatch interface for Param Object"};
}

InterfaceDef params() {
  const TypeRef item = dispatchType(u"IParam");
  return {
      u"IParams",
      IParams::iid,
      InterfaceKind::Dual,
      {
          method(201, u"Add", {}, item),
          method(202, u"Clear"),
          method(203, u"Delete", {in(u"Index", VT_I4)}),
          method(204, u"IndexOf", {in(u"Name", VT_BSTR)}, item),
          propGet(205, u"Count", type(VT_I4)),
          propGet(DISPID_VALUE, u"Item", item, {in(u"Index", VT_I4)}),
          hidden(propGet(DISPID_NEWENUM, u"_NewEnum", type(VT_UNKNOWN))),
          method(206, u"AddNameValuePair", {in(u"Name", VT_BSTR), in(u"Value", VT_VARIANT)}, item),
          method(207, u"Find", {in(u"Name", VT_BSTR)}, item),
          method(208, u"GetItem", {in(u"Index", VT_I4)}, item),
          method(209, u"Exists", {in(u"Name", VT_BSTR)}, type(VT_BOOL)),
      },
      u"Dispatch interface for Params Object"};
}

InterfaceDef error() {
  return {u"IError",
          IError::iid,
          InterfaceKind::Dual,
          {
              propGet(1, u"ErrorCode", type(VT_I4)),
              propGet(2, u"HelpContext", type(VT_I4)),
              propGet(3, u"HelpFile", type(VT_BSTR)),
              propGet(4, u"Message", type(VT_BSTR)),
              propGet(5, u"Source", type(VT_BSTR)),
              propGet(6, u"Type_", enumType(u"ErrorType")),
          },
          u"Dispatch interface for Error Object"};
}

InterfaceDef errors() {
  const TypeRef item = dispatchType(u"IError");
  return {u"IErrors",
          IErrors::iid,
          InterfaceKind::Dual,
          {
              method(1, u"Clear"),
              propGet(2, u"Count", type(VT_I4)),
              propGet(DISPID_VALUE, u"Item", item, {in(u"Index", VT_I4)}),
              hidden(propGet(DISPID_NEWENUM, u"_NewEnum", type(VT_UNKNOWN))),
              method(201, u"GetItem", {in(u"Index", VT_I4)}, item),
          },
          u"Dispatch interface for Errors Object"};
}

InterfaceDef attachment() {
  const TypeRef text = type(VT_BSTR);
  const TypeRef kind = enumType(u"AttachmentType");
  return {u"IAttachment",
          IAttachment::iid,
          InterfaceKind::Dual,
          {
              propGet(4, u"AttachmentType", kind),
              propPut(4, u"AttachmentType", kind),
              propGet(2, u"FileID", text),
              propPut(2, u"FileID", text),
              propGet(3, u"FileName", text),
              propPut(3, u"FileName", text),
              propGet(5, u"FullPath", text),
              propPut(5, u"FullPath", text),
              propGet(1, u"PluginAttachID", text),
              propPut(1, u"PluginAttachID", text),
          },
          u"Dispatch interface for Attachment Object"};
}

InterfaceDef attachments() {
  const TypeRef item = dispatchType(u"IAttachment");
  return {u"IAttachments",
          IAttachments::iid,
          InterfaceKind::Dual,
          {
              method(1, u"Add", {}, item),
              method(2, u"Clear"),
              method(3, u"Delete", {in(u"Index", VT_I4)}),
              propGet(4, u"Count", type(VT_I4)),
              propGet(DISPID_VALUE, u"Item", item, {in(u"Index", VT_I4)}),
              hidden(propGet(DISPID_NEWENUM, u"_NewEnum", type(VT_UNKNOWN))),
              method(201, u"GetItem", {in(u"Index", VT_I4)}, item),
          },
          u"Dispatch interface for Attachments Object"};
}

InterfaceDef editInfo() {
  const TypeRef text = type(VT_BSTR);
  const TypeRef boolean = type(VT_BOOL);
  std::vector<MemberDef> members;
  auto readOnly = [&](DISPID id, const char16_t* name, const TypeRef& t) {
    members.push_back(propGet(id, name, t));
  };
  auto readWrite = [&](DISPID id, const char16_t* name, const TypeRef& t) {
    members.push_back(propGet(id, name, t));
    members.push_back(propPut(id, name, t));
  };
  readOnly(1, u"Account", text);
  readWrite(2, u"Attachments", dispatchType(u"IAttachments"));
  readOnly(3, u"EntityID", text);
  readOnly(4, u"FileName", text);
  readOnly(5, u"FirstName", text);
  readWrite(6, u"From", text);
  readOnly(7, u"LastName", text);
  readWrite(8, u"Modified", boolean);
  readWrite(9, u"Subject", text);
  readWrite(201, u"ReplyToName", text);
  readWrite(202, u"ReplyToType", enumType(u"ReplyTo"));
  readWrite(203, u"Importance", enumType(u"EmailImportance"));
  readWrite(204, u"Sensitivity", enumType(u"EmailSensitivity"));
  readWrite(205, u"RequestDeliveryReceipt", boolean);
  readWrite(206, u"RequestReadReceipt", boolean);
  readWrite(207, u"ContactEmailType", enumType(u"ContactEmail"));
  readWrite(208, u"ContactEmailCustomSQL", text);
  readWrite(209, u"MainTable", text);
  return {u"IEditInfo", IEditInfo::iid, InterfaceKind::Dual, std::move(members),
          u"Dispatch interface for EditInfo Object"};
}

InterfaceDef editInfos() {
  const TypeRef item = dispatchType(u"IEditInfo");
  return {u"IEditInfos",
          IEditInfos::iid,
          InterfaceKind::Dual,
          {
              method(1, u"Add", {}, item),
              method(2, u"Clear"),
              method(3, u"Delete", {in(u"Index", VT_I4)}),
              method(4, u"IndexOf", {in(u"EntityID", VT_BSTR)}, item),
              propGet(5, u"Count", type(VT_I4)),
              propGet(DISPID_VALUE, u"Item", item, {in(u"Index", VT_I4)}),
              hidden(propGet(DISPID_NEWENUM, u"_NewEnum", type(VT_UNKNOWN))),
              method(201, u"GetItem", {in(u"Index", VT_I4)}, item),
          },
          u"Dispatch interface for EditInfos Object"};
}

InterfaceDef mailMergeEngine() {
  const TypeRef text = type(VT_BSTR);
  const TypeRef boolean = type(VT_BOOL);
  auto property = [](DISPID id, const std::u16string& name, const TypeRef& t) {
    return std::vector<MemberDef>{propGet(id, name, t), propPut(id, name, t)};
  };
  auto pluginParams = [&] {
    return std::vector<ParamDef>{in(u"PluginID", text), in(u"Mode", enumType(u"MergeMode")),
                                 in(u"EntityID", text), in(u"OpportunityID", text),
                                 in(u"TicketID", text)};
  };
  std::vector<ParamDef> pluginExParams = pluginParams();
  pluginExParams.push_back(in(u"Attachments", VT_DISPATCH));
  std::vector<MemberDef> members{
      method(16, u"Cancel"),
      method(1, u"Merge", {byRef(u"QDXDocument", VT_VARIANT)}, boolean),
      method(2, u"MergeFromFile", {in(u"QDXDocumentFileName", text)}, boolean),
      method(3, u"MergeFromPlugin", pluginParams(), boolean),
      method(6, u"MergePreview",
             {in(u"TemplateFileName", text), in(u"EntityID", text), in(u"Params", VT_VARIANT)},
             boolean),
  };
  auto add = [&](std::vector<MemberDef> more) {
    for (MemberDef& member : more) members.push_back(std::move(member));
  };
  add(property(4, u"AttachmentPath", text));
  add(property(14, u"BaseKeyCode", text));
  members.push_back(propGet(17, u"Canceled", boolean));
  add(property(8, u"ConnectionString", text));
  add(property(11, u"EmailSystem", enumType(u"EmailSystem")));
  members.push_back(propGet(15, u"Errors", dispatchType(u"IErrors")));
  add(property(5, u"LibraryPath", text));
  add(property(18, u"MAPIProfileName", text));
  add(property(7, u"MergeSilently", boolean));
  add(property(13, u"Remote", boolean));
  add(property(12, u"SiteCode", text));
  add(property(10, u"TransportType", enumType(u"TransportType")));
  add(property(9, u"UserID", text));
  add(property(201, u"BaseCurrencySymbol", text));
  add(property(202, u"MultiCurrency", boolean));
  members.push_back(method(203, u"MergeFromPluginEx", pluginExParams, boolean));
  add(property(204, u"AddressLabelsEnabled", boolean));
  members.push_back(method(205, u"AddCookie", {in(u"Name", text), in(u"Value", text)}));
  members.push_back(method(206, u"ClearCookies"));
  members.push_back(propGet(207, u"MajorVersion", type(VT_I4)));
  members.push_back(propGet(208, u"MinorVersion", type(VT_I4)));
  return {u"IMailMergeEngine", IMailMergeEngine::iid, InterfaceKind::Dual, std::move(members),
          u"Dispatch interface for MailMergeEngine Object"};
}

InterfaceDef mailMergeEngineEvents() {
  const TypeRef text = type(VT_BSTR);
  const TypeRef integer = type(VT_I4);
  const TypeRef boolean = type(VT_BOOL);
  const ParamDef bag = in(u"Params", VT_VARIANT);
  auto completion = [&](DISPID id, std::u16string name) {
    return method(id, std::move(name),
                  {in(u"Type_", text), in(u"EntityID", text), in(u"HistoryID", text),
                   in(u"OpportunityID", text), in(u"Notes", text), in(u"Leader", text),
                   in(u"MainTable", text), in(u"TicketID", text), bag});
  };
  return {
      u"IMailMergeEngineEvents",
      DIID_IMailMergeEngineEvents,
      InterfaceKind::DispatchOnly,
      {
          method(kOnShowProgress, u"OnShowProgress",
                 {in(u"Message1", text), in(u"Message2", text), in(u"Message3", text),
                  in(u"ProgressHandlerWnd", integer), in(u"ProgressMax", integer),
                  in(u"ProgressPosition", integer), in(u"ProgressTotalPosition", integer),
                  in(u"EnableCancel", boolean), in(u"ShowProgress", boolean)}),
          method(kOnRequestSelectAddressType, u"OnRequestSelectAddressType", {bag}),
          method(kOnHideProgress, u"OnHideProgress"),
          method(kOnRequestEditAfter, u"OnRequestEditAfter",
                 {byRef(u"EditInfos", VT_VARIANT), in(u"Mode", enumType(u"MergeMode")),
                  in(u"Output", enumType(u"OutputType")), in(u"MainTable", text), bag}),
          method(kOnRequestFormat, u"OnRequestFormat",
                 {in(u"Type_", enumType(u"FormatType")), in(u"FormatString", text),
                  in(u"Value", text), bag}),
          method(kOnRequestRefresh, u"OnRequestRefresh", {in(u"Type_", enumType(u"RefreshType"))}),
          method(kOnOutputDebug, u"OnOutputDebug", {in(u"DebugString", text)}),
          method(kOnRequestCreateAdHocGroup, u"OnRequestCreateAdHocGroup",
                 {in(u"EntityIDs", text), in(u"GroupName", text), in(u"MainTable", text),
                  in(u"LayoutID", text), bag}),
          method(kOnRequestCrystalReport, u"OnRequestCrystalReport",
                 {in(u"ReportID", text), in(u"WhereSQL", text), in(u"LeftMargin", integer),
                  in(u"TopMargin", integer), in(u"SortFields", VT_VARIANT),
                  in(u"RecordSelectionFormula", text), in(u"Report", VT_VARIANT), bag}),
          completion(kOnRequestCompleteFax, u"OnRequestCompleteFax"),
          method(kOnRequestPrintAddressLabels, u"OnRequestPrintAddressLabels", {bag}),
          method(kOnRequestFaxOptions, u"OnRequestFaxOptions",
                 {in(u"ToName", text), in(u"ToNumber", text), in(u"FaxProvider", text),
                  in(u"MainTable", text), bag}),
          method(kOnRequestEditDocument, u"OnRequestEditDocument",
                 {byRef(u"EditInfo", VT_VARIANT), in(u"Mode", enumType(u"MergeMode")),
                  in(u"Type_", enumType(u"EditType")), in(u"MainTable", text), bag}),
          completion(kOnRequestCompleteLetter, u"OnRequestCompleteLetter"),
          method(kOnRequestGroupInfoEx, u"OnRequestGroupInfoEx",
                 {in(u"GroupID", text), in(u"UseTableAliases", boolean), bag}),
          method(kOnRequestViewGroup, u"OnRequestViewGroup", {in(u"GroupID", text), bag}),
          method(
              kOnRequestData, u"OnRequestData",
              {in(u"UserID", text), in(u"MainTable", text), in(u"AddressField", text),
               in(u"Criteria", text), in(u"OpportunityDataPath", text),
               in(u"OpportunityValue", text), in(u"Sorts", text), in(u"Layouts", VT_VARIANT), bag}),
          method(kOnCustomFieldName, u"OnCustomFieldName",
                 {in(u"FieldName", text), in(u"Range", VT_VARIANT), in(u"AccountID", text),
                  in(u"AddressID", text), in(u"ContactID", text), in(u"OpportunityID", text),
                  in(u"PluginID", text), in(u"UserID", text), in(u"Preview", boolean),
                  in(u"MainTable", text), in(u"EntityID", text), in(u"MailMergeID", text),
                  in(u"OneOffTicketID", text), bag}),
          method(kOnSelectPrinter, u"OnSelectPrinter", {in(u"Caption", text), bag}),
          method(kOnCancel, u"OnCancel"),
          method(kOnRequestScheduleFollowUp, u"OnRequestScheduleFollowUp",
                 {in(u"FollowUp", enumType(u"FollowUpType")), in(u"AccountID", text),
                  in(u"AccountName", text), in(u"EntityID", text), in(u"ContactName", text),
                  in(u"OpportunityID", text), in(u"OpportunityName", text), in(u"MainTable", text),
                  in(u"TicketID", text), bag}),
      },
      u"Events interface for MailMergeEngine Object"};
}

std::vector<EnumDef> enumerations() {
  return {
      {u"ErrorType",
       {{u"errAccessViolation", 0}, {u"errAttachmentPath", 1}, {u"errConnectionString", 2},
        {u"errEmailSystem", 3},     {u"errException", 4},      {u"errHTTP", 5},
        {u"errInternal", 6},        {u"errInvalidEmail", 7},   {u"errInvalidFax", 8},
        {u"errLibraryPath", 9},     {u"errMissingEmail", 10},  {u"errMissingFax", 11},
        {u"errDefaultPrinter", 12}, {u"errOther", 13},         {u"errOutlook", 14},
        {u"errQueryEmpty", 15},     {u"errRemote", 16},        {u"errSiteCode", 17},
        {u"errQDXDocument", 18},    {u"errTemplateID", 19},    {u"errTransportType", 20},
        {u"errUnknown", 21},        {u"errUserID", 22},        {u"errWinFax", 23},
        {u"errWord", 24},           {u"errAbort", 25},         {u"errMergeSilently", 26},
        {u"errDBType", 27},         {u"errQDXSpecial", 28},    {u"errImage", 29},
        {u"errMultiCurrency", 30},  {u"errFaxProvider", 31}},
       {}},
      {u"MergeMode", {{u"mmEmail", 0}, {u"mmFax", 1}, {u"mmLetter", 2}}, {}},
      {u"EmailSystem",
       {{u"emailNone", 0}, {u"emailExchange", 1}, {u"emailOutlook", 2}, {u"emailQuendrel", 3}},
       {}},
      {u"TransportType",
       {{u"transHTTP", 0}, {u"transNative", 1}, {u"transSockets", 2}, {u"transUndefined", 3}},
       {}},
      {u"OutputType", {{u"otPrinter", 0}, {u"otFile", 1}, {u"otEmail", 2}, {u"otFax", 3}}, {}},
      {u"EditType", {{u"etEditBefore", 0}, {u"etEditAfter", 1}}, {}},
      {u"FormatType",
       {{u"fmtNone", 0},
        {u"fmtFixed", 1},
        {u"fmtInteger", 2},
        {u"fmtDateTime", 3},
        {u"fmtPercent", 4},
        {u"fmtCurrency", 5},
        {u"fmtUser", 6},
        {u"fmtPhone", 7},
        {u"fmtOwner", 8},
        {u"fmtBoolean", 9},
        {u"fmtTimeZone", 10}},
       {}},
      {u"RefreshType",
       {{u"refAttachments", 0}, {u"refGroups", 1}, {u"refHistory", 2}, {u"refAll", 3}},
       {}},
      {u"FollowUpType",
       {{u"futNone", 0}, {u"futMeeting", 1}, {u"futPhoneCall", 2}, {u"futToDo", 3}},
       {}},
      {u"AttachmentType",
       {{u"atRegularAttachment", 0}, {u"atLibraryAttachment", 1}, {u"atTempAttachment", 2}},
       {}},
      {u"ContactEmail",
       {{u"ceEmail", 0}, {u"ceSecondaryEmail", 1}, {u"ceEmail3", 2}, {u"ceEmailCustom", 3}},
       {}},
      {u"EmailImportance", {{u"eiLow", 0}, {u"eiNormal", 1}, {u"eiHigh", 2}}, {}},
      {u"ReplyTo", {{u"toCurrentUser", 0}, {u"toAccountManager", 1}, {u"toSpecificUser", 2}}, {}},
      {u"EmailSensitivity",
       {{u"esNormal", 0}, {u"esPersonal", 1}, {u"esPrivate", 2}, {u"esConfidential", 3}},
       {}},
  };
}

}  // namespace

const LibraryDef& typeLibrary() {
  static const LibraryDef library{
      .name = u"QDXMMEngineW",
      .libid = LIBID_QDXMMEngineW,
      .major = 1,
      .minor = 0,
      .doc = u"Quendrel Mail Merge Engine Library - Web",
      .enums = enumerations(),
      .interfaces = {mailMergeEngine(), mailMergeEngineEvents(), params(), param(), errors(),
                     error(), attachments(), attachment(), editInfos(), editInfo()},
      .coclasses =
          {
              {u"MailMergeEngine",
               CLSID_MailMergeEngine,
               {{u"IMailMergeEngine", kImplDefault},
                {u"IMailMergeEngineEvents", kImplDefault | kImplSource}},
               u"MailMergeEngine Object",
               true},
              {u"Params", CLSID_Params, {{u"IParams", kImplDefault}}, u"Params Object", true},
              {u"Attachments",
               CLSID_Attachments,
               {{u"IAttachments", kImplDefault}},
               u"Attachments Object",
               true},
          },
  };
  return library;
}

}  // namespace qdx::enginew
