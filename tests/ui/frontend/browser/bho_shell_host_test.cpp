// The process kinds the browser helper tells apart, and which pages count as the
// web client's: a table of origins against pages, and the registry value.
#include "ui/frontend/browser/bho_shell_host.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"

namespace qdx {
namespace {

TEST(HostProcessKindTest, KnowsTheBrowsersAndTheShell) {
  const struct {
    const char* name;
    int kind;
  } cases[] = {
      {"iexplore.exe", kHostInternetExplorer},
      {"IEXPLORE.EXE", kHostInternetExplorer},
      {"qdxbrowser", kHostInternetExplorer},
      {"QdxBrowser", kHostInternetExplorer},
      {"explorer.exe", kHostWindowsExplorer},
      {"Explorer.EXE", kHostWindowsExplorer},
      {"iexplore", kHostOther},
      {"qdxhost", kHostOther},
      {"", kHostOther},
  };
  for (const auto& c : cases) EXPECT_EQ(HostProcessKindOf(c.name), c.kind) << c.name;
  // The test program itself is no browser.
  EXPECT_EQ(HostProcessKind(), kHostOther);
}

TEST(WebClientOriginTest, AdmitsOnlyListedSchemeHostAndPort) {
  const QString listed =
      "http://crm.example.com; https://Web.Example.org:8443/;http://127.0.0.1:5000";
  const struct {
    const char* origins;
    const char* page;
    bool admitted;
  } cases[] = {
      {"", "http://crm.example.com/", false},
      {";;", "http://crm.example.com/", false},
      {nullptr, "http://crm.example.com/webclient/index.html", true},
      {nullptr, "HTTP://CRM.EXAMPLE.COM:80/a", true},
      {nullptr, "https://crm.example.com/", false},
      {nullptr, "http://crm.example.com:8080/", false},
      {nullptr, "http://evil.example.com/", false},
      {nullptr, "http://crm.example.com.evil.net/", false},
      {nullptr, "https://web.example.org:8443/pages/webclient.html", true},
      {nullptr, "https://web.example.org/", false},
      {nullptr, "http://127.0.0.1:5000/pages/webclient.html", true},
      {nullptr, "http://127.0.0.1:5001/", false},
      {nullptr, "file:///tmp/page.html", false},
      {nullptr, "about:blank", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OriginListed(c.origins ? QString(c.origins) : listed, QUrl(c.page)), c.admitted)
        << (c.origins ? c.origins : "listed") << " " << c.page;
}

TEST(WebClientOriginTest, ReadsTheMachineSetting) {
  const QUrl page("http://127.0.0.1:5000/pages/webclient.html");
  EXPECT_FALSE(IsWebClientOrigin(page));
  RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"Software\\Quendrel\\MailMerge")
      .writeString(u"WebClientOrigins", u"http://127.0.0.1:5000");
  EXPECT_TRUE(IsWebClientOrigin(page));
  EXPECT_FALSE(IsWebClientOrigin(QUrl("http://127.0.0.1:5002/")));
  RegKey::openOrThrow(HKEY_LOCAL_MACHINE, u"Software\\Quendrel\\MailMerge", KEY_ALL_ACCESS)
      .deleteValue(u"WebClientOrigins");
}

}  // namespace
}  // namespace qdx
