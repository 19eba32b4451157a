// The template store on the sample database, SQLite and PostgreSQL, directly and
// through qdxwebserver: names no statement may take for SQL, format text or the end of
// a string come back as stored through every look-up, rename and owner change, and
// rows of other names stay untouched.
#include "ui/templates/storage/template_store.h"

#include <chrono>
#include <thread>

#include "host/crmdb/crm_database.h"
#include "host/crmdb/sample_schema.h"
#include "platform/ado/recordset.h"
#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "shared/wide_string_util.h"
#include "tests/common/pg_cluster.h"
#include "tests/ui/templates/templates_fixture.h"
#include "ui/framework/data_mgr.h"

namespace qdx {
namespace {

using test::Transport;

struct TStoreBackend {
  const char* Label;
  const char16_t* Tag;  // starts the names the case stores: two characters
  bool Postgres;
  Transport Via;
};

constexpr TStoreBackend kStoreBackends[] = {
    {"SQLiteNative", u"SN", false, Transport::Native},
    {"SQLiteHTTP", u"SH", false, Transport::Http},
    {"PostgresNative", u"PN", true, Transport::Native},
    {"PostgresHTTP", u"PH", true, Transport::Http},
};

class TemplateStoreRows : public test::TemplatesData,
                          public ::testing::WithParamInterface<TStoreBackend> {
 protected:
  static void TearDownTestSuite() {
    delete s_pgServer;
    s_pgServer = nullptr;
    TemplatesData::TearDownTestSuite();
  }
  void SetUp() override {
    TemplatesData::SetUp();
    TMMDataMgr().SetbConnectionLost(false);
    const TStoreBackend& backend = GetParam();
    if (backend.Postgres && !s_pg) {
      s_pg = new std::u16string(test::createPostgresDatabase());
      crmdb::loadSampleDatabase(*s_pg);
    }
    if (backend.Postgres && backend.Via == Transport::Http && !s_pgServer) {
      s_pgServer = new test::WebServerProcess;
      s_pgServer->start(*s_pg, "gzip");
    }
    const bool native = backend.Via == Transport::Native;
    TDataMgrSettings settings;
    settings.TransportType = native ? ttNative : ttHTTP;
    settings.ConnectionString = native ? database() : WideString(server().url());
    settings.Cookies = sessionCookies();
    settings.UserID = utf8ToUtf16(crmdb::kSampleUserId);
    m_manager->WaitSleep = test::quickWaitSleep();
    m_manager->ApplySettings(settings);
  }
  void TearDown() override {
    TMMDataMgr().SetbConnectionLost(false);
    TemplatesData::TearDown();
  }

  static WideString database() {
    return GetParam().Postgres ? *s_pg : crmdb::connectionStringFor(*s_file);
  }
  static test::WebServerProcess& server() { return GetParam().Postgres ? *s_pgServer : *s_server; }

  WideString newKey() {
    TGenerateKeysRequests* keys = m_manager->GetNewKeys(1, idPlugIn);
    EXPECT_TRUE(keys && keys->count() == 1 && keys->GetItem(0).UniqueKeys.count() == 1);
    return ansiToWide(keys->GetItem(0).UniqueKeys.GetItem(0).Key);
  }

  // A template row of the name, stored as the template manager stores a new one.
  WideString insert(const WideString& name, const WideString& family = u"Letter") {
    TTemplatePlugInData record;
    record.PluginID = newKey();
    record.Name = name;
    record.Family = family;
    record.UserID = utf8ToUtf16(crmdb::kSampleUserId);
    record.CreateDate = record.ModifyDate = 45300;
    record.Version = 1;
    record.OutputType = cEMail;
    record.DataCode = u"CONTACT";
    EXPECT_TRUE(TTemplateStore(*m_manager).Insert(record, u"Lee", u"Lee"));
    return record.PluginID;
  }

  // The column as the database holds it, read apart from the store (the keys the
  // database hands out are letters and digits).
  static WideString stored(const char16_t* column, const WideString& id) {
    auto connection = ado::Connection::create();
    connection->Open(database());
    const auto rs = connection->Execute(u"SELECT " + std::u16string(column) +
                                        u" FROM PLUGIN WHERE PLUGINID = '" + id + u"'");
    return rs->atEOF() ? WideString(u"<none>") : GetFieldAsWide(rs->field(0L));
  }

  std::shared_ptr<TMMDataMgr> m_manager = std::make_shared<TMMDataMgr>();
  static inline std::u16string* s_pg = nullptr;
  static inline test::WebServerProcess* s_pgServer = nullptr;
};

// Quotes, SQL, format directives, the widest name PLUGIN.NAME holds (64 characters with
// the case's tag and a blank) and characters outside the basic plane.
const std::u16string kHostileNames[] = {
    u"O'Brien's \"offer\"; DROP TABLE PLUGIN; --",
    u"100% %s %d %n {0} \\' \\\\",
    std::u16string(60, u'\u0416') + u"'",
    u"\U0001F600 \u4E2D' OR '1' = '1",
};

TEST_P(TemplateStoreRows, HostileNamesComeBackThroughEveryStatementAndTouchNoOtherRow) {
  const WideString bystander = insert(GetParam().Tag + std::u16string(u" Bystander"));
  const WideString bystanderOwner = stored(u"USERID", bystander);
  int round = 0;
  for (const std::u16string& typed : kHostileNames) {
    const WideString name = GetParam().Tag + (u" " + typed);
    SCOPED_TRACE(utf16ToUtf8(name));
    const WideString family = u"Fam'ily %s " + utf8ToUtf16(std::to_string(++round));
    const WideString id = insert(name, family);
    TTemplateStore store(*m_manager);

    EXPECT_EQ(stored(u"NAME", id), name);
    EXPECT_EQ(store.NameOf(id), std::optional<WideString>(name));
    EXPECT_EQ(store.IdOf(family, name), id);
    EXPECT_EQ(store.IdOf(WideLowerCase(family), WideLowerCase(name)), id);
    EXPECT_EQ(store.TypeOf(id), std::optional<int>(ptMMTemplate));
    EXPECT_TRUE(store.Exists(ptMMTemplate, family, u"", utf8ToUtf16(crmdb::kSampleUserId), name));
    EXPECT_TRUE(
        store.Exists(ptMMTemplate, family, u"EMAIL", utf8ToUtf16(crmdb::kSampleUserId), name));
    EXPECT_FALSE(
        store.Exists(ptMMTemplate, family, u"FAX", utf8ToUtf16(crmdb::kSampleUserId), name));
    EXPECT_FALSE(
        store.Exists(ptMMTemplate, family, u"", utf8ToUtf16(crmdb::kSampleUserId), name + u"'"));

    // Renamed, as the properties dialog writes it.
    const WideString renamed = GetParam().Tag + (u" ' %s %n renamed " + family);
    ASSERT_NE(store.OpenProperties(id, false), nullptr);
    TTemplateProperties values;
    values.Name = renamed;
    store.WriteProperties(values, pcName, nullptr);
    EXPECT_EQ(stored(u"NAME", id), renamed);
    EXPECT_EQ(store.IdOf(family, renamed), id);
    EXPECT_EQ(store.IdOf(family, name), u"");

    // Handed to an owner whose id is no plain one either.
    EXPECT_TRUE(store.SetOwner(id, u"O'WNER %s"));
    EXPECT_EQ(stored(u"USERID", id), u"O'WNER %s");

    EXPECT_EQ(store.Delete(id), 1);
    EXPECT_EQ(store.NameOf(id), std::nullopt);
    EXPECT_EQ(store.TypeOf(id), std::nullopt);
  }
  TTemplateStore store(*m_manager);
  EXPECT_EQ(store.NameOf(bystander),
            std::optional<WideString>(GetParam().Tag + std::u16string(u" Bystander")));
  EXPECT_EQ(stored(u"USERID", bystander), bystanderOwner);
  EXPECT_EQ(store.Delete(bystander), 1);
}

// A name in any script is found by its family and name in any case, under one rule on
// every database and transport: SQL folds both sides, so letters outside ASCII, a
// letter whose upper case is longer ("ß") and the Turkish dotted I all compare alike.
TEST_P(TemplateStoreRows, NamesInEveryScriptAreFoundInAnyCase) {
  struct Case {
    std::u16string family, name, asked;
  };
  const Case cases[] = {
      {u"Contact", u"Café", u"contact:CAFÉ"},
      {u"Contact", u"Письмо", u"CONTACT:письмо"},
      {u"Contact", u"Żółć", u"contact:ŻÓŁĆ"},
      {u"Επαφή", u"Ελένη Παπαδοπούλου", u"ΕΠΑΦΉ:ελένη παπαδοπούλου"},
      {u"Contact", u"Straße", u"Contact:STRASSE"},
      {u"Contact", u"İstanbul", u"Contact:İSTANBUL"},
      {u"联系人", u"王小明", u"联系人:王小明"},
  };
  TTemplateStore store(*m_manager);
  for (const Case& c : cases) {
    const WideString name = GetParam().Tag + (u" " + c.name);
    const size_t colon = c.asked.find(u':');
    const WideString askedFamily = c.asked.substr(0, colon);
    const WideString askedName = GetParam().Tag + (u" " + c.asked.substr(colon + 1));
    SCOPED_TRACE(utf16ToUtf8(name) + " as " + utf16ToUtf8(askedName));
    const WideString id = insert(name, c.family);
    EXPECT_EQ(store.IdOf(c.family, name), id);
    EXPECT_EQ(store.IdOf(askedFamily, askedName), id);
    EXPECT_EQ(store.IdOf(c.family, name + u"x"), u"");
    EXPECT_EQ(store.Delete(id), 1);
  }
}

// The family and name as stored win over another template's that differ only in case;
// asked in a case that two share, neither is taken.
TEST_P(TemplateStoreRows, AnExactNameWinsOverAnotherCase) {
  const WideString name = GetParam().Tag + std::u16string(u" Offer");
  const WideString upper = GetParam().Tag + std::u16string(u" OFFER");
  const WideString lower = GetParam().Tag + std::u16string(u" offer");
  // The other case first, so that it comes first by key.
  const WideString other = insert(upper, u"Contact");
  const WideString id = insert(name, u"Contact");
  TTemplateStore store(*m_manager);
  EXPECT_EQ(store.IdOf(u"Contact", name), id);
  EXPECT_EQ(store.IdOf(u"Contact", upper), other);
  EXPECT_EQ(store.IdOf(u"Contact", lower), u"");
  EXPECT_EQ(store.Delete(other), 1);
  EXPECT_EQ(store.IdOf(u"contact", lower), id);  // now the only one
  EXPECT_EQ(store.Delete(id), 1);
}

// PostgreSQL ends a text at a NUL: stored, "x\0y" would come back as "x" and match it.
// Every database refuses it alike, and nothing is written.
TEST_P(TemplateStoreRows, ATextWithANulIsNeitherWrittenNorFound) {
  const WideString cut = GetParam().Tag + std::u16string(u" before");
  const WideString withNul = cut + std::u16string(u"\0after", 6);
  TTemplatePlugInData record;
  record.PluginID = newKey();
  record.Name = withNul;
  record.Family = u"Letter";
  record.UserID = utf8ToUtf16(crmdb::kSampleUserId);
  record.OutputType = cLetter;
  TTemplateStore store(*m_manager);
  EXPECT_THROW(store.Insert(record, u"Lee", u"Lee"), ETemplateError);
  EXPECT_EQ(store.NameOf(record.PluginID), std::nullopt);
  EXPECT_EQ(store.IdOf(u"Letter", cut), u"");

  const WideString id = insert(cut);
  EXPECT_EQ(store.IdOf(u"Letter", withNul), u"");
  EXPECT_FALSE(
      store.Exists(ptMMTemplate, u"Letter", u"", utf8ToUtf16(crmdb::kSampleUserId), withNul));
  ASSERT_NE(store.OpenProperties(id, false), nullptr);
  TTemplateProperties values;
  values.Name = withNul;
  EXPECT_THROW(store.WriteProperties(values, pcName, nullptr), ETemplateError);
  EXPECT_THROW(store.SetOwner(id, std::u16string(u"A\0B", 3)), ETemplateError);
  EXPECT_EQ(stored(u"NAME", id), cut);
  EXPECT_EQ(stored(u"USERID", id), utf8ToUtf16(crmdb::kSampleUserId));
  EXPECT_EQ(store.Delete(std::u16string(id) + u'\0'), 0);
  EXPECT_EQ(store.Delete(id), 1);
}

TEST_P(TemplateStoreRows, LooksUpOnlyWhatIsThereAndReadsTheSchemaRow) {
  TTemplateStore store(*m_manager);
  EXPECT_EQ(store.NameOf(u"' OR 1=1 --"), std::nullopt);
  EXPECT_EQ(store.IdOf(u"Letter", u"' OR '1' = '1"), u"");
  EXPECT_EQ(store.TypeOf(u"NOSUCHPLUGIN"), std::nullopt);
  EXPECT_EQ(store.Delete(u"NOSUCHPLUGIN'"), 0);
  EXPECT_FALSE(store.SetOwner(u"NOSUCHPLUGIN", u"X"));
  // The sample templates are listed under their families.
  ado::Recordset* families = store.OpenFamilies();
  ASSERT_NE(families, nullptr);
  EXPECT_FALSE(families->atEOF());
  // The schema row's state is one row of two columns.
  ado::Recordset* schema = store.OpenSchemaRow(TSchemaColumns::State);
  ASSERT_NE(schema, nullptr);
  EXPECT_EQ(schema->fields().Count(), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, TemplateStoreRows, ::testing::ValuesIn(kStoreBackends),
                         [](const auto& info) { return std::string(info.param.Label); });

}  // namespace
}  // namespace qdx
