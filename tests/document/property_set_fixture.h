// A compound file with one stream, the medium the property sets live in, and
// helpers to read a written set back item by item.
#pragma once

#include <filesystem>
#include <string>

#include "document/property_set_stream.h"
#include "platform/base/unicode.h"
#include "platform/com/stream.h"
#include "platform/storage/storage.h"
#include "tests/common/test_support.h"

namespace qdx::doc::test {

class StreamFile {
 public:
  explicit StreamFile(const std::u16string& streamName = u"\005SummaryInformation") {
    m_path = qdx::test::makeTempDir("propset") / "doc.qmd";
    const auto name = qdx::utf8ToUtf16(m_path.string());
    if (FAILED(StgCreateDocfile(name.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE,
                                0, m_storage.put())))
      throw std::runtime_error("cannot create a compound file");
    if (FAILED(m_storage->CreateStream(streamName.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                       0, m_stream.put())))
      throw std::runtime_error("cannot create a stream");
  }

  IStream* stream() const { return m_stream.get(); }
  const std::filesystem::path& path() const { return m_path; }

  // The stream's whole content.
  std::string bytes() const {
    m_stream->Seek(0, STREAM_SEEK_SET, nullptr);
    std::string out;
    char buf[4096];
    ULONG n = 0;
    while (SUCCEEDED(m_stream->Read(buf, sizeof buf, &n)) && n > 0) out.append(buf, n);
    return out;
  }
  void setBytes(const std::string& bytes) {
    m_stream->SetSize(0);
    m_stream->Seek(0, STREAM_SEEK_SET, nullptr);
    m_stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  }
  // The items of the set as written, in stream order.
  TPropertySet read(const GUID& formatId) const {
    TPropertySet set(GUID_NULL, formatId);
    if (!set.ReadFromStream(m_stream.get())) throw std::runtime_error("unreadable set");
    return set;
  }
  void close() {
    m_stream.reset();
    m_storage.reset();
  }

 private:
  std::filesystem::path m_path;
  qdx::ComPtr<IStorage> m_storage;
  qdx::ComPtr<IStream> m_stream;
};

inline std::vector<DWORD> pids(const TPropertySet& set) {
  std::vector<DWORD> out;
  for (const auto& item : set.Items()) out.push_back(item.propertyId);
  return out;
}

inline const TPropertyItem* find(const TPropertySet& set, DWORD pid) {
  for (const auto& item : set.Items())
    if (item.propertyId == pid) return &item;
  return nullptr;
}

}  // namespace qdx::doc::test
