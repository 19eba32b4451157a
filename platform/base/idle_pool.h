// Objects that are dear to make, kept between uses: whoever takes one has it alone until
// it gives it back, from whichever thread, and a new one is made when none is idle.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace qdx {

template <typename T, typename Free = std::default_delete<T>>
class IdlePool {
 public:
  using Owned = std::unique_ptr<T, Free>;

  // kept: as many as are commonly in use at once; more are made and freed when needed.
  explicit IdlePool(std::size_t kept) : m_kept(kept) {}
  IdlePool(const IdlePool&) = delete;
  IdlePool& operator=(const IdlePool&) = delete;

  // An idle one, or none.
  Owned take() {
    std::lock_guard lock(m_lock);
    if (m_idle.empty()) return nullptr;
    Owned object = std::move(m_idle.back());
    m_idle.pop_back();
    return object;
  }

  // Kept for the next taker, or freed when enough are kept.
  void give(Owned object) {
    std::lock_guard lock(m_lock);
    if (m_idle.size() < m_kept) m_idle.push_back(std::move(object));
  }

 private:
  const std::size_t m_kept;
  std::mutex m_lock;
  std::vector<Owned> m_idle;
};

}  // namespace qdx
