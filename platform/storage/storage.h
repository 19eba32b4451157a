// OLE structured storage over compound files: IStorage, IEnumSTATSTG and the
// Stg* entry points, with the platform's names, flags and error codes. Files are
// opened in direct mode (every write reaches the file) and locked against other
// openers in this and other processes. One apartment thread per open file.
#pragma once

#include <string>

#include "platform/com/stream.h"

// Names of elements to leave out of IStorage::CopyTo and OpenStorage, ending in nullptr.
using SNB = WCHAR**;

struct IEnumSTATSTG : IUnknown {
  QDX_INTERFACE_ID("{0000000D-0000-0000-C000-000000000046}");
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG celt) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumSTATSTG** ppenum) = 0;

 protected:
  ~IEnumSTATSTG() = default;
};

struct IStorage : IUnknown {
  QDX_INTERFACE_ID("{0000000B-0000-0000-C000-000000000046}");
  virtual HRESULT STDMETHODCALLTYPE CreateStream(LPCOLESTR pwcsName, DWORD grfMode, DWORD reserved1,
                                                 DWORD reserved2, IStream** ppstm) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenStream(LPCOLESTR pwcsName, void* reserved1, DWORD grfMode,
                                               DWORD reserved2, IStream** ppstm) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateStorage(LPCOLESTR pwcsName, DWORD grfMode,
                                                  DWORD reserved1, DWORD reserved2,
                                                  IStorage** ppstg) = 0;
  virtual HRESULT STDMETHODCALLTYPE OpenStorage(LPCOLESTR pwcsName, IStorage* pstgPriority,
                                                DWORD grfMode, SNB snbExclude, DWORD reserved,
                                                IStorage** ppstg) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyTo(DWORD ciidExclude, const IID* rgiidExclude,
                                           SNB snbExclude, IStorage* pstgDest) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveElementTo(LPCOLESTR pwcsName, IStorage* pstgDest,
                                                  LPCOLESTR pwcsNewName, DWORD grfFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
  virtual HRESULT STDMETHODCALLTYPE EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                                 IEnumSTATSTG** ppenum) = 0;
  virtual HRESULT STDMETHODCALLTYPE DestroyElement(LPCOLESTR pwcsName) = 0;
  virtual HRESULT STDMETHODCALLTYPE RenameElement(LPCOLESTR pwcsOldName, LPCOLESTR pwcsNewName) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetElementTimes(LPCOLESTR pwcsName, const FILETIME* pctime,
                                                    const FILETIME* patime,
                                                    const FILETIME* pmtime) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetClass(REFCLSID clsid) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStateBits(DWORD grfStateBits, DWORD grfMask) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;

 protected:
  ~IStorage() = default;
};

inline constexpr IID IID_IStorage = IStorage::iid;
inline constexpr IID IID_IStream = IStream::iid;
inline constexpr IID IID_IEnumSTATSTG = IEnumSTATSTG::iid;

// Creates a compound file. STGM_CREATE replaces an existing file; without it an
// existing file gives STG_E_FILEALREADYEXISTS. Write access and STGM_SHARE_EXCLUSIVE
// are required (direct mode).
STDAPI StgCreateDocfile(LPCOLESTR pwcsName, DWORD grfMode, DWORD reserved, IStorage** ppstgOpen);
// Opens a compound file's root storage. pstgPriority and snbExclude must be null.
// A file that another opener holds gives STG_E_SHAREVIOLATION; a file that is not a
// compound file STG_E_FILEALREADYEXISTS; a damaged one STG_E_DOCFILECORRUPT or
// STG_E_INVALIDHEADER.
STDAPI StgOpenStorage(LPCOLESTR pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                      DWORD reserved, IStorage** ppstgOpen);
// S_OK for a compound file, S_FALSE for any other file, STG_E_FILENOTFOUND when missing.
STDAPI StgIsStorageFile(LPCOLESTR pwcsName);

namespace qdx::storage {

// The system's message text for a structured-storage or general error code.
std::string errorMessage(HRESULT hr);

}  // namespace qdx::storage
