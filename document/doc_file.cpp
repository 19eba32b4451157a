#include "document/doc_file.h"

#include <algorithm>
#include <limits>

namespace qdx::doc {

namespace {
constexpr char kStreamNil[] = "Stream is nil";
// IStream moves at most a ULONG per call.
constexpr std::int64_t kMaxTransfer = std::numeric_limits<ULONG>::max();
}  // namespace

// ---------------------------------------------------------------------------
// TDocFileStream

TDocFileStream::TDocFileStream(IStream* stream) : m_stream(stream) {
  if (m_stream)
    m_stream->AddRef();
  else
    m_lastError = "Stream is nil!";
}

TDocFileStream::~TDocFileStream() {
  if (m_stream) m_stream->Release();
}

bool TDocFileStream::present() {
  if (!m_stream) {
    m_lastError = kStreamNil;
    return false;
  }
  m_lastError.clear();
  return true;
}

bool TDocFileStream::check(HRESULT hr) {
  if (SUCCEEDED(hr)) return true;
  m_lastError = storage::errorMessage(hr);
  return false;
}

std::int64_t TDocFileStream::Read(void* buffer, std::int64_t count) {
  if (!present()) return -1;
  if (count <= 0) return 0;
  ULONG done = 0;
  if (!check(m_stream->Read(buffer, static_cast<ULONG>(std::min(count, kMaxTransfer)), &done)))
    return -1;
  return done;
}

std::int64_t TDocFileStream::Write(const void* buffer, std::int64_t count) {
  if (!present()) return -1;
  if (count <= 0) return 0;
  ULONG done = 0;
  if (!check(m_stream->Write(buffer, static_cast<ULONG>(std::min(count, kMaxTransfer)), &done)))
    return -1;
  return done;
}

std::int64_t TDocFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  if (!present()) return -1;
  ULONGLONG position = 0;
  if (!check(m_stream->Seek(offset, origin, &position))) return -1;
  return static_cast<std::int64_t>(position);
}

void TDocFileStream::SetSize(std::int64_t newSize) {
  if (!present()) return;
  if (newSize < 0) {
    check(STG_E_INVALIDFUNCTION);
    return;
  }
  const std::int64_t position = Seek(0, soFromCurrent);
  if (!check(m_stream->SetSize(static_cast<ULONGLONG>(newSize)))) return;
  if (position > newSize) Seek(0, soFromEnd);
}

std::int64_t TDocFileStream::Size() {
  const std::int64_t position = Seek(0, soFromCurrent);
  if (position < 0) return -1;
  const std::int64_t size = Seek(0, soFromEnd);
  Seek(position, soFromBeginning);
  return size;
}

std::int64_t TDocFileStream::Position() { return Seek(0, soFromCurrent); }

void TDocFileStream::ReadBuffer(void* buffer, std::int64_t count) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    const std::int64_t n = Read(out, count);
    if (n <= 0) throw EReadError();
    out += n;
    count -= n;
  }
}

void TDocFileStream::WriteBuffer(const void* buffer, std::int64_t count) {
  const auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    const std::int64_t n = Write(in, count);
    if (n <= 0) throw EWriteError();
    in += n;
    count -= n;
  }
}

}  // namespace qdx::doc
