// The provider's memory: a buffer and the blocks allocated "more" on it are freed
// together by one MAPIFreeBuffer of the buffer. Exported by the provider; the
// system's code reaches them through the MAPI loader. Any thread.
#pragma once

#include "platform/base/types.h"

extern "C" {
LONG MAPIAllocateBuffer(ULONG cbSize, void** lppBuffer);
LONG MAPIAllocateMore(ULONG cbSize, void* lpObject, void** lppBuffer);
ULONG MAPIFreeBuffer(void* lpBuffer);
}
