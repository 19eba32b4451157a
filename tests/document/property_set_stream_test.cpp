#include "document/property_set_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "document/doc_file.h"
#include "platform/base/date_time.h"
#include "platform/base/unicode.h"
#include "platform/com/memory_stream.h"
#include "platform/storage/storage.h"
#include "tests/common/test_support.h"

namespace qdx::doc {
namespace {

// A platform memory stream with the test's bytes, readable back as a string.
class MemoryStream {
 public:
  explicit MemoryStream(const std::string& bytes = {})
      : m_stream(createMemoryStream(std::vector<BYTE>(bytes.begin(), bytes.end()))) {}
  IStream* get() const { return m_stream.get(); }
  std::string bytes() const {
    const auto all = readAllBytes(m_stream.get());
    return std::string(all.begin(), all.end());
  }

 private:
  ComPtr<IStream> m_stream;
};

constexpr GUID kFormat = qdx::makeGuid("{F29F85E0-4FF9-1068-AB91-08002B27B3D9}");

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Builds a stream from a hand-written section, with the standard 48-byte header.
std::string streamWithSection(const std::string& section) {
  std::string s = std::string("\xFE\xFF\x00\x00\x06\x01\x02\x00", 8) + std::string(16, '\0') +
                  std::string("\x01\x00\x00\x00", 4);
  s += std::string("\xE0\x85\x9F\xF2\xF9\x4F\x68\x10\xAB\x91\x08\x00\x2B\x27\xB3\xD9", 16);
  s += std::string("\x30\x00\x00\x00", 4);
  return s + section;
}

std::string u32(DWORD v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

// TZ for one case; the C library reads it again on the way in and, once it is put
// back, on the way out.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) : m_zone("TZ", zone) { tzset(); }

 private:
  qdx::test::RestoreOnExit m_reread{[] { tzset(); }};
  qdx::test::ScopedEnv m_zone;
};

TEST(PropertySetStream, WritesTheDocumentedBytes) {
  TPropertySet set(GUID_NULL, kFormat);
  set.AddI2(-1, 1);
  set.AddString("", 2);
  set.AddBool(true, 3);
  MemoryStream stream(
      "old content that must disappear, longer than the new one .......................");
  ASSERT_TRUE(set.WriteToStream(stream.get()));

  const std::string b = stream.bytes();
  // Header: byte order FE FF, version 0, system id high word 2, zero class id, one section.
  EXPECT_EQ(hex(b.substr(0, 4)), "FE FF 00 00");
  EXPECT_EQ(hex(b.substr(6, 2)), "02 00");
  EXPECT_EQ(b.substr(8, 16), std::string(16, '\0'));
  EXPECT_EQ(hex(b.substr(24, 4)), "01 00 00 00");
  EXPECT_EQ(hex(b.substr(28, 16)), "E0 85 9F F2 F9 4F 68 10 AB 91 08 00 2B 27 B3 D9");
  EXPECT_EQ(hex(b.substr(44, 4)), "30 00 00 00");
  // Section: size 8 + 3*8 + (4+4) + (4+4+1) + (4+4) = 57, values unaligned.
  EXPECT_EQ(hex(b.substr(48)),
            "39 00 00 00 03 00 00 00 "
            "01 00 00 00 20 00 00 00 02 00 00 00 28 00 00 00 03 00 00 00 31 00 00 00 "
            "02 00 00 00 FF FF FF FF "
            "1E 00 00 00 01 00 00 00 00 "
            "0B 00 00 00 FF FF FF FF");
  EXPECT_EQ(b.size(), 48u + 57u);
}

TEST(PropertySetStream, RoundTripsEveryStoredType) {
  const GUID clsid = qdx::makeGuid("{9461E875-454A-4878-8855-A86A904F6B5A}");
  TPropertySet set(GUID_NULL, kFormat);
  set.AddI2(1252, 1);
  set.AddI4(-123456, 2);
  set.AddString("Hello, world", 3);
  set.AddStringOfType("typed", VT_BSTR, 4);
  set.AddBool(false, 5);
  set.AddFileTime(FILETIME{0x89ABCDEF, 0x01234567}, 6);
  set.AddCLSID(clsid, 7);
  set.AddEmpty(8, 0x1010);
  MemoryStream stream;
  ASSERT_TRUE(set.WriteToStream(stream.get()));

  TPropertySet read(GUID_NULL, GUID_NULL);
  ASSERT_TRUE(read.ReadFromStream(stream.get()));
  EXPECT_EQ(read.FormatId(), kFormat);
  ASSERT_EQ(read.Count(), 8u);
  const auto& items = read.Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].type, set.Items()[i].type) << i;
    EXPECT_EQ(items[i].propertyId, set.Items()[i].propertyId) << i;
    EXPECT_EQ(items[i].value, set.Items()[i].value) << i;
  }
  EXPECT_EQ(ValueAsI2(items[0].value), 1252);
  EXPECT_EQ(ValueAsI4(items[1].value), -123456);
  EXPECT_EQ(ValueAsString(items[2].value), "Hello, world");
  EXPECT_EQ(items[3].type, DWORD{VT_BSTR});
  EXPECT_FALSE(ValueIsTrue(items[4].value));

  // Writing what was read gives the same bytes.
  MemoryStream again;
  ASSERT_TRUE(read.WriteToStream(again.get()));
  EXPECT_EQ(again.bytes(), stream.bytes());

  int calls = 0;
  read.ForEach(0, [&](DWORD type, DWORD pid, DWORD user, std::span<const BYTE> value) {
    EXPECT_EQ(type, items[calls].type);
    EXPECT_EQ(pid, items[calls].propertyId);
    EXPECT_EQ(user, 0u);
    EXPECT_EQ(value.size(), items[calls].value.size());
    ++calls;
  });
  EXPECT_EQ(calls, 8);
}

TEST(PropertySetStream, StringEdgeCases) {
  TPropertySet set(GUID_NULL, kFormat);
  set.AddString(std::string("abc\0", 4), 1);   // already terminated: no second zero
  set.AddString(std::string("ab\0cd", 5), 2);  // inner zero: reads back up to it
  EXPECT_EQ(hex(std::string(set.Items()[0].value.begin(), set.Items()[0].value.end())),
            "04 00 00 00 61 62 63 00");
  MemoryStream stream;
  set.WriteToStream(stream.get());
  TPropertySet read(GUID_NULL, kFormat);
  ASSERT_TRUE(read.ReadFromStream(stream.get()));
  EXPECT_EQ(ValueAsString(read.Items()[0].value), "abc");
  EXPECT_EQ(ValueAsString(read.Items()[1].value), "ab");

  // Length 0, and a length running past the section end.
  const std::string section = u32(8 + 16 + 8 + 10) + u32(2) + u32(1) + u32(24) + u32(2) + u32(32) +
                              u32(VT_LPSTR) + u32(0) + u32(VT_LPSTR) + u32(1000) + "xy";
  MemoryStream odd(streamWithSection(section));
  TPropertySet oddSet(GUID_NULL, kFormat);
  ASSERT_TRUE(oddSet.ReadFromStream(odd.get()));
  ASSERT_EQ(oddSet.Count(), 2u);
  EXPECT_EQ(ValueAsString(oddSet.Items()[0].value), "");
  EXPECT_EQ(ValueAsString(oddSet.Items()[1].value), "xy");
}

TEST(PropertySetStream, ReadsAlignedTwoByteValuesAndTheFirstSectionsItems) {
  // VT_I2 -1 and VT_BOOL 1 stored in 2 bytes plus filler, 4-aligned; a second
  // section (its own FMTID/offset pair in the header) holds other items.
  const std::string section = u32(8 + 16 + 16) + u32(2) + u32(1) + u32(24) + u32(2) + u32(32) +
                              u32(VT_I2) + std::string("\xFF\xFF\x00\x00", 4) + u32(VT_BOOL) +
                              std::string("\x01\x00\x00\x00", 4);
  const std::string second = u32(24) + u32(1) + u32(5) + u32(16) + u32(VT_I4) + u32(77);
  std::string bytes = streamWithSection("");
  bytes[24] = 2;
  bytes.replace(44, 4, u32(68));
  bytes += std::string(16, '\x11') + u32(68 + 40) + section + second;
  MemoryStream stream(bytes);
  TPropertySet set(GUID_NULL, kFormat);
  ASSERT_TRUE(set.ReadFromStream(stream.get()));
  ASSERT_EQ(set.Count(), 2u);
  EXPECT_EQ(ValueAsI2(set.Items()[0].value), -1);
  EXPECT_EQ(ValueAsI4(set.Items()[0].value), -1);
  EXPECT_FALSE(ValueIsTrue(set.Items()[1].value));
}

TEST(PropertySetStream, EmptyAndShortStreams) {
  TPropertySet set(GUID_NULL, kFormat);
  EXPECT_FALSE(set.ReadFromStream(nullptr));
  EXPECT_FALSE(set.WriteToStream(nullptr));

  MemoryStream empty;
  EXPECT_TRUE(set.ReadFromStream(empty.get()));
  EXPECT_EQ(set.Count(), 0u);

  MemoryStream zeroSection(streamWithSection(u32(0) + u32(5)));
  EXPECT_TRUE(set.ReadFromStream(zeroSection.get()));
  EXPECT_EQ(set.Count(), 0u);

  set.AddI4(7, 9);
  // Announces a 100-byte section that the stream does not hold: False, list unchanged.
  MemoryStream shortSection(streamWithSection(u32(100) + u32(1) + u32(9) + u32(16)));
  EXPECT_FALSE(set.ReadFromStream(shortSection.get()));
  MemoryStream shortHeader(std::string("\xFE\xFF\x00\x00", 4));
  EXPECT_FALSE(set.ReadFromStream(shortHeader.get()));
  EXPECT_EQ(set.Count(), 1u);
}

TEST(PropertySetStream, RefusesMalformedSections) {
  struct Case {
    const char* what;
    std::string section;
  };
  const Case cases[] = {
      {"count past the section", u32(16) + u32(0x40000000) + u32(1) + u32(8)},
      {"offset past the section", u32(16) + u32(1) + u32(1) + u32(0xFFFFFFF0)},
      {"offset at the very end", u32(16) + u32(1) + u32(1) + u32(16)},
      {"value cut short", u32(22) + u32(1) + u32(1) + u32(16) + u32(VT_FILETIME) + "ab"},
      {"section shorter than its header", u32(4)},
      // 3 table entries share one unknown value as long as the section: copying it
      // once per entry would multiply what a small stream makes us allocate.
      {"entries sharing one large value", u32(32 + 4 + 1000) + u32(3) + u32(1) + u32(32) + u32(2) +
                                              u32(32) + u32(3) + u32(32) + u32(0x1011) +
                                              std::string(1000, 'v')},
  };
  for (const Case& c : cases) {
    MemoryStream stream(streamWithSection(c.section));
    TPropertySet set(GUID_NULL, kFormat);
    set.AddI4(1, 2);
    EXPECT_THROW(set.ReadFromStream(stream.get()), EPropertySetError) << c.what;
    EXPECT_EQ(set.Count(), 1u) << c.what;
  }
}

// A section count larger than the sections the stream holds: the first section
// is read all the same, and the further sections that are there whole are kept.
TEST(PropertySetStream, SectionCountLargerThanTheSectionsHeld) {
  const std::string first = u32(24) + u32(1) + u32(5) + u32(16) + u32(VT_I4) + u32(77);
  const std::string second = u32(24) + u32(1) + u32(6) + u32(16) + u32(VT_I4) + u32(88);
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t others;
  };
  std::string onlyFirst = streamWithSection(first);
  onlyFirst[24] = 5;
  std::string twoOfFour = streamWithSection("");
  twoOfFour[24] = 4;
  twoOfFour.replace(44, 4, u32(68));
  twoOfFour += std::string(16, '\x11') + u32(68 + 24) + first + second;
  // A further section shorter than its own header words is not a section.
  std::string shortSecond = streamWithSection("");
  shortSecond[24] = 2;
  shortSecond.replace(44, 4, u32(68));
  shortSecond += std::string(16, '\x11') + u32(68 + 24) + first + u32(4);
  const Case cases[] = {{"only the first", onlyFirst, 0},
                        {"two of four", twoOfFour, 1},
                        {"short second", shortSecond, 0}};
  for (const Case& c : cases) {
    MemoryStream stream(c.bytes);
    TPropertySet set(GUID_NULL, kFormat);
    ASSERT_TRUE(set.ReadFromStream(stream.get())) << c.what;
    ASSERT_EQ(set.Count(), 1u) << c.what;
    EXPECT_EQ(ValueAsI4(set.Items()[0].value), 77) << c.what;
    ASSERT_EQ(set.OtherSections().size(), c.others) << c.what;
    if (c.others) {
      EXPECT_EQ(set.OtherSections()[0].bytes, std::vector<BYTE>(second.begin(), second.end()));
    }
  }
}

// A section from its (property id, type word and value bytes) pairs, back to back.
std::string sectionOf(const std::vector<std::pair<DWORD, std::string>>& values) {
  const std::size_t start = 8 + 8 * values.size();
  std::string table, body;
  for (const auto& [pid, bytes] : values) {
    table += u32(pid) + u32(static_cast<DWORD>(start + body.size()));
    body += bytes;
  }
  return u32(static_cast<DWORD>(start + body.size())) + u32(static_cast<DWORD>(values.size())) +
         table + body;
}

// Dictionary entries: a name of bytes, and a UTF-16 name padded to four bytes.
std::string entry(DWORD id, const std::string& name) {
  return u32(id) + u32(static_cast<DWORD>(name.size() + 1)) + name + '\0';
}
std::string entry(DWORD id, const std::u16string& name) {
  std::string out = u32(id) + u32(static_cast<DWORD>(name.size() + 1));
  for (char16_t c : name + u'\0') out += {static_cast<char>(c), static_cast<char>(c >> 8)};
  return out + std::string((4 - out.size() % 4) % 4, '\0');
}

// Property 0 names the others, in the section's own code page; it is written back
// as it was read, whatever its entry count would mean as a type word (3 is VT_I4,
// 2 is VT_I2). Entries that do not fit before the next value name nothing, and the
// property is then read as any other value.
TEST(PropertySetStream, TheDictionaryNamesPropertiesInItsSectionsCodePage) {
  struct Case {
    const char* what;
    DWORD codePage;
    std::string dictionary;
    std::vector<std::pair<DWORD, std::u16string>> names;
  };
  const Case cases[] = {
      {"bytes in code page 1250",
       1250,
       u32(3) + entry(2, std::string("\xA3\xF3\x64\x9F")) + entry(3, std::string("Plain")) +
           entry(4, std::string("x")) + std::string(3, '\0'),
       {{2, u"\u0141\u00F3d\u017A"}, {3, u"Plain"}, {4, u"x"}}},
      {"UTF-16 in a Unicode section",
       1200,
       u32(2) + entry(2, std::u16string(u"\u0141\u00F3d\u017A \u738B.docx")) +
           entry(3, std::u16string(u"b")),
       {{2, u"\u0141\u00F3d\u017A \u738B.docx"}, {3, u"b"}}},
      {"entries running into the next value", 1252, u32(3) + entry(2, std::string("Plain")), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string section = sectionOf({{1, u32(VT_I2) + u32(c.codePage)},
                                           {0, c.dictionary},
                                           {2, u32(VT_I4) + u32(10)},
                                           {3, u32(VT_I4) + u32(11)},
                                           {4, u32(VT_I4) + u32(12)}});
    MemoryStream stream(streamWithSection(section));
    TPropertySet set(GUID_NULL, kFormat);
    ASSERT_TRUE(set.ReadFromStream(stream.get()));
    ASSERT_EQ(set.Count(), 5u);
    ASSERT_EQ(set.Names().size(), c.names.size());
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(set.Names()[i].propertyId, c.names[i].first);
      EXPECT_EQ(set.Names()[i].name, c.names[i].second);
    }
    EXPECT_EQ(ValueAsI4(set.Items()[4].value), 12);
    if (!c.names.empty()) {
      const std::vector<BYTE> written = set.Serialize();
      EXPECT_EQ(hex(std::string(written.begin() + 48, written.end())), hex(section));
    }
  }
}

TEST(PropertySetStream, RefusedWriteRaises) {
  TPropertySet set(GUID_NULL, kFormat);
  set.AddI4(1, 2);
  // A stream of a compound file opened for reading refuses every write.
  const auto path = qdx::test::makeTempDir("readonly") / "doc.qmd";
  const auto name = qdx::utf8ToUtf16(path.string());
  {
    ComPtr<IStorage> storage;
    ComPtr<IStream> created;
    ASSERT_EQ(StgCreateDocfile(name.c_str(), kCreateMode, 0, storage.put()), S_OK);
    ASSERT_EQ(storage->CreateStream(u"s", kOpenMode, 0, 0, created.put()), S_OK);
  }
  ComPtr<IStorage> storage;
  ComPtr<IStream> stream;
  ASSERT_EQ(StgOpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                           storage.put()),
            S_OK);
  ASSERT_EQ(storage->OpenStream(u"s", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.put()),
            S_OK);
  EXPECT_THROW(set.WriteToStream(stream.get()), EWriteError);
}

TEST(PropertySetDates, StoredInUtc) {
  {
    ScopedTimeZone utc("UTC");
    const FILETIME ft = DateTimeToFileTime(0.0);  // 30 December 1899 00:00
    EXPECT_EQ(std::uint64_t{ft.dwHighDateTime} << 32 | ft.dwLowDateTime, 94353120000000000ull);
    EXPECT_DOUBLE_EQ(FileTimeToDateTime(ft, 1), 0.0);
  }
  ScopedTimeZone berlin("Europe/Berlin");
  // 1 July 2021 12:00 local (summer time, UTC+2) is 10:00 UTC.
  const double summer = 44378.5;
  const FILETIME ft = DateTimeToFileTime(summer);
  EXPECT_NEAR(FileTimeToDateTime(ft, 0), summer - 2.0 / 24, 1e-9);
  EXPECT_NEAR(FileTimeToDateTime(ft, 1), summer, 1e-9);
  // A winter date stored in summer reads back with the winter offset, not today's.
  const double winter = 44197.5;  // 1 January 2021 12:00 local, UTC+1
  EXPECT_NEAR(FileTimeToDateTime(DateTimeToFileTime(winter), 0), winter - 1.0 / 24, 1e-9);
  EXPECT_NEAR(FileTimeToDateTime(DateTimeToFileTime(winter), 1), winter, 1e-9);
  // The opposite direction takes a local FILETIME to UTC.
  const FILETIME local = DateTimeToFileTime(summer + 2.0 / 24);
  EXPECT_NEAR(FileTimeToDateTime(local, -1), summer - 2.0 / 24, 1e-9);
}

// The FILETIMEs already stored in documents, and the dates read from them, to the last
// bit: the conversion is linear through both epochs, before 30 December 1899 too, and
// a local time in the spring-forward gap is placed as the C library places it.
TEST(PropertySetDates, StoredValuesStayExact) {
  ScopedTimeZone berlin("Europe/Berlin");
  struct Case {
    double date;
    std::int64_t stored;
    double fromUtc, asStored, fromLocal;  // read back with direction 1, 0, -1
  };
  const Case cases[] = {
      {0.0, 94353084000000000LL, 0x0p+0, -0x1.55555556p-5, -0x1.55555555p-4},
      {44378.5, 132696072000000000LL, 0x1.5ab5p+15, 0x1.5ab4d55555554p+15, 0x1.5ab4aaaaaaaacp+15},
      {44283.0 + 2.5 / 24, 132613685999999984LL, 0x1.59f64aaaaaaa8p+15, 0x1.59f61fffffffcp+15,
       0x1.59f60aaaaaaa8p+15},
      {44500.0 + 2.5 / 24, 132801173999999984LL, 0x1.5ba8355555554p+15, 0x1.5ba81fffffffcp+15,
       0x1.5ba7f55555554p+15},
      {-1.25, 94352004000000000LL, -0x1.4p+0, -0x1.4aaaaaaabp+0, -0x1.555555555p+0},
      {-693593.75, -504911912080000000LL, -0x1.52ab38p+19, -0x1.52ab39302a7a2p+19,
       -0x1.52ab3a6054f44p+19},
      {36526.123456789, 125911654666665696LL, 0x1.1d5c3f35ba6e4p+15, 0x1.1d5c29e06519p+15,
       0x1.1d5c148b0fc3cp+15},
      {2958465.999988426, 2650467707990000128LL, 0x1.69240ffff9ee9p+21, 0x1.69240faaa4994p+21,
       0x1.69240f554f43ep+21},
      {-109205.0, -32080000000LL, -0x1.aa95p+16, -0x1.aa95098153d1p+16, -0x1.aa951302a7a1fp+16},
  };
  for (const Case& c : cases) {
    const FILETIME ft = DateTimeToFileTime(c.date);
    EXPECT_EQ(static_cast<std::int64_t>(std::uint64_t{ft.dwHighDateTime} << 32 | ft.dwLowDateTime),
              c.stored)
        << c.date;
    EXPECT_EQ(FileTimeToDateTime(ft, 1), c.fromUtc) << c.date;
    EXPECT_EQ(FileTimeToDateTime(ft, 0), c.asStored) << c.date;
    EXPECT_EQ(FileTimeToDateTime(ft, -1), c.fromLocal) << c.date;
  }
}

// python3-olefile decodes what we write: values, unaligned offsets and a UTC date.
TEST(PropertySetStream, IndependentReaderDecodesOurSummaryStream) {
  ScopedTimeZone berlin("Europe/Berlin");
  const auto dir = qdx::test::makeTempDir("olefile");
  const auto file = dir / "doc.qmd";
  {
    auto stg = CreateDocfile(qdx::utf8ToUtf16(file.string()), kCreateMode);
    ASSERT_TRUE(stg);
    auto stream = stg->CreateStream(u"\005SummaryInformation", kCreateMode);
    ASSERT_TRUE(stream);
    TPropertySet set(GUID_NULL, kFormat);
    set.AddI2(1252, 1);
    set.AddString("Quarterly letter", 2);
    set.AddString("", 4);
    set.AddI4(7, 14);
    set.AddFileTime(DateTimeToFileTime(44378.5), 12);  // 1 July 2021 12:00 local = 10:00 UTC
    ASSERT_TRUE(set.WriteToStream(stream->Stream()));
  }
  const auto script = dir / "props.py";
  qdx::test::writeFile(script, R"PY(
import sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
props = ole.getproperties("\x05SummaryInformation", convert_time=True)
for k in sorted(props):
    print(k, repr(props[k]))
print("title", ole.get_metadata().title)
)PY");
  std::string out;
  ASSERT_EQ(qdx::test::runCommand(
                "/usr/bin/python3 " + script.string() + " " + file.string() + " 2>&1", &out),
            0)
      << out;
  EXPECT_NE(out.find("1 1252\n"), std::string::npos) << out;
  EXPECT_NE(out.find("2 b'Quarterly letter'\n"), std::string::npos) << out;
  EXPECT_NE(out.find("4 b''\n"), std::string::npos) << out;
  EXPECT_NE(out.find("14 7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("12 datetime.datetime(2021, 7, 1, 10, 0)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("title b'Quarterly letter'"), std::string::npos) << out;
}

TEST(PropertySetUtil, AccessorsAndNames) {
  const BYTE minusOne[] = {0xFF, 0xFF, 0xFF, 0xFF};
  const BYTE one[] = {0x01, 0x00, 0x00, 0x00};
  EXPECT_TRUE(ValueIsTrue(minusOne));
  EXPECT_FALSE(ValueIsTrue(one));
  EXPECT_EQ(ValueAsI4(std::span<const BYTE>(one, 2)), 0);  // too short
  EXPECT_EQ(ValueAsString(std::span<const BYTE>(one, 3)), "");
  // A UTF-16 text ends at its zero or at the bytes present, whatever its count says.
  const BYTE wide[] = {9, 0, 0, 0, 0x41, 0x01, 0x8B, 0x73, 0, 0, 0x62, 0};
  EXPECT_EQ(ValueAsWideString(wide), u"\u0141\u738B");
  EXPECT_EQ(ValueAsWideString(std::span<const BYTE>(wide, 7)), u"\u0141");
  const BYTE eight[] = {1, 0, 0, 0, 0, 0, 0, 0x80};
  EXPECT_EQ(ValueAsI8(eight), INT64_MIN + 1);
  EXPECT_EQ(ValueAsI8(std::span<const BYTE>(eight, 7)), 0);

  EXPECT_EQ(VarTypeName(0), "VT_EMPTY");
  EXPECT_EQ(VarTypeName(31), "VT_LPWSTR");
  EXPECT_EQ(VarTypeName(64), "VT_FILETIME");
  EXPECT_EQ(VarTypeName(72), "VT_CLSID");
  EXPECT_EQ(VarTypeName(15), "<<Uknown>>");
  EXPECT_EQ(VarTypeName(73), "<<Uknown>>");
  EXPECT_EQ(VarTypeName(4095), "VT_ILLEGALMASKED or VT_TYPEMASK");
  EXPECT_EQ(VarTypeName(4096), "VT_VECTOR");
  EXPECT_EQ(VarTypeName(65535), "VT_ILLEGAL");

  const double start = kFileTimeEpochAsDate;  // 1 January 1601
  EXPECT_EQ(DurationToMinutes(start + 90.0 / 1440), 90);
  EXPECT_EQ(DurationToMinutes(start + 1 + 5.0 / 1440), 5);
  EXPECT_EQ(DurationToMinutes(start + 25.0 / 24), 60);
  EXPECT_EQ(DurationToMinutes(start - 1), 0);
}

}  // namespace
}  // namespace qdx::doc
