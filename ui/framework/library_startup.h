// The library's start-up and its reverse at unload, as one ordered table of steps:
// the first export called starts the table once, and unloading stops the steps that
// started, last first. Nothing of the library starts in a static initialiser. A step
// whose unit is not built yet is a named slot without actions. Any thread; start and
// stop are serialised.
#pragma once

#include <mutex>
#include <span>
#include <string_view>

namespace qdx {

struct TStartupStep {
  std::string_view name;
  void (*start)();  // null: a slot for a unit that is not built yet
  void (*stop)();   // null: nothing to undo
};

class TLibraryStartup {
 public:
  explicit TLibraryStartup(std::span<const TStartupStep> steps) : m_steps(steps) {}

  // Runs every step in order, once. When a step raises, the steps already started are
  // stopped, last first, and the exception passes; a later call tries again.
  void Start();
  // Stops the started steps, last first; Start may run again afterwards.
  void Stop() noexcept;
  bool Started() const;

 private:
  std::span<const TStartupStep> m_steps;
  mutable std::mutex m_lock;
  std::size_t m_started = 0;  // steps started, from the first
  bool m_done = false;
};

}  // namespace qdx
