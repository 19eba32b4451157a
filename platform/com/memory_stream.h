// A memory stream: an IStream over a growable byte buffer, as CreateStreamOnHGlobal
// makes one. Clones share the bytes and keep their own seek position. One apartment
// thread (the platform's memory streams are not locked either).
#pragma once

#include <vector>

#include "platform/com/stream.h"

extern "C" {
// hGlobal must be null (a new, empty buffer); fDeleteOnRelease is accepted and ignored,
// the buffer always goes with the last stream that uses it.
HRESULT CreateStreamOnHGlobal(void* hGlobal, BOOL fDeleteOnRelease, IStream** ppstm);
}

namespace qdx {

ComPtr<IStream> createMemoryStream(std::vector<BYTE> initial = {});
// All bytes of a stream, read from its start; the seek position is left at the end.
std::vector<BYTE> readAllBytes(IStream* stream);

}  // namespace qdx
