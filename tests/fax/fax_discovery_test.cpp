#include <gtest/gtest.h>

#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "platform/win/process.h"
#include "tests/common/test_support.h"
#include "tests/fax/fax_fixture.h"
#include "ui/framework/fax_providers.h"

namespace qdx::fax::test {
namespace {

constexpr char kService[] = "{E0CBB0DC-5568-41C8-86E7-392441DAA199}";
constexpr char kWinFax[] = "{078DD899-3083-435B-9FAE-802431BE52C1}";

using FaxDiscovery = FaxFixture;

TEST_F(FaxDiscovery, FindsBothRegisteredProvidersAndOffersThemSorted) {
  const TQDXFaxProviders registered;
  ASSERT_EQ(registered.Count(), 2u);
  for (std::size_t i = 0; i < registered.Count(); ++i) {
    const TQDXFaxProvider& p = registered.GetItem(i);
    EXPECT_TRUE(p.ClassID == faxw::CLSID_FaxProvider || p.ClassID == winFaxClsid());
    EXPECT_FALSE(p.InprocServer32.empty());
    EXPECT_FALSE(p.ProgID.empty());
  }

  TFaxUserOptions options;
  options.LoadProviders("{078dd899-3083-435b-9fae-802431be52c1}");
  EXPECT_EQ(options.GetHTML(),
            utf8ToUtf16(std::string("<option value=\"") + kService +
                        "\">Microsoft Fax Service (Quendrel - Web)</option>\r\n<option value=\"" +
                        kWinFax + "\" selected=\"true\">WinFax (Quendrel - Web)</option>"));

  options.LoadProviders("");
  EXPECT_TRUE(options.FindByClassID("{e0cbb0dc-5568-41c8-86e7-392441daa199}")->Selected);
  EXPECT_FALSE(options.FindByClassID(kWinFax)->Selected);
}

TEST_F(FaxDiscovery, ProvidersThatAreNotReadyAreLeftOutButInTheAdministratorProgram) {
  // WinFax without a configured modem is installed but not configured.
  RegKey software;
  ASSERT_EQ(software.open(HKEY_LOCAL_MACHINE, u"", KEY_ALL_ACCESS), ERROR_SUCCESS);
  software.deleteTree(u"SOFTWARE\\Delrina\\CommSuite");
  TFaxUserOptions options;
  options.LoadProviders(kWinFax);
  ASSERT_EQ(options.Count(), 1u);
  EXPECT_EQ(options.GetItem(0).ClassID, kService);
  // The chosen provider does not qualify, and the default is not chosen in its place.
  EXPECT_FALSE(options.GetItem(0).Selected);

  overrideCommandLine({u"/opt/crm/Admin.exe"});
  options.LoadProviders("");
  overrideCommandLine({});
  EXPECT_EQ(options.Count(), 2u);
  EXPECT_NE(options.FindByClassID(kWinFax), nullptr);
}

TEST(FaxDiscoveryWithoutProviders, OffersTheFaxServiceAlone) {
  TFaxUserOptions options;
  EXPECT_EQ(options.GetHTML(),
            utf8ToUtf16(std::string("<option value=\"") + kService +
                        "\" selected=\"true\">Microsoft Fax Service (Quendrel - Web)</option>"));
  options.LoadProviders("");
  ASSERT_EQ(options.Count(), 1u);
  EXPECT_TRUE(options.GetItem(0).Selected);

  TFaxUserOption& odd = options.Add();
  odd.ClassID = "{x}\"><script>";
  // A provider's own name in any script reaches the page whole.
  odd.Description = u"a \"quoted\" <b> & co \u0424\u0430\u043A\u0441 \u4F20\u771F";
  EXPECT_EQ(odd.HTML(),
            u"<option value=\"{x}&quot;&gt;&lt;script&gt;\">a &quot;quoted&quot; &lt;b&gt; &amp; "
            u"co \u0424\u0430\u043A\u0441 \u4F20\u771F</option>");
  options.Sort(true);
  EXPECT_EQ(options.GetItem(0).ClassID, "{x}\"><script>");
}

TEST_F(FaxDiscovery, TheProbeAsksTheProviderOnce) {
  SetFaxProviderClassID(winFaxClsid());
  EXPECT_TRUE(FaxProviderInstalled());
  EXPECT_TRUE(FaxProviderConfigured());
  EXPECT_EQ(FaxProviderDescription(), u"WinFax (Quendrel - Web)");
  EXPECT_EQ(FaxProviderProgID(), "QDXWinFaxW.WinFaxProvider");
  // The cached answers stay those of the provider probed first.
  SetFaxProviderClassID(GUID_NULL);
  EXPECT_TRUE(FaxProviderInstalled());
}

}  // namespace
}  // namespace qdx::fax::test
