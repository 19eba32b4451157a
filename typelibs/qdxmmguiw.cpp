#include "typelibs/qdxmmguiw.h"

namespace qdx::guiw {
namespace {

using namespace qdx::tlb;

MemberDef hidden(MemberDef member) {
  member.hidden = true;
  return member;
}

InterfaceDef multidimensionalArray() {
  return {u"IMultidimensionalArray",
          IMultidimensionalArray::iid,
          InterfaceKind::Dual,
          {
              method(201, u"GetValue", {in(u"Row", VT_I4), in(u"Column", VT_I4)}, type(VT_VARIANT)),
              method(202, u"SetValue",
                     {in(u"Row", VT_I4), in(u"Column", VT_I4), in(u"Value", VT_VARIANT)}),
              propGet(203, u"ColumnCount", type(VT_I4)),
              propGet(204, u"RowCount", type(VT_I4)),
              method(205, u"Resize", {in(u"RowCount", VT_I4), in(u"ColumnCount", VT_I4)}),
              propGet(206, u"OleArray", type(VT_VARIANT)),
          },
          u"Dispatch interface for MultidimensionalArray Object"};
}

InterfaceDef progressDlg() {
  const TypeRef text = type(VT_BSTR);
  const TypeRef integer = type(VT_I4);
  const TypeRef boolean = type(VT_BOOL);
  return {u"IProgressDlg",
          IProgressDlg::iid,
          InterfaceKind::Dual,
          {
              method(11, u"Close"),
              method(2, u"CreateWindow"),
              method(10, u"Hide"),
              method(1, u"Show"),
              propGet(14, u"EnableCancel", boolean),
              propPut(14, u"EnableCancel", boolean),
              propGet(4, u"Message1", text),
              propPut(4, u"Message1", text),
              propGet(5, u"Message2", text),
              propPut(5, u"Message2", text),
              propGet(6, u"Message3", text),
              propPut(6, u"Message3", text),
              propGet(3, u"OwnerWnd", integer),
              propPut(3, u"OwnerWnd", integer),
              propGet(13, u"ProgressHandlerWnd", integer),
              propPut(13, u"ProgressHandlerWnd", integer),
              propGet(7, u"ProgressMax", integer),
              propPut(7, u"ProgressMax", integer),
              propGet(8, u"ProgressPosition", integer),
              propPut(8, u"ProgressPosition", integer),
              propGet(12, u"ProgressTotalPosition", integer),
              propPut(12, u"ProgressTotalPosition", integer),
              propGet(9, u"ShowProgress", type(VT_VARIANT)),
              propPut(9, u"ShowProgress", type(VT_VARIANT)),
          },
          u"Dispatch interface for ProgressDlg Object"};
}

InterfaceDef progressDlgEvents() {
  return {u"IProgressDlgEvents",
          DIID_IProgressDlgEvents,
          InterfaceKind::DispatchOnly,
          {method(kOnCancel, u"OnCancel"), method(201, u"Bogus")},
          u"Events interface for ProgressDlg Object"};
}

InterfaceDef selectPrinter() {
  const TypeRef text = type(VT_BSTR);
  return {u"ISelectPrinter",
          ISelectPrinter::iid,
          InterfaceKind::Dual,
          {
              method(201, u"CreateWindow", {in(u"OwnerWnd", VT_I4)}),
              method(202, u"DestroyWindow"),
              method(203, u"ShowModal", {}, enumType(u"ModalResult")),
              propGet(204, u"SelectedPrinter", text),
              propGet(205, u"Caption", text),
              propPut(205, u"Caption", text),
          },
          u"Dispatch interface for SelectPrinter Object"};
}

InterfaceDef selectAddressType() {
  const TypeRef text = type(VT_BSTR);
  const TypeRef integer = type(VT_I4);
  std::vector<MemberDef> members{
      propGet(1, u"SelectedAddressType", enumType(u"AddressSelectType")),
      method(2, u"Show"),
      method(3, u"ShowModal", {}, enumType(u"ModalResult")),
      method(4, u"CreateWindow"),
      propGet(6, u"OwnerWnd", integer),
      propPut(6, u"OwnerWnd", integer),
      method(7, u"DestroyWindow"),
  };
  auto property = [&](DISPID id, const char16_t* name, TypeRef t) {
    members.push_back(propGet(id, name, t));
    members.push_back(propPut(id, name, t));
  };
  property(5, u"Password", text);
  property(8, u"TransportType", enumType(u"TransportType"));
  property(9, u"UserID", text);
  property(12, u"UserName", text);
  property(13, u"ConnectionString", text);
  members.push_back(propGet(10, u"OtherAddressText", text));
  members.push_back(propGet(11, u"OtherAddressID", integer));
  members.push_back(method(201, u"AddCookie", {in(u"Name", text), in(u"Value", text)}));
  members.push_back(method(202, u"ClearCookies"));
  return {u"ISelectAddressType", ISelectAddressType::iid, InterfaceKind::Dual, std::move(members),
          u"Dispatch interface for SelectAddressType Object"};
}

InterfaceDef recipient() {
  const TypeRef text = type(VT_BSTR);
  return {u"IRecipient",
          IRecipient::iid,
          InterfaceKind::Dual,
          {
              propGet(201, u"AccountID", text),
              propGet(202, u"AccountName", text),
              propGet(203, u"ContactID", text),
              propGet(204, u"EmailAddress", text),
              propGet(205, u"FirstName", text),
              propGet(206, u"LastName", text),
              propGet(207, u"OpportunityID", text),
              propGet(208, u"OpportunityName", text),
              propGet(209, u"Type_", enumType(u"RecipientType")),
          },
          u"Dispatch interface for Recipient Object"};
}

InterfaceDef recipients() {
  MemberDef newEnum = propGet(DISPID_NEWENUM, u"_NewEnum", type(VT_UNKNOWN));
  newEnum.hidden = true;
  return {u"IRecipients",
          IRecipients::iid,
          InterfaceKind::Dual,
          {
              propGet(201, u"Count", type(VT_I4)),
              propGet(0, u"Item", dispatchType(u"IRecipient"), {in(u"Index", VT_I4)}),
              newEnum,
              method(202, u"Clear"),
              method(203, u"GetItem", {in(u"Index", VT_I4)}, dispatchType(u"IRecipient")),
          },
          u"Dispatch interface for Recipients Object"};
}

InterfaceDef selectName() {
  const TypeRef text = type(VT_BSTR);
  return {u"ISelectName",
          ISelectName::iid,
          InterfaceKind::Dual,
          {
              method(201, u"AddContactInfo",
                     {in(u"AccountID", text), in(u"AccountName", text), in(u"ContactID", text),
                      in(u"FirstName", text), in(u"LastName", text), in(u"OpportunityID", text),
                      in(u"OpportunityName", text)}),
              method(202, u"CreateWindow"),
              method(203, u"DestroyWindow"),
              method(204, u"ShowModal", {}, enumType(u"ModalResult")),
              propGet(205, u"OwnerWnd", type(VT_I4)),
              propPut(205, u"OwnerWnd", type(VT_I4)),
              propGet(206, u"SelectedAccountID", text),
              propGet(207, u"SelectedAccountName", text),
              propGet(208, u"SelectedContactID", text),
              propGet(209, u"SelectedFirstName", text),
              propGet(210, u"SelectedLastName", text),
              propGet(211, u"SelectedOpportunityID", text),
              propGet(212, u"SelectedOpportunityName", text),
          },
          u"Dispatch interface for SelectName Object"};
}

InterfaceDef selectEmailNames() {
  const TypeRef text = type(VT_BSTR);
  return {u"ISelectEmailNames",
          ISelectEmailNames::iid,
          InterfaceKind::Dual,
          {
              method(201, u"AddContactInfo",
                     {in(u"AccountID", text), in(u"AccountName", text), in(u"ContactID", text),
                      in(u"EmailAddress", text), in(u"FirstName", text), in(u"LastName", text),
                      in(u"OpportunityID", text), in(u"OpportunityName", text),
                      withDefault(u"IsTo", VT_BOOL, Variant(false))}),
              method(202, u"CreateWindow"),
              method(203, u"DestroyWindow"),
              method(204, u"ShowModal", {}, enumType(u"ModalResult")),
              propGet(205, u"MaxTo", enumType(u"MaxTo")),
              propPut(205, u"MaxTo", enumType(u"MaxTo")),
              propGet(206, u"OwnerWnd", type(VT_I4)),
              propPut(206, u"OwnerWnd", type(VT_I4)),
              propGet(207, u"Recipients", dispatchType(u"IRecipients")),
              propPut(208, u"StatusText", text),
          },
          u"Dispatch interface for SelectEmailNames Object"};
}

std::vector<EnumDef> enumerations() {
  return {
      {u"ModalResult",
       {{u"resNone", 0},
        {u"resOk", 1},
        {u"resCancel", 2},
        {u"resAbort", 3},
        {u"resRetry", 4},
        {u"resIgnore", 5},
        {u"resYes", 6},
        {u"resNo", 7}},
       {}},
      {u"TransportType",
       {{u"transHTTP", 0}, {u"transNative", 1}, {u"transSockets", 2}, {u"transUndefined", 3}},
       {}},
      {u"AddressSelectType", {{u"astPrimary", 0}, {u"astShip", 1}, {u"astOther", 2}}, {}},
      {u"MaxTo", {{u"maxOne", 0}, {u"maxNoMax", 1}}, {}},
      {u"RecipientType", {{u"rtTo", 0}, {u"rtCC", 1}, {u"rtBCC", 2}}, {}},
  };
}

InterfaceDef libraryFile() {
  const TypeRef text = type(VT_BSTR);
  return {u"ILibraryFile",
          ILibraryFile::iid,
          InterfaceKind::Dual,
          {
              propGet(1, u"Abstract", text),
              propGet(2, u"CreateDate", type(VT_DATE)),
              propGet(3, u"Description", text),
              propGet(4, u"DirID", text),
              propGet(14, u"Downloaded", type(VT_BOOL)),
              propGet(15, u"DownloadError", text),
              propGet(5, u"ExpireDate", type(VT_DATE)),
              propGet(6, u"FileID", text),
              propGet(7, u"FileName", text),
              propGet(8, u"FileSize", type(VT_I4)),
              propGet(9, u"Flags", type(VT_I4)),
              propGet(10, u"Found", type(VT_BOOL)),
              propGet(13, u"FullyQualifiedPath", text),
              propGet(11, u"RevisionDate", type(VT_DATE)),
              propGet(12, u"Status", text),
          },
          u"Dispatch interface for LibraryFile Object"};
}

InterfaceDef libraryFiles() {
  return {u"ILibraryFiles",
          ILibraryFiles::iid,
          InterfaceKind::Dual,
          {
              propGet(1, u"Count", type(VT_I4)),
              propGet(DISPID_VALUE, u"Item", dispatchType(u"ILibraryFile"), {in(u"Index", VT_I4)}),
              hidden(propGet(DISPID_NEWENUM, u"_NewEnum", type(VT_UNKNOWN))),
              method(201, u"Clear"),
          },
          u"Dispatch interface for LibraryFiles Object"};
}

// ---- SalesLibrary and AddressLabels ----------------------------------------------

InterfaceDef salesLibrary() {
  const TypeRef text = type(VT_BSTR);
  std::vector<MemberDef> members{
      method(10, u"AddCookie", {in(u"Name", text), in(u"Value", text)}),
      method(11, u"ClearCookies"),
      method(1, u"CreateWindow"),
      method(13, u"DestroyWindow"),
      method(12, u"DownloadFilesFromWeb", {in(u"LibraryFiles", dispatchType(u"ILibraryFiles"))}),
      method(2, u"Show"),
      method(3, u"ShowModal", {}, enumType(u"ModalResult")),
  };
  auto property = [&](DISPID id, const char16_t* name, TypeRef t) {
    members.push_back(propGet(id, name, t));
    members.push_back(propPut(id, name, t));
  };
  property(4, u"ConnectionString", text);
  property(5, u"LibraryPath", text);
  property(6, u"OwnerWnd", type(VT_I4));
  property(7, u"Password", text);
  property(8, u"TransportType", enumType(u"TransportType"));
  property(9, u"UserID", text);
  return {u"ISalesLibrary", ISalesLibrary::iid, InterfaceKind::Dual, std::move(members),
          u"Dispatch interface for SalesLibrary Object"};
}

InterfaceDef salesLibraryEvents() {
  const TypeRef files = dispatchType(u"ILibraryFiles");
  return {u"ISalesLibraryEvents",
          DIID_ISalesLibraryEvents,
          InterfaceKind::DispatchOnly,
          {
              method(1, u"OnCancel"),
              method(kOnInsert, u"OnInsert", {in(u"LibraryFiles", files)}),
              method(4, u"OnWebDownloadStatus", {in(u"StatusText", VT_BSTR)}),
              method(5, u"OnWebDownloadComplete", {in(u"LibraryFiles", files)}),
              method(6, u"OnWebDownloadFailed", {in(u"Reason", VT_BSTR)}),
          },
          u"Events interface for SalesLibrary Object"};
}

InterfaceDef addressLabels() {
  const TypeRef text = type(VT_BSTR);
  const TypeRef integer = type(VT_I4);
  const TypeRef variant = type(VT_VARIANT);
  const auto TransportType = enumType(u"TransportType");
  std::vector<MemberDef> members{
      method(8, u"AddCookie", {in(u"Name", text), in(u"Value", text)}),
      method(9, u"ClearCookies"),
      method(10, u"CreateWindow"),
      method(1, u"DestroyWindow"),
      method(11, u"Show"),
      method(12, u"ShowModal", {}, enumType(u"ModalResult")),
  };
#define QDX_ADDRESSLABELS_PROPERTY_DEF(Name, id, T, t) \
  members.push_back(propGet(id, u## #Name, t));        \
  members.push_back(propPut(id, u## #Name, t));
  QDX_ADDRESSLABELS_PROPERTIES(QDX_ADDRESSLABELS_PROPERTY_DEF)
#undef QDX_ADDRESSLABELS_PROPERTY_DEF
  return {u"IAddressLabels", IAddressLabels::iid, InterfaceKind::Dual, std::move(members),
          u"Dispatch interface for AddressLabels Object"};
}

// OnRequestCrystalReport and OnRequestGroups are described for hosts but never raised.
InterfaceDef addressLabelsEvents() {
  const TypeRef text = type(VT_BSTR);
  const TypeRef variant = type(VT_VARIANT);
  return {
      u"IAddressLabelsEvents",
      DIID_IAddressLabelsEvents,
      InterfaceKind::DispatchOnly,
      {
          method(kOnPrint, u"OnPrint",
                 {in(u"ReportID", text), in(u"WhereSQL", text), in(u"SortFields", variant),
                  in(u"Report", variant), in(u"Params", variant)}),
          method(kOnRequestGroupInfoEx, u"OnRequestGroupInfoEx",
                 {in(u"GroupID", text), in(u"UseTableAliases", VT_BOOL), in(u"Params", variant)}),
          method(5, u"OnRequestCrystalReport",
                 {in(u"ReportID", text), in(u"WhereSQL", text), in(u"LeftMargin", VT_I4),
                  in(u"TopMargin", VT_I4), in(u"SortFields", variant),
                  in(u"RecordSelectionFormula", text), in(u"Report", variant),
                  in(u"Params", variant)}),
          method(7, u"OnRequestGroups",
                 {in(u"UserID", text), in(u"Groups", dispatchType(u"IMultidimensionalArray")),
                  in(u"Params", variant)}),
      },
      u"Events interface for AddressLabels Object"};
}

void addWindowObjectTypes(LibraryDef& library) {
  library.interfaces.push_back(salesLibrary());
  library.interfaces.push_back(salesLibraryEvents());
  library.interfaces.push_back(addressLabels());
  library.interfaces.push_back(addressLabelsEvents());
  library.coclasses.push_back(
      {u"SalesLibrary",
       CLSID_SalesLibrary,
       {{u"ISalesLibrary", kImplDefault}, {u"ISalesLibraryEvents", kImplDefault | kImplSource}},
       u"SalesLibrary Object",
       true});
  library.coclasses.push_back(
      {u"AddressLabels",
       CLSID_AddressLabels,
       {{u"IAddressLabels", kImplDefault}, {u"IAddressLabelsEvents", kImplDefault | kImplSource}},
       u"AddressLabels Object",
       true});
}

// ---- TemplateEditor ------------------------------------------------------------------

InterfaceDef templateEditor() {
  const TypeRef text = type(VT_BSTR);
  const TypeRef boolean = type(VT_BOOL);
  const TypeRef variant = type(VT_VARIANT);
  const auto OutputType = enumType(u"cOutputType");
  const auto EditMode = enumType(u"cEditMode");
  std::vector<MemberDef> members;
  auto property = [&](DISPID id, const char16_t* name, TypeRef t) {
    members.push_back(propGet(id, name, t));
    members.push_back(propPut(id, name, t));
  };
  property(12, u"OwnerWnd", type(VT_I4));
  members.push_back(method(1, u"CreateWindow"));
  members.push_back(method(6, u"DestroyWindow"));
  members.push_back(method(2, u"Show"));
  members.push_back(method(3, u"ShowModal", {}, enumType(u"ModalResult")));
  members.push_back(method(4, u"AddCookie", {in(u"Name", text), in(u"Value", text)}));
  members.push_back(method(5, u"ClearCookies"));
  property(7, u"AttachmentPath", text);
  property(8, u"ConnectionString", text);
  property(11, u"LibraryPath", text);
  property(13, u"Password", text);
  property(14, u"TransportType", enumType(u"TransportType"));
  property(15, u"UserID", text);
  property(16, u"UserName", text);
  property(24, u"Remote", variant);
  property(25, u"SiteCode", text);
  property(26, u"BaseKeyCode", text);
  property(32, u"EmailSystem", enumType(u"EmailSystem"));
  members.push_back(propGet(33, u"OutputType", OutputType));
  members.push_back(propGet(19, u"SelectedTemplatePluginID", text));
  members.push_back(propGet(20, u"SelectedTemplateName", text));
  members.push_back(propGet(21, u"SelectedTemplateOwner", text));
  members.push_back(propGet(22, u"SelectedTemplateIsPublic", boolean));
  members.push_back(propGet(23, u"SelectedTemplateFamily", text));
  members.push_back(method(17, u"EditDocumentByFileName",
                           {in(u"sFileName", text), in(u"EditMode", EditMode),
                            in(u"OutputType", OutputType), in(u"Params", variant)},
                           boolean));
  members.push_back(method(34, u"EditDocumentByEditInfo",
                           {byRef(u"EditInfo", VT_VARIANT), in(u"EditMode", EditMode),
                            in(u"OutputType", OutputType), in(u"Params", variant)},
                           boolean));
  members.push_back(method(18, u"CreateNewDocument",
                           {in(u"aName", text), in(u"aFamily", text), in(u"aOwnerID", text)},
                           text));
  property(27, u"ShowPreviewButton", boolean);
  property(28, u"ShowMailMergePreviewButton", boolean);
  property(29, u"BaseEMailPluginID", text);
  property(30, u"BaseFAXPluginID", text);
  property(31, u"BaseLetterPluginID", text);
  property(9, u"CurrentEntityID", text);
  property(10, u"CurrentEntityName", text);
  property(35, u"AllowSelectOnly", boolean);
  members.push_back(method(36, u"DisplayPreview", {in(u"FileName", text)}));
  property(37, u"ShowQDXMergeButton", boolean);
  members.push_back(method(38, u"EditDocumentByPluginID",
                           {in(u"PluginID", text), in(u"Mode", VT_I4), in(u"Params", variant)},
                           boolean));
  property(39, u"Manage", boolean);
  members.push_back(propGet(201, u"SelectedCacheFileName", text));
  property(202, u"CurrentEntityType", text);
  members.push_back(propGet(203, u"SelectedTemplateMainTable", text));
  property(204, u"ShowAllTemplates", boolean);
  return {u"ITemplateEditor", ITemplateEditor::iid, InterfaceKind::Dual, std::move(members),
          u"Dispatch interface for TemplateEditor Object"};
}

InterfaceDef templateEditorEvents() {
  namespace te = template_editor_events;
  const TypeRef text = type(VT_BSTR);
  const TypeRef variant = type(VT_VARIANT);
  return {
      u"ITemplateEditorEvents",
      DIID_ITemplateEditorEvents,
      InterfaceKind::DispatchOnly,
      {
          method(te::kOnTemplateSelected, u"OnTemplateSelected",
                 {in(u"Name", text), in(u"PluginID", text)}),
          method(te::kOnShowPreview, u"OnShowPreview",
                 {in(u"TempFileName", text), in(u"EntityID", text), in(u"Show", variant),
                  in(u"Params", variant)}),
          method(te::kOnRequestLeaders, u"OnRequestLeaders",
                 {in(u"UserID", text), in(u"Leaders", dispatchType(u"IMultidimensionalArray")),
                  in(u"Params", variant)}),
          method(te::kOnRequestRebuildSchema, u"OnRequestRebuildSchema", {in(u"Params", variant)}),
      },
      u"Events interface for TemplateEditor Object"};
}

void addTemplateEditorTypes(LibraryDef& library) {
  library.enums.push_back({u"cOutputType", {{u"cEMail", 0}, {u"cFAX", 1}, {u"cLetter", 2}}, {}});
  library.enums.push_back({u"cEditMode", {{u"idtEditBefore", 0}, {u"idtEditAfter", 1}}, {}});
  library.interfaces.push_back(templateEditor());
  library.interfaces.push_back(templateEditorEvents());
  library.coclasses.push_back(
      {u"TemplateEditor",
       CLSID_TemplateEditor,
       {{u"ITemplateEditor", kImplDefault}, {u"ITemplateEditorEvents", kImplDefault | kImplSource}},
       u"TemplateEditor Object",
       true});
}

// ---- MailMergeGUI ------------------------------------------------------------------
InterfaceDef modalDialog() {
  return {u"IModalDialog",
          IModalDialog::iid,
          InterfaceKind::Dual,
          {
              method(202, u"SetReturnValue", {in(u"Value", VT_BSTR)}),
              method(203, u"CloseDialog", {in(u"ModalResult", VT_I4)}),
          },
          u"Dispatch interface for the modal web dialog's page-script object"};
}

std::vector<EnumDef> mailMergeGUIEnumerations() {
  return {
      {u"MRUMenu", {{u"mmEmail", 0}, {u"mmFax", 1}, {u"mmLetter", 2}}, {}},
      {u"NameOrder", {{u"noFirstLast", 0}, {u"noLastFirst", 1}}, {}},
      {u"FormatSetting",
       {{u"fsCurrencyString", 0},   {u"fsCurrencyFormat", 1},
        {u"fsNegCurrFormat", 2},    {u"fsThousandSeparator", 3},
        {u"fsDecimalSeparator", 4}, {u"fsCurrencyDecimals", 5},
        {u"fsDateSeparator", 6},    {u"fsShortDateFormat", 7},
        {u"fsLongDateFormat", 8},   {u"fsTimeSeparator", 9},
        {u"fsTimeAMString", 10},    {u"fsTimePMString", 11},
        {u"fsShortTimeFormat", 12}, {u"fsLongTimeFormat", 13},
        {u"fsShortMonthNames", 14}, {u"fsLongMonthNames", 15},
        {u"fsShortDayNames", 16},   {u"fsLongDayNames", 17},
        {u"fsSysLocale", 18},       {u"fsTwoDigitYearCenturyWindow", 19},
        {u"fsListSeparator", 20}},
       {}},
      {u"UrlZone",
       {{u"uzLocalMachine", 0},
        {u"uzIntranet", 1},
        {u"uzTrusted", 2},
        {u"uzInternet", 3},
        {u"uzUntrusted", 4},
        {u"uzUnknown", 5}},
       {}},
  };
}

InterfaceDef mailMergeGUI() {
  const TypeRef text = type(VT_BSTR);
  const TypeRef integer = type(VT_I4);
  const TypeRef boolean = type(VT_BOOL);
  const TypeRef date = type(VT_DATE);
  const TypeRef variant = type(VT_VARIANT);
  const TypeRef menu = enumType(u"MRUMenu");
  auto optionalText = [](const char16_t* name) { return withDefault(name, VT_BSTR, Variant(u"")); };
  const ParamDef nameOrder{u"NameOrderValue", enumType(u"NameOrder"), kIn | kOptional | kHasDefault,
                           Variant(static_cast<LONG>(noFirstLast))};
  const std::vector<ParamDef> mruArguments{in(u"SiteCode", text), in(u"UserID", text),
                                           in(u"PluginID", text), in(u"Menu", menu),
                                           in(u"Params", variant)};
  std::vector<MemberDef> members{
      method(7, u"ConfirmMessage", {in(u"Caption", text), in(u"Message", text)},
             enumType(u"ModalResult")),
      method(5, u"GetWebWriteMenu",
             {in(u"SiteCode", text), in(u"UserID", text), in(u"MaxItems", integer),
              in(u"MainTable", text)},
             text),
      method(10, u"MRUItemExists", mruArguments, boolean),
      method(11, u"MRUPluginExists", mruArguments, boolean),
      method(9, u"ShowError", {in(u"Caption", text), in(u"Message", text)}),
      method(8, u"ShowMessage", {in(u"Caption", text), in(u"Message", text)}),
      method(
          6, u"WriteMRU",
          {in(u"SiteCode", text), in(u"UserID", text), in(u"Caption", text), in(u"MainTable", text),
           in(u"PluginID", text), in(u"Menu", menu), in(u"Params", variant)},
          boolean),
  };
  auto property = [&](DISPID id, const char16_t* name, TypeRef t) {
    members.push_back(propGet(id, name, t));
    members.push_back(propPut(id, name, t));
  };
  property(12, u"ConnectionString", text);
  property(14, u"Password", text);
  property(15, u"TransportType", enumType(u"TransportType"));
  property(18, u"UserID", text);
  members.push_back(method(201, u"SelectFolder",
                           {in(u"Caption", text), in(u"Title", text), in(u"Params", variant)},
                           boolean));
  members.push_back(
      method(202, u"GetFaxProviderOptions", {in(u"SelectedFaxProvider", text)}, text));
  property(203, u"RestrictMRUToMainTable", text);
  members.push_back(method(204, u"WriteEmail",
                           {in(u"MainTable", text), in(u"EntityID", text), optionalText(u"Subject"),
                            optionalText(u"Body"), nameOrder, optionalText(u"EmailField")}));
  members.push_back(method(205, u"GetPersonalDataPath", {}, text));
  members.push_back(method(206, u"GetFileSize", {in(u"path", text)}, type(VT_I8)));
  members.push_back(method(207, u"Debug", {in(u"Msg", text)}));
  members.push_back(method(209, u"GetNewMailMergeDocumentFileName", {in(u"UserID", text)}, text));
  members.push_back(method(208, u"Sleep", {in(u"MilliSeconds", integer)}));
  members.push_back(method(210, u"ProcessMessages"));
  members.push_back(method(211, u"GetTickCount", {}, integer));
  members.push_back(method(212, u"GetDefaultPrinterName", {}, text));
  members.push_back(method(213, u"GetDefaultProfileName", {}, text));
  members.push_back(method(214, u"DateTimeToStr", {in(u"DateTime", date)}, text));
  members.push_back(method(215, u"DateToISO", {in(u"DateTime", date)}, text));
  members.push_back(method(216, u"ISOToDate", {in(u"ISODateTime", text)}, date));
  members.push_back(method(217, u"AddCookie", {in(u"Name", text), in(u"Value", text)}));
  members.push_back(method(218, u"ClearCookies"));
  members.push_back(propPut(219, u"FaxProvider", text));
  members.push_back(method(
      220, u"ShowModalDialog",
      {in(u"Url", text), in(u"Width", integer), in(u"Height", integer), in(u"Params", variant)},
      integer));
  members.push_back(method(221, u"GetPrinterNameWithPort", {in(u"PrinterName", text)}, text));
  property(222, u"SalesProcessPath", text);
  members.push_back(
      method(223, u"GetFormatSetting", {in(u"Value", enumType(u"FormatSetting"))}, variant));
  members.push_back(propGet(224, u"SystemDefaultLangID", integer));
  members.push_back(propGet(225, u"SystemDefaultUILanguage", integer));
  members.push_back(propGet(226, u"ACP", integer));
  members.push_back(propGet(227, u"UserDefaultUILanguage", integer));
  members.push_back(propGet(228, u"UserDefaultLCID", integer));
  members.push_back(propGet(229, u"MajorVersion", integer));
  members.push_back(propGet(230, u"MinorVersion", integer));
  members.push_back(
      method(231, u"PivotCachesAdd",
             {in(u"Workbook", variant), in(u"PivotSourceName", text), in(u"PivotTableName", text)},
             variant));
  members.push_back(propGet(232, u"WorkAreaWidth", integer));
  members.push_back(propGet(233, u"WorkAreaHeight", integer));
  members.push_back(propGet(234, u"ProcessMajorVersion", integer));
  members.push_back(propGet(235, u"ProcessMinorVersion", integer));
  members.push_back(propGet(236, u"ProcessName", text));
  members.push_back(method(237, u"GetUrlZone", {in(u"Url", text)}, enumType(u"UrlZone")));
  members.push_back(method(238, u"LocalToUTC", {in(u"LocalDate", date)}, date));
  members.push_back(method(239, u"UTCToLocal", {in(u"UTCDate", date)}, date));
  members.push_back(propGet(240, u"CurrentTimeZone", text));
  members.push_back(method(241, u"GetExcelInternationalValue",
                           {in(u"ExcelApp", variant), in(u"EnumValue", integer)}, variant));
  members.push_back(method(
      242, u"WriteEmailEx",
      {in(u"Recipients", variant), optionalText(u"Subject"), optionalText(u"Body"), nameOrder}));
  members.push_back(propGet(243, u"OutlookIsAvailable", boolean));
  members.push_back(propGet(244, u"OutlookVersion", integer));
  return {u"IMailMergeGUI", IMailMergeGUI::iid, InterfaceKind::Dual, std::move(members),
          u"Dispatch interface for MailMergeGUI Object"};
}

std::vector<EnumDef> withMailMergeGUIEnumerations(std::vector<EnumDef> enums) {
  for (EnumDef& e : mailMergeGUIEnumerations()) enums.push_back(std::move(e));
  return enums;
}

// ---- The fax options and fax delivery-options windows ----------------------------

// The delivery values both fax interfaces carry, from BillingCode to DeliveryTime, each
// a get and a put, with their dispids (dispids from the first's BillingCode on).
void addDeliveryProperties(std::vector<MemberDef>& members, const DISPID (&ids)[11]) {
  const TypeRef text = type(VT_BSTR);
  const TypeRef date = type(VT_DATE);
  const std::pair<const char16_t*, TypeRef> properties[] = {
      {u"BillingCode", text},
      {u"ClientID", text},
      {u"Delivery", enumType(u"FaxDelivery")},
      {u"Keywords", text},
      {u"Number", text},
      {u"Priority", enumType(u"FaxPriority")},
      {u"SendSecure", type(VT_VARIANT)},
      {u"SendBy", text},
      {u"To_", text},
      {u"DeliveryDate", date},
      {u"DeliveryTime", date},
  };
  for (std::size_t i = 0; i < std::size(properties); ++i) {
    members.push_back(propGet(ids[i], properties[i].first, properties[i].second));
    members.push_back(propPut(ids[i], properties[i].first, properties[i].second));
  }
}

InterfaceDef faxDeliveryInfo() {
  const TypeRef text = type(VT_BSTR);
  std::vector<MemberDef> members;
  addDeliveryProperties(members, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12});
  members.push_back(method(10, u"AssignTo", {in(u"Dest", VT_VARIANT)}));
  members.push_back(method(13, u"ConCatDateTime", {in(u"ADeliveryDate", VT_DATE)}, text));
  members.push_back(method(14, u"DeliveryDateToString", {in(u"ADeliveryDate", VT_DATE)}, text));
  members.push_back(method(15, u"DeliveryTimeToString", {in(u"ADeliveryTime", VT_DATE)}, text));
  return {u"IIFaxDeliveryInfo", IIFaxDeliveryInfo::iid, InterfaceKind::Dual, std::move(members),
          u"Dispatch interface for IFaxDeliveryInfo Object"};
}

InterfaceDef faxDeliveryOptionsForm() {
  return {u"IFaxDeliveryOptionsForm",
          IFaxDeliveryOptionsForm::iid,
          InterfaceKind::Dual,
          {
              method(1, u"Show"),
              method(2, u"ShowModal", {}, enumType(u"ModalResult")),
              method(3, u"CreateWindow"),
              propGet(4, u"OwnerWnd", type(VT_I4)),
              propPut(4, u"OwnerWnd", type(VT_I4)),
              method(5, u"DestroyWindow"),
          },
          u"Dispatch interface for FaxDeliveryOptionsForm Object"};
}

InterfaceDef faxOptions() {
  const TypeRef text = type(VT_BSTR);
  std::vector<MemberDef> members{
      method(1, u"Show"),
      method(2, u"ShowModal", {}, enumType(u"ModalResult")),
      method(3, u"CreateWindow"),
      propGet(4, u"OwnerWnd", type(VT_I4)),
      propPut(4, u"OwnerWnd", type(VT_I4)),
      method(5, u"DestroyWindow"),
  };
  auto property = [&](DISPID id, const char16_t* name, TypeRef t) {
    members.push_back(propGet(id, name, t));
    members.push_back(propPut(id, name, t));
  };
  property(6, u"Subject", text);
  property(7, u"MessageText", text);
  property(8, u"CoverPage", text);
  property(9, u"FaxDeliveryInfo", dispatchType(u"IIFaxDeliveryInfo"));
  addDeliveryProperties(members, {10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21});
  members.push_back(method(23, u"ConCatDateTime",
                           {in(u"ADeliveryDate", VT_DATE), in(u"ADeliveryTime", VT_DATE)},
                           type(VT_DATE)));
  members.push_back(method(24, u"DeliveryDateToString", {in(u"ADeliveryDate", VT_DATE)}, text));
  members.push_back(method(25, u"DeliveryTimeToString", {in(u"ADeliveryTime", VT_DATE)}, text));
  property(12, u"UserID", text);
  property(201, u"FaxProvider", text);
  members.push_back(propGet(202, u"FaxJobOptions", text));
  return {u"IfFaxOptions", IfFaxOptions::iid, InterfaceKind::Dual, std::move(members),
          u"Dispatch interface for fFaxOptions Object"};
}

void addFaxOptionsTypes(LibraryDef& library) {
  library.enums.push_back(
      {u"FaxDelivery",
       {{u"afdASAP", 0}, {u"afdDateTime", 1}, {u"afdOffPeak", 2}, {u"afdHold", 3}},
       {}});
  library.enums.push_back(
      {u"FaxPriority", {{u"afpHigh", 0}, {u"afpNormal", 1}, {u"afpLow", 2}}, {}});
  library.interfaces.push_back(faxDeliveryInfo());
  library.interfaces.push_back(faxDeliveryOptionsForm());
  library.interfaces.push_back(faxOptions());
  library.coclasses.push_back({u"IFaxDeliveryInfo",
                               CLSID_IFaxDeliveryInfo,
                               {{u"IIFaxDeliveryInfo", kImplDefault}},
                               u"IFaxDeliveryInfo Object",
                               true});
  library.coclasses.push_back({u"FaxDeliveryOptionsForm",
                               CLSID_FaxDeliveryOptionsForm,
                               {{u"IFaxDeliveryOptionsForm", kImplDefault}},
                               u"FaxDeliveryOptionsForm Object",
                               true});
  library.coclasses.push_back({u"fFaxOptions",
                               CLSID_fFaxOptions,
                               {{u"IfFaxOptions", kImplDefault}},
                               u"fFaxOptions Object",
                               true});
}

// The page-script objects, and the three descriptions of script objects for tools.
void addPageScriptTypes(LibraryDef& library) {
  library.interfaces.push_back(
      {u"ICOM",
       ICOM::iid,
       InterfaceKind::Dual,
       {method(201, u"create", {in(u"ClassName", VT_BSTR)}, type(VT_DISPATCH)),
        method(203, u"hookEvents", {in(u"obj", VT_DISPATCH)}, type(VT_DISPATCH))},
       u"Dispatch interface for COM Object"});
  library.interfaces.push_back({u"IQdx",
                                IQdx::iid,
                                InterfaceKind::Dual,
                                {propGet(201, u"COM", dispatchType(u"ICOM")),
                                 method(203, u"getBuildInfo", {}, type(VT_BSTR))},
                                u"Dispatch interface for Qdx Object"});
  library.interfaces.push_back({u"IGlobalObject",
                                IID_IGlobalObject,
                                InterfaceKind::Dual,
                                {propGet(201, u"qdxmm", dispatchType(u"IQdx"))},
                                u"Dispatch interface for GlobalObject Object"});
  library.interfaces.push_back(
      {u"IComFactory",
       IID_IComFactory,
       InterfaceKind::Dual,
       {method(201, u"newActiveXObject", {in(u"ClassName", VT_BSTR)}, type(VT_DISPATCH))},
       u"Dispatch interface for ComFactory Object"});
  library.interfaces.push_back(
      {u"IEventHook",
       IID_IEventHook,
       InterfaceKind::Dual,
       {propGet(201, u"handler", type(VT_DISPATCH)), propPut(201, u"handler", type(VT_DISPATCH)),
        method(202, u"unhook"), propGet(203, u"object", type(VT_DISPATCH))},
       u"Dispatch interface for EventHook Object"});
  library.coclasses.push_back({u"Qdx", CLSID_Qdx, {{u"IQdx", kImplDefault}}, u"Qdx Object", true});
  library.coclasses.push_back({u"COM", CLSID_COM, {{u"ICOM", kImplDefault}}, u"COM Object", true});
  library.coclasses.push_back({u"GlobalObject",
                               CLSID_GlobalObject,
                               {{u"IGlobalObject", kImplDefault}},
                               u"GlobalObject Object",
                               true});
  library.coclasses.push_back({u"ComFactory",
                               CLSID_ComFactory,
                               {{u"IComFactory", kImplDefault}},
                               u"ComFactory Object",
                               true});
  library.coclasses.push_back(
      {u"EventHook", CLSID_EventHook, {{u"IEventHook", kImplDefault}}, u"EventHook Object", true});
}

// ---- MailMerge ------------------------------------------------------------------

InterfaceDef mailMerge() {
  const TypeRef text = type(VT_BSTR);
  const TypeRef integer = type(VT_I4);
  const TypeRef boolean = type(VT_BOOL);
  const auto EmailSystem = enumType(u"EmailSystem");
  const auto TransportType = enumType(u"TransportType");
  std::vector<MemberDef> members{
      method(17, u"AddCookie", {in(u"Name", text), in(u"Value", text)}),
      method(18, u"ClearCookies"),
      method(27, u"CreateDocument",
             {in(u"Type_", text), in(u"EntityID", text), in(u"EntityIDType", text),
              in(u"Template", text), in(u"Regarding", text), in(u"RecordHistory", boolean)},
             boolean),
      method(15, u"CreateWindow"),
      method(16, u"DestroyWindow"),
      method(1, u"Show"),
      method(2, u"ShowModal", {}, enumType(u"ModalResult")),
  };
#define QDX_MAILMERGE_PROPERTY_DEF(Name, id, T, t) \
  members.push_back(propGet(id, u## #Name, t));    \
  members.push_back(propPut(id, u## #Name, t));
  QDX_MAILMERGE_PROPERTIES(QDX_MAILMERGE_PROPERTY_DEF)
#undef QDX_MAILMERGE_PROPERTY_DEF
  return {u"IMailMerge", IMailMerge::iid, InterfaceKind::Dual, std::move(members),
          u"Dispatch interface for MailMerge Object"};
}

InterfaceDef mailMergeEvents() {
  const TypeRef text = type(VT_BSTR);
  const TypeRef integer = type(VT_I4);
  const TypeRef variant = type(VT_VARIANT);
  return {
      u"IMailMergeEvents",
      DIID_IMailMergeEvents,
      InterfaceKind::DispatchOnly,
      {
          method(kOnMerge, u"OnMerge", {byRef(u"QDXDocument", VT_VARIANT)}),
          method(kOnMergePreview, u"OnMergePreview",
                 {in(u"TempFileName", text), in(u"EntityID", text), in(u"Show", variant),
                  in(u"Params", variant)}),
          method(kOnRequestAddressBook, u"OnRequestAddressBook",
                 {in(u"UserID", text), in(u"OwnerWnd", integer),
                  in(u"Field", enumType(u"RecipientField")), byRef(u"Recipients", VT_VARIANT),
                  in(u"Params", variant)}),
          method(kOnRequestAlarmLeadInfo, u"OnRequestAlarmLeadInfo",
                 {in(u"UserID", text), in(u"ActivityType", enumType(u"ActivityType")),
                  in(u"Params", variant)}),
          method(kOnRequestCrystalReport, u"OnRequestCrystalReport",
                 {in(u"ReportID", text), in(u"WhereSQL", text), in(u"LeftMargin", integer),
                  in(u"TopMargin", integer), in(u"SortFields", variant),
                  in(u"RecordSelectionFormula", text), in(u"Report", variant),
                  in(u"Params", variant)}),
          method(kOnRequestGroupInfoEx, u"OnRequestGroupInfoEx",
                 {in(u"GroupID", text), in(u"UseTableAliases", VT_BOOL), in(u"Params", variant)}),
          method(kOnRequestGroups, u"OnRequestGroups",
                 {in(u"UserID", text), in(u"Groups", variant), in(u"Params", variant)}),
          method(kOnRequestLeaders, u"OnRequestLeaders",
                 {in(u"UserID", text), in(u"Leaders", variant), in(u"Params", variant)}),
          method(kOnRequestRebuildSchema, u"OnRequestRebuildSchema", {in(u"Params", variant)}),
      },
      u"Events interface for MailMerge Object"};
}

void addMailMergeTypes(LibraryDef& library) {
  library.enums.push_back(
      {u"EmailSystem",
       {{u"emailNone", 0}, {u"emailExchange", 1}, {u"emailOutlook", 2}, {u"emailQuendrel", 3}},
       {}});
  library.enums.push_back(
      {u"ActivityType", {{u"actMeeting", 0}, {u"actPhoneCall", 1}, {u"actToDo", 2}}, {}});
  library.enums.push_back({u"RecipientField", {{u"fieldCC", 0}, {u"fieldBCC", 1}}, {}});
  library.interfaces.push_back(mailMerge());
  library.interfaces.push_back(mailMergeEvents());
  library.coclasses.push_back(
      {u"MailMerge",
       CLSID_MailMerge,
       {{u"IMailMerge", kImplDefault}, {u"IMailMergeEvents", kImplDefault | kImplSource}},
       u"MailMerge Object",
       true});
}

// ---- EditMergedDocs ----------------------------------------------------------------

InterfaceDef editMergedDocs() {
  const TypeRef text = type(VT_BSTR);
  const TypeRef integer = type(VT_I4);
  const TypeRef variant = type(VT_VARIANT);
  const TypeRef dispatch = type(VT_DISPATCH);
  const auto TransportType = enumType(u"TransportType");
  const auto EmailSystem = enumType(u"EmailSystem");
  const auto cOutputType = enumType(u"cOutputType");
  const auto cOutputTo = enumType(u"cOutputTo");
  std::vector<MemberDef> members{
      method(3, u"CreateWindow"),
      method(7, u"DestroyWindow"),
      method(1, u"Show"),
      method(2, u"ShowModal", {}, enumType(u"ModalResult")),
  };
#define QDX_EDITMERGEDDOCS_PROPERTY_DEF(Name, id, T, t) \
  members.push_back(propGet(id, u## #Name, t));         \
  members.push_back(propPut(id, u## #Name, t));
  QDX_EDITMERGEDDOCS_PROPERTIES(QDX_EDITMERGEDDOCS_PROPERTY_DEF)
#undef QDX_EDITMERGEDDOCS_PROPERTY_DEF
  members.push_back(method(201, u"AddCookie", {in(u"Name", text), in(u"Value", text)}));
  members.push_back(method(202, u"ClearCookies"));
  return {u"IEditMergedDocs", IEditMergedDocs::iid, InterfaceKind::Dual, std::move(members),
          u"Dispatch interface for EditMergedDocs Object"};
}

// cOutputType comes with the TemplateEditor's types, added first.
void addEditMergedDocsTypes(LibraryDef& library) {
  library.enums.push_back(
      {u"cOutputTo", {{u"otPrint", 0}, {u"otFile", 1}, {u"otEmail", 2}, {u"otFax", 3}}, {}});
  library.interfaces.push_back(editMergedDocs());
  library.coclasses.push_back({u"EditMergedDocs",
                               CLSID_EditMergedDocs,
                               {{u"IEditMergedDocs", kImplDefault}},
                               u"EditMergedDocs Object",
                               true});
}

LibraryDef makeLibrary() {
  LibraryDef library{
      .name = u"QDXMMGUIW",
      .libid = LIBID_QDXMMGUIW,
      .major = 1,
      .minor = 0,
      .doc = {},
      .enums = withMailMergeGUIEnumerations(enumerations()),
      .interfaces = {multidimensionalArray(), progressDlg(), progressDlgEvents(), selectPrinter(),
                     selectAddressType(), recipient(), recipients(), selectName(),
                     selectEmailNames(), libraryFile(), libraryFiles(), mailMergeGUI(),
                     modalDialog()},
      .coclasses =
          {
              {u"MultidimensionalArray",
               CLSID_MultidimensionalArray,
               {{u"IMultidimensionalArray", kImplDefault}},
               u"MultidimensionalArray Object",
               true},
              {u"ProgressDlg",
               CLSID_ProgressDlg,
               {{u"IProgressDlg", kImplDefault},
                {u"IProgressDlgEvents", kImplDefault | kImplSource}},
               u"ProgressDlg Object",
               true},
              {u"SelectName",
               CLSID_SelectName,
               {{u"ISelectName", kImplDefault}},
               u"SelectName Object",
               true},
              {u"SelectEmailNames",
               CLSID_SelectEmailNames,
               {{u"ISelectEmailNames", kImplDefault}},
               u"SelectEmailNames Object",
               true},
              {u"SelectPrinter",
               CLSID_SelectPrinter,
               {{u"ISelectPrinter", kImplDefault}},
               u"SelectPrinter Object",
               true},
              {u"SelectAddressType",
               CLSID_SelectAddressType,
               {{u"ISelectAddressType", kImplDefault}},
               u"SelectAddressType Object",
               true},
              {u"LibraryFile",
               CLSID_LibraryFile,
               {{u"ILibraryFile", kImplDefault}},
               u"LibraryFile Object",
               true},
              {u"LibraryFiles",
               CLSID_LibraryFiles,
               {{u"ILibraryFiles", kImplDefault}},
               u"LibraryFiles Object",
               true},
              {u"MailMergeGUI",
               CLSID_MailMergeGUI,
               {{u"IMailMergeGUI", kImplDefault}},
               u"MailMergeGUI Object",
               true},
          },
  };
  addFaxOptionsTypes(library);
  addPageScriptTypes(library);
  addMailMergeTypes(library);
  addWindowObjectTypes(library);
  addTemplateEditorTypes(library);
  addEditMergedDocsTypes(library);
  return library;
}

}  // namespace

const LibraryDef& typeLibrary() {
  static const LibraryDef library = makeLibrary();
  return library;
}

}  // namespace qdx::guiw
