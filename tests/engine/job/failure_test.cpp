// What ends a job: the Error listed, the box shown, the log written or dropped.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/template/job_word.h"
#include "platform/base/unicode.h"
#include "platform/registry/registry.h"
#include "shared/path_mgr.h"
#include "tests/engine/engine_test_support.h"

namespace qdx::engine {
namespace {

namespace fs = std::filesystem;
using test::EngineTest;

struct ListedError {
  LONG code = 0;
  std::u16string message;
  enginew::ErrorType type = enginew::errUnknown;
};

ListedError lastError(TMailMergeEngine* engine) {
  ComPtr<enginew::IErrors> errors;
  EXPECT_EQ(engine->get_Errors(errors.put()), S_OK);
  LONG count = 0;
  errors->get_Count(&count);
  ComPtr<enginew::IError> error;
  EXPECT_EQ(errors->get_Item(count - 1, error.put()), S_OK);
  ListedError listed;
  Bstr message;
  error->get_ErrorCode(&listed.code);
  error->get_Message(message.put());
  error->get_Type_(&listed.type);
  listed.message = message.str();
  return listed;
}

template <typename Raise>
std::exception_ptr caught(Raise raise) {
  try {
    raise();
  } catch (...) {
    return std::current_exception();
  }
  return {};
}

TEST_F(EngineTest, CancelledJobListsAbortFiresOnCancelAndShowsTheNotice) {
  ASSERT_EQ(engine->HandleFatalError(caught([&] { engine->Progress().CancelMerge(); })), S_OK);
  const ListedError error = lastError(engine.get());
  EXPECT_EQ(error.code, static_cast<LONG>(0x80040217));
  EXPECT_EQ(error.type, enginew::errAbort);
  EXPECT_EQ(error.message, u"The Mail Merge request was canceled.");
  const std::vector<DISPID> ids = firedIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), enginew::kOnCancel), 1);
  EXPECT_EQ(engine->MergedFileNameResult(), u"ERR_ABORT");
  const auto prompts = prompt_script::recorded();
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts.back().text, u"The Mail Merge request was canceled.");
  EXPECT_EQ(prompts.back().caption, u"Ombrex CRM");
}

TEST_F(EngineTest, EngineErrorGetsTheStandardBoxAndAnExceptionLog) {
  engine->SetUserID(u"ADMIN");
  engine->HandleFatalError(caught([] { RaiseEngineError(msg::k562NoContacts, 562); }));
  EXPECT_EQ(lastError(engine.get()).type, enginew::errException);
  EXPECT_EQ(engine->JobEngineError(), 562);
  const auto prompts = prompt_script::recorded();
  ASSERT_FALSE(prompts.empty());
  EXPECT_EQ(prompts.back().text,
            u"The Mail Merge Engine encountered an error and cannot continue. There are no "
            u"contacts to merge to.");
  EXPECT_EQ(prompts.back().caption, u"Error");

  // The log went to the user's log folder: UTF-16 text with the exception entry.
  const fs::path log = pathFromWide(engine->LogFileName());
  EXPECT_EQ(log.parent_path(), fs::path(utf16ToUtf8(GetMailMergeLogPath(u"ADMIN"))).parent_path());
  EXPECT_TRUE(log.filename().string().starts_with("Mail Merge (ADMIN) "));
  const std::string bytes = qdx::test::readFile(log);
  std::u16string text(bytes.size() / 2, u'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * 2);
  EXPECT_EQ(text.substr(0, 80), std::u16string(80, u'='));
  EXPECT_NE(text.find(u"[Exception - "), std::u16string::npos);
  EXPECT_NE(text.find(u"Message: There are no contacts to merge to."), std::u16string::npos);
}

TEST_F(EngineTest, AnExceptionLogNeverReplacesALogOfTheSameNameInTheLogFolder) {
  engine->SetUserID(u"ADMIN");
  const std::u16string logName = GetMailMergeTempPath(u"ADMIN") + u"job.log";
  ASSERT_TRUE(engine->MergeLog().OpenLog(logName));
  engine->SetLogFileName(logName);
  const fs::path taken = pathFromWide(GetMailMergeLogPath(u"ADMIN")) / "job.log";
  fs::create_directories(taken.parent_path());
  qdx::test::writeFile(taken, "another job's log");
  engine->HandleFatalError(caught([] { RaiseEngineError(msg::k562NoContacts, 562); }));
  EXPECT_EQ(qdx::test::readFile(taken), "another job's log");
  // The log stays where it was written, with its entry.
  EXPECT_EQ(engine->LogFileName(), logName);
  EXPECT_TRUE(fs::exists(pathFromWide(logName)));
}

TEST_F(EngineTest, PlainExceptionAndSilentJob) {
  ASSERT_EQ(engine->put_MergeSilently(VARIANT_TRUE), S_OK);
  engine->HandleFatalError(caught([] { throw EConvertError("'x' is not a valid integer value"); }));
  const ListedError error = lastError(engine.get());
  EXPECT_EQ(error.code, 0);
  EXPECT_EQ(error.type, enginew::errException);
  EXPECT_TRUE(prompt_script::recorded().empty());
}

// A failure quits the job's Word, whoever reports it.
TEST_F(EngineTest, AFailureQuitsTheJobsWord) {
  test::RegisterServersOnce({"qdxword.so"});
  TJobWord(*engine).CreateWord();
  ASSERT_TRUE(engine->Job().Word);
  engine->HandleFatalError(caught([] { RaiseEngineError(u"The step failed.", 539); }));
  EXPECT_FALSE(engine->Job().Word);
}

TEST_F(EngineTest, WordRunningDropsTheLogWithoutAnEntry) {
  const std::u16string logName = GetMailMergeTempPath(u"U1") + u"job.log";
  ASSERT_TRUE(engine->MergeLog().OpenLog(logName));
  engine->SetLogFileName(logName);
  engine->HandleFatalError(
      caught([] { RaiseEngineError(msg::k581CannotProceedUntilMicrosoftWord, 581); }));
  EXPECT_FALSE(fs::exists(pathFromWide(logName)));
}

TEST_F(EngineTest, LogErrorListsWithoutOpeningALogAndANewJobStartsUncanceledKeepingTheErrors) {
  engine->LogError(u"Invalid e-mail address", u"SendDocumentsViaEmail", enginew::errInvalidEmail);
  EXPECT_EQ(lastError(engine.get()).type, enginew::errInvalidEmail);
  EXPECT_FALSE(engine->MergeLog().IsOpen());
  engine->HandleFatalError(caught([&] { engine->Progress().CancelMerge(); }));
  VARIANT_BOOL canceled = VARIANT_FALSE;
  engine->get_Canceled(&canceled);
  EXPECT_EQ(canceled, VARIANT_TRUE);

  engine->BeginJob();
  engine->get_Canceled(&canceled);
  EXPECT_EQ(canceled, VARIANT_FALSE);
  EXPECT_NO_THROW(engine->Progress().CheckCanceled());
  ComPtr<enginew::IErrors> errors;
  engine->get_Errors(errors.put());
  LONG count = -1;
  errors->get_Count(&count);
  EXPECT_EQ(count, 2);  // only the host clears the list
}

TEST_F(EngineTest, HttpFailuresBecomeOneStoredText) {
  engine->HandleHTTPStatusError(404, u"Not Found", u"http://crm/QDXMailMergeServer.ashx");
  EXPECT_EQ(engine->HTTPErrorText(), u"There was an HTTP error: Not Found (404)");
  engine->HandleHTTPStatusError(405, u"Method Not Allowed", u"http://crm/x");
  EXPECT_EQ(
      engine->HTTPErrorText(),
      u"There was an error accessing the following URL: http://crm/x. The URL may be incorrect.");
  engine->HandleHTTPError(caught([] { throw EOleSysError("x", static_cast<HRESULT>(0x80072EFD)); }),
                          u"http://crm.example:8080/QDXMailMergeServer.ashx");
  EXPECT_EQ(engine->HTTPErrorText(), u"Unable to connect to the Internet server CRM.EXAMPLE:8080.");
  try {
    engine->CheckHTTPError();
    FAIL();
  } catch (const EEngineError& e) {
    EXPECT_EQ(e.Code(), 513);
  }
  engine->ClearHTTPError();
  EXPECT_NO_THROW(engine->CheckHTTPError());
}

TEST_F(EngineTest, DebugTraceOnlyInDebugModeAndNeverShowsASecret) {
  engine->DebugMessage(u"quiet");
  EXPECT_TRUE(host->events.empty());
  RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge")
      .writeDword(u"DebugMode", 1);
  auto traced = makeObject<TMailMergeEngine>();
  auto sink = makeObject<test::ScriptedHost>();
  test::Connect(traced.get(), static_cast<IDispatch*>(sink.get()));
  traced->TraceEnter(u"CreateDataSource");
  traced->DebugMessage(u"Rows: 3", u"PopulateDataSource");
  traced->TraceSecretSet(u"ConnectionString");
  ASSERT_EQ(sink->events.size(), 3u);
  const std::u16string enter = sink->events[0].args[0].toString();
  EXPECT_TRUE(enter.ends_with(u" : Entering CreateDataSource()")) << utf16ToUtf8(enter);
  EXPECT_TRUE(sink->events[1].args[0].toString().ends_with(u" : Rows: 3 (PopulateDataSource)"));
  EXPECT_TRUE(
      sink->events[2].args[0].toString().ends_with(u"Setting ConnectionString : (set, not shown)"));
}

}  // namespace
}  // namespace qdx::engine
