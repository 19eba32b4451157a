// Small helpers shared by the structured-storage tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/unicode.h"
#include "platform/com/unknown.h"
#include "platform/storage/storage.h"

namespace qdx::storage::test {

constexpr DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kCreate = kRW | STGM_CREATE;

inline std::u16string wide(const std::filesystem::path& p) {
  return qdx::utf8ToUtf16(p.string());
}

inline ComPtr<IStorage> createFile(const std::filesystem::path& p) {
  ComPtr<IStorage> stg;
  EXPECT_EQ(StgCreateDocfile(wide(p).c_str(), kCreate, 0, stg.put()), S_OK);
  return stg;
}

inline ComPtr<IStorage> openFile(const std::filesystem::path& p, DWORD mode = kRW) {
  ComPtr<IStorage> stg;
  EXPECT_EQ(StgOpenStorage(wide(p).c_str(), nullptr, mode, nullptr, 0, stg.put()), S_OK);
  return stg;
}

inline void writeStream(IStorage* stg, const char16_t* name, const std::string& bytes) {
  ComPtr<IStream> s;
  ASSERT_EQ(stg->CreateStream(name, kCreate, 0, 0, s.put()), S_OK);
  ULONG done = 0;
  ASSERT_EQ(s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done), S_OK);
  ASSERT_EQ(done, bytes.size());
}

inline std::string readStream(IStorage* stg, const char16_t* name) {
  ComPtr<IStream> s;
  HRESULT hr = stg->OpenStream(name, nullptr, kRW, 0, s.put());
  EXPECT_EQ(hr, S_OK);
  if (FAILED(hr)) return "<missing>";
  std::string out;
  char buf[8192];
  ULONG got = 0;
  while (SUCCEEDED(s->Read(buf, sizeof buf, &got)) && got > 0) out.append(buf, got);
  return out;
}

// Deterministic bytes of any length, different per seed.
inline std::string pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace qdx::storage::test
