// TDataPack: a tree of named, typed values with a length-prefixed binary stream form;
// it carries recipient lists into and out of the address-book dialog. A pack owns its
// items. One thread at a time per tree.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/types.h"

struct IStream;

namespace qdx {

class TDataPack {
 public:
  // Item types. A pack of type 0 only groups others; 2 and 4 hold text.
  static constexpr BYTE kGroup = 0;
  static constexpr BYTE kString = 2;
  static constexpr BYTE kInteger = 3;  // 4 bytes, little-endian
  static constexpr BYTE kText = 4;
  static constexpr BYTE kBoolean = 5;  // 1 byte, 0 is false

  TDataPack() = default;
  TDataPack(const TDataPack&) = delete;
  TDataPack& operator=(const TDataPack&) = delete;

  std::string Name;  // byte string
  BYTE Type = kGroup;
  std::string Value;  // the value's raw bytes

  // Frees every value and child.
  void Clear();
  // A new item with a copy of the bytes: a value when type is not 0, else a child.
  TDataPack* AddValue(std::string_view name, BYTE type, const void* buffer, std::size_t length);
  TDataPack* AddString(std::string_view name, std::string_view text);

  int ValueCount() const { return static_cast<int>(m_values.size()); }
  TDataPack* GetValue(int index) const;  // vcl::EListError outside 0..ValueCount-1
  int ChildCount() const { return static_cast<int>(m_children.size()); }
  TDataPack* GetChild(int index) const;
  // The first value named exactly so (case-sensitive), or null.
  TDataPack* FindValue(std::string_view name);
  // Text of a value: the bytes of types 2 and 4, the decimal integer of type 3,
  // "True"/"False" of type 5; qdx::Exception "Invalid Conversion" otherwise.
  static std::string GetValueAsString(const TDataPack& item);

  // Stream form, every integer 32-bit little-endian:
  //   name length N, N name bytes, type (the 8-bit type zero-extended),
  //   value length L, L value bytes,
  //   value count V, V packs in this form, child count C, C packs in this form.
  // No header, version or checksum.
  void SaveToStream(IStream* stream) const;
  // From the stream's position. An empty stream gives an empty pack. Lengths or counts
  // beyond the data, or nesting deeper than kMaxDepth, raise vcl::EReadError and leave
  // the pack empty.
  void LoadFromStream(IStream* stream);
  std::string SaveToString() const;
  void LoadFromString(std::string_view bytes);

  static constexpr int kMaxDepth = 256;

 private:
  class StreamReader;
  // The two lists a pack keeps its items in.
  enum class ItemList { Values, Children };
  TDataPack* adopt(std::unique_ptr<TDataPack> item, ItemList list);

  std::vector<std::unique_ptr<TDataPack>> m_values;
  std::vector<std::unique_ptr<TDataPack>> m_children;
  // One-entry lookup cache of FindValue.
  std::string m_cachedName;
  TDataPack* m_cachedItem = nullptr;
};

}  // namespace qdx
