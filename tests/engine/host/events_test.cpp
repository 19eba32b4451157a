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

// A host may number the events its own way: each sink is called under the number its
// GetIDsOfNames gives for the event's name, under the library's number when it names
// none, and once more under the library's number when its own is not a member.
TEST_F(EngineTest, EachSinkGetsTheEventUnderItsOwnNumberForTheName) {
  struct Listener {
    std::function<HRESULT(std::u16string_view, DISPID*)> names;
    std::vector<DISPID> calls;
    ComPtr<EventSink> sink;
  };
  Listener renumbered, unnamed, stale;
  renumbered.names = [](std::u16string_view name, DISPID* id) {
    *id = name == u"OnHideProgress" ? 42 : 7;
    return S_OK;
  };
  unnamed.names = [](std::u16string_view, DISPID* id) {
    *id = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  };
  stale.names = [](std::u16string_view, DISPID* id) {
    *id = 99;
    return S_OK;
  };
  for (Listener* l : {&renumbered, &unnamed, &stale}) {
    l->sink = makeObject<EventSink>(
        enginew::DIID_IMailMergeEngineEvents,
        [l](const DispatchEvent& e) {
          l->calls.push_back(e.id);
          return e.id == 99 ? DISP_E_MEMBERNOTFOUND : S_OK;
        },
        l->names);
    test::Connect(engine.get(), static_cast<IDispatch*>(l->sink.get()));
  }
  EXPECT_NO_THROW(engine->FireEvent(enginew::kOnHideProgress));
  EXPECT_EQ(renumbered.calls, std::vector<DISPID>{42});
  EXPECT_EQ(unnamed.calls, std::vector<DISPID>{enginew::kOnHideProgress});
  EXPECT_EQ(stale.calls, (std::vector<DISPID>{99, enginew::kOnHideProgress}));
  ASSERT_EQ(host->events.size(), 1u);  // the fixture's host, which names nothing
  EXPECT_EQ(host->events[0].id, enginew::kOnHideProgress);
}

// Cookies are slots: a freed one is handed out again. A listener without the event
// interface is refused with E_NOINTERFACE and never called.
TEST_F(EngineTest, FreedCookiesAreReusedAndAListenerWithoutTheEventsIsRefused) {
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(engine->FindConnectionPoint(enginew::DIID_IMailMergeEngineEvents, point.put()), S_OK);
  auto second = makeObject<ScriptedHost>();
  auto third = makeObject<ScriptedHost>();
  DWORD c2 = 0, c3 = 0, again = 0;
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(second.get()), &c2), S_OK);
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(third.get()), &c3), S_OK);
  EXPECT_EQ(c2, 2u);  // the fixture's host holds 1
  EXPECT_EQ(c3, 3u);
  ASSERT_EQ(point->Unadvise(c2), S_OK);
  EXPECT_EQ(point->Unadvise(c2), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(second.get()), &again), S_OK);
  EXPECT_EQ(again, c2);

  int called = 0;
  auto plain = makeObject<EventSink>(GUID_NULL, [&](const DispatchEvent&) {
    ++called;
    return S_OK;
  });
  DWORD refused = 7;
  EXPECT_EQ(point->Advise(static_cast<IDispatch*>(plain.get()), &refused), E_NOINTERFACE);
  EXPECT_EQ(refused, 0u);
  engine->FireEvent(enginew::kOnHideProgress);
  EXPECT_EQ(called, 0);
  EXPECT_EQ(third->events.size(), 1u);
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
