// A fixed-size array of n entries, value-initialized, kept inside the object when n
// is at most N and on the heap beyond: for the short-lived arrays of a call (its
// arguments, names and ids) that nearly always fit, without a heap allocation each.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace qdx {

template <typename T, std::size_t N>
class SmallArray {
 public:
  explicit SmallArray(std::size_t n) {
    if (n > N) {
      m_heap.resize(n);
      m_data = m_heap.data();
    } else {
      std::fill_n(m_local.data(), n, T{});
    }
  }
  SmallArray(const SmallArray&) = delete;
  SmallArray& operator=(const SmallArray&) = delete;
  T& operator[](std::size_t k) { return m_data[k]; }
  T* data() { return m_data; }

 private:
  std::array<T, N> m_local;
  std::vector<T> m_heap;
  T* m_data = m_local.data();
};

}  // namespace qdx
