#include "platform/mail/filed_messages.h"

#include <map>
#include <mutex>

namespace qdx::mail {

namespace {

struct Filed {
  std::mutex lock;
  std::map<std::u16string, std::size_t> counts;
};

Filed& filed() {
  static Filed instance;
  return instance;
}

}  // namespace

void noteFiledMessage(const std::u16string& folder) {
  Filed& f = filed();
  const std::lock_guard hold(f.lock);
  ++f.counts[folder];
}

std::size_t filedMessageCount(const std::u16string& folder) {
  Filed& f = filed();
  const std::lock_guard hold(f.lock);
  const auto found = f.counts.find(folder);
  return found == f.counts.end() ? 0 : found->second;
}

}  // namespace qdx::mail
