#include <cstdlib>

#include "platform/com/stream.h"

// Task memory is the C heap: every module of the process shares it, so one module
// may free what another allocated.
extern "C" {
void* CoTaskMemAlloc(std::size_t cb) {
  return std::malloc(cb ? cb : 1);
}
void* CoTaskMemRealloc(void* pv, std::size_t cb) {
  return std::realloc(pv, cb ? cb : 1);
}
void CoTaskMemFree(void* pv) {
  std::free(pv);
}
}
