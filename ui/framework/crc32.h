// The attachment checksum stored with template attachments in the CRM database. It is
// table-driven over the CRC-32 table, but reads each table entry at byte offset i
// rather than at entry i, so its values differ from CRC-32 ("abc" gives 0x932BC606).
// The stored values were made with this rule: it is part of the data format.
// Pure functions, any thread.
#pragma once

#include <cstddef>

#include "platform/base/types.h"

namespace qdx {

// Runs the byte loop from crc; a null buffer or a length of 0 returns crc unchanged.
DWORD UpdateCRC32(DWORD crc, const void* buffer, std::size_t length);
// UpdateCRC32 from 0xFFFFFFFF, inverted at the end.
DWORD BufferCRC32(const void* buffer, std::size_t length);
// The checksum of the whole file, as the database column stores it (signed). The file
// is opened denying writers (a shared lock that a writer's exclusive lock blocks); a
// file that cannot be opened or read raises vcl::EStreamError.
LONG FileCRC32(WideStringView fileName);

}  // namespace qdx
