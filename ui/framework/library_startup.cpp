#include "ui/framework/library_startup.h"

#include <string>

#include "platform/win/process.h"

namespace qdx {
namespace {

void stopOne(const TStartupStep& step) noexcept {
  if (!step.stop) return;
  try {
    step.stop();
  } catch (const std::exception& e) {
    // Unloading goes on: one unit failing to stop must not keep the others running.
    OutputDebugStringA(("Library unload: " + std::string(step.name) + ": " + e.what()).c_str());
  }
}

}  // namespace

void TLibraryStartup::Start() {
  std::lock_guard lock(m_lock);
  if (m_done) return;
  try {
    for (; m_started < m_steps.size(); ++m_started)
      if (m_steps[m_started].start) m_steps[m_started].start();
  } catch (...) {
    while (m_started > 0) stopOne(m_steps[--m_started]);
    throw;
  }
  m_done = true;
}

void TLibraryStartup::Stop() noexcept {
  std::lock_guard lock(m_lock);
  while (m_started > 0) stopOne(m_steps[--m_started]);
  m_done = false;
}

bool TLibraryStartup::Started() const {
  std::lock_guard lock(m_lock);
  return m_done;
}

}  // namespace qdx
