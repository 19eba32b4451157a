// The base templates: the option table, an entry's XML, and the choice of the base of a
// new template from the sample database's defaults and the user's own options, directly
// and through qdxwebserver; and the user's Word templates folder.
#include "ui/templates/manager/base_templates.h"

#include "platform/registry/registry.h"
#include "shared/wide_string_util.h"
#include "tests/ui/templates/templates_fixture.h"

namespace qdx {
namespace {

using test::Transport;

TEST(BaseTemplateTable, OptionsAreFoundInAnyCase) {
  struct Case {
    const char16_t* name;
    int systemId;  // 0: not an option
    bool holdsId;
    TTemplateMainTable mainTable;
    cOutputType outputType;
  };
  const Case cases[] = {
      {u"DefaultFaxTemplate", 100, false, tmtContact, cFAX},
      {u"defaultlettertemplateid", 200, true, tmtContact, cLetter},
      {u"DEFAULTMEMOTEMPLATE", 300, false, tmtContact, cEMail},
      {u"DefaultLeadFaxTemplateID", 400, true, tmtLead, cFAX},
      {u"DefaultLeadLetterTemplate", 500, false, tmtLead, cLetter},
      {u"DefaultLeadMemoTemplateId", 600, true, tmtLead, cEMail},
      {u"DefaultEmailTemplate", 0, false, tmtContact, cEMail},
      {u"", 0, false, tmtContact, cEMail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.name));
    const TBaseTemplateInfo* info = TBaseTemplates::LookupOption(c.name);
    if (!c.systemId) {
      EXPECT_EQ(info, nullptr);
      continue;
    }
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->SystemId, c.systemId);
    EXPECT_EQ(info->HoldsId, c.holdsId);
    EXPECT_EQ(info->MainTable, c.mainTable);
    EXPECT_EQ(info->OutputType, c.outputType);
  }
}

TEST(BaseTemplateTable, AnEntryReadsAsItsXML) {
  TBaseTemplate entry;
  entry.MainTable = tmtLead;
  entry.Name = u"Lead Letter";
  entry.OutputType = cLetter;
  entry.PluginId = "PQDX10000008";
  entry.System = true;
  entry.SystemId = 500;
  entry.UserOption = u"DefaultLeadLetterTemplate";
  EXPECT_EQ(entry.GetXML(),
            u"<BaseTemplate>\r\n<MainTable>tmtLead</MainTable>\r\n<Name>Lead Letter</Name>\r\n"
            u"<OutputType>cLetter</OutputType>\r\n<PluginId>PQDX10000008</PluginId>\r\n"
            u"<System>True</System>\r\n<SystemId>500</SystemId>\r\n"
            u"<UserOption>DefaultLeadLetterTemplate</UserOption>\r\n</BaseTemplate>");
  TBaseTemplate user;
  EXPECT_EQ(user.SystemId, -1);
  EXPECT_NE(user.GetXML().find(u"<System>False</System>"), std::u16string::npos);
}

TEST(BaseTemplateTable, TheWordTemplatesFolderFollowsTheUsersAppData) {
  const std::u16string key =
      u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  RegKey::createOrThrow(HKEY_CURRENT_USER, key).writeString(u"AppData", u"/home/ann/.config");
  EXPECT_EQ(GetUserWordTemplatesFolder(), u"/home/ann/.config/Microsoft/Templates/");
  RegKey::createOrThrow(HKEY_CURRENT_USER, key).writeString(u"AppData", u"");
  EXPECT_EQ(GetUserWordTemplatesFolder(), u"");
  RegKey::createOrThrow(HKEY_CURRENT_USER, key).deleteValue(u"AppData");
  EXPECT_EQ(GetUserWordTemplatesFolder(), u"");
}

class BaseTemplateChoice : public test::TemplatesData {
 protected:
  std::shared_ptr<TMMDataMgr> manager(Transport transport) {
    auto m = std::make_shared<TMMDataMgr>();
    const bool native = transport == Transport::Native;
    m->SetTransportType(native ? ttNative : ttHTTP);
    m->SetConnectionStr(native ? crmdb::connectionStringFor(*s_file) : s_server->url());
    m->SetCookies(&m_cookies);
    return m;
  }
  static WideString templateId(const char16_t* name) {
    return scalar(u"SELECT PLUGINID FROM PLUGIN WHERE NAME = '" + std::u16string(name) + u"'");
  }
  static void exec(const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    connection->Execute(sql);
  }

  TCookies m_cookies = sessionCookies();
};

TEST_F(BaseTemplateChoice, TheUsersOptionWinsOverTheDefaultOfItsKind) {
  // Names in any case; the lead letter of the sample user is his own.
  exec(
      u"INSERT INTO USEROPTIONS (OPTIONID, USERID, NAME, CATEGORY, OPTIONVALUE) VALUES "
      u"('OBASE1', 'UQDX10000001', 'DEFAULTLEADLETTERTEMPLATEID', 'general', 'PLEADLETTER')");
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(nameOf(transport));
    auto m = manager(transport);
    struct Case {
      const char* user;
      int outputType;
      const char16_t* dataCode;
      WideString pluginId;
      bool system;
    };
    const Case cases[] = {
        {crmdb::kSampleUserId, cLetter, u"CONTACT", templateId(u"Account Letter"), false},
        {crmdb::kSampleUserId, cFAX, u"CONTACT", templateId(u"Contact Fax"), true},
        {crmdb::kSampleUserId, cLetter, u"lead", u"PLEADLETTER", false},
        {"ADMIN", cLetter, u"CONTACT", templateId(u"Contact Letter"), true},
        {"ADMIN", cLetter, u"LEAD", u"", true},  // the default names none
        {"ADMIN", cEMail, u"", templateId(u"Contact E-mail"), true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.user) + " " + std::to_string(c.outputType));
      TBaseTemplates bases;
      const TBaseTemplate* base =
          ChooseBaseTemplate(bases, *m, AnsiToWide(c.user), {}, c.outputType, c.dataCode);
      ASSERT_NE(base, nullptr);
      EXPECT_EQ(AnsiToWide(base->PluginId), c.pluginId);
      EXPECT_EQ(base->System, c.system);
      EXPECT_TRUE(bases.Loaded());
    }
    // The default entry keeps the template name beside its id.
    TBaseTemplates bases;
    const TBaseTemplate* fax = ChooseBaseTemplate(bases, *m, u"ADMIN", {}, cFAX, u"CONTACT");
    ASSERT_NE(fax, nullptr);
    EXPECT_EQ(fax->Name, u"Contact Fax");
    EXPECT_EQ(fax->SystemId, 100);
  }
  EXPECT_TRUE(boxes().empty());
}

TEST_F(BaseTemplateChoice, OptionsAreReadOnceAndAMissingBaseStopsWithABox) {
  auto m = manager(Transport::Native);
  TBaseTemplates bases;
  ASSERT_NE(ChooseBaseTemplate(bases, *m, u"ADMIN", {}, cFAX, u"LEAD"), nullptr);
  exec(u"DELETE FROM USEROPTIONDEF WHERE NAME LIKE 'DefaultLeadFax%'");
  // The window's collection still knows the option.
  EXPECT_NE(ChooseBaseTemplate(bases, *m, u"ADMIN", {}, cFAX, u"LEAD"), nullptr);
  TBaseTemplates fresh;
  EXPECT_EQ(ChooseBaseTemplate(fresh, *m, u"ADMIN", {}, cFAX, u"LEAD"), nullptr);
  EXPECT_EQ(boxes(), std::vector<std::u16string>{
                         u"The base template has not been defined in your user options."});
  // A lost connection ends the command without a box.
  prompt_script::clear();
  TBaseTemplates lost;
  EXPECT_EQ(ChooseBaseTemplate(
                lost, *m, u"ADMIN", [](TMMDataMgr&) { return false; }, cLetter, u"CONTACT"),
            nullptr);
  EXPECT_FALSE(lost.Loaded());
  EXPECT_TRUE(boxes().empty());
}

}  // namespace
}  // namespace qdx
