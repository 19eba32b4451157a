// Shared fixture of the engine tests: the engine library registered, so that bags
// are made by class id as the host makes them, and a scripted host: a sink connected
// through the engine's connection point that records every event and answers bags.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_error.h"
#include "engine/job_data.h"
#include "engine/mail_merge_engine.h"
#include "platform/base/unicode.h"
#include "platform/com/connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "shared/params_util.h"
#include "tests/common/test_support.h"
#include "typelibs/qdxdocw.h"

namespace qdx::engine::test {

inline HRESULT RegisterEngineLibrary() {
  return qdx::test::registerServerInProcess(qdx::test::libDir() / "QDXMMEngineW.so");
}

// The layouts array of a data request is made by ProgID through the registered
// user-interface library.
inline HRESULT RegisterGuiLibrary() {
  return qdx::test::registerServerInProcess(qdx::test::libDir() / "QDXMMGUIW.so");
}

// Job data that does nothing and finds nothing: a test's fake overrides only the
// steps it plays.
class StubJobData : public IJobData {
 public:
  void CreateDataComponents(TJobContext&) override {}
  void LoadMainTable(TJobContext&) override {}
  InitialData GetInitialData(TJobContext&) override { return {}; }
  void ValidateRecipients(TJobContext&) override {}
  std::optional<TemplateRow> ReadTemplate(TJobContext&, const std::u16string&,
                                          const std::u16string&) override {
    return std::nullopt;
  }
  void ProcessMergeFields(TJobContext&, const LateBound&) override {}
  std::u16string GetPreviewEntity(TJobContext& engine) override {
    return engine.Info().get(u"CurrentEntityID").toString();
  }
  std::u16string PopulateDataSource(TJobContext&) override { return {}; }
  void CheckAllRecipientsExcluded(TJobContext&) override {}
  std::u16string GetIssuesGroupName(TJobContext&, DATE) override { return u"Issues"; }
  void CreateFailedMergeGroup(TJobContext&, std::u16string&) override {}
  std::u16string MainTableName() const override { return u"CONTACT"; }
  bool ContinueAddressPrompt(TJobContext&) override { return false; }
  int GetAddressLabelPluginCount(TJobContext&) override { return 0; }
  std::u16string GetLabelName(TJobContext&, const std::u16string&) override { return {}; }
  Variant GetLabelSortFields(TJobContext&) override { return {}; }
  void CleanUpDataComponents(TJobContext&) noexcept override {}
  std::optional<std::vector<std::u16string>> ReadFirstRow(TJobContext&,
                                                          const TBoundQuery&) override {
    return std::nullopt;
  }
  std::u16string UserDetail(std::u16string_view) override { return {}; }
};

struct FiredEvent {
  DISPID id;
  std::vector<Variant> args;  // source order, the bag (if any) last
};

// Answers the engine's events; `answer` may change the bag of an event.
class ScriptedHost final : public EventSink {
 public:
  std::vector<FiredEvent> events;
  std::function<HRESULT(DISPID, enginew::IParams*)> answer;

  ScriptedHost()
      : EventSink(enginew::DIID_IMailMergeEngineEvents, [this](const DispatchEvent& event) {
          events.push_back(FiredEvent{event.id, event.args});
          ComPtr<enginew::IParams> bag;
          if (!event.args.empty()) bag = uParamsUtil::ParamsFromVariant(event.args.back());
          return answer ? answer(event.id, bag.get()) : S_OK;
        }) {}
};

inline DWORD Connect(TMailMergeEngine* engine, IUnknown* sink) {
  ComPtr<IConnectionPoint> point;
  EXPECT_EQ(engine->FindConnectionPoint(enginew::DIID_IMailMergeEngineEvents, point.put()), S_OK);
  DWORD cookie = 0;
  EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
  return cookie;
}

inline void SetParam(enginew::IParams* bag, std::u16string_view name, const Variant& value) {
  Variant holder(static_cast<IDispatch*>(bag));
  uParamsUtil::SetParamValue(holder, name, value, true);
}

// Registers the build's server libraries a test needs, each once per process.
inline void RegisterServersOnce(std::initializer_list<const char*> libraries) {
  static std::set<std::string> registered;
  for (const char* library : libraries) {
    if (!registered.insert(library).second) continue;
    std::string out;
    EXPECT_EQ(qdx::test::registerServer(qdx::test::libDir() / library, &out), 0) << out;
  }
}

// What a host sets on the engine before a job over the native transport.
struct HostValues {
  VARIANT_BOOL mergeSilently = VARIANT_TRUE;
  std::u16string userID = u"U1";
  std::u16string libraryPath = u"/library";
  std::u16string connectionString = u"Provider=SQLite";
};

inline void SetHostValues(TMailMergeEngine* engine, const HostValues& values = {}) {
  engine->put_MergeSilently(values.mergeSilently);
  engine->put_UserID(Bstr(values.userID).get());
  engine->put_SiteCode(Bstr(u"SITE").get());
  engine->put_LibraryPath(Bstr(values.libraryPath).get());
  engine->put_ConnectionString(Bstr(values.connectionString).get());
  engine->put_TransportType(enginew::transNative);
}

// A new, empty merge document created at file, reached late-bound as a host
// reaches it (the document library registered).
inline Variant NewMergeDocument(const std::filesystem::path& file) {
  ComPtr<IDispatch> doc;
  EXPECT_EQ(CoCreateInstance(docw::CLSID_QDXDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             doc.putVoid()),
            S_OK);
  EXPECT_TRUE(LateBound(doc).call(u"CreateNew", {Variant(wideFromPath(file))}).toBool());
  return Variant(doc.get());
}

// Makes a document's information a letter to files in files, without history or
// attachment rows.
inline void MakeLetterToFiles(const LateBound& info, const std::filesystem::path& attachments,
                              const std::filesystem::path& files) {
  info.put(u"BaseTable", Variant(u"CONTACT"));
  info.put(u"AttachmentPath", Variant(wideFromPath(attachments)));
  info.put(u"OutputTo", Variant(static_cast<int>(docw::otFile)));
  info.put(u"FileDirectory", Variant(wideFromPath(files)));
  info.put(u"TemplatePluginID", Variant(u"PLUGIN000001"));
  info.put(u"TemplatePluginName", Variant(u"Letter"));
  info.put(u"DoHistory", Variant(false));
  info.put(u"DoAttachments", Variant(false));
  info.put(u"EmailClient", Variant(static_cast<int>(docw::emailNone)));
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine's settings are the process's registry: each test starts from none.
    RegKey settings;
    if (settings.open(HKEY_CURRENT_USER, u"Software\\Quendrel", KEY_ALL_ACCESS) == ERROR_SUCCESS)
      settings.deleteTree(u"MailMerge");
    ASSERT_EQ(RegisterEngineLibrary(), S_OK);
    prompt_script::force(true);
    prompt_script::clear();
    engine = makeObject<TMailMergeEngine>();
    host = makeObject<ScriptedHost>();
    Connect(engine.get(), static_cast<IDispatch*>(host.get()));
  }
  void TearDown() override { prompt_script::force(false); }

  std::vector<DISPID> firedIds() const {
    std::vector<DISPID> ids;
    for (const auto& e : host->events) ids.push_back(e.id);
    return ids;
  }

  // The engine's last recorded error: its engine code and message; none is code 0.
  struct LastError {
    int code = 0;
    std::u16string message;
  };
  LastError Last() {
    ComPtr<enginew::IErrors> errors;
    engine->get_Errors(errors.put());
    LONG count = 0;
    errors->get_Count(&count);
    if (count == 0) return {};
    ComPtr<enginew::IError> item;
    errors->get_Item(count - 1, item.put());
    LONG hr = 0;
    item->get_ErrorCode(&hr);
    Bstr message;
    item->get_Message(message.put());
    return {HResultToEngineError(hr), message.str()};
  }

  ComApartment apartment;
  ComPtr<TMailMergeEngine> engine;
  ComPtr<ScriptedHost> host;
};

}  // namespace qdx::engine::test
