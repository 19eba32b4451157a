// The dispid-to-handler table: replace in place, a null handler kept as an entry,
// the first of equal dispids found and deleted, and the references it holds.
#include "ui/frontend/scripting/dispatch_items.h"

#include <gtest/gtest.h>

#include "platform/com/event_sink.h"

namespace qdx {
namespace {

ComPtr<IDispatch> handler() {
  return makeObject<EventSink>(GUID_NULL, [](const DispatchEvent&) { return S_OK; });
}

TEST(DispatchItemsTest, SetsReplacesFindsAndDeletes) {
  const ComPtr<IDispatch> first = handler();
  const ComPtr<IDispatch> second = handler();
  TDispatchItems items;
  items.SetItem(7, first.get());
  items.SetItem(9, nullptr);
  items.SetItem(7, second.get());
  ASSERT_EQ(items.Count(), 2u);
  EXPECT_EQ(items.ItemAt(0).DispID, 7);
  EXPECT_EQ(items.ItemAt(0).Value.get(), second.get());

  ComPtr<IDispatch> found = first;
  EXPECT_TRUE(items.TryGet(9, &found));
  EXPECT_EQ(found.get(), nullptr);
  EXPECT_TRUE(items.Exists(9));
  EXPECT_FALSE(items.TryGet(8, &found));
  EXPECT_EQ(items.Find(8), nullptr);

  items.DeleteItem(7);
  EXPECT_FALSE(items.Exists(7));
  EXPECT_EQ(items.Count(), 1u);
  items.DeleteItem(7);  // nothing left with that dispid: no change
  EXPECT_EQ(items.Count(), 1u);
}

TEST(DispatchItemsTest, HoldsAReferenceUntilReplaced) {
  TDispatchItems items;
  IDispatch* raw = nullptr;
  {
    const ComPtr<IDispatch> only = handler();
    raw = only.get();
    items.SetItem(1, raw);
  }
  // The table's own reference keeps the handler alive for its owner.
  raw->AddRef();
  EXPECT_EQ(raw->Release(), 1u);
  items.SetItem(1, nullptr);
  EXPECT_EQ(items.ItemAt(0).Value.get(), nullptr);
}

}  // namespace
}  // namespace qdx
