#include "ui/framework/data_pack.h"

#include <algorithm>
#include <cstring>

#include "platform/base/exception.h"
#include "platform/com/memory_stream.h"
#include "platform/vcl/classes.h"

namespace qdx {
namespace {

// The smallest pack in stream form: five 32-bit fields and nothing else.
constexpr ULONGLONG kMinPackSize = 20;

void writeBytes(IStream* stream, const void* data, std::size_t length) {
  ULONG written = 0;
  if (length == 0) return;
  if (FAILED(stream->Write(data, static_cast<ULONG>(length), &written)) || written != length)
    throw vcl::EWriteError(vcl::msg::kWriteError);
}

void writeInt(IStream* stream, DWORD value) {
  const BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  writeBytes(stream, bytes, 4);
}

void writeBlock(IStream* stream, const std::string& bytes) {
  if (bytes.size() > 0x7FFFFFFF) throw vcl::EWriteError(vcl::msg::kWriteError);
  writeInt(stream, static_cast<DWORD>(bytes.size()));
  writeBytes(stream, bytes.data(), bytes.size());
}

}  // namespace

// Reads a stream form and never reads or allocates beyond what the stream holds.
class TDataPack::StreamReader {
 public:
  explicit StreamReader(IStream* stream) : m_stream(stream) {
    ULONGLONG position = 0, end = 0;
    if (FAILED(stream->Seek(0, STREAM_SEEK_CUR, &position)) ||
        FAILED(stream->Seek(0, STREAM_SEEK_END, &end)) ||
        FAILED(stream->Seek(static_cast<LONGLONG>(position), STREAM_SEEK_SET, nullptr)))
      fail();
    m_total = end;
    m_left = end > position ? end - position : 0;
  }

  ULONGLONG total() const { return m_total; }

  void read(TDataPack& pack, int depth) {
    if (depth > TDataPack::kMaxDepth) fail();
    pack.Name = readBlock();
    pack.Type = static_cast<BYTE>(readInt() & 0xFF);
    pack.Value = readBlock();
    readItems(pack, depth, ItemList::Values);
    readItems(pack, depth, ItemList::Children);
  }

 private:
  [[noreturn]] static void fail() { throw vcl::EReadError(vcl::msg::kReadError); }

  void readBytes(void* out, std::size_t length) {
    if (length > m_left) fail();
    ULONG got = 0;
    if (length > 0 &&
        (FAILED(m_stream->Read(out, static_cast<ULONG>(length), &got)) || got != length))
      fail();
    m_left -= length;
  }
  DWORD readInt() {
    BYTE b[4];
    readBytes(b, 4);
    return DWORD(b[0]) | DWORD(b[1]) << 8 | DWORD(b[2]) << 16 | DWORD(b[3]) << 24;
  }
  std::string readBlock() {
    const DWORD length = readInt();
    if (length > m_left) fail();
    std::string bytes(length, '\0');
    readBytes(bytes.data(), length);
    return bytes;
  }
  // Values are appended to the value list whatever their type, children to the child
  // list, as they were saved.
  void readItems(TDataPack& pack, int depth, ItemList list) {
    const DWORD count = readInt();
    if (count > m_left / kMinPackSize) fail();
    for (DWORD n = 0; n < count; ++n) {
      auto item = std::make_unique<TDataPack>();
      read(*item, depth + 1);
      pack.adopt(std::move(item), list);
    }
  }

  IStream* m_stream;
  ULONGLONG m_total = 0;
  ULONGLONG m_left = 0;
};

void TDataPack::Clear() {
  m_values.clear();
  m_children.clear();
  m_cachedName.clear();
  m_cachedItem = nullptr;
}

TDataPack* TDataPack::AddValue(std::string_view name, BYTE type, const void* buffer,
                               std::size_t length) {
  auto item = std::make_unique<TDataPack>();
  item->Name = name;
  item->Type = type;
  if (buffer != nullptr && length > 0) item->Value.assign(static_cast<const char*>(buffer), length);
  return adopt(std::move(item), type != kGroup ? ItemList::Values : ItemList::Children);
}

TDataPack* TDataPack::AddString(std::string_view name, std::string_view text) {
  return AddValue(name, kString, text.data(), text.size());
}

TDataPack* TDataPack::adopt(std::unique_ptr<TDataPack> item, ItemList list) {
  auto& items = list == ItemList::Values ? m_values : m_children;
  items.push_back(std::move(item));
  return items.back().get();
}

TDataPack* TDataPack::GetValue(int index) const {
  if (index < 0 || index >= ValueCount()) throw vcl::EListError(vcl::msg::kListIndexError, {index});
  return m_values[static_cast<std::size_t>(index)].get();
}

TDataPack* TDataPack::GetChild(int index) const {
  if (index < 0 || index >= ChildCount()) throw vcl::EListError(vcl::msg::kListIndexError, {index});
  return m_children[static_cast<std::size_t>(index)].get();
}

TDataPack* TDataPack::FindValue(std::string_view name) {
  if (m_cachedItem != nullptr && m_cachedName == name) return m_cachedItem;
  for (const auto& item : m_values) {
    if (item->Name == name) {
      m_cachedName = name;
      m_cachedItem = item.get();
      return m_cachedItem;
    }
  }
  return nullptr;
}

std::string TDataPack::GetValueAsString(const TDataPack& item) {
  switch (item.Type) {
    case kString:
    case kText:
      return item.Value;
    case kInteger: {
      BYTE b[4] = {};
      std::memcpy(b, item.Value.data(), std::min<std::size_t>(4, item.Value.size()));
      const auto value = static_cast<std::int32_t>(DWORD(b[0]) | DWORD(b[1]) << 8 |
                                                   DWORD(b[2]) << 16 | DWORD(b[3]) << 24);
      return std::to_string(value);
    }
    case kBoolean:
      return !item.Value.empty() && item.Value[0] != 0 ? "True" : "False";
    default:
      throw Exception("Invalid Conversion");
  }
}

void TDataPack::SaveToStream(IStream* stream) const {
  writeBlock(stream, Name);
  writeInt(stream, Type);
  writeBlock(stream, Value);
  writeInt(stream, static_cast<DWORD>(m_values.size()));
  for (const auto& item : m_values) item->SaveToStream(stream);
  writeInt(stream, static_cast<DWORD>(m_children.size()));
  for (const auto& item : m_children) item->SaveToStream(stream);
}

void TDataPack::LoadFromStream(IStream* stream) {
  Clear();
  StreamReader reader(stream);
  if (reader.total() == 0) return;
  // Into a fresh pack first, so that bad data leaves this one empty, not half-read.
  TDataPack loaded;
  reader.read(loaded, 0);
  Name = std::move(loaded.Name);
  Type = loaded.Type;
  Value = std::move(loaded.Value);
  m_values = std::move(loaded.m_values);
  m_children = std::move(loaded.m_children);
}

std::string TDataPack::SaveToString() const {
  ComPtr<IStream> stream = createMemoryStream();
  SaveToStream(stream.get());
  const std::vector<BYTE> bytes = readAllBytes(stream.get());
  return std::string(bytes.begin(), bytes.end());
}

void TDataPack::LoadFromString(std::string_view bytes) {
  ComPtr<IStream> stream = createMemoryStream(std::vector<BYTE>(bytes.begin(), bytes.end()));
  LoadFromStream(stream.get());
}

}  // namespace qdx
