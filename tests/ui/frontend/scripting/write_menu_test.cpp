// The Write-menu members as page script calls them: the menu, recording a used
// template, and the two checks of a list entry, with a real `Params` bag of the engine
// library and the object's data manager over both transports of the sample database.
#include "ui/frontend/scripting/write_menu.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "shared/host_request.h"
#include "shared/params_util.h"
#include "tests/ui/templates/templates_fixture.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/fax_providers.h"
#include "ui/frontend/scripting/mru_data.h"

namespace qdx {
namespace {

using test::Transport;

constexpr char16_t kLetterKey[] = u"Software\\Quendrel\\MailMerge\\Users\\ADMIN\\WriteMenu\\Letter";
constexpr char16_t kEmailKey[] =
    u"Software\\Quendrel\\MailMerge\\SITE\\Users\\ADMIN\\WriteMenu\\Email";

class WriteMenuMembers : public test::TemplatesData {
 protected:
  void SetUp() override {
    TemplatesData::SetUp();
    forgetLists();
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"), S_OK);
    SetFaxProviderClassID(CLSID_WindowsFaxProvider);
  }
  void TearDown() override {
    TMMDataMgr().SetbConnectionLost(false);
    forgetLists();
    TemplatesData::TearDown();
  }
  // The lists live in the registry and, once loaded, in the process's one store: each
  // case starts without the lists an earlier one wrote.
  static void forgetLists() {
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge");
    MailMergeMRUData() = TMailMergeMRUData();
  }

  // A bag holding the named values, as the host makes one.
  static Variant bag(std::initializer_list<const char16_t*> names = {u"Error", u"Success"}) {
    ComPtr<enginew::IParams> params = CoParamsCreate();
    for (const char16_t* name : names) {
      ComPtr<enginew::IParam> added;
      EXPECT_EQ(params->AddNameValuePair(Bstr(name).get(), Variant(), added.put()), S_OK);
    }
    return Variant(static_cast<IDispatch*>(params.get()));
  }
  static Variant value(const Variant& params, const char16_t* name) {
    Variant found;
    uParamsUtil::TryGetParamValue(params, name, found, true);
    return found;
  }

  static std::shared_ptr<TMMDataMgr> manager(Transport transport) {
    auto m = std::make_shared<TMMDataMgr>();
    if (transport == Transport::Native) {
      m->SetTransportType(ttNative);
      m->SetConnectionStr(crmdb::connectionStringFor(*s_file));
    } else {
      m->SetTransportType(ttHTTP);
      m->SetConnectionStr(s_server->url());
      const TCookies cookies = sessionCookies();
      m->SetCookies(&cookies);
    }
    return m;
  }

  // The object's information box, through the prompt hook.
  static void showMessage(const WideString& caption, const WideString& message) {
    MessageBeep(MB_ICONINFORMATION);
    MessageBoxW(nullptr, message.c_str(), caption.c_str(), MB_ICONINFORMATION | MB_OK);
  }
  static std::vector<std::u16string> captions() {
    std::vector<std::u16string> texts;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox) texts.push_back(p.caption + u": " + p.text);
    return texts;
  }

  static std::u16string pluginID(const char16_t* where) {
    return scalar(std::u16string(u"SELECT PLUGINID FROM PLUGIN WHERE ") + where);
  }

  static bool write(const char16_t* site, const char16_t* user, const char16_t* caption,
                    const std::u16string& id, LONG menu, const Variant& params = bag()) {
    return write_menu::WriteMRU(site, user, caption, u"CONTACT", id, menu, params);
  }

  static std::vector<std::u16string> stored(const std::u16string& key) {
    std::vector<std::u16string> entries;
    RegKey k;
    if (k.open(HKEY_CURRENT_USER, key) != ERROR_SUCCESS) return entries;
    for (const std::u16string& name : k.valueNames()) {
      const auto fields = mru_detail::SplitCommaText(k.readString(name).value_or(u""));
      entries.push_back(fields.at(0) + u"|" + fields.at(1) + u"|" + fields.at(3));
    }
    return entries;
  }

  ComApartment m_sta;
};

TEST_F(WriteMenuMembers, AWrittenTemplateAppearsInTheMenuAndTheRegistry) {
  const std::u16string id = pluginID(u"NAME = 'Contact Letter'");
  ASSERT_TRUE(write(u"", u"ADMIN", u"Contact Letter", id, mmLetter));
  EXPECT_EQ(stored(kLetterKey), std::vector<std::u16string>{u"Contact Letter|" + id + u"|0"});
  RegKey key = RegKey::openOrThrow(HKEY_CURRENT_USER, kLetterKey);
  EXPECT_TRUE(std::regex_match(utf16ToUtf8(*key.readString(u"0")),
                               std::regex("\"Contact Letter\",\"[^\"]+\",\"\\d{8} "
                                          "\\d\\d:\\d\\d:\\d\\d\",\"0\",\"CONTACT\"")));
  const std::u16string xml = write_menu::GetWebWriteMenu(u"", u"ADMIN", 5, u"");
  EXPECT_NE(xml.find(u"Caption=\"Contact Letter\" PluginID=\"" + id + u"\" MenuID=\"410\""),
            std::u16string::npos);
  EXPECT_NE(xml.find(u"MenuID=\"501\" Count=\"3\""), std::u16string::npos);
}

TEST_F(WriteMenuMembers, ASecondWriteOfAnIDInOtherCaseUpdatesItsEntry) {
  ASSERT_TRUE(write(u"SITE", u"ADMIN", u"First", u"ABC123", mmEmail));
  ASSERT_TRUE(write(u"SITE", u"ADMIN", u"Other", u"XYZ", mmEmail));
  ASSERT_TRUE(write(u"SITE", u"ADMIN", u"Renamed", u"abc123", mmEmail));
  EXPECT_EQ(stored(kEmailKey), (std::vector<std::u16string>{u"Other|XYZ|1", u"Renamed|abc123|2"}));
}

TEST_F(WriteMenuMembers, SixWritesKeepTheNewestFiveInCaptionOrder) {
  const char16_t* names[] = {u"f", u"c", u"a", u"e", u"b", u"d"};
  for (const char16_t* name : names) ASSERT_TRUE(write(u"SITE", u"ADMIN", name, name, mmEmail));
  EXPECT_EQ(stored(kEmailKey),
            (std::vector<std::u16string>{u"a|a|2", u"b|b|4", u"c|c|1", u"d|d|5", u"e|e|3"}));
}

TEST_F(WriteMenuMembers, ACaptionWithDoubleQuotesSurvivesTheNextLoad) {
  ASSERT_TRUE(write(u"", u"ADMIN", u"The \"new\" offer, 2026", u"Q1", mmLetter));
  ASSERT_TRUE(write(u"", u"ADMIN", u"Plain", u"Q2", mmLetter));
  EXPECT_EQ(stored(kLetterKey),
            (std::vector<std::u16string>{u"Plain|Q2|1", u"The \"new\" offer, 2026|Q1|0"}));
}

TEST_F(WriteMenuMembers, FailuresGiveTheDefaultMenuOrAnError) {
  const std::u16string defaultXml = DefaultWriteMenuXml();
  EXPECT_EQ(write_menu::GetWebWriteMenu(u"", u"ADMIN", 11, u""), defaultXml);
  EXPECT_EQ(write_menu::GetWebWriteMenu(u"", u"", 5, u""), defaultXml);
  EXPECT_EQ(write_menu::GetWebWriteMenu(u"A\\B", u"ADMIN", 5, u""), defaultXml);

  const Variant params = bag();
  EXPECT_FALSE(write(u"", u"ADMIN\\..\\OTHER", u"x", u"P", mmLetter, params));
  EXPECT_EQ(value(params, u"Error").toString(), ansiToWide(mru_msg::kBadKeyPart));

  RegKey::createOrThrow(HKEY_CURRENT_USER, kLetterKey)
      .writeString(u"0", u"\"a\",\"b\",\"20261201 10:00:00\",\"1\",\"LEAD\",\"x\"");
  EXPECT_EQ(write_menu::GetWebWriteMenu(u"", u"ADMIN", 5, u""), defaultXml);
  EXPECT_FALSE(write(u"", u"ADMIN", u"x", u"P", mmLetter, params));
  EXPECT_EQ(value(params, u"Error").toString(), ansiToWide(mru_msg::kBadCount));

  // A bag without "Error" fails the call itself.
  EXPECT_THROW(write(u"", u"ADMIN", u"x", u"P", mmLetter, bag({u"Success"})), std::exception);
  EXPECT_THROW(write_menu::MRUItemExists(u"", u"ADMIN", u"P", mmLetter, bag({u"Error"})),
               std::exception);
}

TEST_F(WriteMenuMembers, ChecksAnswerForTheUserAskedAboutNotTheOneLoadedLast) {
  ASSERT_TRUE(write(u"", u"OTHER", u"Other's", u"O1", mmLetter));
  ASSERT_TRUE(write(u"", u"ADMIN", u"Mine", u"M1", mmLetter));
  // The store now holds ADMIN's lists; OTHER's come from the registry.
  const Variant params = bag();
  EXPECT_TRUE(write_menu::MRUItemExists(u"", u"OTHER", u"o1", mmLetter, params));
  EXPECT_EQ(value(params, u"Success").toBool(), true);
  EXPECT_FALSE(write_menu::MRUItemExists(u"", u"OTHER", u"M1", mmLetter, params));
  EXPECT_FALSE(write_menu::MRUItemExists(u"", u"OTHER", u"O1", mmEmail, params));
  EXPECT_FALSE(write_menu::MRUItemExists(u"", u"OTHER", u"O1", 7, params));

  // Removing from ADMIN's list while OTHER's is loaded leaves OTHER's keys alone.
  const auto m = manager(Transport::Native);
  EXPECT_FALSE(
      write_menu::MRUPluginExists(*m, u"", u"ADMIN", u"M1", mmLetter, params, &showMessage));
  EXPECT_EQ(stored(kLetterKey), std::vector<std::u16string>{});
  EXPECT_EQ(stored(u"Software\\Quendrel\\MailMerge\\Users\\OTHER\\WriteMenu\\Letter"),
            std::vector<std::u16string>{u"Other's|O1|0"});
}

TEST_F(WriteMenuMembers, ATemplateThatIsGoneLeavesItsListWithABox) {
  const std::u16string letter = pluginID(u"NAME = 'Contact Letter'");
  const std::u16string group = pluginID(u"TYPE = 8");
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(test::nameOf(transport));
    prompt_script::clear();
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Quendrel");
    ASSERT_TRUE(write(u"", u"ADMIN", u"Contact Letter", letter, mmLetter));
    ASSERT_TRUE(write(u"", u"ADMIN", u"A group", group, mmLetter));
    ASSERT_TRUE(write(u"", u"ADMIN", u"Deleted one", u"GONE00000001", mmLetter));
    const auto m = manager(transport);
    const Variant params = bag();

    EXPECT_TRUE(
        write_menu::MRUPluginExists(*m, u"", u"ADMIN", letter, mmLetter, params, &showMessage));
    EXPECT_EQ(value(params, u"Success").toBool(), true);
    EXPECT_TRUE(captions().empty());

    EXPECT_FALSE(write_menu::MRUPluginExists(*m, u"", u"ADMIN", u"gone00000001", mmLetter, params,
                                             &showMessage));
    EXPECT_FALSE(
        write_menu::MRUPluginExists(*m, u"", u"ADMIN", group, mmLetter, params, &showMessage));
    EXPECT_EQ(value(params, u"Success").toBool(), true);
    EXPECT_EQ(value(params, u"Error").toString(), u"");
    const std::vector<std::u16string> left = stored(kLetterKey);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(u"Contact Letter|" + letter + u"|", 0), 0u);
    EXPECT_EQ(captions(),
              (std::vector<std::u16string>{
                  u"Template Not Available: The template \"Deleted one\" is no longer available "
                  u"and will be removed from this menu.",
                  u"Template Not Available: The template \"A group\" is no longer available and "
                  u"will be removed from this menu."}));
    EXPECT_EQ(m->UserID(), u"ADMIN");

    prompt_script::clear();
    EXPECT_FALSE(write_menu::MRUPluginExists(*m, u"", u"ADMIN", u"NOPE", 9, params, &showMessage));
    EXPECT_EQ(captions(), (std::vector<std::u16string>{
                              u"MRU Error: Invalid MRU Menu",
                              u"Template Not Available: The template \"\" is no longer available "
                              u"and will be removed from this menu."}));
  }
}

TEST_F(WriteMenuMembers, AFailedQueryLeavesTheListAlone) {
  ASSERT_TRUE(write(u"", u"ADMIN", u"Kept", u"K1", mmLetter));
  auto m = std::make_shared<TMMDataMgr>();
  m->SetTransportType(ttHTTP);
  m->SetConnectionStr(u"http://127.0.0.1:1/QDXMailMergeServer.ashx?method=GetRecords");
  const Variant params = bag();
  prompt_script::clear();
  EXPECT_FALSE(
      write_menu::MRUPluginExists(*m, u"", u"ADMIN", u"K1", mmLetter, params, &showMessage));
  EXPECT_NE(value(params, u"Error").toString(), u"");
  EXPECT_EQ(value(params, u"Success").toBool(), false);
  EXPECT_EQ(stored(kLetterKey), std::vector<std::u16string>{u"Kept|K1|0"});
  // The data manager told the user of the failed request; no template box followed.
  for (const std::u16string& shown : captions())
    EXPECT_EQ(shown.find(u"Template Not Available"), std::u16string::npos);
}

TEST_F(WriteMenuMembers, TheRestrictionIsTheStoresAndShapesTheMenu) {
  ASSERT_TRUE(write(u"", u"ADMIN", u"Contact one", u"C1", mmLetter));
  write_menu::SetRestrictMRUToMainTable(u"LEAD");
  EXPECT_EQ(write_menu::RestrictMRUToMainTable(), u"LEAD");
  EXPECT_EQ(MailMergeMRUData().RestrictToMainTable, u"LEAD");
  const std::u16string xml = write_menu::GetWebWriteMenu(u"", u"ADMIN", 5, u"");
  EXPECT_EQ(write_menu::RestrictMRUToMainTable(), u"");
  EXPECT_NE(xml.find(u"PluginID=\"C1\""), std::u16string::npos);
}

}  // namespace
}  // namespace qdx
