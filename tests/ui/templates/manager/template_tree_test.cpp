// The template tree of the sample database for the administrator and for users: the
// families under both roots, the public and private templates and their node texts.
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "platform/base/date_text.h"
#include "platform/base/locale_settings.h"
#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "tests/ui/templates/templates_fixture.h"
#include "ui/templates/manager/form_templates.h"

namespace qdx {
namespace {

using test::Transport;

class TemplateTree : public test::TemplatesData {
 protected:
  void TearDown() override {
    RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge")
        .deleteValue(u"DoNotDisplayDuplicatePublicTemplates");
    TemplatesData::TearDown();
  }

  static std::unique_ptr<TFormTemplates> newForm(Transport transport, const std::u16string& user) {
    auto form = std::make_unique<TFormTemplates>();
    form->TransportType = transport == Transport::Native ? ttNative : ttHTTP;
    form->ConnectionString =
        transport == Transport::Native ? crmdb::connectionStringFor(*s_file) : s_server->url();
    form->Cookies = sessionCookies();
    form->UserID = user;
    form->ConfigureManagers();
    return form;
  }

  // The tree as lines: a family as "  <family>", a template as "    <text>/<blanks>",
  // its date left out but the blanks before it counted.
  static std::vector<std::string> lines(QTreeWidget& tree) {
    std::vector<std::string> out;
    for (int r = 0; r < tree.topLevelItemCount(); ++r) {
      QTreeWidgetItem* root = tree.topLevelItem(r);
      out.push_back(root->text(0).toStdString());
      for (int f = 0; f < root->childCount(); ++f) {
        QTreeWidgetItem* family = root->child(f);
        out.push_back("  " + family->text(0).toStdString());
        for (int t = 0; t < family->childCount(); ++t) {
          const std::string text = family->child(t)->text(0).toStdString();
          const size_t gap = text.find("     ");
          const size_t end = text.find_first_not_of(' ', gap);
          out.push_back("    " + text.substr(0, gap) + "/" + std::to_string(end - gap));
        }
      }
    }
    return out;
  }
};

TEST_F(TemplateTree, TheAdministratorSeesEveryTemplateUnderFamiliesOfBothRoots) {
  const std::vector<std::string> expected = {
      "Public Templates",
      "  Account",
      "  Contact",
      "  E-mail",
      "    Lead Introduction [User: Lee Hughes]/6",
      "    Monthly Newsletter/6",
      "  Fax",
      "    Price Quote/5",  // two copies of one base: one, without its owner
      "  Letter",
      "    Regional Update [Group: Midwest]/6",
      "    Welcome Letter/6",
      "  Memo",
      "  Proposal",
      "Private Templates",
      "  Account",
      "    Account E-mail/6",
      "    Account Fax/6",
      "    Account Letter/6",
      "  Contact",
      "    Contact E-mail/6",
      "    Contact Fax/6",
      "    Contact Letter/6",
      "  E-mail",
      "  Fax",
      "  Letter",
      "    My Thank You [Lee Hughes]/6",
      "  Memo",
      "  Proposal",
      "    My Proposal [Lee Hughes]/6",
  };
  for (Transport transport : test::kBothTransports) {
    for (const char16_t* admin : {u"ADMIN", u"admin"}) {
      SCOPED_TRACE(std::string(nameOf(transport)) + " " + utf16ToUtf8(admin));
      auto form = newForm(transport, admin);
      form->BuildTemplateTree();
      EXPECT_EQ(lines(*form->Tree()), expected);
      EXPECT_TRUE(form->Tree()->topLevelItem(0)->isExpanded());
      EXPECT_FALSE(form->Tree()->topLevelItem(0)->child(3)->isExpanded());
    }
  }
}

TEST_F(TemplateTree, AUserSeesTheCodesHeHasRightsToAndHisOwnPrivateTemplates) {
  struct Case {
    const char* what;
    std::u16string user;
    bool showAll;
    bool hideDuplicates;
    std::vector<std::string> templates;  // family and template lines only
  };
  const Case cases[] = {
      {"Lee, all",
       u"UQDX10000001",
       true,
       true,
       {"  E-mail", "    Lead Introduction [User: Lee Hughes]/6", "    Monthly Newsletter/6",
        "  Fax", "    Price Quote/5", "  Letter", "    Regional Update [Group: Midwest]/6",
        "    Welcome Letter/6", "  Letter", "    My Thank You/6", "  Proposal",
        "    My Proposal/6"}},
      {"Lee, duplicates shown",
       u"UQDX10000001",
       true,
       false,
       {"  E-mail", "    Lead Introduction [User: Lee Hughes]/6", "    Monthly Newsletter/6",
        "  Fax", "    Price Quote [Department: Sales]/6", "    Price Quote [Group: Midwest]/6",
        "  Letter", "    Regional Update [Group: Midwest]/6", "    Welcome Letter/6", "  Letter",
        "    My Thank You/6", "  Proposal", "    My Proposal/6"}},
      {"Lee, leads only",
       u"UQDX10000001",
       false,
       true,
       {"  E-mail", "    Lead Introduction [User: Lee Hughes]/6", "  Letter",
        "    Regional Update [Group: Midwest]/6", "  Proposal", "    My Proposal/6"}},
      {"Pat, no team, no private templates",
       u"UQDX10000002",
       true,
       true,
       {"  E-mail", "    Monthly Newsletter/6", "  Fax", "    Price Quote [Department: Sales]/6",
        "  Letter", "    Welcome Letter/6"}},
  };
  for (Transport transport : test::kBothTransports) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(nameOf(transport)) + ": " + c.what);
      RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge")
          .writeDword(u"DoNotDisplayDuplicatePublicTemplates", c.hideDuplicates ? 1 : 0);
      auto form = newForm(transport, c.user);
      form->ShowAllTemplates = c.showAll;
      form->CurrentEntityType = u"lead";
      form->BuildTemplateTree();
      // The families that hold templates, each before its templates.
      std::vector<std::string> withFamilies;
      std::string family;
      for (const std::string& line : lines(*form->Tree())) {
        if (!line.starts_with("  ")) continue;
        if (!line.starts_with("    ")) {
          family = line;
          continue;
        }
        if (!family.empty()) withFamilies.push_back(family);
        family.clear();
        withFamilies.push_back(line);
      }
      EXPECT_EQ(withFamilies, c.templates);
    }
  }
}

// A template without a type is a letter, in the tree as everywhere else.
TEST_F(TemplateTree, ATemplateWithAnEmptyOrNullTypeIsListedAsALetter) {
  const auto exec = [](const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    connection->Execute(sql);
  };
  for (const char16_t* stored : {u"NULL", u"''"}) {
    SCOPED_TRACE(utf16ToUtf8(stored));
    exec(u"UPDATE PLUGIN SET TEMPLATE = " + std::u16string(stored) +
         u" WHERE NAME = 'Monthly Newsletter'");
    auto form = newForm(Transport::Native, u"ADMIN");
    form->BuildTemplateTree();
    exec(u"UPDATE PLUGIN SET TEMPLATE = 'EMAIL' WHERE NAME = 'Monthly Newsletter'");
    const TTemplateItem* item = nullptr;
    for (int i = 0; i < form->Items().Count(); ++i)
      if (form->Items().GetItem(i).Name == u"Monthly Newsletter") item = &form->Items().GetItem(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->OutputType, cLetter);
  }
}

// Each template's date stands in its own direction after the name, so that beside a
// name in a right-to-left script it is neither read into the name's run nor reversed;
// the node still begins with the name. Both ways of writing a node's text.
TEST_F(TemplateTree, EachTemplatesDateStandsInItsOwnDirectionAfterTheName) {
  const std::u16string arabic = u"\u0627\u0644\u0646\u0634\u0631\u0629";
  const auto exec = [](const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    connection->Execute(sql);
  };
  exec(u"UPDATE PLUGIN SET NAME = '" + arabic + u"' WHERE NAME = 'Monthly Newsletter'");
  auto form = newForm(Transport::Native, u"ADMIN");
  form->BuildTemplateTree();
  exec(u"UPDATE PLUGIN SET NAME = 'Monthly Newsletter' WHERE NAME = '" + arabic + u"'");
  int seen = 0;
  for (QTreeWidgetItemIterator it(form->Tree()); *it; ++it) {
    const TTemplateItem* item = TFormTemplates::TemplateOfNode(*it);
    if (!item) continue;
    ++seen;
    const std::u16string text = (*it)->text(0).toStdU16String();
    SCOPED_TRACE(utf16ToUtf8(text));
    EXPECT_TRUE(text.starts_with(item->Name));
    const std::size_t date = text.find_first_not_of(u' ', text.find(u"     "));
    ASSERT_NE(date, std::u16string::npos);
    EXPECT_EQ(text.substr(date),
              u"\u2068" + formatDateTime(u"ddddd", item->ModifiedDate, *currentFormatSettings()) +
                  u"\u2069");
  }
  EXPECT_GT(seen, 10);
}

TEST_F(TemplateTree, NodesCarryTheirTemplatesAndTheSwitchReadsOnlyAnInteger) {
  auto form = newForm(Transport::Native, u"ADMIN");
  form->BuildTemplateTree();
  QTreeWidgetItem* newsletter = form->Tree()->topLevelItem(0)->child(2)->child(1);
  const TTemplateItem* item = TFormTemplates::TemplateOfNode(newsletter);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Name, u"Monthly Newsletter");
  EXPECT_EQ(item->MainTable, u"CONTACT");  // its DATACODE is empty
  EXPECT_EQ(item->OutputType, cEMail);
  EXPECT_EQ(item->SecCodeType, TTemplateSecCodeType::stSystem);
  EXPECT_TRUE(item->Public_);
  const TTemplateItem* regional =
      TFormTemplates::TemplateOfNode(form->Tree()->topLevelItem(0)->child(4)->child(0));
  ASSERT_NE(regional, nullptr);
  EXPECT_EQ(regional->Family, u"Letter");   // its FAMILY is NULL
  EXPECT_EQ(regional->MainTable, u"lead");  // as stored, for what is made from it
  EXPECT_EQ(TFormTemplates::TemplateOfNode(form->Tree()->topLevelItem(0)->child(3)), nullptr);
  EXPECT_EQ(form->Items().Count(), 13);

  RegKey key = RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge");
  EXPECT_TRUE(TFormTemplates::HideDuplicatePublicTemplates());
  key.writeString(u"DoNotDisplayDuplicatePublicTemplates", u"0");
  EXPECT_TRUE(TFormTemplates::HideDuplicatePublicTemplates());
  key.writeDword(u"DoNotDisplayDuplicatePublicTemplates", 0);
  EXPECT_FALSE(TFormTemplates::HideDuplicatePublicTemplates());
}

}  // namespace
}  // namespace qdx
