// TMAPIProfiles: the MAPI profiles of this computer in the order of the profile
// table, and which one is the default. MAPI stays initialised from creation to
// destruction. Host's apartment thread.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace qdx {

class TMAPIProfiles {
 public:
  // Reads the profile table; failures leave what was read so far (no profiles
  // and DefaultIndex -1 when MAPI is not available).
  TMAPIProfiles();
  ~TMAPIProfiles();
  TMAPIProfiles(const TMAPIProfiles&) = delete;
  TMAPIProfiles& operator=(const TMAPIProfiles&) = delete;

  int Count() const { return static_cast<int>(Names.size()); }
  const std::string& GetName(int index) const { return Names.at(static_cast<size_t>(index)); }
  int DefaultIndex() const { return m_defaultIndex; }

  std::vector<std::string> Names;  // 8-bit display names

 private:
  int m_defaultIndex = -1;
};

}  // namespace qdx
