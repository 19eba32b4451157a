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

}  // namespace

const LibraryDef& typeLibrary() {
  static const LibraryDef library{
      .name = u"QDXMMGUIW",
      .libid = LIBID_QDXMMGUIW,
      .major = 1,
      .minor = 0,
      .doc = {},
      .enums = enumerations(),
      .interfaces = {multidimensionalArray(), progressDlg(), progressDlgEvents(), selectPrinter(),
                     selectAddressType(), recipient(), recipients(), selectName(),
                     selectEmailNames(), libraryFile(), libraryFiles(), modalDialog()},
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
          },
  };
  return library;
}

}  // namespace qdx::guiw
