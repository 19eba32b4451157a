#include "platform/zip/archive.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "tests/common/test_support.h"

namespace qdx::zip {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// The archive limits for one case.
[[nodiscard]] test::RestoreOnExit limitedTo(Limits value) {
  const Limits saved = limits();
  setLimits(value);
  return test::RestoreOnExit([saved] { setLimits(saved); });
}

TEST(MemoryArchive, KeepsNamedEntriesThroughSaveAndOpen) {
  MemoryArchive archive;
  archive.add(".Component", bytesOf(std::string(10000, 'x')));
  archive.add("second", bytesOf("two"));
  auto bytes = archive.save();
  ASSERT_GT(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 'P');
  EXPECT_LT(bytes.size(), 1000u);  // deflated
  auto read = MemoryArchive::open(bytes);
  ASSERT_EQ(read.count(), 2u);
  EXPECT_EQ(read.entry(0).name, ".Component");
  EXPECT_EQ(read.entry(0).content, bytesOf(std::string(10000, 'x')));
  EXPECT_EQ(read.entry(1).name, "second");
  EXPECT_EQ(read.entry(1).content, bytesOf("two"));
}

// Bytes that deflate cannot shrink, so an entry of them outgrows the writer's
// buffer and its header is patched after the start has gone to the sink.
std::vector<std::uint8_t> noise(std::size_t size) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

std::uint16_t firstEntryFlags(const std::vector<std::uint8_t>& archive) {
  return static_cast<std::uint16_t>(archive.at(6) | archive.at(7) << 8);
}

TEST(MemoryArchive, SavedArchivesReadBackWhole) {
  struct Case {
    std::string label;
    std::vector<MemoryArchive::Entry> entries;
  };
  std::vector<MemoryArchive::Entry> many;
  for (int i = 0; i < 2000; ++i)
    many.push_back(
        {"part" + std::to_string(i) + ".xml", bytesOf("<p n=\"" + std::to_string(i) + "\"/>")});
  const std::vector<Case> cases = {
      {"no entries", {}},
      {"empty entry", {{"empty", {}}, {"after", bytesOf("x")}}},
      {"large entry", {{"big.bin", noise(3u << 20)}, {"tail", bytesOf("end")}}},
      {"UTF-8 name", {{"Grüße/数据.xml", bytesOf("data")}}},
      {"many entries", many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryArchive archive;
    for (const auto& e : c.entries) archive.add(e.name, e.content);
    const auto bytes = archive.save();
    const auto read = MemoryArchive::open(bytes);
    ASSERT_EQ(read.count(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(read.entry(i).name, c.entries[i].name);
      EXPECT_EQ(read.entry(i).content, c.entries[i].content);
    }
    // Readers take a name without bit 11 for a code-page name.
    if (!c.entries.empty()) {
      const bool ascii = std::all_of(c.entries[0].name.begin(), c.entries[0].name.end(),
                                     [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
      EXPECT_EQ((firstEntryFlags(bytes) & 0x0800) != 0, !ascii);
    }
  }
}

TEST(ZipWriterToMemory, HandsTheArchiveOverOnlyWhenCommitted) {
  std::vector<std::uint8_t> out = {1, 2, 3};
  Deflater deflater;
  const StoredEntry stored = deflateEntry("stored", "copied as it is", deflater);
  {
    ZipWriter abandoned(out);
    abandoned.addStored(stored);
  }
  EXPECT_EQ(out, (std::vector<std::uint8_t>{1, 2, 3}));

  ZipWriter writer(out);
  writer.addStored(stored);
  writer.beginStream("streamed", deflater);
  writer.writeStream("in ");
  writer.writeStream("chunks");
  writer.endStream();
  writer.commit();
  const auto read = MemoryArchive::open(out);
  ASSERT_EQ(read.count(), 2u);
  EXPECT_EQ(read.entry(0).content, bytesOf("copied as it is"));
  EXPECT_EQ(read.entry(1).content, bytesOf("in chunks"));
}

// The method of each entry as its local header and its central record give it.
std::vector<std::pair<int, int>> entryMethods(const std::vector<std::uint8_t>& archive) {
  auto at16 = [&](std::size_t i) { return archive.at(i) | archive.at(i + 1) << 8; };
  auto at32 = [&](std::size_t i) {
    return static_cast<std::uint32_t>(at16(i)) | static_cast<std::uint32_t>(at16(i + 2)) << 16;
  };
  std::vector<std::pair<int, int>> methods;
  const std::size_t end = archive.size() - 22;
  std::size_t central = at32(end + 16);
  for (int n = at16(end + 10); n > 0; --n) {
    methods.emplace_back(at16(at32(central + 42) + 8), at16(central + 10));
    central += 46 + at16(central + 28);
  }
  return methods;
}

TEST(ZipWriterToMemory, StoresAStreamNoLongerThanItsLimitAndDeflatesALongerOne) {
  struct Case {
    std::string label;
    std::vector<std::vector<std::uint8_t>> chunks;
    std::size_t storeUpTo;
    int method;
  };
  const auto k = [](std::size_t n) { return std::vector<std::uint8_t>(n, 'k'); };
  const std::vector<Case> cases = {
      {"no limit", {k(10)}, 0, 8},
      {"empty", {}, 100, 0},
      {"short, in chunks", {k(40), k(60)}, 100, 0},
      {"one byte over in its last chunk", {k(40), k(61)}, 100, 8},
      {"over in its first chunk", {k(101)}, 100, 8},
      // Held, then deflated with the rest past the writer's buffer.
      {"held chunks, then a large one", {noise(3000), noise(1000), noise(3u << 20)}, 4096, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::uint8_t> out;
    Deflater deflater;
    ZipWriter writer(out);
    writer.addDeflated("before", "a short part first", deflater, c.storeUpTo);
    writer.beginStream("streamed", deflater, c.storeUpTo);
    std::vector<std::uint8_t> whole;
    for (const auto& chunk : c.chunks) {
      writer.writeStream({reinterpret_cast<const char*>(chunk.data()), chunk.size()});
      whole.insert(whole.end(), chunk.begin(), chunk.end());
    }
    writer.endStream();
    writer.addDeflated("after", "a short part last", deflater, c.storeUpTo);
    writer.commit();
    const auto read = MemoryArchive::open(out);
    ASSERT_EQ(read.count(), 3u);
    EXPECT_EQ(read.entry(0).content, bytesOf("a short part first"));
    EXPECT_EQ(read.entry(1).content, whole);
    EXPECT_EQ(read.entry(2).content, bytesOf("a short part last"));
    const int shortMethod = c.storeUpTo >= 18 ? 0 : 8;
    EXPECT_EQ(entryMethods(out),
              (std::vector<std::pair<int, int>>{
                  {shortMethod, shortMethod}, {c.method, c.method}, {shortMethod, shortMethod}}));
  }
}

TEST(ZipWriterToMemory, DeflatedEntriesKeepDataNoLongerThanTheirLimit) {
  Deflater deflater;
  const std::string data(100, 'd');
  const StoredEntry kept = deflateEntry("kept", data, deflater, 100);
  const StoredEntry deflated = deflateEntry("deflated", data, deflater, 99);
  const StoredEntry empty = deflateEntry("empty", "", deflater);
  EXPECT_EQ(kept.method, 0);
  EXPECT_EQ(kept.raw, data);
  EXPECT_EQ(deflated.method, 8);
  EXPECT_EQ(empty.method, 8);  // no limit: deflated whatever its length
  std::vector<std::uint8_t> out;
  ZipWriter writer(out);
  for (const StoredEntry* e : {&kept, &deflated, &empty}) writer.addStored(*e);
  writer.commit();
  const auto read = MemoryArchive::open(out);
  ASSERT_EQ(read.count(), 3u);
  EXPECT_EQ(read.entry(0).content, bytesOf(data));
  EXPECT_EQ(read.entry(1).content, bytesOf(data));
  EXPECT_TRUE(read.entry(2).content.empty());
  EXPECT_EQ(entryMethods(out), (std::vector<std::pair<int, int>>{{0, 0}, {8, 8}, {8, 8}}));
}

TEST(MemoryArchive, RefusesWhatIsNotAnArchive) {
  EXPECT_THROW(MemoryArchive::open(bytesOf("PK\x03\x04 not really")), ZipError);
  // An empty buffer is an archive without entries, as libzip reads it.
  EXPECT_EQ(MemoryArchive::open({}).count(), 0u);
}

TEST(MemoryArchive, RefusesAZipBombBeforeItFillsMemory) {
  MemoryArchive bomb;
  bomb.add("zeros", std::vector<std::uint8_t>(8u << 20, 0));
  auto bytes = bomb.save();
  ASSERT_LT(bytes.size(), 64u << 10);
  const auto guard = limitedTo({1u << 20, 4u << 20, 10});
  EXPECT_THROW(MemoryArchive::open(bytes), ZipLimitError);
}

TEST(MemoryArchive, CapsTheTotalAndTheEntryCount) {
  MemoryArchive archive;
  for (int i = 0; i < 4; ++i)
    archive.add("e" + std::to_string(i), std::vector<std::uint8_t>(600u << 10, 1));
  auto bytes = archive.save();
  {
    const auto guard = limitedTo({1u << 20, 2u << 20, 100});
    EXPECT_THROW(MemoryArchive::open(bytes), ZipLimitError);
  }
  {
    const auto guard = limitedTo({1u << 20, 8u << 20, 3});
    EXPECT_THROW(MemoryArchive::open(bytes), ZipLimitError);
  }
  EXPECT_EQ(MemoryArchive::open(bytes).count(), 4u);
}

TEST(ZlibStreams, DecodeGzipAndRawDeflateWithinTheCallersCap) {
  auto text = bytesOf("the answer, encoded twice over");
  EXPECT_EQ(gzipDecode(gzipEncode(text), text.size()), text);
  EXPECT_EQ(rawInflate(rawDeflate(text), text.size()), text);
  EXPECT_THROW(gzipDecode(rawDeflate(text), 1u << 20), ZipError);
  auto truncated = gzipEncode(text);
  truncated.resize(truncated.size() / 2);
  EXPECT_THROW(gzipDecode(truncated, 1u << 20), ZipError);

  // Counted as it inflates: a trailer that says less changes nothing.
  auto bomb = gzipEncode(std::vector<std::uint8_t>(8u << 20, 0));
  EXPECT_THROW(gzipDecode(bomb, 1u << 20), ZipLimitError);
  std::copy_n(std::array<std::uint8_t, 4>{16, 0, 0, 0}.begin(), 4, bomb.end() - 4);
  EXPECT_THROW(gzipDecode(bomb, 1u << 20), ZipLimitError);
  EXPECT_THROW(rawInflate(rawDeflate(std::vector<std::uint8_t>(8u << 20, 0)), 1u << 20),
               ZipLimitError);
  EXPECT_THROW(gzipDecode(gzipEncode(text), text.size() - 1), ZipLimitError);
}

// The bytes as an answer arrives, in odd pieces, into a spooled file.
BinaryData spooled(std::span<const std::uint8_t> bytes) {
  TempSpool spool(test::makeTempDir("spool"));
  for (std::size_t pos = 0; pos < bytes.size(); pos += 1000)
    spool.write(bytes.subspan(pos, std::min<std::size_t>(1000, bytes.size() - pos)));
  return spool.finish();
}

// What a reader hands over, joined, with each piece checked against the bound.
struct Collected {
  std::vector<std::uint8_t> bytes;
  std::function<void(std::span<const std::uint8_t>)> sink() {
    return [this](std::span<const std::uint8_t> piece) {
      EXPECT_FALSE(piece.empty());
      EXPECT_LE(piece.size(), BinaryData::kChunk);
      bytes.insert(bytes.end(), piece.begin(), piece.end());
    };
  }
};

std::vector<std::uint8_t> joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ZlibStreams, InflateToHandsOverWhatTheWholeDecodersGiveFromMemoryAndFromAFile) {
  struct Case {
    std::string label;
    Encoding kind;
    std::vector<std::uint8_t> encoded;
  };
  const auto text = bytesOf("the answer, encoded twice over");
  const auto big = noise(300u << 10);  // several pieces in and out
  const std::vector<Case> cases = {
      {"gzip", Encoding::Gzip, gzipEncode(big)},
      {"gzip of nothing", Encoding::Gzip, gzipEncode({})},
      {"gzip of zeros", Encoding::Gzip, gzipEncode(std::vector<std::uint8_t>(1u << 20, 0))},
      // Only the first member is read, and what follows it is never looked at.
      {"two gzip members", Encoding::Gzip, joined(gzipEncode(text), gzipEncode(big))},
      {"gzip, then garbage", Encoding::Gzip, joined(gzipEncode(big), bytesOf("garbage"))},
      {"raw deflate", Encoding::RawDeflate, rawDeflate(big)},
      {"raw deflate of nothing", Encoding::RawDeflate, rawDeflate({})},
      {"raw deflate, then garbage", Encoding::RawDeflate, joined(rawDeflate(text), noise(5000))},
  };
  for (const Case& c : cases) {
    const auto whole = c.kind == Encoding::Gzip ? gzipDecode(c.encoded, 8u << 20)
                                                : rawInflate(c.encoded, 8u << 20);
    for (const BinaryData& data : {BinaryData(c.encoded), spooled(c.encoded)}) {
      SCOPED_TRACE(c.label + (data.inFile() ? ", spooled" : ", in memory"));
      Collected got;
      inflateTo(c.kind, data, whole.size(), got.sink());
      EXPECT_EQ(got.bytes, whole);
    }
  }
  EXPECT_EQ(gzipDecode(joined(gzipEncode(text), gzipEncode(big)), 1u << 20), text);
}

TEST(ZlibStreams, InflateToStopsAtTheCapAndRefusesBrokenStreams) {
  const auto zeros = std::vector<std::uint8_t>(8u << 20, 0);
  auto lyingTrailer = gzipEncode(zeros);
  std::copy_n(std::array<std::uint8_t, 4>{16, 0, 0, 0}.begin(), 4, lyingTrailer.end() - 4);
  const auto text = noise(200u << 10);
  auto truncatedGzip = gzipEncode(text);
  truncatedGzip.resize(truncatedGzip.size() / 2);
  auto truncatedRaw = rawDeflate(text);
  truncatedRaw.resize(truncatedRaw.size() - 1);
  auto corrupt = gzipEncode(text);
  corrupt[corrupt.size() / 2] ^= 0xff;
  struct Case {
    std::string label;
    Encoding kind;
    std::vector<std::uint8_t> encoded;
    std::uint64_t cap;
    bool overCap;  // else corrupt
  };
  // Caps off a piece's boundary, so the piece that crosses it is what is refused.
  const std::uint64_t cap = (1u << 20) + 100;
  const std::vector<Case> cases = {
      {"gzip bomb", Encoding::Gzip, gzipEncode(zeros), cap, true},
      {"gzip trailer that says less", Encoding::Gzip, lyingTrailer, cap, true},
      {"raw deflate bomb", Encoding::RawDeflate, rawDeflate(zeros), cap, true},
      {"one byte over", Encoding::Gzip, gzipEncode(text), text.size() - 1, true},
      {"truncated gzip", Encoding::Gzip, truncatedGzip, 1u << 20, false},
      {"truncated raw deflate", Encoding::RawDeflate, truncatedRaw, 1u << 20, false},
      {"corrupt gzip", Encoding::Gzip, corrupt, 1u << 20, false},
      {"raw deflate read as gzip", Encoding::Gzip, rawDeflate(text), 1u << 20, false},
      {"no gzip bytes at all", Encoding::Gzip, {}, 1u << 20, false},
      {"no raw deflate bytes at all", Encoding::RawDeflate, {}, 1u << 20, false},
  };
  for (const Case& c : cases) {
    for (const BinaryData& data : {BinaryData(c.encoded), spooled(c.encoded)}) {
      SCOPED_TRACE(c.label + (data.inFile() ? ", spooled" : ", in memory"));
      Collected got;
      if (c.overCap) {
        EXPECT_THROW(inflateTo(c.kind, data, c.cap, got.sink()), ZipLimitError);
      } else {
        try {
          inflateTo(c.kind, data, c.cap, got.sink());
          ADD_FAILURE() << "decoded";
        } catch (const ZipLimitError&) {
          ADD_FAILURE() << "refused as too large";
        } catch (const ZipError&) {
        }
      }
      EXPECT_LE(got.bytes.size(), c.cap);
    }
    const auto whole = [&] {
      return c.kind == Encoding::Gzip ? gzipDecode(c.encoded, c.cap) : rawInflate(c.encoded, c.cap);
    };
    if (c.overCap)
      EXPECT_THROW(whole(), ZipLimitError) << c.label;
    else
      EXPECT_THROW(whole(), ZipError) << c.label;
  }
}

TEST(ArchiveReader, ReadsASpooledArchiveAsTheMemoryReaderDoes) {
  MemoryArchive archive;
  archive.add("big.bin", noise(3u << 20));
  archive.add("empty", {});
  archive.add("zeros", std::vector<std::uint8_t>(200u << 10, 0));
  archive.add("short.xml", bytesOf("<p/>"));
  const auto bytes = archive.save();
  const Limits caps;
  ArchiveReader fromSpan(bytes, caps);
  for (const BinaryData& data : {BinaryData(bytes), spooled(bytes)}) {
    SCOPED_TRACE(data.inFile() ? "spooled" : "in memory");
    ArchiveReader pieces(data, caps);
    ArchiveReader whole(data, caps);
    ASSERT_EQ(pieces.count(), archive.count());
    EXPECT_EQ(pieces.recordedSize(), fromSpan.recordedSize());
    for (std::size_t i = 0; i < archive.count(); ++i) {
      EXPECT_EQ(pieces.name(i), archive.entry(i).name);
      Collected got;
      pieces.readTo(i, got.sink());
      EXPECT_EQ(got.bytes, archive.entry(i).content);
      EXPECT_EQ(whole.read(i), archive.entry(i).content);
    }
  }
  EXPECT_THROW(ArchiveReader(spooled(bytesOf("PK\x03\x04 not really")), caps), ZipError);
  EXPECT_EQ(ArchiveReader(BinaryData(), caps).count(), 0u);
  // A cut archive has lost its directory.
  EXPECT_THROW(
      ArchiveReader(spooled(std::span<const std::uint8_t>(bytes).first(bytes.size() - 10)), caps),
      ZipError);
}

TEST(ArchiveReader, EntriesStopAtTheirRecordAndTheCapsBeforeTheCallerSeesMore) {
  Deflater deflater;
  const std::string content(2u << 20, 'z');
  StoredEntry stored{"stored", 0, 0, 0, std::string(1u << 20, 's')};
  stored.crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(stored.raw.data()), stored.raw.size()));
  const StoredEntry deflated = deflateEntry("deflated", content, deflater);
  struct Case {
    std::string label;
    StoredEntry entry;
    std::uint64_t recorded;
    Limits caps;
    bool overCap;  // else corrupt
  };
  const Limits roomy{8u << 20, 16u << 20, 10};
  const std::vector<Case> cases = {
      {"stored, recorded short", stored, 1000, roomy, false},
      {"deflated, recorded short", deflated, 70000, roomy, false},
      {"stored, recorded past the entry cap",
       stored,
       stored.raw.size(),
       {100000, 16u << 20, 10},
       true},
      {"deflated, recorded past the total cap",
       deflated,
       content.size(),
       {8u << 20, 1u << 20, 10},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StoredEntry lying = c.entry;
    lying.size = c.recorded;
    std::vector<std::uint8_t> bytes;
    ZipWriter writer(bytes);
    writer.addStored(lying);
    writer.commit();
    ArchiveReader reader(spooled(bytes), c.caps);
    Collected got;
    if (c.overCap) {
      EXPECT_THROW(reader.readTo(0, got.sink()), ZipLimitError);
      EXPECT_TRUE(got.bytes.empty());
    } else {
      try {
        reader.readTo(0, got.sink());
        ADD_FAILURE() << "read";
      } catch (const ZipLimitError&) {
        ADD_FAILURE() << "refused as too large";
      } catch (const ZipError&) {
      }
      EXPECT_LE(got.bytes.size(), c.recorded);
    }
  }
}

TEST(ArchiveReader, CountsWhatReadToHandedOverAgainstTheTotal) {
  MemoryArchive archive;
  for (int i = 0; i < 3; ++i)
    archive.add("e" + std::to_string(i), std::vector<std::uint8_t>(600u << 10, 1));
  ArchiveReader reader(spooled(archive.save()), {1u << 20, (1200u << 10) + 5, 10});
  Collected got;
  reader.readTo(0, got.sink());
  reader.readTo(1, got.sink());
  EXPECT_EQ(got.bytes.size(), 1200u << 10);
  EXPECT_THROW(reader.readTo(2, got.sink()), ZipLimitError);
  EXPECT_EQ(got.bytes.size(), 1200u << 10);
}

TEST(ArchiveReader, ReadsALargeEntryOfASpooledArchiveInBoundedPieces) {
  // Written to a file as a stream, so neither the entry nor the archive is ever whole
  // in memory here either.
  const auto folder = test::makeTempDir("large");
  const std::uint64_t size = 64u << 20;
  const auto byteAt = [](std::uint64_t i) { return static_cast<char>((i * 7 + i / 4099) % 251); };
  {
    Deflater deflater;
    ZipWriter writer(folder / "large.zip", FileAccess::OwnerOnly, Durability::Unsynced);
    writer.beginStream("large.bin", deflater);
    std::string piece(1u << 20, 0);
    for (std::uint64_t pos = 0; pos < size; pos += piece.size()) {
      for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = byteAt(pos + i);
      writer.writeStream(piece);
    }
    writer.endStream();
    writer.commit();
  }
  TempSpool spool(folder);
  {
    std::ifstream in(folder / "large.zip", std::ios::binary);
    std::vector<std::uint8_t> buffer(100000);
    while (in.read(reinterpret_cast<char*>(buffer.data()), buffer.size()) || in.gcount() > 0)
      spool.write(std::span(buffer).first(static_cast<std::size_t>(in.gcount())));
  }
  ArchiveReader reader(spool.finish(), {size, size, 1});
  std::uint64_t pos = 0;
  std::size_t wrong = 0;
  reader.readTo(0, [&](std::span<const std::uint8_t> piece) {
    ASSERT_LE(piece.size(), BinaryData::kChunk);
    for (std::uint8_t b : piece) wrong += b != static_cast<std::uint8_t>(byteAt(pos++));
  });
  EXPECT_EQ(pos, size);
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace qdx::zip
