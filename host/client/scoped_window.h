// qdx::host::ScopedWindow: a library window object's window, destroyed when the scope
// that made it ends, however it ends: a command that throws after ShowModal leaves no
// window of the library's behind. Main thread, as the window object is.
#pragma once

#include <cstdio>
#include <exception>

#include "platform/com/late_bound.h"

namespace qdx::host {

class ScopedWindow {
 public:
  // Holds a reference of its own, so the window object outlives its caller's name for it.
  explicit ScopedWindow(const LateBound& window) : m_window(window) {}
  ~ScopedWindow() {
    // A window that fails to go is said, not thrown: the command's own outcome (or
    // the exception already in flight) is what its caller must see.
    try {
      m_window.call(u"DestroyWindow");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "qdxhost: the window was not destroyed: %s\n", e.what());
    }
  }
  ScopedWindow(const ScopedWindow&) = delete;
  ScopedWindow& operator=(const ScopedWindow&) = delete;

 private:
  LateBound m_window;
};

}  // namespace qdx::host
