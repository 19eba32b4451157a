// uDocFile: the merge document's thin wrappers over structured storage.
// TDocFileStorage and TDocFileStream hold one reference on their interface and
// turn failed calls into False, nullptr or -1 plus a readable LastError() text
// instead of raising. The unit routines open, create, test and compress compound
// files. Objects belong to the apartment thread that made them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/stream.h"
#include "platform/com/unknown.h"
#include "platform/storage/storage.h"
#include "platform/vcl/classes.h"

namespace qdx::doc {

// Access modes the library uses: exclusive read-write, and that plus create.
constexpr DWORD kOpenMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;  // 0x12
constexpr DWORD kCreateMode = kOpenMode | STGM_CREATE;              // 0x1012

// Raised where a complete transfer is required (ReadBuffer, WriteBuffer): the
// component library's stream errors, so that one catch serves every stream.
using vcl::EReadError;
using vcl::EStreamError;
using vcl::EWriteError;

enum TSeekOrigin : WORD { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

class TDocFileStream {
 public:
  // Takes its own reference on stream; nullptr gives a stream whose every call fails.
  explicit TDocFileStream(IStream* stream);
  TDocFileStream(const TDocFileStream&) = delete;
  TDocFileStream& operator=(const TDocFileStream&) = delete;

  // Bytes read or written, or -1 with LastError() set.
  std::int64_t Read(void* buffer, std::int64_t count);
  std::int64_t Write(const void* buffer, std::int64_t count);
  // The new position, or -1 with LastError() set.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin);
  // Pulls the position back to the new end when it lay beyond it.
  void SetSize(std::int64_t newSize);

  // Size and position through Seek; -1 when the stream cannot tell.
  std::int64_t Size();
  std::int64_t Position();
  void SetPosition(std::int64_t position) { Seek(position, soFromBeginning); }
  // Complete transfers: EReadError or EWriteError on a short or failed one.
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);

  IStream* Stream() const { return m_stream.get(); }
  const std::string& LastError() const { return m_lastError; }

 private:
  bool present();
  bool check(HRESULT hr);

  ComPtr<IStream> m_stream;
  std::string m_lastError;
};

class TDocFileStorage {
 public:
  // Takes its own reference on storage.
  explicit TDocFileStorage(IStorage* storage);
  TDocFileStorage(const TDocFileStorage&) = delete;
  TDocFileStorage& operator=(const TDocFileStorage&) = delete;

  // True for a success code; otherwise keeps the system's text for hr.
  bool CheckResult(HRESULT hr);
  CLSID GetClassID();
  bool DestroyElement(const std::u16string& name);
  std::unique_ptr<TDocFileStream> OpenStream(const std::u16string& name, DWORD mode);
  std::unique_ptr<TDocFileStream> CreateStream(const std::u16string& name, DWORD mode);
  std::unique_ptr<TDocFileStream> OpenOrCreateStream(const std::u16string& name, DWORD openMode,
                                                     DWORD createMode);
  bool SetClass(const CLSID& clsid);
  bool Commit(DWORD flags);

  IStorage* Storage() const { return m_storage.get(); }
  const std::string& LastError() const { return m_lastError; }

 private:
  bool present();

  ComPtr<IStorage> m_storage;
  std::string m_lastError;
};

// True exactly when the file is a compound file.
bool IsStorageFile(const std::u16string& fileName);
// The root storage of an existing or a new compound file, or nullptr (with the
// storage's code in *result when asked for).
std::unique_ptr<TDocFileStorage> OpenDocfile(const std::u16string& fileName, DWORD mode,
                                             HRESULT* result = nullptr);
std::unique_ptr<TDocFileStorage> CreateDocfile(const std::u16string& fileName, DWORD mode,
                                               HRESULT* result = nullptr);
// Full name of a new, empty, uniquely named file in the user's temporary folder.
// Throws std::system_error when no such file can be made.
std::string GetTempFileName(const std::string& prefix);
// Rewrites the compound file without the space that deleted elements left behind.
// The copy is built beside the file with the platform's atomic writer and replaces
// it only once it is complete, so a failure at any step leaves the original as it
// was. False when a step failed.
bool CompressDocfile(const std::u16string& fileName);

}  // namespace qdx::doc
