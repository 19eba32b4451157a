#include "document/doc_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

#include "platform/base/atomic_file.h"
#include "platform/base/unicode.h"
#include "platform/win/files.h"

namespace qdx::doc {

namespace {
constexpr char kStreamNil[] = "Stream is nil";
constexpr char kStorageNil[] = "Storage is nil";
// IStream moves at most a ULONG per call.
constexpr std::int64_t kMaxTransfer = std::numeric_limits<ULONG>::max();
}  // namespace

// ---------------------------------------------------------------------------
// TDocFileStream

TDocFileStream::TDocFileStream(IStream* stream) : m_stream(stream) {
  if (!m_stream) m_lastError = "Stream is nil!";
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

std::int64_t TDocFileStream::Position() {
  return Seek(0, soFromCurrent);
}

void TDocFileStream::ReadBuffer(void* buffer, std::int64_t count) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    const std::int64_t n = Read(out, count);
    if (n <= 0) throw EReadError(vcl::msg::kReadError);
    out += n;
    count -= n;
  }
}

void TDocFileStream::WriteBuffer(const void* buffer, std::int64_t count) {
  const auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    const std::int64_t n = Write(in, count);
    if (n <= 0) throw EWriteError(vcl::msg::kWriteError);
    in += n;
    count -= n;
  }
}

// ---------------------------------------------------------------------------
// TDocFileStorage

TDocFileStorage::TDocFileStorage(IStorage* storage) : m_storage(storage) {
  if (!m_storage) m_lastError = kStorageNil;
}

bool TDocFileStorage::present() {
  if (!m_storage) {
    m_lastError = kStorageNil;
    return false;
  }
  m_lastError.clear();
  return true;
}

bool TDocFileStorage::CheckResult(HRESULT hr) {
  if (SUCCEEDED(hr)) return true;
  m_lastError = storage::errorMessage(hr);
  return false;
}

CLSID TDocFileStorage::GetClassID() {
  if (!present()) return GUID_NULL;
  STATSTG st{};
  if (!CheckResult(m_storage->Stat(&st, STATFLAG_NONAME))) return GUID_NULL;
  return st.clsid;
}

bool TDocFileStorage::DestroyElement(const std::u16string& name) {
  return present() && CheckResult(m_storage->DestroyElement(name.c_str()));
}

std::unique_ptr<TDocFileStream> TDocFileStorage::OpenStream(const std::u16string& name,
                                                            DWORD mode) {
  if (!present()) return nullptr;
  ComPtr<IStream> stream;
  if (!CheckResult(m_storage->OpenStream(name.c_str(), nullptr, mode, 0, stream.put())))
    return nullptr;
  return std::make_unique<TDocFileStream>(stream.get());
}

std::unique_ptr<TDocFileStream> TDocFileStorage::CreateStream(const std::u16string& name,
                                                              DWORD mode) {
  if (!present()) return nullptr;
  ComPtr<IStream> stream;
  if (!CheckResult(m_storage->CreateStream(name.c_str(), mode, 0, 0, stream.put()))) return nullptr;
  return std::make_unique<TDocFileStream>(stream.get());
}

std::unique_ptr<TDocFileStream> TDocFileStorage::OpenOrCreateStream(const std::u16string& name,
                                                                    DWORD openMode,
                                                                    DWORD createMode) {
  if (auto stream = OpenStream(name, openMode)) return stream;
  return CreateStream(name, createMode);
}

bool TDocFileStorage::SetClass(const CLSID& clsid) {
  return present() && SUCCEEDED(m_storage->SetClass(clsid));
}

bool TDocFileStorage::Commit(DWORD flags) {
  return present() && SUCCEEDED(m_storage->Commit(flags));
}

// ---------------------------------------------------------------------------
// Unit routines

bool IsStorageFile(const std::u16string& fileName) {
  return StgIsStorageFile(fileName.c_str()) == S_OK;
}

std::unique_ptr<TDocFileStorage> OpenDocfile(const std::u16string& fileName, DWORD mode,
                                             HRESULT* result) {
  ComPtr<IStorage> storage;
  const HRESULT hr = StgOpenStorage(fileName.c_str(), nullptr, mode, nullptr, 0, storage.put());
  if (result) *result = hr;
  if (FAILED(hr)) return nullptr;
  return std::make_unique<TDocFileStorage>(storage.get());
}

std::unique_ptr<TDocFileStorage> CreateDocfile(const std::u16string& fileName, DWORD mode,
                                               HRESULT* result) {
  ComPtr<IStorage> storage;
  const HRESULT hr = StgCreateDocfile(fileName.c_str(), mode, 0, storage.put());
  if (result) *result = hr;
  if (FAILED(hr)) return nullptr;
  return std::make_unique<TDocFileStorage>(storage.get());
}

std::string GetTempFileName(const std::string& prefix) {
  return createTempFile(tempFolder(), prefix).string();
}

bool CompressDocfile(const std::u16string& fileName) {
  // The copy is made beside the file, so that the final rename stays on one file
  // system, and it replaces the file only once every step has succeeded. The
  // original stays open (and locked) until then.
  ComPtr<IStorage> source;
  if (FAILED(StgOpenStorage(fileName.c_str(), nullptr, kOpenMode, nullptr, 0, source.put())))
    return false;
  STATSTG st{};
  if (FAILED(source->Stat(&st, STATFLAG_NONAME))) return false;

  std::error_code ec;
  const std::filesystem::path target = std::filesystem::weakly_canonical(utf16ToUtf8(fileName), ec);
  if (ec) return false;
  struct stat original {};
  if (::stat(target.c_str(), &original) != 0) return false;
  try {
    // The scratch file is the atomic writer's own, created exclusively; the
    // compound file is built in it through its name and kept with the original's
    // permissions.
    AtomicFile scratch(target, FileAccess::OwnerOnly);
    {
      ComPtr<IStorage> copy;
      if (FAILED(StgCreateDocfile(utf8ToUtf16(scratch.tempPath().string()).c_str(), kCreateMode, 0,
                                  copy.put())))
        return false;
      if (FAILED(copy->SetClass(st.clsid))) return false;
      if (FAILED(source->CopyTo(0, nullptr, nullptr, copy.get()))) return false;
      if (FAILED(copy->Commit(STGC_DEFAULT))) return false;
    }
    if (::fchmod(scratch.fd(), original.st_mode & 07777) != 0) return false;
    scratch.commit();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace qdx::doc
