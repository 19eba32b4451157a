#include "platform/com/server/variant_members.h"
#include "platform/fax/server/fax_standin.h"

namespace qdx::fax::standin {
namespace {

using namespace qdx::tlb;
using namespace qdx::tlb::variants;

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
  m.push_back(get(id++, u"Application"));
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
    both(m, id++, name);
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
                     dispatch(
                         u"ICoverPageDatabase", ICoverPageDatabase::iid,
                         {get(1, u"Application"), get(2, u"Count"), call(3, u"Item", {u"Index"})}),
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
