// The bytes under a compound file: a locked file on disk, or a buffer in memory
// (for checking untrusted bytes without touching the disk). Errors are thrown as
// StorageError with the platform's code. Used by one CompoundFile at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/com/hresult.h"

namespace qdx::storage {

class StorageError : public std::runtime_error {
 public:
  StorageError(HRESULT code, const std::string& what) : std::runtime_error(what), m_code(code) {}
  HRESULT code() const noexcept { return m_code; }

 private:
  HRESULT m_code;
};

class Backing {
 public:
  virtual ~Backing() = default;
  // Reads up to n bytes at offset; fewer only at the end of the data.
  virtual std::size_t readAt(std::uint64_t offset, void* out, std::size_t n) = 0;
  virtual void writeAt(std::uint64_t offset, const void* in, std::size_t n) = 0;
  virtual std::uint64_t size() = 0;
  virtual void truncate(std::uint64_t size) = 0;
  virtual void sync() = 0;
};

// none: no lock at all, for a quick look at a file's first bytes.
enum class ShareMode { exclusive, shared, none };

enum class BackingAccess { read, readWrite };
// existing: the file must be there; createNew: it must not be (else
// STG_E_FILEALREADYEXISTS); replace: made when missing, else emptied once the lock
// is held.
enum class Disposition { existing, createNew, replace };

// Opens or creates a file and takes its lock without waiting: exclusive against
// every other opener, shared against exclusive ones only.
std::unique_ptr<Backing> openFileBacking(const std::string& path, BackingAccess access,
                                         Disposition disposition, ShareMode share);

class MemoryBacking final : public Backing {
 public:
  explicit MemoryBacking(std::string bytes) : m_bytes(std::move(bytes)) {}
  std::size_t readAt(std::uint64_t offset, void* out, std::size_t n) override;
  void writeAt(std::uint64_t offset, const void* in, std::size_t n) override;
  std::uint64_t size() override { return m_bytes.size(); }
  void truncate(std::uint64_t size) override;
  void sync() override {}
  const std::string& bytes() const { return m_bytes; }

 private:
  std::string m_bytes;
};

// The platform's code for an errno value of a failed read or write.
enum class IoDirection { reading, writing };
HRESULT hresultFromErrno(int error, IoDirection direction);

}  // namespace qdx::storage
