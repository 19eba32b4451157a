#include "document/property_set_stream.h"

#include <sys/utsname.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "document/doc_file.h"
#include "platform/base/code_page.h"
#include "platform/base/date_time.h"
#include "platform/com/stream.h"

namespace qdx::doc {

namespace {

constexpr std::size_t kHeaderSize = 48;
constexpr DWORD kDictionaryId = 0;
constexpr DWORD kCodePageId = 1;
constexpr DWORD kSectionOffset = 48;
// A section larger than this is refused rather than copied into memory.
constexpr std::uint64_t kMaxSectionSize = 64u << 20;

void putU16(std::vector<BYTE>& out, WORD v) {
  out.push_back(static_cast<BYTE>(v));
  out.push_back(static_cast<BYTE>(v >> 8));
}
void putU32(std::vector<BYTE>& out, DWORD v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void setU32(std::vector<BYTE>& out, std::size_t at, DWORD v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<BYTE>(v >> (8 * i));
}
void putGuid(std::vector<BYTE>& out, const GUID& g) {
  putU32(out, g.Data1);
  putU16(out, g.Data2);
  putU16(out, g.Data3);
  out.insert(out.end(), g.Data4, g.Data4 + 8);
}
DWORD getU32(std::span<const BYTE> in, std::size_t at) {
  return DWORD{in[at]} | DWORD{in[at + 1]} << 8 | DWORD{in[at + 2]} << 16 | DWORD{in[at + 3]} << 24;
}
WORD getU16(std::span<const BYTE> in, std::size_t at) {
  return static_cast<WORD>(in[at] | in[at + 1] << 8);
}
GUID getGuid(std::span<const BYTE> in, std::size_t at) {
  GUID g{getU32(in, at), getU16(in, at + 4), getU16(in, at + 6), {}};
  std::memcpy(g.Data4, in.data() + at + 8, 8);
  return g;
}

// The OS version word: major version in the low byte, minor in the high byte.
WORD osVersionWord() {
  utsname name{};
  if (uname(&name) != 0) return 0;
  char* end = nullptr;
  const unsigned long major = std::strtoul(name.release, &end, 10);
  const unsigned long minor = (end && *end == '.') ? std::strtoul(end + 1, nullptr, 10) : 0;
  return static_cast<WORD>((major & 0xFF) | (minor & 0xFF) << 8);
}

[[noreturn]] void malformed(const std::string& what) {
  throw EPropertySetError("The property set stream is damaged: " + what + ".");
}

// Up to the first zero of `count` UTF-16LE units at `at`.
std::u16string wideUnits(std::span<const BYTE> in, std::size_t at, std::size_t count) {
  std::u16string text;
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t c = static_cast<char16_t>(getU16(in, at + 2 * i));
    if (c == u'\0') break;
    text.push_back(c);
  }
  return text;
}

// The section's code page: its property 1 when that is a VT_I2, else 0. A table
// entry that does not fit is left to the decoding of the items to refuse.
UINT sectionCodePage(std::span<const BYTE> section, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (getU32(section, 8 + 8 * i) != kCodePageId) continue;
    const std::size_t offset = getU32(section, 12 + 8 * i);
    if (offset <= section.size() && section.size() - offset >= 6 &&
        getU32(section, offset) == VT_I2)
      return getU16(section, offset + 4);
  }
  return 0;
}

// The names of a dictionary whose `count` entries start at `at` (past its count
// word) and end within `bytes`; nullopt when they do not. Names in bytes are read
// in the section's code page, the ANSI code page when it has none or one we
// cannot read.
std::optional<std::vector<TPropertyName>> parseDictionary(std::span<const BYTE> bytes,
                                                          std::size_t at, DWORD count,
                                                          UINT codePage) {
  const bool unicode = codePage == kCodePageUnicode;
  const UINT bytesCodePage = isCodePageSupported(codePage) ? codePage : CP_ACP;
  std::vector<TPropertyName> names;
  for (DWORD i = 0; i < count; ++i) {
    if (at > bytes.size() || bytes.size() - at < 8) return std::nullopt;
    const DWORD propertyId = getU32(bytes, at);
    const std::size_t length = getU32(bytes, at + 4);
    at += 8;
    const std::size_t left = bytes.size() - at;
    std::u16string name;
    if (unicode) {
      if (length > left / 2) return std::nullopt;
      name = wideUnits(bytes, at, length);
      // The padding of the last entry may be missing before the next value.
      at += std::min((2 * length + 3) & ~std::size_t{3}, left);
    } else {
      if (length > left) return std::nullopt;
      const auto* text = reinterpret_cast<const char*>(bytes.data() + at);
      name = codePageToWide(std::string_view(text, strnlen(text, length)), bytesCodePage);
      at += length;
    }
    names.push_back(TPropertyName{propertyId, std::move(name)});
  }
  if (at > bytes.size()) return std::nullopt;
  return names;
}

// The second of a FILETIME count, counted in seconds so that no count overflows.
std::chrono::sys_seconds secondOf(FileTimeTicks ticks) {
  return std::chrono::sys_seconds{kFileTimeEpoch} + std::chrono::floor<std::chrono::seconds>(ticks);
}

// Offset of local time from UTC at the UTC instant `ticks`.
FileTimeTicks utcOffsetAtUtc(FileTimeTicks ticks) {
  const std::chrono::sys_seconds utc = secondOf(ticks);
  return toLocalTime(utc).time_since_epoch() - utc.time_since_epoch();
}

// Offset of local time from UTC for the local wall-clock time `ticks`.
FileTimeTicks utcOffsetAtLocal(FileTimeTicks ticks) {
  const std::chrono::local_seconds wall{secondOf(ticks).time_since_epoch()};
  return wall.time_since_epoch() - fromLocalTime(wall).time_since_epoch();
}

}  // namespace

// ---------------------------------------------------------------------------
// TPropertySet

TPropertySet::TPropertySet(const GUID& classId, const GUID& formatId)
    : m_classId(classId), m_formatId(formatId) {}

void TPropertySet::add(DWORD propertyId, DWORD type, std::vector<BYTE> value) {
  m_items.push_back(TPropertyItem{type, propertyId, std::move(value)});
}

void TPropertySet::AddEmpty(DWORD propertyId, DWORD type) {
  add(propertyId, type, {});
}

bool TPropertySet::AddStringOfType(const std::string& text, DWORD type, DWORD propertyId) {
  const bool terminated = !text.empty() && text.back() == '\0';
  const auto length = static_cast<DWORD>(text.size() + (terminated ? 0 : 1));
  std::vector<BYTE> value;
  value.reserve(4 + length);
  putU32(value, length);
  value.insert(value.end(), text.begin(), text.end());
  if (!terminated) value.push_back(0);
  add(propertyId, type, std::move(value));
  return true;
}

bool TPropertySet::AddString(const std::string& text, DWORD propertyId) {
  return AddStringOfType(text, VT_LPSTR, propertyId);
}

bool TPropertySet::AddFileTime(const FILETIME& value, DWORD propertyId) {
  std::vector<BYTE> bytes;
  putU32(bytes, value.dwLowDateTime);
  putU32(bytes, value.dwHighDateTime);
  add(propertyId, VT_FILETIME, std::move(bytes));
  return true;
}

bool TPropertySet::AddDword(DWORD value, DWORD type, DWORD propertyId) {
  std::vector<BYTE> bytes;
  putU32(bytes, value);
  add(propertyId, type, std::move(bytes));
  return true;
}

bool TPropertySet::AddI4(std::int32_t value, DWORD propertyId) {
  return AddDword(static_cast<DWORD>(value), VT_I4, propertyId);
}

bool TPropertySet::AddI2(std::int16_t value, DWORD propertyId) {
  return AddDword(static_cast<DWORD>(static_cast<std::int32_t>(value)), VT_I2, propertyId);
}

bool TPropertySet::AddCLSID(const GUID& value, DWORD propertyId) {
  std::vector<BYTE> bytes;
  putGuid(bytes, value);
  add(propertyId, VT_CLSID, std::move(bytes));
  return true;
}

bool TPropertySet::AddBool(bool value, DWORD propertyId) {
  return AddDword(value ? 0xFFFFFFFFu : 0u, VT_BOOL, propertyId);
}

std::vector<BYTE> TPropertySet::Serialize() const {
  std::vector<BYTE> out;
  putU16(out, 0xFFFE);
  putU16(out, 0);
  putU32(out, DWORD{osVersionWord()} | DWORD{2} << 16);
  putGuid(out, m_classId);
  putU32(out, static_cast<DWORD>(1 + m_otherSections.size()));
  putGuid(out, m_formatId);
  putU32(out, 0);
  for (const TPropertySection& other : m_otherSections) {
    putGuid(out, other.formatId);
    putU32(out, 0);
  }

  const std::size_t section = out.size();
  setU32(out, kSectionOffset - 4, static_cast<DWORD>(section));
  putU32(out, 0);
  putU32(out, static_cast<DWORD>(m_items.size()));
  const std::size_t table = out.size();
  for (const TPropertyItem& item : m_items) {
    putU32(out, item.propertyId);
    putU32(out, 0);
  }
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    setU32(out, table + 8 * i + 4, static_cast<DWORD>(out.size() - section));
    putU32(out, m_items[i].type);
    out.insert(out.end(), m_items[i].value.begin(), m_items[i].value.end());
  }
  setU32(out, section, static_cast<DWORD>(out.size() - section));
  for (std::size_t i = 0; i < m_otherSections.size(); ++i) {
    setU32(out, kSectionOffset + 20 * i + 16, static_cast<DWORD>(out.size()));
    out.insert(out.end(), m_otherSections[i].bytes.begin(), m_otherSections[i].bytes.end());
  }
  return out;
}

bool TPropertySet::WriteToStream(IStream* stream) {
  if (!stream) return false;
  TDocFileStream out(stream);
  out.SetSize(0);
  out.Seek(0, soFromBeginning);
  const std::vector<BYTE> bytes = Serialize();
  out.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return true;
}

namespace {

// The stream ends before the first section it announces: the one damage that
// ReadFromStream answers with False rather than its exception.
class EFirstSectionMissing : public EPropertySetError {
 public:
  EFirstSectionMissing()
      : EPropertySetError("The property set stream is damaged: it ends inside its first section.") {
  }
};

// Reads a property-set stream's bytes by position. Every fault, a read the stream
// refuses included, is reported one way: as EPropertySetError.
class StreamBytes {
 public:
  StreamBytes(TDocFileStream& in, std::uint64_t size) : m_in(in), m_size(size) {}

  std::uint64_t size() const { return m_size; }
  bool holds(std::uint64_t at, std::uint64_t n) const { return at <= m_size && n <= m_size - at; }

  std::vector<BYTE> read(std::uint64_t at, std::uint64_t n) {
    if (!holds(at, n)) malformed("it ends before the data it announces");
    std::vector<BYTE> bytes(static_cast<std::size_t>(n));
    if (n == 0) return bytes;
    if (m_in.Seek(static_cast<std::int64_t>(at), soFromBeginning) != static_cast<std::int64_t>(at))
      malformed(m_in.LastError());
    try {
      m_in.ReadBuffer(bytes.data(), static_cast<std::int64_t>(n));
    } catch (const EReadError&) {
      malformed(m_in.LastError().empty() ? std::string("a read failed") : m_in.LastError());
    }
    return bytes;
  }

  // A section at `at`: its size word, then the whole section.
  std::vector<BYTE> section(std::uint64_t at) {
    const std::uint64_t length = getU32(read(at, 4), 0);
    if (length > kMaxSectionSize) malformed("the section is too large");
    return read(at, length);
  }

 private:
  TDocFileStream& m_in;
  std::uint64_t m_size;
};

}  // namespace

bool TPropertySet::ReadFromStream(IStream* stream) {
  if (!stream) return false;
  TDocFileStream in(stream);
  const std::int64_t size = in.Size();
  if (size < 0) malformed(in.LastError());
  if (size == 0) return true;  // a newly created document's stream
  StreamBytes bytes(in, static_cast<std::uint64_t>(size));

  std::vector<BYTE> section;
  GUID formatId;
  std::uint64_t sectionCount = 0;
  std::uint64_t firstOffset = 0;
  try {
    if (!bytes.holds(0, kHeaderSize)) throw EFirstSectionMissing();
    const std::vector<BYTE> header = bytes.read(0, kHeaderSize);
    formatId = getGuid(header, 28);
    sectionCount = getU32(header, 24);
    firstOffset = getU32(header, 44);
    if (!bytes.holds(firstOffset, 4) ||
        !bytes.holds(firstOffset, getU32(bytes.read(firstOffset, 4), 0)))
      throw EFirstSectionMissing();
    section = bytes.section(firstOffset);
  } catch (const EFirstSectionMissing&) {
    return false;
  }

  // Further sections: those the stream really holds are kept as read, up to the
  // first one that is not there whole. A count larger than what follows loses
  // nothing that is present, least of all the first section. Their (FMTID,
  // offset) pairs lie between the header and the first section.
  // Sound sections do not overlap, so together they fit in the stream; pairs that
  // share one large section must not multiply what is copied.
  std::vector<TPropertySection> others;
  std::uint64_t budget = bytes.size();
  for (std::uint64_t i = 1; i < sectionCount; ++i) {
    const std::uint64_t pair = 28 + 20 * i;
    if (pair + 20 > firstOffset || !bytes.holds(pair, 20)) break;
    const std::vector<BYTE> entry = bytes.read(pair, 20);
    const std::uint64_t at = getU32(entry, 16);
    if (!bytes.holds(at, 4)) break;
    const std::uint64_t length = getU32(bytes.read(at, 4), 0);
    // Shorter than its own size and count words, it could not be written back.
    if (length < 8 || !bytes.holds(at, length) || length > budget) break;
    budget -= length;
    others.push_back(TPropertySection{getGuid(entry, 0), bytes.read(at, length)});
  }
  ParseSection(section);
  m_formatId = formatId;
  m_otherSections = std::move(others);
  return true;
}

void TPropertySet::AddItem(TPropertyItem item) {
  add(item.propertyId, item.type, std::move(item.value));
}

void TPropertySet::ParseSection(std::span<const BYTE> section) {
  if (section.empty()) return;
  if (section.size() < 8) malformed("the section is shorter than its header");
  const std::uint64_t count = getU32(section, 4);
  if (count > (section.size() - 8) / 8) malformed("the property count exceeds the section");

  // Where each value ends: at the next value's offset (sorted once, so that a
  // long table costs n log n, not n squared).
  std::vector<std::size_t> offsets(count);
  for (std::size_t i = 0; i < count; ++i) offsets[i] = getU32(section, 12 + 8 * i);
  std::sort(offsets.begin(), offsets.end());
  // Values of a sound section do not overlap, so together they fit in it; table
  // entries sharing one large value must not multiply what is copied.
  std::size_t budget = section.size();
  auto spend = [&](std::size_t n) {
    if (n > budget) malformed("its values overlap");
    budget -= n;
  };

  TPropertySet parsed(m_classId, m_formatId);
  // Where the value at `offset` ends at the latest: the next value, or the section's end.
  auto limitOf = [&](std::size_t offset) {
    const auto next = std::upper_bound(offsets.begin(), offsets.end(), offset);
    return next == offsets.end() ? section.size() : std::min(*next, section.size());
  };
  // A value this set does not decode keeps its bytes, up to the next value.
  auto keepBytes = [&](DWORD propertyId, DWORD type, std::size_t offset, std::size_t at) {
    const std::size_t end = std::max(limitOf(offset), at);
    spend(end - at);
    parsed.add(propertyId, type,
               std::vector<BYTE>(section.begin() + static_cast<std::ptrdiff_t>(at),
                                 section.begin() + static_cast<std::ptrdiff_t>(end)));
  };

  const UINT codePage = sectionCodePage(section, count);
  parsed.m_items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const DWORD propertyId = getU32(section, 8 + 8 * i);
    const std::size_t offset = getU32(section, 12 + 8 * i);
    if (offset > section.size() || section.size() - offset < 4)
      malformed("a value offset lies outside the section");
    const DWORD type = getU32(section, offset);
    const std::size_t at = offset + 4;
    const std::size_t left = section.size() - at;
    auto need = [&](std::size_t n) {
      if (left < n) malformed("a value runs past the end of the section");
    };
    if (propertyId == kDictionaryId) {
      // The dictionary's first word is its entry count, not a type; its bytes are
      // kept as read, so that it is written back unchanged. Only a whole dictionary
      // names anything (a damaged one could name the wrong ids); a property 0 that
      // is none is read as any other value.
      if (auto names = parseDictionary(section.first(limitOf(offset)), at, type, codePage)) {
        keepBytes(propertyId, type, offset, at);
        for (TPropertyName& name : *names) parsed.m_names.push_back(std::move(name));
        continue;
      }
    }
    switch (type) {
      case VT_I2:
        need(2);
        parsed.AddI2(static_cast<std::int16_t>(getU16(section, at)), propertyId);
        break;
      case VT_I4:
        need(4);
        parsed.AddDword(getU32(section, at), VT_I4, propertyId);
        break;
      case VT_BSTR:
      case VT_LPSTR: {
        need(4);
        if (codePage == kCodePageUnicode) {
          // UTF-16LE units up to the zero unit; the size counts bytes.
          const std::uint64_t length = getU32(section, at);
          const std::size_t units =
              static_cast<std::size_t>(std::min<std::uint64_t>(length / 2, (left - 4) / 2));
          const std::u16string text = wideUnits(section, at + 4, units);
          spend(2 * text.size());
          parsed.add(propertyId, type, TextValue(text, kCodePageUnicode));
          break;
        }
        const std::uint64_t length = getU32(section, at);
        // A length past the section yields the bytes present.
        const std::size_t available =
            static_cast<std::size_t>(std::min<std::uint64_t>(length ? length - 1 : 0, left - 4));
        const auto* text = reinterpret_cast<const char*>(section.data() + at + 4);
        const std::size_t textLength = strnlen(text, available);
        spend(textLength);
        parsed.AddStringOfType(std::string(text, textLength), type, propertyId);
        break;
      }
      case VT_BOOL:
        need(2);
        parsed.AddBool(getU16(section, at) == 0xFFFF, propertyId);
        break;
      case VT_FILETIME:
        need(8);
        parsed.AddFileTime(FILETIME{getU32(section, at), getU32(section, at + 4)}, propertyId);
        break;
      case VT_CLSID:
        need(16);
        parsed.AddCLSID(getGuid(section, at), propertyId);
        break;
      default:
        keepBytes(propertyId, type, offset, at);
        break;
    }
  }
  for (TPropertyItem& item : parsed.m_items) m_items.push_back(std::move(item));
  for (TPropertyName& name : parsed.m_names) m_names.push_back(std::move(name));
  m_codePage = codePage;
}

void TPropertySet::ForEach(DWORD user, const TPropertyHandler& handler) const {
  for (const TPropertyItem& item : m_items) handler(item.type, item.propertyId, user, item.value);
}

// ---------------------------------------------------------------------------
// Texts in a section's code page

namespace {

// The converter's code page for a section's 8-bit texts.
UINT bytesCodePage(UINT codePage) {
  return codePage != 0 && isCodePageSupported(codePage) ? codePage : CP_ACP;
}

void putUnits(std::vector<BYTE>& out, std::u16string_view text) {
  for (const char16_t unit : text) putU16(out, unit);
  putU16(out, 0);
  while (out.size() % 4 != 0) out.push_back(0);
}

}  // namespace

bool CodePageHolds(UINT codePage, std::u16string_view text) {
  if (codePage == kCodePageUnicode || codePage == kCodePageUtf8) return true;
  const UINT bytes = bytesCodePage(codePage);
  return codePageToWide(wideToCodePage(text, bytes), bytes) == text;
}

std::vector<BYTE> TextValue(std::u16string_view text, UINT codePage) {
  std::vector<BYTE> value;
  if (codePage == kCodePageUnicode) {
    putU32(value, 0);
    putUnits(value, text);
    setU32(value, 0, static_cast<DWORD>(value.size() - 4));
    return value;
  }
  const std::string bytes = wideToCodePage(text, bytesCodePage(codePage));
  putU32(value, static_cast<DWORD>(bytes.size() + 1));
  value.insert(value.end(), bytes.begin(), bytes.end());
  value.push_back(0);
  return value;
}

std::u16string ValueAsText(std::span<const BYTE> value, UINT codePage) {
  if (codePage == kCodePageUnicode) {
    if (value.size() < 4) return {};
    return wideUnits(value, 4, std::min<std::size_t>(getU32(value, 0), value.size() - 4) / 2);
  }
  return codePageToWide(ValueAsString(value), bytesCodePage(codePage));
}

std::vector<BYTE> WideTextValue(std::u16string_view text) {
  std::vector<BYTE> value;
  putU32(value, static_cast<DWORD>(text.size() + 1));
  putUnits(value, text);
  return value;
}

void RecodeItem(TPropertyItem& item, UINT from, UINT to) {
  if (from == to) return;
  if (item.propertyId == kDictionaryId) {
    // The dictionary's count stands where other values keep their type.
    std::vector<BYTE> bytes;
    putU32(bytes, item.type);
    bytes.insert(bytes.end(), item.value.begin(), item.value.end());
    const auto names = parseDictionary(bytes, 4, item.type, from);
    if (!names) return;
    std::vector<BYTE> value;
    for (const TPropertyName& name : *names) {
      putU32(value, name.propertyId);
      if (to == kCodePageUnicode) {
        putU32(value, static_cast<DWORD>(name.name.size() + 1));
        putUnits(value, name.name);
      } else {
        const std::string text = wideToCodePage(name.name, bytesCodePage(to));
        putU32(value, static_cast<DWORD>(text.size() + 1));
        value.insert(value.end(), text.begin(), text.end());
        value.push_back(0);
      }
    }
    item.value = std::move(value);
    return;
  }
  if (item.type == VT_LPSTR || item.type == VT_BSTR)
    item.value = TextValue(ValueAsText(item.value, from), to);
}

// ---------------------------------------------------------------------------
// uPropertySetUtil

FILETIME DateTimeToFileTime(double date) {
  const FileTimeTicks local = linearFileTimeFromDate(date);
  return fileTimeFromTicks((local - utcOffsetAtLocal(local)).count());
}

double FileTimeToDateTime(const FILETIME& value, int direction) {
  FileTimeTicks ticks{fileTimeTicks(value)};
  if (direction > 0)
    ticks += utcOffsetAtUtc(ticks);
  else if (direction < 0)
    ticks -= utcOffsetAtLocal(ticks);
  return linearDateFromFileTime(ticks);
}

double ValueAsDateTime(std::span<const BYTE> value, int direction) {
  if (value.size() < 8) return 0;
  return FileTimeToDateTime(FILETIME{getU32(value, 0), getU32(value, 4)}, direction);
}

std::int16_t ValueAsI2(std::span<const BYTE> value) {
  return value.size() < 2 ? 0 : static_cast<std::int16_t>(getU16(value, 0));
}

std::int32_t ValueAsI4(std::span<const BYTE> value) {
  return value.size() < 4 ? 0 : static_cast<std::int32_t>(getU32(value, 0));
}

std::int64_t ValueAsI8(std::span<const BYTE> value) {
  return value.size() < 8
             ? 0
             : static_cast<std::int64_t>(getU32(value, 0) | std::uint64_t{getU32(value, 4)} << 32);
}

GUID ValueAsCLSID(std::span<const BYTE> value) {
  return value.size() < 16 ? GUID_NULL : getGuid(value, 0);
}

std::u16string ValueAsWideString(std::span<const BYTE> value) {
  if (value.size() < 4) return {};
  return wideUnits(value, 4, std::min<std::size_t>(getU32(value, 0), (value.size() - 4) / 2));
}

std::string ValueAsString(std::span<const BYTE> value) {
  if (value.size() <= 4) return {};
  const auto* text = reinterpret_cast<const char*>(value.data() + 4);
  return std::string(text, strnlen(text, value.size() - 4));
}

bool ValueIsTrue(std::span<const BYTE> value) {
  return value.size() >= 2 && getU16(value, 0) == 0xFFFF;
}

std::string VarTypeName(DWORD type) {
  static const char* const kLow[] = {
      "VT_EMPTY",   "VT_NULL",    "VT_I2",      "VT_I4",        "VT_R4",     "VT_R8",
      "VT_CY",      "VT_DATE",    "VT_BSTR",    "VT_DISPATCH",  "VT_ERROR",  "VT_BOOL",
      "VT_VARIANT", "VT_UNKNOWN", "VT_DECIMAL", nullptr,        "VT_I1",     "VT_UI1",
      "VT_UI2",     "VT_UI4",     "VT_I8",      "VT_UI8",       "VT_INT",    "VT_UINT",
      "VT_VOID",    "VT_HRESULT", "VT_PTR",     "VT_SAFEARRAY", "VT_CARRAY", "VT_USERDEFINED",
      "VT_LPSTR",   "VT_LPWSTR"};
  static const char* const kHigh[] = {
      "VT_FILETIME",      "VT_BLOB",        "VT_STREAM", "VT_STORAGE", "VT_STREAMED_OBJECT",
      "VT_STORED_OBJECT", "VT_BLOB_OBJECT", "VT_CF",     "VT_CLSID"};
  if (type < std::size(kLow) && kLow[type]) return kLow[type];
  if (type >= 64 && type <= 72) return kHigh[type - 64];
  switch (type) {
    case 4095:
      return "VT_ILLEGALMASKED or VT_TYPEMASK";
    case 4096:
      return "VT_VECTOR";
    case 8192:
      return "VT_ARRAY";
    case 16384:
      return "VT_BYREF";
    case 32768:
      return "VT_RESERVED";
    case 65535:
      return "VT_ILLEGAL";
    default:
      return "<<Uknown>>";
  }
}

std::int32_t DurationToMinutes(double date) {
  const double start = kFileTimeEpochAsDate;
  if (date < start) return 0;
  const double span = std::fabs(date - start);
  return static_cast<std::int32_t>(std::nearbyint((span - std::floor(span)) * 1440.0));
}

}  // namespace qdx::doc
