// TStandardPropertyInfo: the scheme the summary and document-summary sets share
// (values addressed by an index, the Read, Deleted and Assigned bit sets, Clear to
// defaults, load from and save to a property-set stream). Properties outside the
// set's table and the stream's further sections (user-defined properties) are kept
// as read and written back, so a save never loses what a user's document held.
// Texts are read in the code page the set records (1200 and 65001 included) and
// saved in it while it holds them all; otherwise the set is saved as UTF-8 (65001),
// so no character is lost to a code page.
// One apartment thread.
#pragma once

#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/property_set_stream.h"
#include "platform/base/exception.h"
#include "platform/base/types.h"
#include "platform/com/guid.h"

struct IStream;

namespace qdx::doc {

struct TStandardPropertyDef {
  int index;           // position in the type library's enumeration and bit in the sets
  DWORD pid;           // property id in the stream
  const char* idName;  // the name a type error shows ("PIDSI_TITLE")
  const char* name;    // the property's name ("Title")
  DWORD type;          // VT_LPSTR, VT_I4, VT_I2, VT_BOOL or VT_FILETIME
};

class TStandardPropertyInfo {
 public:
  virtual ~TStandardPropertyInfo() = default;

  // Index of a property by name (case-insensitive), or -1.
  int IndexOf(std::string_view name) const;
  const TStandardPropertyDef* DefByIndex(int index) const;

  // Typed access by index (the index must name a property of that stream type).
  const std::u16string& GetText(int index) const;
  void SetText(int index, std::u16string value);
  std::int32_t GetInt(int index) const;  // VT_I4, VT_I2 and VT_BOOL values
  void SetInt(int index, std::int32_t value);
  bool GetBool(int index) const { return GetInt(index) != 0; }
  void SetBool(int index, bool value) { SetInt(index, value ? 1 : 0); }
  double GetDate(int index) const;
  void SetDate(int index, double value);

  void DeleteProperty(BYTE index);
  bool WasRead(int index) const;
  bool IsAssigned(int index) const;

  virtual void Clear();
  // False without a stream or when its first section cannot be read (nothing
  // changes). A known property stored with another type raises the set's error
  // and stops the load.
  bool LoadFromStream(IStream* stream);
  bool SaveToStream(IStream* stream);
  virtual void AssignPropertyValue(DWORD type, DWORD pid, std::span<const BYTE> value);

 protected:
  TStandardPropertyInfo(std::span<const TStandardPropertyDef> defs, const GUID& formatId,
                        int width);

  struct Value {
    std::u16string text;
    std::int32_t number = 0;
    double date = 0;
    // A text read as VT_LPWSTR is written back so until the text is set again.
    bool wide = false;
  };

  // The write rule: Assigned, or Read and not Deleted.
  bool ShouldWrite(int index) const;
  void MarkAssigned(int index) { m_assigned.set(index); }
  void MarkRead(int index) { m_read.set(index); }
  Value& ValueAt(int index) { return m_values.at(index); }
  const Value& ValueAt(int index) const { return m_values.at(index); }
  // Adds the property to the set when the write rule holds.
  void WriteIfDue(TPropertySet& set, int index) const;
  void WriteValue(TPropertySet& set, int index) const;
  const TStandardPropertyDef* DefByPid(DWORD pid) const;

  // Fills what a save writes besides the values set, before the code page is chosen.
  virtual void PrepareSave() {}
  // The subclass adds its properties in its own order.
  virtual void WriteProperties(TPropertySet& set) = 0;
  [[noreturn]] virtual void RaiseTypeError(DWORD type, const TStandardPropertyDef& def) const = 0;

  std::bitset<32> m_read, m_deleted, m_assigned;

 private:
  const Value& checked(int index, std::initializer_list<DWORD> types) const;
  // The code page the next save writes its texts in: the set's own while it holds
  // every text the save writes, else UTF-8, which then becomes the set's.
  UINT ChooseCodePage();

  std::span<const TStandardPropertyDef> m_defs;
  GUID m_formatId;
  int m_width;
  std::vector<Value> m_values;
  std::vector<TPropertyItem> m_unknown;           // properties outside the table
  std::vector<TPropertySection> m_otherSections;  // sections after the first
  UINT m_readCodePage = 0;   // of the section last read: its unknown texts are in it
  UINT m_writeCodePage = 0;  // of the save under way
};

}  // namespace qdx::doc
