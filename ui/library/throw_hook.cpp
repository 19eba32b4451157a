// Every throw in a library linked with --wrap=__cxa_throw comes here first, so that the
// exception reporter sees exceptions raised inside that library (QDXMMGUIW and its
// forms library each link this file).
#include <typeinfo>

#include "ui/framework/exception_hook.h"

extern "C" [[noreturn]] void __real___cxa_throw(void* thrown, std::type_info* type,
                                                void (*destroy)(void*));

extern "C" [[noreturn]] void __wrap___cxa_throw(void* thrown, std::type_info* type,
                                                void (*destroy)(void*)) {
  qdx::ExceptionHookNotify(thrown, type, __builtin_return_address(0));
  __real___cxa_throw(thrown, type, destroy);
}
