// Random bytes from the operating system's generator (getrandom), each call with its
// full entropy. What names a request, a session or a stored item comes from here: a
// generator seeded from a few bytes repeats its values across threads and processes.
// Any thread.
#pragma once

#include <cstddef>

namespace qdx {

// Fills size bytes at buffer; std::system_error when the system has none to give.
void fillSystemRandom(void* buffer, std::size_t size);

}  // namespace qdx
