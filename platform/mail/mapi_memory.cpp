// Buffers carry a header before the caller's bytes: the chain of blocks allocated
// on them with MAPIAllocateMore, freed with the buffer.
#include "platform/mail/mapi_memory.h"

#include <cstdlib>
#include <new>

#include "platform/mail/mapi.h"

namespace {

struct alignas(16) Header {
  Header* more;  // next block of this buffer's chain
};

Header* headerOf(void* block) {
  return static_cast<Header*>(block) - 1;
}

void* allocate(ULONG size) {
  void* raw = std::malloc(sizeof(Header) + size);
  if (!raw) return nullptr;
  auto* header = new (raw) Header{nullptr};
  return header + 1;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) LONG MAPIAllocateBuffer(ULONG cbSize, void** lppBuffer) {
  if (!lppBuffer) return qdx::mail::MAPI_E_INVALID_PARAMETER;
  *lppBuffer = allocate(cbSize);
  return *lppBuffer ? S_OK : qdx::mail::MAPI_E_NOT_ENOUGH_MEMORY;
}

__attribute__((visibility("default"))) LONG MAPIAllocateMore(ULONG cbSize, void* lpObject,
                                                             void** lppBuffer) {
  if (!lpObject || !lppBuffer) return qdx::mail::MAPI_E_INVALID_PARAMETER;
  void* block = allocate(cbSize);
  if (!block) return qdx::mail::MAPI_E_NOT_ENOUGH_MEMORY;
  Header* parent = headerOf(lpObject);
  headerOf(block)->more = parent->more;
  parent->more = headerOf(block);
  *lppBuffer = block;
  return S_OK;
}

__attribute__((visibility("default"))) ULONG MAPIFreeBuffer(void* lpBuffer) {
  if (!lpBuffer) return 0;
  Header* h = headerOf(lpBuffer);
  while (h) {
    Header* next = h->more;
    std::free(h);
    h = next;
  }
  return 0;
}

}  // extern "C"
