#include "platform/fax/server/fax_standin.h"

namespace qdx::fax::standin {
namespace {

using namespace qdx::tlb;

TypeRef var() {
  return type(VT_VARIANT);
}

MemberDef call(DISPID id, const char16_t* name, std::initializer_list<const char16_t*> names = {}) {
  std::vector<ParamDef> params;
  for (const char16_t* n : names) params.push_back(optional(n));
  return method(id, name, std::move(params), var());
}

InterfaceDef dispatch(const char16_t* name, const IID& iid, std::vector<MemberDef> members) {
  return InterfaceDef{name, iid, InterfaceKind::DispatchOnly, std::move(members), {}, false};
}

InterfaceDef sdkSend() {
  std::vector<MemberDef> m;
  DISPID id = 1;
  for (const char16_t* name : {u"EnableBillingCodeKeyWords",
                               u"SetBillingCode",
                               u"SetKeywords",
                               u"SetDeviceName",
                               u"SetDate",
                               u"SetTime",
                               u"SetOffPeak",
                               u"SetHold",
                               u"SetPriority",
                               u"SetCoverText",
                               u"SetQuickCover",
                               u"SetCoverPage",
                               u"SetUseCover",
                               u"AddAttachmentFile",
                               u"SetCompany",
                               u"SetSubject",
                               u"SetTo",
                               u"SetAreaCode",
                               u"SetNumber",
                               u"SetCountryCode",
                               u"ShowCallProgess",
                               u"ShowSendScreen",
                               u"Send"})
    m.push_back(call(id++, name, {u"Value"}));
  for (const char16_t* name :
       {u"LeaveRunning", u"AddRecipient", u"GetLastError", u"Cancel", u"Done", u"GetDeviceList"})
    m.push_back(call(id++, name));
  m.push_back(propGet(id++, u"Application", var()));
  return dispatch(u"ISdkSend", ISdkSend::iid, std::move(m));
}

// The fax service document's properties, each with get and put.
constexpr const char16_t* kServiceDocProperties[] = {u"EmailAddress",
                                                     u"FaxNumber",
                                                     u"RecipientAddress",
                                                     u"RecipientCity",
                                                     u"RecipientCompany",
                                                     u"RecipientCountry",
                                                     u"RecipientDepartment",
                                                     u"RecipientHomePhone",
                                                     u"RecipientName",
                                                     u"RecipientOffice",
                                                     u"RecipientOfficePhone",
                                                     u"RecipientState",
                                                     u"RecipientTitle",
                                                     u"RecipientZip",
                                                     u"SenderAddress",
                                                     u"SenderCompany",
                                                     u"SenderDepartment",
                                                     u"SenderFax",
                                                     u"SenderHomePhone",
                                                     u"SenderName",
                                                     u"SenderOffice",
                                                     u"SenderOfficePhone",
                                                     u"SenderTitle",
                                                     u"DisplayName",
                                                     u"SendCoverpage",
                                                     u"CoverpageName",
                                                     u"CoverpageSubject",
                                                     u"CoverpageNote",
                                                     u"BillingCode",
                                                     u"DiscountSend",
                                                     u"FileName"};

InterfaceDef serviceDoc() {
  std::vector<MemberDef> m;
  DISPID id = 1;
  for (const char16_t* name : kServiceDocProperties) {
    m.push_back(propGet(id, name, var()));
    m.push_back(propPut(id, name, var()));
    ++id;
  }
  m.push_back(call(id, u"Send"));
  return dispatch(u"IFaxServiceDoc", IFaxServiceDoc::iid, std::move(m));
}

}  // namespace

const tlb::LibraryDef& faxStandInLibrary() {
  static const LibraryDef lib{
      .name = u"FaxStandIn",
      .libid = LIBID_FaxStandIn,
      .major = 1,
      .minor = 0,
      .doc = u"Fax stand-in automation server",
      .enums = {},
      .interfaces = {sdkSend(),
                     dispatch(u"IWinFaxApplication", IWinFaxApplication::iid,
                              {call(1, u"LeaveRunning", {u"Value"}), call(2, u"GetDeviceList")}),
                     dispatch(u"ICoverPageDatabase", ICoverPageDatabase::iid,
                              {propGet(1, u"Application", var()), propGet(2, u"Count", var()),
                               call(3, u"Item", {u"Index"})}),
                     dispatch(u"ICoverPageItem", ICoverPageItem::iid,
                              {call(1, u"GetFileName"), call(2, u"GetDescription")}),
                     dispatch(u"IFaxServer", IFaxServer::iid,
                              {call(1, u"Connect", {u"ServerName"}), call(2, u"Disconnect"),
                               call(3, u"CreateDocument", {u"FileName"})}),
                     serviceDoc()},
      .coclasses = {{u"SDKSend", CLSID_SdkSend, {{u"ISdkSend", kImplDefault}}, u"SDKSend"},
                    {u"CoverPages",
                     CLSID_CoverPageDatabase,
                     {{u"ICoverPageDatabase", kImplDefault}},
                     u"CoverPages"},
                    {u"FaxServer", CLSID_FaxServer, {{u"IFaxServer", kImplDefault}}, u"FaxServer"}},
  };
  return lib;
}

}  // namespace qdx::fax::standin
