// Host events reach every connected sink; bags carry the documented names and
// defaults, and the outcome rule turns the answers into an engine error or not.
#include <gtest/gtest.h>

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "tests/engine/engine_test_support.h"

namespace qdx::engine {
namespace {

using test::EngineTest;
using test::ScriptedHost;

TEST_F(EngineTest, EveryConnectedSinkGetsTheEventInConnectionOrder) {
  auto second = makeObject<ScriptedHost>();
  test::Connect(engine.get(), static_cast<IDispatch*>(second.get()));
  engine->FireEvent(enginew::kOnRequestRefresh, {Variant(static_cast<int>(enginew::refAll))});
  ASSERT_EQ(host->events.size(), 1u);
  ASSERT_EQ(second->events.size(), 1u);
  EXPECT_EQ(second->events[0].id, enginew::kOnRequestRefresh);
  EXPECT_EQ(second->events[0].args[0].toInt32(), 3);
}

TEST_F(EngineTest, BagHoldsTheEventsNamesAndDefaultsInOrder) {
  std::vector<std::u16string> names;
  std::vector<std::u16string> values;
  host->answer = [&](DISPID, enginew::IParams* bag) {
    LONG count = 0;
    bag->get_Count(&count);
    for (LONG k = 0; k < count; ++k) {
      ComPtr<enginew::IParam> item;
      bag->get_Item(k, item.put());
      Bstr name;
      item->get_Name(name.put());
      Variant value;
      item->get_Value(value.put());
      names.push_back(name.str());
      values.push_back(value.toString());
    }
    return S_OK;
  };
  engine->Exchange(enginew::kOnRequestSelectAddressType, {}, event_values::SelectAddressType());
  EXPECT_EQ(names,
            (std::vector<std::u16string>{u"AddressType", u"OtherAddressID", u"OtherAddressText",
                                         u"Canceled", u"Error", u"Success"}));
  EXPECT_EQ(values, (std::vector<std::u16string>{u"0", u"0", u"", u"False", u"", u"False"}));

  names.clear();
  values.clear();
  engine->Exchange(enginew::kOnRequestFaxOptions,
                   {Variant(u"A B"), Variant(u"1"), Variant(u"{X}"), Variant(u"T")},
                   event_values::FaxOptions(u"", u"Subject", 0.0));
  ASSERT_EQ(names.size(), 16u);
  EXPECT_EQ(names[3], u"CoverPage");
  EXPECT_EQ(values[3], u"No Cover Page");
  EXPECT_EQ(names[9], u"Priority");
  EXPECT_EQ(values[9], u"1");
  EXPECT_EQ(host->events.back().args.size(), 5u);
}

// The outcome rule over the answers a host may give.
TEST_F(EngineTest, OutcomeRuleJudgesTheAnswers) {
  struct Case {
    const char* what;
    std::function<void(enginew::IParams*)> answer;
    const char* raised;  // nullptr: success
  };
  const Case cases[] = {
      {"unanswered", [](enginew::IParams*) {},
       "There was an unknown error requesting data from the client."},
      {"success", [](enginew::IParams* b) { test::SetParam(b, u"Success", Variant(true)); },
       nullptr},
      {"error text",
       [](enginew::IParams* b) { test::SetParam(b, u"Error", Variant(u"No rights")); },
       "There was an error requesting data from the client. No rights"},
      {"success deleted",
       [](enginew::IParams* b) {
         b->Delete(2);  // "Success"
         test::SetParam(b, u"Error", Variant(u""));
       },
       "There was an unknown error requesting data from the client."},
  };
  for (const Case& c : cases) {
    host->answer = [&](DISPID, enginew::IParams* bag) {
      c.answer(bag);
      return S_OK;
    };
    const EventAnswers answers =
        engine->Exchange(enginew::kOnRequestData, {}, event_values::Data());
    try {
      JudgeOutcome(answers, 546, msg::k546UnknownErrorRequestingDataClient,
                   msg::k546ErrorRequestingDataClient2, ErrorJoin::Append);
      EXPECT_EQ(c.raised, nullptr) << c.what;
    } catch (const EEngineError& e) {
      ASSERT_NE(c.raised, nullptr) << c.what << ": " << e.message();
      EXPECT_EQ(e.message(), c.raised) << c.what;
      EXPECT_EQ(e.Code(), 546);
    }
  }
}

TEST_F(EngineTest, OnlyABooleanTrueCancelsAndADeletedValueReadsEmpty) {
  host->answer = [](DISPID id, enginew::IParams* bag) {
    test::SetParam(bag, u"Success", Variant(true));
    if (id == enginew::kOnRequestFormat)
      bag->Delete(0);  // "Result"
    else
      test::SetParam(bag, u"Canceled", Variant(u"True"));
    return S_OK;
  };
  EventAnswers answers = engine->Exchange(enginew::kOnRequestFormat, {}, event_values::Format());
  EXPECT_TRUE(answers[u"Result"].isEmpty());
  EXPECT_TRUE(answers.Succeeded());
  EventAnswers select =
      engine->Exchange(enginew::kOnRequestSelectAddressType, {}, event_values::SelectAddressType());
  EXPECT_FALSE(select.Canceled());
}

TEST_F(EngineTest, FailingHandlerEndsTheCallWithItsHResult) {
  host->answer = [](DISPID, enginew::IParams*) {
    return reportError(E_ACCESSDENIED, u"host refused");
  };
  try {
    engine->Exchange(enginew::kOnRequestViewGroup, {Variant(u"G1")}, event_values::ViewGroup());
    FAIL();
  } catch (const ComError& e) {
    EXPECT_EQ(e.hr(), E_ACCESSDENIED);
  }
}

}  // namespace
}  // namespace qdx::engine
