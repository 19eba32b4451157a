// The recently-used template lists: their registry values, load, save, trim and the
// two sort orders, and the Write-menu XML written from one fixture of lists, against
// golden texts; the machine probes that enable the menu's items.
#include "ui/frontend/scripting/mru_data.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>

#include "platform/base/date_text.h"
#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "tests/common/test_support.h"
#include "ui/framework/fax_providers.h"

namespace qdx {
namespace {

constexpr char16_t kLetterKey[] = u"Software\\Quendrel\\MailMerge\\Users\\ADMIN\\WriteMenu\\Letter";
constexpr char16_t kEmailKey[] = u"Software\\Quendrel\\MailMerge\\Users\\ADMIN\\WriteMenu\\Email";
constexpr char16_t kFaxKey[] = u"Software\\Quendrel\\MailMerge\\Users\\ADMIN\\WriteMenu\\Fax";
constexpr double kHalfSecond = 0.5 / 86400;

void putValue(const char16_t* key, const char16_t* name, const char16_t* value) {
  RegKey::createOrThrow(HKEY_CURRENT_USER, key).writeString(name, value);
}

std::vector<std::u16string> values(const char16_t* key) {
  std::vector<std::u16string> texts;
  RegKey k;
  if (k.open(HKEY_CURRENT_USER, key) != ERROR_SUCCESS) return texts;
  for (const std::u16string& name : k.valueNames())
    texts.push_back(name + u"=" + k.readString(name).value_or(u"?"));
  return texts;
}

// The lists live under the user's key, which is the process's: each case starts
// without the lists an earlier one wrote, and leaves none, nor its format settings.
class MRUListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge");
    m_settings = currentFormatSettings();
  }
  void TearDown() override {
    setFormatSettings(*m_settings);
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge");
  }

 private:
  std::shared_ptr<const TFormatSettings> m_settings;
};
class MRUStore : public MRUListsTest {};
class WriteMenuXml : public MRUListsTest {};

// A store of its own for each case, set up as the members set up the library's one.
TMailMergeMRUData storeFor(const char16_t* site, const char16_t* user, int maxItems = 5) {
  TMailMergeMRUData store;
  store.SetSiteCode(site);
  store.UserID = user;
  store.SetMaxMenuItems(maxItems);
  return store;
}

std::vector<std::u16string> pluginIDs(TMRUItems& list) {
  std::vector<std::u16string> ids;
  for (std::size_t i = 0; i < list.Count(); ++i) ids.push_back(list.GetItem(i).PluginID);
  return ids;
}

// --- The registry values ------------------------------------------------------------

TEST(MRUValues, CommaTextSplitsAsTheStoredListsNeed) {
  const struct {
    std::u16string text;
    std::vector<std::u16string> fields;
  } cases[] = {
      {u"\"a, b\",\"c\"", {u"a, b", u"c"}},
      {u"\"say \"\"hi\"\"\",x", {u"say \"hi\"", u"x"}},
      {u"  one two,three", {u"one", u"two", u"three"}},
      {u"\"a\",", {u"a", u""}},
      {u"\"open", {u"open"}},
      {u"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.text));
    EXPECT_EQ(mru_detail::SplitCommaText(c.text), c.fields);
  }
}

TEST(MRUValues, AValueIsWrittenInFiveQuotedFieldsAndReadBack) {
  TMRUItem item{u"The \"best\", letter", 7, u"P1", test::dateAt(2026, 3, 4, 5, 6, 7), u"LEAD"};
  const std::u16string text = mru_detail::FormatMRUValue(item);
  EXPECT_EQ(text, u"\"The \"\"best\"\", letter\",\"P1\",\"20260304 05:06:07\",\"7\",\"LEAD\"");
  EXPECT_EQ(mru_detail::SplitCommaText(text),
            (std::vector<std::u16string>{u"The \"best\", letter", u"P1", u"20260304 05:06:07", u"7",
                                         u"LEAD"}));
}

TEST(MRUValues, WhenAddedReadsTheFixedFormAndTheUsersForm) {
  setFormatSettings(formatSettingsForLocale("en_US"));
  DATE value = 0;
  ASSERT_TRUE(mru_detail::ReadWhenAdded(u"20261201 10:00:00", value));
  EXPECT_NEAR(value, test::dateAt(2026, 12, 1, 10, 0, 0), kHalfSecond);
  ASSERT_TRUE(mru_detail::ReadWhenAdded(u"12/1/2026 1:02:03 PM", value));
  EXPECT_NEAR(value, test::dateAt(2026, 12, 1, 13, 2, 3), kHalfSecond);
  EXPECT_FALSE(mru_detail::ReadWhenAdded(u"20261341 10:00:00", value));
  EXPECT_FALSE(mru_detail::ReadWhenAdded(u"yesterday", value));
}

// --- Load, save, trim, sort ---------------------------------------------------------

TEST_F(MRUStore, KeysCarryTheSiteCodeOnlyWhenThereIsOne) {
  TMailMergeMRUData store;
  store.UserID = u"ADMIN";
  EXPECT_THROW(store.RegistryKey(mmLetter), EMailMergeMRUDataError);  // site never set
  store.SetSiteCode(u"");
  EXPECT_EQ(store.RegistryKey(mmLetter), kLetterKey);
  store.SetSiteCode(u"SITE1");
  EXPECT_EQ(store.RegistryKey(mmFax),
            u"Software\\Quendrel\\MailMerge\\SITE1\\Users\\ADMIN\\WriteMenu\\Fax");
  for (auto [site, user] :
       {std::pair{u"A\\B", u"ADMIN"}, std::pair{u"", u"..\\ADMIN"}, std::pair{u"", u""}}) {
    store.SetSiteCode(site);
    store.UserID = user;
    EXPECT_THROW(store.LoadMRUItems(), EMailMergeMRUDataError);
  }
}

TEST_F(MRUStore, LoadReadsFourAndFiveFieldsAndDropsWhatDoesNotConvert) {
  putValue(kLetterKey, u"0", u"\"Four\",\"P4\",\"20261201 10:00:00\",\"2\"");
  putValue(kLetterKey, u"1", u"\"Five\",\"P5\",\"20261202 10:00:00\",\"6\",\"LEAD\"");
  putValue(kLetterKey, u"2", u"\"Bad date\",\"PD\",\"soon\",\"9\",\"LEAD\"");
  TMailMergeMRUData store = storeFor(u"", u"ADMIN");
  TMRUItems& letters = store.LetterMenuItems();
  ASSERT_EQ(pluginIDs(letters), (std::vector<std::u16string>{u"P5", u"P4"}));
  EXPECT_EQ(letters.GetItem(1).MainTable, u"CONTACT");
  EXPECT_EQ(letters.GetItem(0).MainTable, u"LEAD");
  // The dropped value's index still counts: the next entry is numbered past it.
  EXPECT_EQ(letters.Index, 10);
  // The load saved the lists back without the dropped value, in caption order.
  EXPECT_EQ(values(kLetterKey), (std::vector<std::u16string>{
                                    u"0=\"Five\",\"P5\",\"20261202 10:00:00\",\"6\",\"LEAD\"",
                                    u"1=\"Four\",\"P4\",\"20261201 10:00:00\",\"2\",\"CONTACT\""}));
}

TEST_F(MRUStore, AWrongFieldCountOrIndexStopsTheLoad) {
  const struct {
    const char16_t* value;
    const char* message;
  } cases[] = {
      {u"\"a\",\"b\",\"20261201 10:00:00\",\"1\",\"LEAD\",\"x\"", mru_msg::kBadCount},
      {u"\"a\",\"b\",\"20261201 10:00:00\"", mru_msg::kBadCount},
      {u"\"a\",\"b\",\"20261201 10:00:00\",\"one\"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.value));
    putValue(kEmailKey, u"0", c.value);
    try {
      storeFor(u"", u"ADMIN");
      ADD_FAILURE() << "loaded";
    } catch (const EMailMergeMRUDataError& e) {
      EXPECT_EQ(e.message(), c.message);
    } catch (const EConvertError&) {
      EXPECT_EQ(c.message, nullptr);
    }
  }
}

TEST_F(MRUStore, AddReusesTheEntryOfAPluginIDInAnyCase) {
  TMRUItems list;
  EXPECT_THROW(list.AddItem(u"x", u"P1", -1, false, 1.0, u"CONTACT"), EMRUItemsError);
  list.ItemsLoaded = true;
  list.AddItem(u"One", u"p1", -1, false, 1.0, u"CONTACT");
  list.AddItem(u"Two", u"P2", -1, false, 2.0, u"CONTACT");
  list.AddItem(u"One again", u"P1", -1, false, 3.0, u"LEAD");
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.GetItem(0).Caption, u"One again");
  EXPECT_EQ(list.GetItem(0).PluginID, u"P1");
  EXPECT_EQ(list.GetItem(0).Index, 2);
  EXPECT_EQ(list.GetItem(0).MainTable, u"LEAD");
  list.AddItem(u"Forced", u"P2", 40, true, 4.0, u"LEAD");
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Index, 3);
  EXPECT_TRUE(list.ContainsPluginID(u"p2"));
  EXPECT_TRUE(list.RemoveByPluginID(u"p2"));
  EXPECT_FALSE(list.RemoveByPluginID(u"P9"));
  EXPECT_EQ(pluginIDs(list), (std::vector<std::u16string>{u"P1", u"P2"}));
}

TEST_F(MRUStore, SortsByCaptionOrByTimeWithTheIndexBreakingTies) {
  TMRUItems list;
  list.ItemsLoaded = true;
  list.AddItem(u"beta", u"B1", 1, false, 5.0, u"");
  list.AddItem(u"Alpha", u"A", 4, false, 5.0, u"");
  list.AddItem(u"Beta", u"B0", 0, false, 6.0, u"");
  list.SortItems(TMRUSortOrder::ByCaption);
  EXPECT_EQ(pluginIDs(list), (std::vector<std::u16string>{u"A", u"B0", u"B1"}));
  list.SortItems(TMRUSortOrder::ByWhenAdded);
  EXPECT_EQ(pluginIDs(list), (std::vector<std::u16string>{u"B0", u"A", u"B1"}));
}

TEST_F(MRUStore, SavingKeepsTheNewestAndWritesThemInCaptionOrderOrByAge) {
  for (const bool byCaption : {true, false}) {
    SCOPED_TRACE(byCaption);
    TMailMergeMRUData store = storeFor(u"S", u"U7", 3);
    store.SortByCaption = byCaption;
    const char16_t* captions[] = {u"d", u"b", u"e", u"a", u"c"};
    for (int i = 0; i < 5; ++i)
      store.FaxMenuItems().AddItem(captions[i], captions[i], -1, false,
                                   test::dateAt(2026, 1, 1 + i, 0, 0), u"");
    store.SaveMRUItems();
    RegKey key = RegKey::openOrThrow(HKEY_CURRENT_USER, store.RegistryKey(mmFax));
    std::vector<std::u16string> stored;
    for (const char16_t* name : {u"0", u"1", u"2", u"3"})
      if (auto text = key.readString(name)) stored.push_back(mru_detail::SplitCommaText(*text)[1]);
    const std::vector<std::u16string> expected =
        byCaption ? std::vector<std::u16string>{u"a", u"c", u"e"}
                  : std::vector<std::u16string>{u"c", u"a", u"e"};
    EXPECT_EQ(stored, expected);
  }
}

TEST_F(MRUStore, MenuIDsAddressTheEntriesOfTheirOwnListOnly) {
  putValue(kLetterKey, u"0", u"\"Letter A\",\"LA\",\"20261201 10:00:00\",\"0\",\"LEAD\"");
  TMailMergeMRUData unloaded;
  EXPECT_THROW(unloaded.GetQDXCaption(410, mmLetter), EMailMergeMRUDataError);
  TMailMergeMRUData store = storeFor(u"", u"ADMIN");
  EXPECT_EQ(store.GetQDXCaption(410, mmLetter), u"Letter A");
  EXPECT_EQ(store.GetQDXPluginID(410, mmLetter), u"LA");
  EXPECT_EQ(store.GetMainTableByID(410, mmLetter), u"LEAD");
  EXPECT_EQ(store.GetQDXCaption(419, mmLetter), u"");
  try {
    store.GetQDXPluginID(400, mmLetter);
    ADD_FAILURE();
  } catch (const EMailMergeMRUDataError& e) {
    EXPECT_EQ(e.message(), mru_msg::kPluginIDOutOfRange);
  }
  EXPECT_THROW(store.GetQDXCaption(420, mmLetter), EMailMergeMRUDataError);
  EXPECT_EQ(store.CountForMainTable(mmLetter, u" "), 1);
  EXPECT_EQ(store.CountForMainTable(mmLetter, u"lead"), 1);
  EXPECT_EQ(store.CountForMainTable(mmLetter, u"CONTACT"), 0);
}

TEST_F(MRUStore, MaxItemsOutsideTheRangeIsRefusedAndZeroEmptiesTheLists) {
  putValue(kLetterKey, u"0", u"\"Letter A\",\"LA\",\"20261201 10:00:00\",\"0\",\"LEAD\"");
  putValue(kFaxKey, u"0", u"\"Fax A\",\"FA\",\"20261201 10:00:00\",\"0\",\"LEAD\"");
  TMailMergeMRUData store;
  store.SetSiteCode(u"");
  store.UserID = u"ADMIN";
  EXPECT_THROW(store.SetMaxMenuItems(11), EMailMergeMRUDataError);
  EXPECT_THROW(store.SetMaxMenuItems(-1), EMailMergeMRUDataError);
  EXPECT_FALSE(store.ItemsLoaded());
  store.SetMaxMenuItems(0);
  EXPECT_EQ(store.LetterMenuItems().Count(), 0u);
  EXPECT_TRUE(values(kLetterKey).empty());
  EXPECT_TRUE(values(kFaxKey).empty());
  EXPECT_TRUE(RegKey::exists(HKEY_CURRENT_USER, kLetterKey));
}

TEST_F(MRUStore, AnEntryWrittenUnderOneLocaleIsReadUnderAnother) {
  setFormatSettings(formatSettingsForLocale("en_US"));
  TMailMergeMRUData store = storeFor(u"", u"ADMIN");
  const DATE when = test::dateAt(2026, 12, 24, 18, 30, 5);
  store.EmailMenuItems().AddItem(u"Greeting", u"G1", -1, false, when, u"CONTACT");
  store.SaveMRUItems();
  setFormatSettings(formatSettingsForLocale("de_DE"));
  TMailMergeMRUData german = storeFor(u"", u"ADMIN");
  ASSERT_EQ(german.EmailMenuItems().Count(), 1u);
  EXPECT_NEAR(german.EmailMenuItems().GetItem(0).WhenAdded, when, kHalfSecond);
}

// --- The Write-menu XML -------------------------------------------------------------

constexpr char16_t kHead[] =
    u"<Menu Caption=\"Write\">\r\n"
    u"  <MenuItems Count=\"9\">\r\n"
    u"    <MenuItem Type=\"Action\" Caption=\"E-mail...\" MenuID=\"98\" "
    u"OnClick=\"Torvale.MailMerge.Helper.ExecuteWriteAction(WriteAction.waWriteEmail, null)\" "
    u"Enabled=\"true\" />\r\n";
constexpr char16_t kTail[] =
    u"    <MenuItem Type=\"Separator\" />\r\n"
    u"    <MenuItem Type=\"Action\" Caption=\"Mail Merge...\" MenuID=\"101\" "
    u"OnClick=\"Torvale.MailMerge.Helper.ExecuteWriteAction(WriteAction.waWriteMailMerge, null)\" "
    u"Enabled=\"true\" />\r\n"
    u"    <MenuItem Type=\"Action\" Caption=\"Address Labels...\" MenuID=\"109\" "
    u"OnClick=\"Torvale.MailMerge.Helper.ExecuteWriteAction(WriteAction.waWriteAddressLabels, "
    u"null)\" Enabled=\"true\" />\r\n"
    u"    <MenuItem Type=\"Separator\" />\r\n"
    u"    <MenuItem Type=\"Action\" Caption=\"Templates...\" MenuID=\"103\" "
    u"OnClick=\"Torvale.MailMerge.Helper.ExecuteWriteAction(WriteAction.waWriteTemplates, null)\" "
    u"Enabled=\"true\" />\r\n"
    u"  </MenuItems>\r\n"
    u"</Menu>\r\n";
constexpr char16_t kFaxSubMenu[] =
    u"    <MenuItem Type=\"SubMenu\" Caption=\"Fax Using Template...\" MenuID=\"502\" "
    u"Count=\"1\" Enabled=\"true\" Expanded=\"False\">\r\n"
    u"      <SubMenuItem Type=\"Action\" Caption=\"More Templates...\" MenuID=\"104\" "
    u"OnClick=\"Torvale.MailMerge.Helper.ExecuteWriteAction(WriteAction.waWriteFaxUsingMore, "
    u"null)\" Enabled=\"true\" />\r\n"
    u"    </MenuItem>\r\n";
constexpr char16_t kEmailMore[] =
    u"      <SubMenuItem Type=\"Action\" Caption=\"More Templates...\" MenuID=\"93\" "
    u"OnClick=\"Torvale.MailMerge.Helper.ExecuteWriteAction(WriteAction.waWriteEmailUsingMore, "
    u"null)\" Enabled=\"true\" />\r\n"
    u"    </MenuItem>\r\n";
constexpr char16_t kLetterMore[] =
    u"      <SubMenuItem Type=\"Action\" Caption=\"More Templates...\" MenuID=\"95\" "
    u"OnClick=\"Torvale.MailMerge.Helper.ExecuteWriteAction(WriteAction.waWriteLetterUsingMore, "
    u"null)\" Enabled=\"true\" />\r\n"
    u"    </MenuItem>\r\n";
constexpr char16_t kLeadLetter[] =
    u"      <SubMenuItem Type=\"Action\" Caption=\"Lead letter\" PluginID=\"LTR0000002\" "
    u"MenuID=\"410\" "
    u"OnClick=\"Torvale.MailMerge.Helper.ExecuteWriteAction(WriteAction.waWriteLetterUsing, "
    u"'LTR0000002')\" Enabled=\"true\" />\r\n";
constexpr char16_t kSeparator[] = u"      <SubMenuItem Type=\"Separator\" />\r\n";

// Two letters (one per main table) and two e-mails, one of 4 fields and one whose
// plugin id could end the page's script; a caption with markup characters.
TMailMergeMRUData fixtureStore() {
  putValue(kLetterKey, u"0",
           u"\"Smith & <Co> letter\",\"LTR0000001\",\"20261201 10:00:00\",\"3\",\"CONTACT\"");
  putValue(kLetterKey, u"1",
           u"\"Lead letter\",\"LTR0000002\",\"20261202 10:00:00\",\"4\",\"LEAD\"");
  putValue(kEmailKey, u"0", u"\"Old\",\"OLD0000001\",\"20261101 08:00:00\",\"0\"");
  putValue(kEmailKey, u"1", u"\"Quote\",\"E\"\"ML</x\",\"20261203 09:00:00\",\"1\",\"CONTACT\"");
  return storeFor(u"", u"ADMIN");
}

constexpr TWriteMenuProbes kEverything{true, true, true, true};

TEST_F(WriteMenuXml, ListsEveryEntryWithoutARestriction) {
  TMailMergeMRUData store = fixtureStore();
  const std::u16string expected =
      std::u16string(kHead) +
      u"    <MenuItem Type=\"SubMenu\" Caption=\"E-mail Using Template...\" MenuID=\"500\" "
      u"Count=\"4\" Enabled=\"true\" Expanded=\"False\">\r\n"
      u"      <SubMenuItem Type=\"Action\" Caption=\"Old\" PluginID=\"OLD0000001\" MenuID=\"400\" "
      u"OnClick=\"Torvale.MailMerge.Helper.ExecuteWriteAction(WriteAction.waWriteEmailUsing, "
      u"'OLD0000001')\" Enabled=\"true\" />\r\n"
      u"      <SubMenuItem Type=\"Action\" Caption=\"Quote\" PluginID=\"E&quot;ML&lt;/x\" "
      u"MenuID=\"401\" "
      u"OnClick=\"Torvale.MailMerge.Helper.ExecuteWriteAction(WriteAction.waWriteEmailUsing, "
      u"'E\\&quot;ML&lt;\\/x')\" Enabled=\"true\" />\r\n" +
      kSeparator + kEmailMore +
      u"    <MenuItem Type=\"SubMenu\" Caption=\"Letter Using Template...\" MenuID=\"501\" "
      u"Count=\"4\" Enabled=\"true\" Expanded=\"False\">\r\n" +
      kLeadLetter +
      u"      <SubMenuItem Type=\"Action\" Caption=\"Smith &amp; &lt;Co&gt; letter\" "
      u"PluginID=\"LTR0000001\" MenuID=\"411\" "
      u"OnClick=\"Torvale.MailMerge.Helper.ExecuteWriteAction(WriteAction.waWriteLetterUsing, "
      u"'LTR0000001')\" Enabled=\"true\" />\r\n" +
      kSeparator + kLetterMore + kFaxSubMenu + kTail;
  EXPECT_EQ(store.BuildWriteMenuXml(kEverything), expected);
}

TEST_F(WriteMenuXml, ARestrictionKeepsTheEntriesOfItsMainTable) {
  TMailMergeMRUData store = fixtureStore();
  store.RestrictToMainTable = u"lead";
  const std::u16string expected =
      std::u16string(kHead) +
      u"    <MenuItem Type=\"SubMenu\" Caption=\"E-mail Using Template...\" MenuID=\"500\" "
      u"Count=\"1\" Enabled=\"true\" Expanded=\"False\">\r\n" +
      kEmailMore +
      u"    <MenuItem Type=\"SubMenu\" Caption=\"Letter Using Template...\" MenuID=\"501\" "
      u"Count=\"3\" Enabled=\"true\" Expanded=\"False\">\r\n" +
      kLeadLetter + kSeparator + kLetterMore + kFaxSubMenu + kTail;
  EXPECT_EQ(store.BuildWriteMenuXml(kEverything), expected);
}

TEST_F(WriteMenuXml, EachProbeEnablesItsItems) {
  TMailMergeMRUData store = fixtureStore();
  // Items by menu id, and the e-mail and letter entries that follow their submenu.
  const struct {
    const char* what;
    TWriteMenuProbes probes;
    std::map<std::string, std::string> enabled;
  } cases[] = {
      {"Outlook 8",
       {false, true, true, true},
       {{"98", "false"},
        {"500", "false"},
        {"400", "false"},
        {"501", "true"},
        {"502", "true"},
        {"101", "true"},
        {"109", "true"},
        {"103", "true"}}},
      {"Word 12",
       {true, false, true, true},
       {{"98", "true"},
        {"500", "false"},
        {"400", "false"},
        {"501", "false"},
        {"410", "false"},
        {"95", "false"},
        {"502", "false"},
        {"101", "false"},
        {"109", "true"},
        {"103", "false"}}},
      {"no fax provider",
       {true, true, false, true},
       {{"98", "true"},
        {"500", "true"},
        {"501", "true"},
        {"502", "false"},
        {"104", "false"},
        {"101", "true"},
        {"109", "true"},
        {"103", "true"}}},
      {"no printer",
       {true, true, true, false},
       {{"98", "true"},
        {"500", "true"},
        {"501", "true"},
        {"502", "true"},
        {"101", "true"},
        {"109", "false"},
        {"103", "true"}}},
  };
  const std::regex item("MenuID=\"(\\d+)\".*Enabled=\"(\\w+)\"");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string xml = utf16ToUtf8(store.BuildWriteMenuXml(c.probes));
    std::map<std::string, std::string> found;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), item); it != std::sregex_iterator();
         ++it)
      found[(*it)[1]] = (*it)[2];
    for (const auto& [id, value] : c.enabled) EXPECT_EQ(found[id], value) << "MenuID " << id;
  }
}

TEST_F(WriteMenuXml, TheDefaultMenuEnablesEverythingWithTheOlderCalls) {
  const std::u16string expected =
      u"<Menu Caption=\"Write\">\r\n"
      u"  <MenuItems Count=\"9\">\r\n"
      u"    <MenuItem Type=\"Action\" Caption=\"E-mail...\" MenuID=\"98\" "
      u"OnClick=\"WriteEmailEx()\" Enabled=\"True\" />\r\n"
      u"    <MenuItem Type=\"SubMenu\" Caption=\"E-mail Using Template...\" MenuID=\"500\" "
      u"Count=\"1\" Enabled=\"True\" Expanded=\"False\">\r\n"
      u"      <SubMenuItem Type=\"Action\" Caption=\"More Templates...\" MenuID=\"93\" "
      u"OnClick=\"WriteEmailUsingMoreTemplatesEx()\" Enabled=\"True\" />\r\n"
      u"    </MenuItem>\r\n"
      u"    <MenuItem Type=\"SubMenu\" Caption=\"Letter Using Template...\" MenuID=\"501\" "
      u"Count=\"1\" Enabled=\"True\" Expanded=\"False\">\r\n"
      u"      <SubMenuItem Type=\"Action\" Caption=\"More Templates...\" MenuID=\"95\" "
      u"OnClick=\"WriteLetterUsingMoreTemplatesEx()\" Enabled=\"True\" />\r\n"
      u"    </MenuItem>\r\n"
      u"    <MenuItem Type=\"SubMenu\" Caption=\"Fax Using Template...\" MenuID=\"502\" "
      u"Count=\"1\" Enabled=\"True\" Expanded=\"False\">\r\n"
      u"      <SubMenuItem Type=\"Action\" Caption=\"More Templates...\" MenuID=\"104\" "
      u"OnClick=\"WriteFaxUsingMoreTemplatesEx()\" Enabled=\"True\" />\r\n"
      u"    </MenuItem>\r\n"
      u"    <MenuItem Type=\"Separator\" />\r\n"
      u"    <MenuItem Type=\"Action\" Caption=\"Mail Merge...\" MenuID=\"101\" "
      u"OnClick=\"WriteMailMergeEx()\" Enabled=\"True\" />\r\n"
      u"    <MenuItem Type=\"Action\" Caption=\"Address Labels...\" MenuID=\"109\" "
      u"OnClick=\"WriteAddressLabelsEx()\" Enabled=\"True\" />\r\n"
      u"    <MenuItem Type=\"Separator\" />\r\n"
      u"    <MenuItem Type=\"Action\" Caption=\"Templates...\" MenuID=\"103\" "
      u"OnClick=\"WriteTemplatesEx()\" Enabled=\"True\" />\r\n"
      u"  </MenuItems>\r\n"
      u"</Menu>\r\n";
  EXPECT_EQ(DefaultWriteMenuXml(), expected);
}

TEST_F(WriteMenuXml, EscapesTheFiveMarkupCharacters) {
  EXPECT_EQ(XmlEscape(u"a&b>c<d'e\"f"), u"a&amp;b&gt;c&lt;d&apos;e&quot;f");
  EXPECT_EQ(XmlEscape(u""), u"");
}

// --- The machine's probes -----------------------------------------------------------

// A ProgID whose current version is version, its class served by program.
void registerServer(const std::u16string& progId, const std::u16string& clsid, int version,
                    const std::u16string& program) {
  const std::u16string versioned = progId + u"." + utf8ToUtf16(std::to_string(version));
  RegKey::createOrThrow(HKEY_CLASSES_ROOT, progId + u"\\CurVer").writeString(u"", versioned);
  RegKey::createOrThrow(HKEY_CLASSES_ROOT, progId + u"\\CLSID").writeString(u"", clsid);
  RegKey::createOrThrow(HKEY_CLASSES_ROOT, u"CLSID\\" + clsid + u"\\LocalServer32")
      .writeString(u"", program + u" /AUTOMATION");
}

std::u16string existingProgram() {
  const auto path = test::makeTempDir("servers") / "PROGRAM.EXE";
  test::writeFile(path, "x");
  return wideFromPath(path);
}

// Outlook's and Word's installations are read once a process: each probe runs in a
// process of its own.
TEST(WriteMenuProbes, OldOfficeNoFaxProviderAndNoPrinterEnableNothing) {
  if (test::ranInFreshProcess()) return;
  const std::u16string program = existingProgram();
  registerServer(u"Outlook.Application", u"{5B0D7E12-6C2A-4E0B-9F3A-2D1C0B9A8E71}", 8, program);
  registerServer(u"Word.Application", u"{5B0D7E11-6C2A-4E0B-9F3A-2D1C0B9A8E71}", 12, program);
  test::ScopedEnv noScheduler("CUPS_SERVER", "127.0.0.1:1");
  SetFaxProviderClassID(CLSID_WindowsFaxProvider);
  const TWriteMenuProbes probes = TWriteMenuProbes::Probe();
  EXPECT_FALSE(probes.Outlook);
  EXPECT_FALSE(probes.Word);
  EXPECT_FALSE(probes.Fax);
  EXPECT_FALSE(probes.Printers);
}

TEST(WriteMenuProbes, CurrentOutlookAndWordAreFoundWhenTheirProgramsExist) {
  if (test::ranInFreshProcess()) return;
  const std::u16string program = existingProgram();
  registerServer(u"Outlook.Application", u"{5B0D7E12-6C2A-4E0B-9F3A-2D1C0B9A8E71}", 16, program);
  registerServer(u"Word.Application", u"{5B0D7E11-6C2A-4E0B-9F3A-2D1C0B9A8E71}", 16, program);
  test::ScopedEnv noScheduler("CUPS_SERVER", "127.0.0.1:1");
  SetFaxProviderClassID(CLSID_WindowsFaxProvider);
  const TWriteMenuProbes probes = TWriteMenuProbes::Probe();
  EXPECT_TRUE(probes.Outlook);
  EXPECT_TRUE(probes.Word);
}

}  // namespace
}  // namespace qdx
