#include "platform/mail/server/mail_typelib.h"

#include "platform/com/server/variant_members.h"

namespace qdx::mail::server {

using namespace qdx::tlb;
using namespace qdx::tlb::variants;

namespace {

std::vector<MemberDef> mailItemMembers() {
  std::vector<MemberDef> m;
  DISPID id = 1;
  for (const char16_t* name : {u"Subject", u"Importance", u"Sensitivity", u"ReadReceiptRequested",
                               u"OriginatorDeliveryReportRequested", u"DeleteAfterSubmit",
                               u"SentOnBehalfOfName", u"Body", u"HTMLBody", u"BodyFormat"})
    both(m, id++, name);
  m.push_back(get(20, u"Attachments"));
  m.push_back(get(21, u"Recipients"));
  m.push_back(get(22, u"EntryID"));
  m.push_back(get(23, u"MAPIOBJECT"));
  m.push_back(call(24, u"Save"));
  m.push_back(call(25, u"Display", {u"Modal"}));
  m.push_back(get(26, u"Application"));
  m.push_back(get(27, u"OutlookVersion"));
  m.push_back(call(28, u"Delete"));
  return m;
}

}  // namespace

const LibraryDef& outlookTypeLibrary() {
  static const LibraryDef lib{
      .name = u"Outlook",
      .libid = LIBID_OutlookStandIn,
      .major = 9,
      .minor = 6,
      .doc = u"Outlook stand-in object library",
      .enums = {},
      .interfaces =
          {
              dispatch(u"_Application", IOlApplication::iid,
                       {call(1, u"GetNamespace", {u"Type"}), get(2, u"Inspectors"),
                        call(3, u"ActiveInspector"), call(4, u"ActiveExplorer"), call(5, u"Quit"),
                        get(6, u"Version")}),
              dispatch(u"_NameSpace", IOlNamespace::iid,
                       {call(1, u"Logon", {u"Profile", u"Password", u"ShowDialog", u"NewSession"}),
                        call(2, u"Logoff"), call(3, u"GetDefaultFolder", {u"FolderType"}),
                        call(4, u"GetItemFromID", {u"EntryIDItem", u"EntryIDStore"}),
                        get(5, u"MAPIOBJECT")}),
              dispatch(u"MAPIFolder", IOlFolder::iid,
                       {get(1, u"Items"), get(2, u"StoreID"), get(3, u"EntryID"),
                        get(4, u"MAPIOBJECT"), get(5, u"Name")}),
              dispatch(
                  u"_Items", IOlItems::iid,
                  {call(0, u"Item", {u"Index"}), get(1, u"Count"), call(2, u"Add", {u"Type"})}),
              dispatch(u"_MailItem", IOlMailItem::iid, mailItemMembers()),
              dispatch(u"Recipients", IOlRecipients::iid,
                       {call(0, u"Item", {u"Index"}), get(1, u"Count"), call(2, u"Add", {u"Name"}),
                        call(3, u"ResolveAll")}),
              dispatch(u"Recipient", IOlRecipient::iid,
                       {get(1, u"Type"), put(1, u"Type"), get(2, u"Name"), get(3, u"Address"),
                        get(4, u"Resolved")}),
              dispatch(u"Attachments", IOlAttachments::iid,
                       {call(0, u"Item", {u"Index"}), get(1, u"Count"),
                        call(2, u"Add", {u"Source", u"Type", u"Position", u"DisplayName"})}),
              dispatch(u"Attachment", IOlAttachment::iid,
                       {get(1, u"FileName"), get(2, u"Position")}),
              dispatch(u"_Inspectors", IOlInspectors::iid, {get(1, u"Count")}),
              dispatch(u"_Inspector", IOlInspector::iid, {get(1, u"CurrentItem")}),
          },
      .coclasses = {{u"Application",
                     CLSID_OutlookApplication,
                     {{u"_Application", kImplDefault}},
                     u"Outlook stand-in application"}},
  };
  return lib;
}

const LibraryDef& cdoTypeLibrary() {
  static const LibraryDef lib{
      .name = u"MAPI",
      .libid = LIBID_CdoStandIn,
      .major = 1,
      .minor = 21,
      .doc = u"CDO stand-in library",
      .enums = {},
      .interfaces =
          {
              dispatch(u"Session", ICdoSession::iid,
                       {call(1, u"Logon",
                             {u"ProfileName", u"ProfilePassword", u"ShowDialog", u"NewSession",
                              u"ParentWindow", u"NoMail", u"ProfileInfo"}),
                        call(2, u"Logoff"), get(3, u"Name"), get(4, u"Outbox")}),
              dispatch(u"Folder", ICdoFolder::iid, {get(1, u"Messages"), get(2, u"Name")}),
              dispatch(u"Messages", ICdoMessages::iid,
                       {call(0, u"Item", {u"Index"}), get(1, u"Count"),
                        call(2, u"Add", {u"Subject", u"Text", u"Type", u"Importance"})}),
              dispatch(u"Message", ICdoMessage::iid,
                       {get(1, u"Subject"), put(1, u"Subject"), get(2, u"Text"), put(2, u"Text"),
                        get(3, u"Attachments"), get(4, u"Recipients"),
                        call(5, u"Send", {u"SaveCopy", u"ShowDialog", u"ParentWindow"}),
                        call(6, u"Update", {u"MakePermanent", u"RefreshObject"})}),
              dispatch(
                  u"Attachments", ICdoAttachments::iid,
                  {get(1, u"Count"), call(2, u"Add", {u"Name", u"Position", u"Type", u"Source"})}),
              dispatch(
                  u"Recipients", ICdoRecipients::iid,
                  {get(1, u"Count"), call(2, u"Add", {u"Name", u"Address", u"Type", u"EntryID"})}),
              dispatch(u"Recipient", ICdoRecipient::iid,
                       {get(1, u"Name"), put(1, u"Name"), get(2, u"Address"), put(2, u"Address"),
                        get(3, u"Type"), put(3, u"Type")}),
          },
      .coclasses =
          {{u"Session", CLSID_CdoSession, {{u"Session", kImplDefault}}, u"CDO stand-in session"}},
  };
  return lib;
}

}  // namespace qdx::mail::server
