// The entry points of the host's window library (host_gui.h): the `gui` commands,
// which register themselves in this library's own table, and merge --gui's session.
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/client/gui_merge.h"
#include "host/client/gui_session.h"
#include "host/client/host_gui.h"

namespace qdx::host {
namespace {

class MergeGuiSession final : public MergeWindowSession {
 public:
  explicit MergeGuiSession(GuiOptions options) : m_session(std::move(options)) {}

  std::unique_ptr<EngineWindows> engineWindows(const EngineLogin& login) override {
    m_session.showSignIn(login);
    return std::make_unique<GuiMergeWindows>(m_session, login);
  }

 private:
  GuiSession m_session;
};

}  // namespace
}  // namespace qdx::host

extern "C" __attribute__((visibility("default"))) int QdxHostRunGuiCommand(const std::string* args,
                                                                           std::size_t count) {
  return qdx::host::RunGuiCommand(std::span<const std::string>(args, count));
}

extern "C" __attribute__((visibility("default"))) qdx::host::MergeWindowSession*
QdxHostOpenMergeWindows(const std::string* screenshot, const std::string* press) {
  using namespace qdx::host;
  // The session reads merge's options as `gui` reads its own; it is given no database.
  std::vector<std::string> args;
  if (!screenshot->empty()) args.insert(args.end(), {"--screenshot", *screenshot});
  if (!press->empty()) args.insert(args.end(), {"--press", *press});
  return std::make_unique<MergeGuiSession>(takeGuiOptions(args)).release();
}
