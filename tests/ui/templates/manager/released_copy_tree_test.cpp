// A template released through qdxwebserver shows up in the template tree of the users
// it was released to, and only theirs.
#include <QTreeWidget>

#include "platform/base/unicode.h"
#include "platform/http/xmlhttp.h"
#include "platform/registry/registry.h"
#include "shared/cookies.h"
#include "tests/ui/templates/templates_fixture.h"
#include "ui/templates/manager/form_templates.h"

namespace qdx {
namespace {

class ReleasedCopyTree : public test::TemplatesData {
 protected:
  static void SetUpTestSuite() {
    TemplatesData::SetUpTestSuite();
    s_admin = new test::WebServerProcess;
    s_admin->start(crmdb::connectionStringFor(*s_file), "none", {"--session-user", "ADMIN"});
  }
  static void TearDownTestSuite() {
    delete s_admin;
    s_admin = nullptr;
    TemplatesData::TearDownTestSuite();
  }

  // The share dialog's request, as the administrator sends it.
  static long release(const std::string& body) {
    http::XMLHTTPRequest request;
    request.open(u"POST", s_admin->url("?method=ReleaseTemplate"));
    request.setRequestHeader(u"Content-Type", u"application/x-www-form-urlencoded");
    AddCookies(sessionCookies(), [&](const std::string& name, const std::string& value) {
      request.setRequestHeader(utf8ToUtf16(name), utf8ToUtf16(value));
    });
    request.send(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(body.data()),
                                               body.size()));
    return request.status();
  }

  // The texts of the template nodes of a user's tree.
  static std::vector<std::string> templatesOf(const std::u16string& user) {
    TFormTemplates form;
    form.TransportType = ttHTTP;
    form.ConnectionString = s_server->url();
    form.Cookies = sessionCookies();
    form.UserID = user;
    form.ConfigureManagers();
    form.ShowAllTemplates = true;
    form.CurrentEntityType = u"contact";
    form.BuildTemplateTree();
    std::vector<std::string> out;
    QTreeWidget& tree = *form.Tree();
    for (int r = 0; r < tree.topLevelItemCount(); ++r)
      for (int f = 0; f < tree.topLevelItem(r)->childCount(); ++f)
        for (int t = 0; t < tree.topLevelItem(r)->child(f)->childCount(); ++t) {
          const std::string text = tree.topLevelItem(r)->child(f)->child(t)->text(0).toStdString();
          out.push_back(text.substr(0, text.find("     ")));
        }
    return out;
  }

  static bool has(const std::vector<std::string>& nodes, const std::string& text) {
    return std::find(nodes.begin(), nodes.end(), text) != nodes.end();
  }

  static inline test::WebServerProcess* s_admin = nullptr;
};

TEST_F(ReleasedCopyTree, TeamAndUserCopiesReachTheirMembersOnly) {
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge")
      .writeDword(u"DoNotDisplayDuplicatePublicTemplates", 0);
  const std::string id = utf16ToUtf8(
      scalar(u"SELECT PLUGINID FROM PLUGIN WHERE TYPE = 25 AND NAME = 'Contact E-mail'"));
  // Not yet released: no one but its owner has it.
  EXPECT_FALSE(has(templatesOf(u"UQDX10000003"), "Contact E-mail [Group: Midwest]"));
  // To the team Midwest (Lee and Sam) and to Pat's own code.
  ASSERT_EQ(release("PluginId=" + id + "&SecCodeIds=SYST00000003%2cFQDX10000003"), 200);
  const auto sam = templatesOf(u"UQDX10000003");
  EXPECT_TRUE(has(sam, "Contact E-mail [Group: Midwest]"));
  EXPECT_FALSE(has(sam, "Contact E-mail [User: Pat Moreno]"));
  const auto pat = templatesOf(u"UQDX10000002");
  EXPECT_FALSE(has(pat, "Contact E-mail [Group: Midwest]"));
  EXPECT_TRUE(has(pat, "Contact E-mail [User: Pat Moreno]"));
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge")
      .deleteValue(u"DoNotDisplayDuplicatePublicTemplates");
}

}  // namespace
}  // namespace qdx
