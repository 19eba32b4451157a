#include "typelibs/qdxfaxw.h"

namespace qdx::faxw {
namespace {

using namespace qdx::tlb;

MemberDef documented(MemberDef member, std::u16string doc) {
  member.doc = std::move(doc);
  return member;
}

// A read and write text property, both accessors carrying the same help string.
void textProperty(std::vector<MemberDef>& members, DISPID id, const char16_t* name,
                  std::u16string doc) {
  members.push_back(documented(propGet(id, name, type(VT_BSTR)), doc));
  members.push_back(documented(propPut(id, name, type(VT_BSTR)), std::move(doc)));
}

InterfaceDef faxProvider() {
  const TypeRef boolean = type(VT_BOOL);
  std::vector<MemberDef> m;
  textProperty(m, 1, u"AdminSettings",
               u"The administrator settings returned by the last ShowAdminSettings call.");
  m.push_back(documented(propGet(2, u"ApplicationConfigured", boolean),
                         u"True when the fax application is configured for use."));
  m.push_back(documented(propGet(3, u"ApplicationInstalled", boolean),
                         u"True when the fax application is installed."));
  m.push_back(documented(method(4, u"Connect"),
                         u"Connects to the fax system. Call it before sending faxes."));
  textProperty(m, 5, u"ConnectionString", u"The database connection string of the client.");
  m.push_back(documented(propGet(6, u"CoverPages", dispatchType(u"IFaxCoverPages")),
                         u"The cover pages that the provider offers."));
  m.push_back(
      documented(method(7, u"CreateDocument", {in(u"FileName", VT_BSTR)}, dispatchType(u"IFaxDoc")),
                 u"Creates a new fax document for the given file."));
  m.push_back(documented(propGet(8, u"Description", type(VT_BSTR)),
                         u"The description of the fax provider."));
  m.push_back(documented(method(9, u"Disconnect"),
                         u"Disconnects from the fax system after all faxes have been sent."));
  textProperty(m, 10, u"JobOptions", u"The job options XML that Send applies.");
  m.push_back(documented(method(11, u"Send", {in(u"FaxDoc", dispatchType(u"IFaxDoc"))}, boolean),
                         u"Sends a fax document made by CreateDocument. Returns True when the "
                         u"fax was handed over."));
  m.push_back(documented(method(12, u"Supports", {in(u"Option", enumType(u"FaxOption"))}, boolean),
                         u"Tells whether the provider offers the given feature."));
  m.push_back(documented(propGet(13, u"UI", dispatchType(u"IFaxUI")),
                         u"The user-interface object of the provider."));
  textProperty(m, 14, u"UserID", u"The user id of the current user.");
  textProperty(m, 15, u"UserSettings",
               u"The user settings returned by the last ShowUserSettings call.");
  return {u"IFaxProvider", IFaxProvider::iid, InterfaceKind::Dual, std::move(m),
          u"Dispatch interface for QDXFax Object"};
}

InterfaceDef faxDoc() {
  std::vector<MemberDef> m;
  const std::u16string coverDoc = u"The cover page to send with the fax; none for no cover page.";
  m.push_back(documented(propGet(1, u"CoverPage", dispatchType(u"IFaxCoverPage")), coverDoc));
  m.push_back(documented(propPut(1, u"CoverPage", dispatchType(u"IFaxCoverPage")), coverDoc));
#define QDX_FAXDOC_MEMBER(Name, Id) \
  textProperty(m, Id, u## #Name,    \
               Id > 200 ? std::u16string() : u"The " u## #Name u" of the fax document.");
  QDX_FAXDOC_TEXTS(QDX_FAXDOC_MEMBER)
#undef QDX_FAXDOC_MEMBER
  return {u"IFaxDoc", IFaxDoc::iid, InterfaceKind::Dual, std::move(m),
          u"Dispatch interface for FaxDoc Object"};
}

InterfaceDef faxCoverPages() {
  return {u"IFaxCoverPages",
          IFaxCoverPages::iid,
          InterfaceKind::Dual,
          {
              documented(propGet(1, u"Count", type(VT_I4)), u"The number of cover pages."),
              documented(propGet(0, u"Item", dispatchType(u"IFaxCoverPage"), {in(u"Index", VT_I4)}),
                         u"The cover page at a zero-based index."),
              documented(propGet(3, u"Sortable", type(VT_BOOL)),
                         u"True when the list may be sorted by Title before it is shown."),
              documented(propGet(4, u"Top", dispatchType(u"IFaxCoverPage")),
                         u"The cover page to show first, or none."),
          },
          u"Dispatch interface for FaxCoverPages Object"};
}

InterfaceDef faxCoverPage() {
  std::vector<MemberDef> m;
  const std::u16string editable = u"True when the cover page may be opened in the editor.";
  m.push_back(documented(propGet(1, u"Editable", type(VT_BOOL)), editable));
  m.push_back(documented(propPut(1, u"Editable", type(VT_BOOL)), editable));
  textProperty(m, 2, u"FileName", u"The full path of the cover-page file.");
  textProperty(m, 3, u"Identifier", u"The provider's unique identifier of the cover page.");
  textProperty(m, 4, u"Title", u"The title shown to the user.");
  return {u"IFaxCoverPage", IFaxCoverPage::iid, InterfaceKind::Dual, std::move(m),
          u"Dispatch interface for FaxCoverPage Object"};
}

InterfaceDef faxUI() {
  const TypeRef result = type(VT_I4);
  return {u"IFaxUI",
          IFaxUI::iid,
          InterfaceKind::Dual,
          {
              documented(method(1, u"EditCoverPage", {in(u"FileName", VT_BSTR)}),
                         u"Opens the cover page in the provider's cover-page editor."),
              documented(method(2, u"RunFaxApp"), u"Starts the fax application."),
              documented(method(3, u"RunFaxConfig"), u"Starts the fax configuration."),
              documented(method(4, u"ShowJobOptions",
                                {in(u"OwnerWnd", VT_I4), byRef(u"JobOptions", VT_BSTR)}, result),
                         u"Shows the job-options dialog. Returns its modal result; on OK "
                         u"JobOptions holds the new job options."),
              documented(method(5, u"ShowAdminSettings",
                                {in(u"OwnerWnd", VT_I4), byRef(u"AdminSettings", VT_BSTR)}, result),
                         u"Shows the administrator settings dialog."),
              documented(method(6, u"ShowUserSettings",
                                {in(u"OwnerWnd", VT_I4), in(u"AdminSettings", VT_BSTR),
                                 byRef(u"UserSettings", VT_BSTR)},
                                result),
                         u"Shows the user settings dialog."),
          },
          u"Dispatch interface for FaxUI Object"};
}

}  // namespace

const LibraryDef& typeLibrary() {
  static const LibraryDef lib{
      .name = u"QDXFaxW",
      .libid = LIBID_QDXFaxW,
      .major = 1,
      .minor = 0,
      .doc = u"Quendrel Fax Library - Web",
      .enums = {{u"FaxOption",
                 {{u"foCoverPages", foCoverPages},
                  {u"foEditCoverPage", foEditCoverPage},
                  {u"foRunFaxApp", foRunFaxApp},
                  {u"foRunFaxConfig", foRunFaxConfig},
                  {u"foShowJobOptions", foShowJobOptions},
                  {u"foShowAdminSettings", foShowAdminSettings},
                  {u"foShowUserSettings", foShowUserSettings}},
                 {}}},
      .interfaces = {faxProvider(), faxDoc(), faxCoverPages(), faxCoverPage(), faxUI()},
      .coclasses = {{u"FaxProvider",
                     CLSID_FaxProvider,
                     {{u"IFaxProvider", kImplDefault}},
                     u"QDXFax Object"}},
  };
  return lib;
}

}  // namespace qdx::faxw
