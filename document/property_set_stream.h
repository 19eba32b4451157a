// uPropertySet and uPropertySetUtil: one property-set stream ("\005SummaryInformation"
// and its sisters) as a list of typed values, read and written byte by byte, and
// the routines that decode single values. A TPropertySet lives for one load or one
// save on the calling thread.
//
// Stream layout (little-endian):
//   0  u16 byte-order mark FFFE     2  u16 format version 0
//   4  u32 system id: low word the OS version (major in the low byte), high word 2
//   8  16  class id                 24 u32 number of sections (1 written)
//   28 16  FMTID of section 0       44 u32 offset of section 0 (48 written)
// Further sections: one more (FMTID, offset) pair in the header each, their
// bytes after the first section.
// Section: u32 size, u32 count N, N x (u32 property id, u32 value offset), then
// each value as u32 type + value bytes, back to back (offsets from section start).
// Property 1 is the section's code page (VT_I2). Property 0, where present, is the
// dictionary that names the others and has no type word:
//   u32 entry count, then per entry u32 property id, u32 length, name
// where the name counts its terminating zero: in a Unicode section (code page
// 1200) length UTF-16 units padded to four bytes, otherwise length bytes in the
// section's code page.
// An 8-bit text (VT_LPSTR) is u32 size then its bytes and a zero in the section's
// code page; in a Unicode section the size counts bytes of UTF-16LE units, the
// zero unit and a padding to four bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/guid.h"
#include "platform/com/oleauto.h"

struct IStream;

namespace qdx::doc {

// A property-set stream whose counts or offsets do not fit the stream.
class EPropertySetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TPropertyItem {
  DWORD type;
  DWORD propertyId;
  // The value bytes as they stand after the type word; empty for a typed-only item.
  std::vector<BYTE> value;
};

// A section after the first (such as the user-defined properties of the
// document-summary stream), kept as its bytes so that it can be written back.
struct TPropertySection {
  GUID formatId;
  std::vector<BYTE> bytes;
};

// A property's name, as the dictionary of its section gives it.
struct TPropertyName {
  DWORD propertyId;
  std::u16string name;
};

// Called per item in list order: (type, property id, user value, value bytes).
using TPropertyHandler =
    std::function<void(DWORD type, DWORD propertyId, DWORD user, std::span<const BYTE> value)>;

class TPropertySet {
 public:
  TPropertySet(const GUID& classId, const GUID& formatId);

  void Clear() {
    m_items.clear();
    m_names.clear();
  }
  void AddEmpty(DWORD propertyId, DWORD type);
  // Length word counting one terminating zero, the text, and the zero (unless the
  // text already ends in one).
  bool AddStringOfType(const std::string& text, DWORD type, DWORD propertyId);
  bool AddString(const std::string& text, DWORD propertyId);
  bool AddFileTime(const FILETIME& value, DWORD propertyId);
  bool AddDword(DWORD value, DWORD type, DWORD propertyId);
  bool AddI4(std::int32_t value, DWORD propertyId);
  bool AddI2(std::int16_t value, DWORD propertyId);
  bool AddCLSID(const GUID& value, DWORD propertyId);
  bool AddBool(bool value, DWORD propertyId);
  // Adds an item as read from a stream (its value bytes unchanged).
  void AddItem(TPropertyItem item);

  // Sections after the first: read as they stand, written after the first.
  const std::vector<TPropertySection>& OtherSections() const { return m_otherSections; }
  void SetOtherSections(std::vector<TPropertySection> sections) {
    m_otherSections = std::move(sections);
  }

  // Replaces the stream's content by the set. False without a stream; a write the
  // stream refuses raises EWriteError.
  bool WriteToStream(IStream* stream);
  // Appends the first section's items. An empty stream holds no items. False
  // without a stream or when the stream is too short for what it announces (the
  // list is then unchanged); EPropertySetError when a count or offset is out of
  // range.
  bool ReadFromStream(IStream* stream);
  // Decodes one section held in memory and appends its items, the dictionary
  // among them as read, and the names its dictionary gives (EPropertySetError for
  // a malformed one, leaving the list unchanged).
  void ParseSection(std::span<const BYTE> section);

  std::size_t Count() const { return m_items.size(); }
  const std::vector<TPropertyItem>& Items() const { return m_items; }
  // The names of the dictionaries read, in their order.
  const std::vector<TPropertyName>& Names() const { return m_names; }
  // The code page (property 1) of the section parsed last; 0 when it has none.
  UINT CodePage() const { return m_codePage; }
  void ForEach(DWORD user, const TPropertyHandler& handler) const;

  const GUID& ClassId() const { return m_classId; }
  const GUID& FormatId() const { return m_formatId; }

  // The serialised stream, as WriteToStream writes it.
  std::vector<BYTE> Serialize() const;

 private:
  void add(DWORD propertyId, DWORD type, std::vector<BYTE> value);

  GUID m_classId;
  GUID m_formatId;
  std::vector<TPropertyItem> m_items;
  std::vector<TPropertyName> m_names;
  std::vector<TPropertySection> m_otherSections;
  UINT m_codePage = 0;
};

// The code pages in which a section's 8-bit texts can hold any character.
inline constexpr UINT kCodePageUnicode = 1200;
inline constexpr UINT kCodePageUtf8 = 65001;

// Whether a section of this code page can carry the text without loss.
bool CodePageHolds(UINT codePage, std::u16string_view text);
// An 8-bit text value (VT_LPSTR) of a section in this code page, as the bytes after
// the type word, and back. A code page without a converter stands for the ANSI one.
std::vector<BYTE> TextValue(std::u16string_view text, UINT codePage);
std::u16string ValueAsText(std::span<const BYTE> value, UINT codePage);
// A VT_LPWSTR value: its unit count with the zero, the units, the zero, padding.
std::vector<BYTE> WideTextValue(std::u16string_view text);
// Writes an item read from a section of one code page for a section of another: its
// texts, and the names of a dictionary, take the new code page.
void RecodeItem(TPropertyItem& item, UINT from, UINT to);

// Dates are the system's day numbers (days since 30 December 1899, local time).
// The stream holds FILETIME in UTC.
FILETIME DateTimeToFileTime(double date);
// direction > 0: a stored UTC time, given as local date (what the sets read back);
// 0: taken unchanged (durations); < 0: a local FILETIME, given as UTC date.
double FileTimeToDateTime(const FILETIME& value, int direction);

// Value accessors over an item's value bytes; a value too short gives 0 or "".
double ValueAsDateTime(std::span<const BYTE> value, int direction);
std::int16_t ValueAsI2(std::span<const BYTE> value);
std::int32_t ValueAsI4(std::span<const BYTE> value);
std::int64_t ValueAsI8(std::span<const BYTE> value);
GUID ValueAsCLSID(std::span<const BYTE> value);
std::string ValueAsString(std::span<const BYTE> value);
// A VT_LPWSTR value: u32 count of UTF-16 units (its zero included), then the
// units; the text up to its zero.
std::u16string ValueAsWideString(std::span<const BYTE> value);
bool ValueIsTrue(std::span<const BYTE> value);
std::string VarTypeName(DWORD type);
// Minutes of the time-of-day part of an editing duration stored as a date.
std::int32_t DurationToMinutes(double date);

}  // namespace qdx::doc
