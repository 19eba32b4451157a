#include "platform/vcl/filer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <system_error>

#include "tests/platform/vcl/stream_builder.h"
#include "tests/platform/vcl/test_classes.h"

namespace qdx::vcl {
namespace {

using test::Colour;
using test::TTestThing;
using Bytes = std::vector<std::uint8_t>;
using qdx::test::StreamBuilder;

// The stream of a TTestThing named "Thing1", written byte by byte from the format.
Bytes goldenThing() {
  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0'}).str("TTestThing").str("Thing1");
  b.str("Count").raw({0x02, 0x05});
  b.str("Big").raw({0x13, 0, 0, 0, 0, 1, 0, 0, 0});
  b.str("Alarm").raw({0x08});
  b.str("Committed").raw({0x09});
  b.str("Colour").raw({0x07}).str("clBlue");
  b.str("Colours").raw({0x0B}).str("clRed").str("clBlue").raw({0x00});
  b.str("Ansi").raw({0x06, 4, 'c', 'a', 'f', 0xE9});
  b.str("Wide").raw({0x12, 4, 0, 0, 0, 'Z', 0, 'o', 0, 0xEB, 0x00, 0xAC, 0x20});
  b.str("Utf8").raw({0x14, 2, 0, 0, 0, 0xC3, 0xA9});
  b.str("Ratio").raw({0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F});
  b.str("Single").raw({0x0F, 0x00, 0x00, 0x80, 0x3E});
  b.str("Price").raw({0x10, 0x40, 0xE2, 0x01, 0, 0, 0, 0, 0});
  b.str("When").raw({0x11, 0, 0, 0, 0, 0xD0, 0xD5, 0xE1, 0x40});
  b.str("Notes.Strings").raw({0x01, 0x12, 1, 0, 0, 0, 'a', 0, 0x12, 0, 0, 0, 0, 0x00});
  b.str("Items").raw({0x0E});
  b.raw({0x01}).str("Name").raw({0x12, 1, 0, 0, 0, 'x', 0}).str("Value").raw({0x02, 7, 0x00});
  b.raw({0x01}).str("Value").raw({0x03, 0xE8, 0x03, 0x00});
  b.raw({0x00});
  b.str("Data").raw({0x0A, 3, 0, 0, 0, 0xDE, 0xAD, 0xBE});
  b.raw({0x00, 0x00});
  return b.bytes;
}

void fillLikeGolden(TTestThing& t) {
  t.setName("Thing1");
  t.m_count = 5;
  t.m_big = std::int64_t{1} << 32;
  t.m_committed = true;
  t.m_colour = Colour::clBlue;
  t.m_colours = 0b101;
  t.m_ansi = "caf\xE9";
  t.m_wide = u"Zo\u00EB\u20AC";
  t.m_utf8 = "\xC3\xA9";
  t.m_ratio = 1.5;
  t.m_single = 0.25f;
  t.m_price = 123456;
  t.m_when = 36526.5;
  t.m_notes.lines() = {u"a", u""};
  auto& first = t.m_items.add();
  first.m_name = u"x";
  first.m_value = 7;
  t.m_items.add().m_value = 1000;
  t.m_data = {0xDE, 0xAD, 0xBE};
  t.m_hasData = true;
}

void expectLikeGolden(const TTestThing& t) {
  EXPECT_EQ(t.name(), "Thing1");
  EXPECT_EQ(t.m_count, 5);
  EXPECT_EQ(t.m_big, std::int64_t{1} << 32);
  EXPECT_FALSE(t.m_alarm);
  EXPECT_TRUE(t.m_committed);
  EXPECT_EQ(t.m_colour, Colour::clBlue);
  EXPECT_EQ(t.m_colours, 0b101u);
  EXPECT_EQ(t.m_ansi, "caf\xE9");
  EXPECT_EQ(t.m_wide, u"Zo\u00EB\u20AC");
  EXPECT_EQ(t.m_utf8, "\xC3\xA9");
  EXPECT_EQ(t.m_ratio, 1.5);
  EXPECT_EQ(t.m_single, 0.25f);
  EXPECT_EQ(t.m_price, 123456);
  EXPECT_EQ(t.m_when, 36526.5);
  EXPECT_EQ(t.m_notes.lines(), (std::vector<std::u16string>{u"a", u""}));
  ASSERT_EQ(t.m_items.count(), 2);
  EXPECT_EQ(t.m_items.items(0).m_name, u"x");
  EXPECT_EQ(t.m_items.items(0).m_value, 7);
  EXPECT_EQ(t.m_items.items(1).m_name, u"");
  EXPECT_EQ(t.m_items.items(1).m_value, 1000);
  EXPECT_EQ(t.m_data, (Bytes{0xDE, 0xAD, 0xBE}));
}

class ComponentStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { test::registerTestClasses(); }
};

enum class Source { Span, Memory, Spool };

// Reading runs over every kind of source: the same bytes must give the same result
// from a span, from BinaryData in memory and from a spooled file.
class ComponentReadTest : public ComponentStreamTest, public ::testing::WithParamInterface<Source> {
 protected:
  // A reader of bytes as this run's source, valid until the next call.
  TReader& readerOf(const Bytes& bytes) {
    m_bytes = bytes;
    m_reader.reset();
    if (GetParam() == Source::Span) {
      m_reader.emplace(std::span<const std::uint8_t>(m_bytes));
      return *m_reader;
    }
    m_data = dataOf(m_bytes);
    m_reader.emplace(m_data);
    return *m_reader;
  }
  BinaryData dataOf(const Bytes& bytes) const {
    if (GetParam() != Source::Spool) return BinaryData(bytes);
    TempSpool spool;
    spool.write(bytes);
    return spool.finish();
  }
  void read(const Bytes& bytes, TComponent& root, TReader::ErrorHandler onError = {},
            std::uint64_t maxHeldValue = 0) {
    if (GetParam() == Source::Span && maxHeldValue == 0) {
      ReadComponentFromBytes(bytes, root, std::move(onError));
    } else if (GetParam() == Source::Span) {
      TReader& reader = readerOf(bytes);
      reader.setOnError(std::move(onError));
      reader.setMaxHeldValue(maxHeldValue);
      reader.readRootComponent(root);
    } else {
      ReadComponentFromData(dataOf(bytes), root, std::move(onError), maxHeldValue);
    }
  }

 private:
  Bytes m_bytes;
  BinaryData m_data;
  std::optional<TReader> m_reader;
};

TEST_P(ComponentReadTest, GoldenStreamReadsIntoEveryKind) {
  TTestThing thing;
  read(goldenThing(), thing);
  expectLikeGolden(thing);
}

TEST_F(ComponentStreamTest, WriterProducesTheGoldenBytes) {
  TTestThing thing;
  fillLikeGolden(thing);
  EXPECT_EQ(WriteComponentToBytes(thing), goldenThing());
}

TEST_P(ComponentReadTest, RootIsCreatedFromItsRegisteredClass) {
  const Bytes golden = goldenThing();
  TReader& reader = readerOf(golden);
  std::unique_ptr<TComponent> root = reader.readRootComponent();
  ASSERT_EQ(root->className(), "TTestThing");
  expectLikeGolden(static_cast<const TTestThing&>(*root));
  EXPECT_EQ(reader.position(), golden.size());
}

TEST_F(ComponentStreamTest, DefaultsAreLeftOutAndNodefaultOrdinalsKept) {
  TTestThing thing;
  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0'}).str("TTestThing").str("");
  b.str("Count").raw({0x02, 0x00});
  b.str("Alarm").raw({0x08});
  b.str("Colour").raw({0x07}).str("clRed");
  b.str("Items").raw({0x0E, 0x00});
  b.raw({0x00, 0x00});
  EXPECT_EQ(WriteComponentToBytes(thing), b.bytes);
}

TEST_P(ComponentReadTest, IntegersTakeTheSmallestTag) {
  const struct {
    std::int64_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x02, 0x00}},
      {-128, {0x02, 0x80}},
      {127, {0x02, 0x7F}},
      {128, {0x03, 0x80, 0x00}},
      {-32768, {0x03, 0x00, 0x80}},
      {32768, {0x04, 0x00, 0x80, 0x00, 0x00}},
      {std::numeric_limits<std::int32_t>::min(), {0x04, 0x00, 0x00, 0x00, 0x80}},
      {std::int64_t{1} << 31, {0x13, 0, 0, 0, 0x80, 0, 0, 0, 0}},
      {std::numeric_limits<std::int64_t>::min(), {0x13, 0, 0, 0, 0, 0, 0, 0, 0x80}},
  };
  for (const auto& c : cases) {
    Bytes out;
    TWriter writer(out);
    writer.writeInteger(c.value);
    EXPECT_EQ(out, c.bytes) << c.value;
    TReader& reader = readerOf(out);
    EXPECT_EQ(reader.readInt64(), c.value);
  }
}

TEST_P(ComponentReadTest, EveryKindRoundTrips) {
  TTestThing in;
  in.setName("Other_2");
  in.setTag(-70000);
  in.m_count = std::numeric_limits<std::int32_t>::max();
  in.m_errorCode = -1;
  in.m_big = std::numeric_limits<std::int64_t>::max();
  in.m_alarm = true;
  in.m_colour = Colour::clGreen;
  in.m_colours = 0b111;
  in.m_ansi = std::string(300, 'q');  // long enough for LString
  in.m_wide = u"\U0001F600 surrogates";
  in.m_utf8 = "\xE2\x82\xAC";
  in.m_ratio = -std::numeric_limits<double>::denorm_min();
  in.m_single = -1e30f;
  in.m_price = -922337203685477580;
  in.m_when = -693593.25;
  in.m_notes.lines() = {u"first", u"\u00E9"};
  in.m_items.add().m_value = -1;
  in.m_hasData = true;  // empty binary data is still stored when defined
  in.m_file = BinaryData(Bytes{1, 2, 3});
  in.m_hasFile = true;

  const Bytes bytes = WriteComponentToBytes(in);
  TTestThing out;
  read(bytes, out);
  EXPECT_EQ(out.name(), "Other_2");
  EXPECT_EQ(out.tag(), -70000);
  EXPECT_EQ(out.m_count, in.m_count);
  EXPECT_EQ(out.m_errorCode, -1);
  EXPECT_EQ(out.m_big, in.m_big);
  EXPECT_TRUE(out.m_alarm);
  EXPECT_EQ(out.m_colour, Colour::clGreen);
  EXPECT_EQ(out.m_colours, 0b111u);
  EXPECT_EQ(out.m_ansi, in.m_ansi);
  EXPECT_EQ(out.m_wide, in.m_wide);
  EXPECT_EQ(out.m_utf8, in.m_utf8);
  EXPECT_EQ(out.m_ratio, in.m_ratio);
  EXPECT_EQ(out.m_single, in.m_single);
  EXPECT_EQ(out.m_price, in.m_price);
  EXPECT_EQ(out.m_when, in.m_when);
  EXPECT_EQ(out.m_notes.lines(), in.m_notes.lines());
  ASSERT_EQ(out.m_items.count(), 1);
  EXPECT_EQ(out.m_items.items(0).m_value, -1);
  EXPECT_TRUE(out.m_hasData);
  EXPECT_TRUE(out.m_data.empty());
  EXPECT_EQ(out.m_file.bytes(), (Bytes{1, 2, 3}));
  EXPECT_EQ(out.m_file.inFile(), GetParam() == Source::Spool);
  EXPECT_EQ(WriteComponentToBytes(out), bytes);
}

TEST_P(ComponentReadTest, StringKindsConvertIntoEachOther) {
  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0'}).str("TTestThing").str("");
  b.str("Ansi").raw({0x12, 2, 0, 0, 0, 0xAC, 0x20, 0x00, 0x4E});  // "€丁" as WString
  b.str("Wide").raw({0x06, 2, 0x80, 'b'});                        // "€b" in Windows-1252
  b.str("Utf8").raw({0x0C, 1, 0, 0, 0, 0xE9});                    // "é" as LString
  b.raw({0x00, 0x00});
  TTestThing thing;
  read(b.bytes, thing);
  EXPECT_EQ(thing.m_ansi, "\x80?");
  EXPECT_EQ(thing.m_wide, u"\u20ACb");
  EXPECT_EQ(thing.m_utf8, "\xC3\xA9");
}

TEST_P(ComponentReadTest, FloatsAcceptEveryNumericTag) {
  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0'}).str("TTestThing").str("");
  b.str("Ratio").raw({0x02, 0xFE});                                   // Int8 -2
  b.str("When").raw({0x15, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F});            // Double 1.0
  b.str("Price").raw({0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F});  // Extended 1.5
  b.raw({0x00, 0x00});
  TTestThing thing;
  read(b.bytes, thing);
  EXPECT_EQ(thing.m_ratio, -2.0);
  EXPECT_EQ(thing.m_when, 1.0);
  EXPECT_EQ(thing.m_price, 15000);
}

// A stream with a property the class lacks and one whose value has the wrong kind.
Bytes streamWithBadProperties() {
  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0'}).str("TTestThing").str("Thing1");
  b.str("Count").raw({0x02, 0x03});
  b.str("Bogus").raw({0x01, 0x06, 1, 'z', 0x0E, 0x01}).str("X").raw({0x02, 1, 0x00, 0x00, 0x00});
  b.str("Alarm").raw({0x06, 2, 'n', 'o'});      // a string for a Boolean
  b.str("Colour").raw({0x07}).str("clPurple");  // an identifier the enumeration lacks
  b.str("Notes.Missing").raw({0x09});
  b.str("Items").raw({0x0E, 0x01}).str("Extra").raw({0x08}).str("Value").raw({0x02, 9, 0x00, 0x00});
  b.str("Wide").raw({0x12, 1, 0, 0, 0, 'k', 0});
  b.raw({0x00, 0x00});
  return b.bytes;
}

TEST_P(ComponentReadTest, ErrorHookSkipsPropertiesTheClassCannotTake) {
  TTestThing thing;
  thing.m_alarm = true;
  std::vector<std::string> messages;
  read(streamWithBadProperties(), thing, [&](TReader&, const std::string& message, bool& handled) {
    messages.push_back(message);
    handled = true;
  });
  EXPECT_EQ(thing.m_count, 3);
  EXPECT_TRUE(thing.m_alarm);  // kept: its stored value was unreadable
  EXPECT_EQ(thing.m_colour, Colour::clRed);
  ASSERT_EQ(thing.m_items.count(), 1);
  EXPECT_EQ(thing.m_items.items(0).m_value, 9);
  EXPECT_EQ(thing.m_wide, u"k");
  EXPECT_THAT(messages, ::testing::ElementsAre(
                            "Error reading Thing1.Bogus: Property Bogus does not exist",
                            "Error reading Thing1.Alarm: Invalid property value",
                            "Error reading Thing1.Colour: Invalid property value",
                            "Error reading Thing1.Notes.Missing: Property Missing does not exist",
                            "Error reading TTestItem.Extra: Property Extra does not exist"));
}

TEST_P(ComponentReadTest, UnhandledPropertyErrorStopsTheRead) {
  TTestThing thing;
  try {
    read(streamWithBadProperties(), thing);
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_STREQ(e.what(), "Error reading Thing1.Bogus: Property Bogus does not exist");
  }
  TTestThing declined;
  EXPECT_THROW(read(streamWithBadProperties(), declined,
                    [](TReader&, const std::string&, bool& handled) { handled = false; }),
               EReadError);
}

TEST_P(ComponentReadTest, EveryTruncationIsRefusedWithTheReadError) {
  const Bytes full = goldenThing();
  for (std::size_t size = 0; size < full.size(); ++size) {
    TTestThing thing;
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    bool hookCalled = false;
    try {
      read(cut, thing,
           [&](TReader&, const std::string&, bool& handled) { hookCalled = handled = true; });
      ADD_FAILURE() << "accepted " << size << " bytes";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), "Stream read error") << size;
    }
    EXPECT_FALSE(hookCalled) << size;
  }
}

TEST_P(ComponentReadTest, MalformedStreamsAreRefused) {
  const struct {
    const char* what;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"signature", {'T', 'P', 'F', '1', 0, 0, 0, 0}, "Invalid stream format"},
      {"length beyond the input",
       {'T', 'P', 'F', '0', 1, 'T', 0, 1, 'A', 0x0C, 0xFF, 0xFF, 0xFF, 0x7F, 0},
       "Stream read error"},
      {"file length beyond the input",
       {'T', 'P', 'F', '0', 1, 'T', 0, 4, 'F', 'i', 'l', 'e', 0x0A, 0xFF, 0xFF, 0xFF, 0x7F, 0},
       "Stream read error"},
      {"negative length",
       {'T', 'P', 'F', '0', 1, 'T', 0, 1, 'A', 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 0},
       "Stream read error"},
      {"unknown tag", {'T', 'P', 'F', '0', 1, 'T', 0, 1, 'A', 0x63, 0, 0}, "Invalid stream format"},
      {"bad component name",
       {'T', 'P', 'F', '0', 1, 'T', 2, '1', 'x', 0, 0},
       "'1x' is not a valid component name"},
  };
  for (const auto& c : cases) {
    TTestThing thing;
    try {
      read(c.bytes, thing, [](TReader&, const std::string&, bool& handled) { handled = true; });
      ADD_FAILURE() << c.what;
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
}

// Values longer than the window, values across its edges and rewinds to skip a
// failed property far behind the window.
TEST_P(ComponentReadTest, LargeStreamsReadAlike) {
  TTestThing in;
  in.setName("Big");
  for (int i = 0; i < 20000; ++i)
    in.m_notes.lines().push_back(std::u16string(i % 7, u'a' + i % 26));
  in.m_wide = std::u16string(70000, u'\u20AC');
  in.m_ansi = std::string(150000, 'x');
  in.m_data.assign(200000, 0x5A);
  in.m_hasData = true;
  Bytes file(300000);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7);
  in.m_file = BinaryData(file);
  in.m_hasFile = true;
  in.m_count = 77;
  Bytes bytes = WriteComponentToBytes(in);
  TTestThing out;
  read(bytes, out);
  EXPECT_EQ(WriteComponentToBytes(out), bytes);

  // A value that fails after 100 KiB of its items is skipped from its start.
  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0'}).str("TTestThing").str("");
  b.str("Items").raw({0x0E});
  for (int i = 0; i < 10000; ++i) b.raw({0x01}).str("Value").raw({0x02, 1, 0x00});
  b.raw({0x01}).str("Nope").raw({0x08, 0x00, 0x00});
  b.str("Count").raw({0x02, 0x09, 0x00, 0x00});
  TTestThing skipped;
  std::vector<std::string> messages;
  read(b.bytes, skipped, [&](TReader&, const std::string& message, bool& handled) {
    messages.push_back(message);
    handled = true;
  });
  EXPECT_THAT(messages,
              ::testing::ElementsAre("Error reading TTestItem.Nope: Property Nope does not exist"));
  EXPECT_EQ(skipped.m_count, 9);
}

TEST_P(ComponentReadTest, HeldValueLimitIsAPropertyError) {
  const struct {
    const char* property;
    Bytes value;
  } tooLong[] = {
      {"Ansi", {0x06, 5, 'a', 'b', 'c', 'd', 'e'}},
      {"Ansi", {0x0C, 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'}},
      {"Wide", {0x12, 3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0}},
      {"Utf8", {0x14, 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'}},
      {"Colour", {0x07, 6, 'c', 'l', 'B', 'l', 'u', 'e'}},
      {"Data", {0x0A, 5, 0, 0, 0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : tooLong) {
    StreamBuilder b;
    b.raw({'T', 'P', 'F', '0'}).str("TTestThing").str("Thing1").str(c.property);
    b.bytes.insert(b.bytes.end(), c.value.begin(), c.value.end());
    b.str("Count").raw({0x02, 0x03, 0x00, 0x00});
    TTestThing thing;
    std::vector<std::string> messages;
    read(
        b.bytes, thing,
        [&](TReader&, const std::string& message, bool& handled) {
          messages.push_back(message);
          handled = true;
        },
        4);
    EXPECT_THAT(messages, ::testing::ElementsAre(std::string("Error reading Thing1.") + c.property +
                                                 ": Stored value too long"));
    EXPECT_EQ(thing.m_count, 3) << c.property;
    TTestThing unhandled;
    EXPECT_THROW(read(b.bytes, unhandled, {}, 4), EReadError) << c.property;
  }

  // At the limit, and a file value however long, are read.
  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0'}).str("TTestThing").str("");
  b.str("Ansi").raw({0x06, 4, 'a', 'b', 'c', 'd'});
  b.str("File").raw({0x0A, 5, 0, 0, 0, 1, 2, 3, 4, 5});
  b.raw({0x00, 0x00});
  TTestThing thing;
  read(b.bytes, thing, {}, 4);
  EXPECT_EQ(thing.m_ansi, "abcd");
  EXPECT_EQ(thing.m_file.bytes(), (Bytes{1, 2, 3, 4, 5}));
}

TEST_P(ComponentReadTest, DeeplyNestedListsAreRefusedNotOverflowed) {
  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0'}).str("TTestThing").str("").str("Bogus");
  for (int i = 0; i < 100000; ++i) b.raw({0x01});
  TTestThing thing;
  EXPECT_THROW(read(b.bytes, thing, [](TReader&, const std::string&, bool& h) { h = true; }),
               EReadError);
}

TEST_P(ComponentReadTest, ReadCollectionReplacesOldItemsEvenWhenEmpty) {
  TTestThing thing;
  thing.m_items.add().m_value = 1;
  thing.m_items.add().m_value = 2;
  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0'}).str("TTestThing").str("").str("Items").raw({0x0E, 0x00, 0x00, 0x00});
  read(b.bytes, thing);
  EXPECT_EQ(thing.m_items.count(), 0);
}

TEST_P(ComponentReadTest, CollectionItemOrderPrefixIsAccepted) {
  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0'}).str("TTestThing").str("").str("Items").raw({0x0E, 0x02, 0x05, 0x01});
  b.str("Value").raw({0x02, 4, 0x00, 0x00, 0x00, 0x00});
  TTestThing thing;
  read(b.bytes, thing);
  ASSERT_EQ(thing.m_items.count(), 1);
  EXPECT_EQ(thing.m_items.items(0).m_value, 4);
}

TEST_P(ComponentReadTest, ChildComponentsAndPrefixesAreRead) {
  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0', 0xF1}).str("TTestThing").str("Root").raw({0x00});
  b.raw({0xF2, 0x02, 0x00}).str("TTestThing").str("Kid").str("Count").raw({0x02, 0x2A, 0x00, 0x00});
  b.raw({0x00});
  TTestThing root;
  read(b.bytes, root);
  ASSERT_EQ(root.componentCount(), 1);
  EXPECT_EQ(root.components(0).name(), "Kid");
  EXPECT_EQ(static_cast<const TTestThing&>(root.components(0)).m_count, 42);
  EXPECT_EQ(root.components(0).owner(), &root);

  StreamBuilder unknown;
  unknown.raw({'T', 'P', 'F', '0'})
      .str("TTestThing")
      .str("")
      .raw({0x00})
      .str("TNoSuchThing")
      .str("")
      .raw({0x00, 0x00, 0x00});
  TTestThing other;
  try {
    read(unknown.bytes, other);
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_STREQ(e.what(), "Class TNoSuchThing not found");
  }
}

// A library file in a spooled answer stays in the file: the read value is a part of
// it, and what follows it is read as usual.
TEST_F(ComponentStreamTest, FileValueOfASpooledSourceIsAPartOfIt) {
  constexpr std::int32_t kSize = 40 << 20;
  StreamBuilder head;
  head.raw({'T', 'P', 'F', '0'}).str("TTestThing").str("Lib");
  head.str("File").raw(
      {0x0A, kSize & 0xFF, (kSize >> 8) & 0xFF, (kSize >> 16) & 0xFF, kSize >> 24});
  StreamBuilder tail;
  tail.str("Count").raw({0x02, 0x0B, 0x00, 0x00});
  TempSpool spool;
  spool.write(head.bytes);
  Bytes piece(1 << 20);
  for (int i = 0; i < (kSize >> 20); ++i) {
    std::fill(piece.begin(), piece.end(), static_cast<std::uint8_t>(i));
    spool.write(piece);
  }
  spool.write(tail.bytes);
  const BinaryData answer = spool.finish();

  TTestThing thing;
  ReadComponentFromData(answer, thing, {}, 1 << 20);
  EXPECT_EQ(thing.m_count, 11);
  ASSERT_EQ(thing.m_file.size(), std::uint64_t{kSize});
  EXPECT_TRUE(thing.m_file.inFile());
  std::uint8_t first = 0xFF;
  std::uint8_t last = 0;
  thing.m_file.read(0, {&first, 1});
  thing.m_file.read(kSize - 1, {&last, 1});
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, (kSize >> 20) - 1);

  // Written out again, the value streams from the file unchanged.
  Bytes written;
  TWriter writer(written);
  writer.writeBinary(thing.m_file.slice(kSize - 3, 3));
  EXPECT_EQ(written, (Bytes{0x0A, 3, 0, 0, 0, 39, 39, 39}));
}

// A source file that fails to read is the host's fault, not the stream's: the error
// reaches the caller whatever the property handler would skip.
TEST_F(ComponentStreamTest, SourceReadFailureIsNotAPropertyError) {
  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0'}).str("TTestThing").str("").str("Ansi");
  b.raw({0x0C, 0x00, 0x00, 0x04, 0x00});  // 256 KiB, of which the file holds 100 KiB
  b.bytes.resize(b.bytes.size() + (100 << 10), 'a');
  const int fd = ::memfd_create("cut", 0);
  ASSERT_GE(fd, 0);
  auto file = std::make_shared<const UniqueFd>(fd);
  ASSERT_EQ(::write(fd, b.bytes.data(), b.bytes.size()), static_cast<ssize_t>(b.bytes.size()));
  const BinaryData cut(file, 0, b.bytes.size() - (100 << 10) + (256 << 10) + 2);
  TTestThing thing;
  bool hookCalled = false;
  EXPECT_THROW(ReadComponentFromData(cut, thing,
                                     [&](TReader&, const std::string&, bool& handled) {
                                       hookCalled = handled = true;
                                     }),
               std::system_error);
  EXPECT_FALSE(hookCalled);
}

TEST_F(ComponentStreamTest, WriterRefusesValuesWithoutAnIdentifier) {
  TTestThing thing;
  thing.m_colour = static_cast<Colour>(7);
  EXPECT_THROW(WriteComponentToBytes(thing), EWriteError);
  thing.m_colour = Colour::clRed;
  thing.m_colours = 0x10;
  EXPECT_THROW(WriteComponentToBytes(thing), EWriteError);
}

TEST_F(ComponentStreamTest, RegistryFindsClassesByNameIgnoringCase) {
  EXPECT_EQ(&FindClass("ttestthing"), &TTestThing::staticClass());
  EXPECT_NO_THROW(RegisterClass(TTestThing::staticClass()));
  static const TClassInfo impostor("TTestThing", &TComponent::staticClass(), nullptr);
  try {
    RegisterClass(impostor);
    FAIL();
  } catch (const EFilerError& e) {
    EXPECT_STREQ(e.what(), "A class named TTestThing already exists");
  }
  EXPECT_EQ(GetClass("TMissing"), nullptr);
  EXPECT_THROW(FindClass("TMissing"), EClassNotFound);
}

TEST_F(ComponentStreamTest, AssignCopiesKnownSourcesAndRefusesOthers) {
  TCollectionOf<test::TTestItem> a;
  a.add().m_name = u"one";
  TCollectionOf<test::TTestItem> b;
  b.assign(a);
  ASSERT_EQ(b.count(), 1);
  EXPECT_EQ(b.items(0).m_name, u"one");
  TWideStrings lines;
  try {
    lines.assign(a);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TCollection to a TWideStrings");
  }
  try {
    b.items(1);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (1)");
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ComponentReadTest,
                         ::testing::Values(Source::Span, Source::Memory, Source::Spool),
                         [](const ::testing::TestParamInfo<Source>& info) {
                           return info.param == Source::Span     ? "Span"
                                  : info.param == Source::Memory ? "Memory"
                                                                 : "Spool";
                         });

}  // namespace
}  // namespace qdx::vcl
