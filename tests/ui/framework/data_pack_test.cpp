#include "ui/framework/data_pack.h"

#include <gtest/gtest.h>

#include "platform/base/exception.h"
#include "platform/vcl/classes.h"

namespace qdx {
namespace {

using namespace std::string_literals;

// A root holding one string value TO = "a\r\nb", written from the documented layout.
const std::string kOneRecipient =
    "\0\0\0\0"s
    "\0\0\0\0"s
    "\0\0\0\0"s  // root: name length, type, value length
    "\1\0\0\0"s  // one value
    "\2\0\0\0TO"s
    "\2\0\0\0"s
    "\4\0\0\0a\r\nb"s
    "\0\0\0\0"s
    "\0\0\0\0"s
    "\0\0\0\0"s;  // no children

std::string le32(DWORD v) {
  return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

TEST(DataPackTest, StreamFormIsByteExact) {
  TDataPack pack;
  pack.AddString("TO", "a\r\nb");
  const std::string bytes = pack.SaveToString();
  EXPECT_EQ(bytes.size(), 46u);
  EXPECT_EQ(bytes, kOneRecipient);
}

TEST(DataPackTest, TreeRoundTripsWithTypesAndOrder) {
  TDataPack pack;
  pack.Name = "root";
  const DWORD minusOne = 0xFFFFFFFF;
  const BYTE yes = 1;
  pack.AddString("TO", "Ann");
  pack.AddValue("Count", TDataPack::kInteger, &minusOne, 4);
  TDataPack* group = pack.AddValue("Recipients", TDataPack::kGroup, nullptr, 0);
  group->AddValue("Resolved", TDataPack::kBoolean, &yes, 1);
  group->AddValue("Note", TDataPack::kText, "x", 1)->AddString("nested", "inside a value");

  TDataPack copy;
  copy.LoadFromString(pack.SaveToString());
  EXPECT_EQ(copy.SaveToString(), pack.SaveToString());
  EXPECT_EQ(copy.Name, "root");
  ASSERT_EQ(copy.ValueCount(), 2);
  ASSERT_EQ(copy.ChildCount(), 1);
  EXPECT_EQ(TDataPack::GetValueAsString(*copy.GetValue(0)), "Ann");
  EXPECT_EQ(TDataPack::GetValueAsString(*copy.GetValue(1)), "-1");
  TDataPack* recipients = copy.GetChild(0);
  EXPECT_EQ(recipients->Name, "Recipients");
  EXPECT_EQ(TDataPack::GetValueAsString(*recipients->FindValue("Resolved")), "True");
  EXPECT_EQ(recipients->FindValue("Note")->GetValue(0)->Value, "inside a value");
}

TEST(DataPackTest, ValueTexts) {
  TDataPack pack;
  const BYTE no = 0;
  const DWORD n = 1234;
  EXPECT_EQ(TDataPack::GetValueAsString(*pack.AddValue("b", TDataPack::kBoolean, &no, 1)), "False");
  EXPECT_EQ(TDataPack::GetValueAsString(*pack.AddValue("i", TDataPack::kInteger, &n, 4)), "1234");
  EXPECT_EQ(TDataPack::GetValueAsString(*pack.AddValue("t", TDataPack::kText, "txt", 3)), "txt");
  TDataPack* group = pack.AddValue("g", TDataPack::kGroup, nullptr, 0);
  try {
    TDataPack::GetValueAsString(*group);
    FAIL() << "a group converted to text";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), "Invalid Conversion");
  }
}

TEST(DataPackTest, FindValueIsCaseSensitiveAndFollowsClear) {
  TDataPack pack;
  pack.AddString("TO", "first");
  pack.AddString("TO", "second");
  EXPECT_EQ(pack.FindValue("to"), nullptr);
  ASSERT_NE(pack.FindValue("TO"), nullptr);
  EXPECT_EQ(pack.FindValue("TO")->Value, "first");
  // The cached hit must not outlive the items it points at.
  pack.Clear();
  EXPECT_EQ(pack.FindValue("TO"), nullptr);
  pack.AddString("TO", "again");
  EXPECT_EQ(pack.FindValue("TO")->Value, "again");
}

TEST(DataPackTest, EmptyBytesLoadAsEmptyPack) {
  TDataPack pack;
  pack.AddString("TO", "x");
  pack.LoadFromString("");
  EXPECT_EQ(pack.ValueCount(), 0);
  EXPECT_EQ(pack.ChildCount(), 0);
}

TEST(DataPackTest, MalformedFormsRaiseAndLeaveThePackEmpty) {
  std::vector<std::pair<std::string, std::string>> cases;
  for (std::size_t n = 1; n < kOneRecipient.size(); ++n)
    cases.emplace_back("cut at " + std::to_string(n), kOneRecipient.substr(0, n));
  cases.emplace_back("name longer than the data", le32(0xFFFFFFFF) + std::string(16, '\0'));
  cases.emplace_back("value count beyond the data",
                     std::string(12, '\0') + le32(0x7FFFFFFF) + std::string(4, '\0'));
  cases.emplace_back("child count beyond the data", std::string(16, '\0') + le32(0xFFFFFFFF));
  // Nesting deeper than allowed: each level is a pack whose single child is the next.
  std::string deep;
  for (int i = 0; i <= TDataPack::kMaxDepth + 1; ++i) deep += std::string(16, '\0') + le32(1);
  deep += std::string(20, '\0');
  cases.emplace_back("nested too deeply", deep);

  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    TDataPack pack;
    pack.AddString("keep", "x");
    EXPECT_THROW(pack.LoadFromString(bytes), vcl::EReadError);
    EXPECT_EQ(pack.ValueCount(), 0);
    EXPECT_EQ(pack.ChildCount(), 0);
  }
}

}  // namespace
}  // namespace qdx
