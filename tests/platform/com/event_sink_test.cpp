#include "platform/com/event_sink.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qdx {
namespace {

constexpr IID kEvents = makeGuid("{6B0E2F41-8C3D-4A57-9E21-3D4C5B6A7F80}");
constexpr IID kOther = makeGuid("{6B0E2F41-8C3D-4A57-9E21-3D4C5B6A7F81}");

// Invokes as a source does: arguments given in source order, passed last first.
HRESULT fire(IDispatch* sink, DISPID id, std::vector<Variant> args, EXCEPINFO* info = nullptr) {
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  return sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, info, nullptr);
}

TEST(EventSink, HandsEachEventItsIdAndArgumentsInSourceOrder) {
  std::vector<std::pair<DISPID, std::vector<std::u16string>>> seen;
  auto sink = makeObject<EventSink>(kEvents, [&](const DispatchEvent& event) {
    std::vector<std::u16string> texts;
    for (const Variant& arg : event.args) texts.push_back(arg.toString());
    seen.emplace_back(event.id, texts);
    return event.id == 9 ? DISP_E_MEMBERNOTFOUND : S_OK;
  });
  EXPECT_EQ(fire(sink.get(), 3, {Variant(u"a"), Variant(2), Variant(u"c")}), S_OK);
  EXPECT_EQ(fire(sink.get(), 9, {}), DISP_E_MEMBERNOTFOUND);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].first, 3);
  EXPECT_EQ(seen[0].second, (std::vector<std::u16string>{u"a", u"2", u"c"}));
  EXPECT_TRUE(seen[1].second.empty());

  // A handler's exception is a failed call; a cleared sink takes every event quietly.
  auto throwing = makeObject<EventSink>(
      kEvents, [](const DispatchEvent&) -> HRESULT { throw std::runtime_error("boom"); });
  EXPECT_EQ(fire(throwing.get(), 1, {}), E_FAIL);
  throwing->clear();
  EXPECT_EQ(fire(throwing.get(), 1, {}), S_OK);
}

TEST(EventSink, AnswersItsInterfacesWithoutTypeInformation) {
  auto sink = makeObject<EventSink>(kEvents, [](const DispatchEvent&) { return S_OK; });
  for (const IID& iid : {IUnknown::iid, IDispatch::iid, kEvents}) {
    void* p = nullptr;
    ASSERT_EQ(sink->QueryInterface(iid, &p), S_OK);
    static_cast<IUnknown*>(p)->Release();
  }
  void* p = nullptr;
  EXPECT_EQ(sink->QueryInterface(kOther, &p), E_NOINTERFACE);
  auto plain = makeObject<EventSink>(GUID_NULL, [](const DispatchEvent&) { return S_OK; });
  EXPECT_EQ(plain->QueryInterface(GUID_NULL, &p), E_NOINTERFACE);

  UINT count = 7;
  EXPECT_EQ(sink->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"OnChanged")};
  DISPID id = 0;
  EXPECT_EQ(sink->GetIDsOfNames(IID_NULL, names, 1, 0, &id), E_NOTIMPL);

  auto named = makeObject<EventSink>(
      kEvents, [](const DispatchEvent&) { return S_OK; },
      [](std::u16string_view name, DISPID* found) {
        if (name != u"OnChanged") return DISP_E_UNKNOWNNAME;
        *found = 42;
        return S_OK;
      });
  EXPECT_EQ(named->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 42);
  LPOLESTR unknown[] = {const_cast<LPOLESTR>(u"OnOther")};
  EXPECT_EQ(named->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

}  // namespace
}  // namespace qdx
