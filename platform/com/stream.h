// ISequentialStream and IStream, the byte-stream interfaces shared by memory
// streams, compound-file streams and every component that reads or writes one;
// with the STGM, STGC, STATFLAG and STREAM_SEEK constants and STATSTG.
// Task memory (CoTaskMemAlloc/CoTaskMemFree) owns the names STATSTG hands out.
#pragma once

#include <cstddef>

#include "platform/base/types.h"
#include "platform/com/unknown.h"

using LPOLESTR = WCHAR*;
using LPCOLESTR = const WCHAR*;

// Storage access modes (the platform's bit values).
enum : DWORD {
  STGM_READ = 0x00000000,
  STGM_WRITE = 0x00000001,
  STGM_READWRITE = 0x00000002,
  STGM_SHARE_DENY_NONE = 0x00000040,
  STGM_SHARE_DENY_READ = 0x00000030,
  STGM_SHARE_DENY_WRITE = 0x00000020,
  STGM_SHARE_EXCLUSIVE = 0x00000010,
  STGM_PRIORITY = 0x00040000,
  STGM_CREATE = 0x00001000,
  STGM_CONVERT = 0x00020000,
  STGM_FAILIFTHERE = 0x00000000,
  STGM_DIRECT = 0x00000000,
  STGM_TRANSACTED = 0x00010000,
  STGM_NOSCRATCH = 0x00100000,
  STGM_NOSNAPSHOT = 0x00200000,
  STGM_SIMPLE = 0x08000000,
  STGM_DIRECT_SWMR = 0x00400000,
  STGM_DELETEONRELEASE = 0x04000000,
};

enum : DWORD {
  STGC_DEFAULT = 0,
  STGC_OVERWRITE = 1,
  STGC_ONLYIFCURRENT = 2,
  STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4,
  STGC_CONSOLIDATE = 8,
};

enum : DWORD { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };
enum : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum : DWORD { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
enum : DWORD { LOCK_WRITE = 1, LOCK_EXCLUSIVE = 2, LOCK_ONLYONCE = 4 };

struct STATSTG {
  LPOLESTR pwcsName;  // task memory, freed by the caller with CoTaskMemFree
  DWORD type;         // STGTY_*
  ULONGLONG cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

struct ISequentialStream : IUnknown {
  QDX_INTERFACE_ID("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
  virtual HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
  virtual HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

 protected:
  ~ISequentialStream() = default;
};

// Offsets are 64-bit; the platform's LARGE_INTEGER and ULARGE_INTEGER become
// LONGLONG and ULONGLONG.
struct IStream : ISequentialStream {
  QDX_INTERFACE_ID("{0000000C-0000-0000-C000-000000000046}");
  virtual HRESULT STDMETHODCALLTYPE Seek(LONGLONG dlibMove, DWORD dwOrigin,
                                         ULONGLONG* plibNewPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(ULONGLONG libNewSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULONGLONG cb, ULONGLONG* pcbRead,
                                           ULONGLONG* pcbWritten) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
  virtual HRESULT STDMETHODCALLTYPE LockRegion(ULONGLONG libOffset, ULONGLONG cb,
                                               DWORD dwLockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULONGLONG libOffset, ULONGLONG cb,
                                                 DWORD dwLockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) = 0;

 protected:
  ~IStream() = default;
};

extern "C" {
void* CoTaskMemAlloc(std::size_t cb);
void* CoTaskMemRealloc(void* pv, std::size_t cb);
void CoTaskMemFree(void* pv);
}
