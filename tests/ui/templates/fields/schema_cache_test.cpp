// The schema cache on the sample database: the local file written when missing or
// older than the stored schema, kept when newer, the host's rebuild when the row asks
// for one or is missing, through the host's event or the hosting dialog's hook, and
// the boxes of a failed rebuild.
#include "ui/templates/fields/schema_cache.h"

#include <fstream>

#include "host/crmdb/sample_schema.h"
#include "platform/com/event_sink.h"
#include "platform/com/runtime.h"
#include "platform/win/process.h"
#include "shared/params_util.h"
#include "shared/transfer_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "tests/ui/templates/templates_fixture.h"

namespace qdx {
namespace {

class SchemaCache : public test::TemplatesData {
 protected:
  void SetUp() override {
    TemplatesData::SetUp();
    m_manager->SetTransportType(ttNative);
    m_manager->SetConnectionStr(crmdb::connectionStringFor(*s_file));
    m_env.Manager = m_manager.get();
    m_env.UserID = u"USCHEMA";
    m_env.OnRequestRebuildSchema = [this](Variant& error, Variant& success) {
      ++m_rebuilds;
      error = m_error;
      success = m_success;
    };
    m_file = SchemaCacheFileName(m_env.UserID);
    WideDeleteFile(m_file);
    exec(
        u"UPDATE PLUGIN SET DATACODE = NULL, MODIFYDATE = '2023-10-07 09:00:00' "
        u"WHERE PLUGINID = 'XMLSCHEMA'");
  }

  static void exec(const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    connection->Execute(sql);
  }
  std::string local() const {
    std::ifstream in(pathFromWide(m_file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void writeLocal(const std::string& text, int year) {
    std::ofstream(pathFromWide(m_file), std::ios::binary) << text;
    SetFileDateTime(m_file, test::dateAt(year, 1, 1, 12, 0));
  }

  std::shared_ptr<TMMDataMgr> m_manager = std::make_shared<TMMDataMgr>();
  TSchemaCacheEnv m_env;
  WideString m_file;
  int m_rebuilds = 0;
  Variant m_error;
  Variant m_success = Variant(true);
};

TEST_F(SchemaCache, TheLocalFileIsWrittenWhenMissingOrOlderAndKeptWhenNewer) {
  CheckSchemaCache(m_env);
  EXPECT_EQ(local(), crmdb::sampleSchemaXml());

  writeLocal("mine", 2025);  // newer than the stored schema
  CheckSchemaCache(m_env);
  EXPECT_EQ(local(), "mine");

  writeLocal("mine", 2022);
  CheckSchemaCache(m_env);
  EXPECT_EQ(local(), crmdb::sampleSchemaXml());
  EXPECT_EQ(m_rebuilds, 0);
  EXPECT_TRUE(boxes().empty());
}

TEST_F(SchemaCache, ARequestedRebuildInAnyCaseRunsAndTheFileIsFetchedAgain) {
  exec(u"UPDATE PLUGIN SET DATACODE = 'rebuild_schema' WHERE PLUGINID = 'XMLSCHEMA'");
  writeLocal("mine", 2025);
  CheckSchemaCache(m_env);
  EXPECT_EQ(m_rebuilds, 1);
  EXPECT_EQ(local(), crmdb::sampleSchemaXml());
  EXPECT_EQ(scalar(u"SELECT COALESCE(DATACODE, 'cleared') FROM PLUGIN WHERE PLUGINID = "
                   u"'XMLSCHEMA'"),
            u"cleared");
  // Cleared for this row only.
  EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM PLUGIN WHERE DATACODE IS NULL"), u"1");
}

TEST_F(SchemaCache, AMissingRowIsRebuiltAndNothingIsFetched) {
  exec(u"CREATE TABLE SAVED AS SELECT * FROM PLUGIN WHERE PLUGINID = 'XMLSCHEMA'");
  exec(u"DELETE FROM PLUGIN WHERE PLUGINID = 'XMLSCHEMA'");
  for (const int year : {0, 2025}) {
    SCOPED_TRACE(year);
    if (year) writeLocal("mine", year);
    CheckSchemaCache(m_env);
    EXPECT_EQ(WideFileExists(m_file), year != 0);
  }
  EXPECT_EQ(m_rebuilds, 2);
  exec(u"INSERT INTO PLUGIN SELECT * FROM SAVED");
  exec(u"DROP TABLE SAVED");
}

TEST_F(SchemaCache, AFailedRebuildShowsTheHostsErrorOrTheUnknownOne) {
  exec(u"UPDATE PLUGIN SET DATACODE = 'REBUILD_SCHEMA' WHERE PLUGINID = 'XMLSCHEMA'");
  struct Case {
    const char* name;
    Variant error, success;
    bool hook;
    std::u16string box;
  };
  const Case cases[] = {
      {"empty answers", Variant(), Variant(), true,
       u"There was an unknown error rebuilding the XML schema."},
      {"false, empty error", Variant(u""), Variant(false), true,
       u"There was an unknown error rebuilding the XML schema."},
      {"the host's error", Variant(u"The disk is full"), Variant(false), true,
       u"There was an error rebuilding the XML schema. The disk is full."},
      {"an error ending in a period", Variant(u"No access."), Variant(false), true,
       u"There was an error rebuilding the XML schema. No access."},
      {"no host to ask", Variant(), Variant(), false,
       u"There was an unknown error rebuilding the XML schema."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompt_script::clear();
    m_error = c.error;
    m_success = c.success;
    if (!c.hook) m_env.OnRequestRebuildSchema = nullptr;
    EXPECT_FALSE(RebuildSchema(m_env));
    EXPECT_EQ(boxes(), std::vector<std::u16string>{c.box});
  }
  // The request stays for the next check.
  EXPECT_EQ(scalar(u"SELECT DATACODE FROM PLUGIN WHERE PLUGINID = 'XMLSCHEMA'"), u"REBUILD_SCHEMA");

  // Both texts stay as they are under a dictionary that translates every text.
  overrideCommandLine({u"/opt/crm/Quendrel.exe", u"-TESTDICTIONARY"});
  ResetTranslatorForTesting();
  const test::RestoreOnExit untranslate([] {
    overrideCommandLine({});
    ResetTranslatorForTesting();
  });
  m_env.OnRequestRebuildSchema = [](Variant& error, Variant& success) {
    error = Variant(u"Disk full");
    success = Variant(false);
  };
  for (const bool hook : {true, false}) {
    prompt_script::clear();
    if (!hook) m_env.OnRequestRebuildSchema = nullptr;
    EXPECT_FALSE(RebuildSchema(m_env));
    EXPECT_EQ(boxes(), std::vector<std::u16string>{
                           hook ? u"There was an error rebuilding the XML schema. Disk full."
                                : u"There was an unknown error rebuilding the XML schema."});
  }
}

TEST_F(SchemaCache, TheHostsEventWinsOverTheHookAndAnswersThroughTheParamsBag) {
  ComApartment sta;
  // The request's bag is the engine's class.
  ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"), S_OK);
  std::vector<DISPID> events;
  auto sink = makeObject<EventSink>(GUID_NULL, [&](const DispatchEvent& e) {
    events.push_back(e.id);
    // What a host does: stores the schema anew, then says so.
    crmdb::storeSchema(crmdb::connectionStringFor(*s_file));
    uParamsUtil::SetParamValue(e.args.at(0), u"Success", Variant(true), true);
    return S_OK;
  });
  m_env.EventSinkProvider = [&](std::u16string_view) { return ComPtr<IDispatch>(sink.get()); };
  exec(
      u"UPDATE PLUGIN SET DATACODE = 'Rebuild_Schema', DATA = 'stale' WHERE PLUGINID = "
      u"'XMLSCHEMA'");
  writeLocal("mine", 2025);
  CheckSchemaCache(m_env);
  EXPECT_EQ(events, std::vector<DISPID>{kTemplateEditorOnRequestRebuildSchema});
  EXPECT_EQ(m_rebuilds, 0);
  EXPECT_EQ(local(), crmdb::sampleSchemaXml());
  EXPECT_TRUE(boxes().empty());
}

}  // namespace
}  // namespace qdx
