#include "tests/common/process_state.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/base/root.h"
#include "platform/com/runtime.h"
#include "tests/common/test_support.h"

extern char** environ;

namespace qdx::test {

namespace {

// Whether the calling thread is inside a COM apartment. Asking joins one, so the
// answer's own reference is given back at once.
bool inApartment() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (hr == RPC_E_CHANGED_MODE) return true;
  CoUninitialize();
  return hr == S_FALSE;
}

std::set<std::string> entriesOf(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.insert(it->path().filename().string());
  return names;
}

std::vector<std::string> added(const std::set<std::string>& before,
                               const std::set<std::string>& after) {
  std::vector<std::string> out;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(out));
  return out;
}

}  // namespace

ProcessStateCheck::State ProcessStateCheck::capture() {
  State state;
  state.apartment = inApartment();
  std::error_code ec;
  state.currentDir = std::filesystem::current_path(ec);
  for (char** variable = environ; variable && *variable; ++variable)
    state.environment.insert(*variable);
  state.tempEntries = entriesOf(platformDir(PlatformDir::Temp));
  return state;
}

void ProcessStateCheck::OnTestStart(const testing::TestInfo&) {
  forgetFreshProcessAnswer();
  m_before = capture();
}

void ProcessStateCheck::OnTestEnd(const testing::TestInfo& info) {
  const State after = capture();
  std::vector<std::string> changes;
  if (after.apartment != m_before.apartment)
    changes.push_back(after.apartment ? "left the test thread in a COM apartment"
                                      : "left the COM apartment it was started in");
  if (after.currentDir != m_before.currentDir)
    changes.push_back("changed the current folder to " + after.currentDir.string());
  for (const std::string& v : added(m_before.environment, after.environment))
    changes.push_back("left the environment variable " + v);
  for (const std::string& v : added(after.environment, m_before.environment))
    changes.push_back("changed or removed the environment variable " + v);
  for (const std::string& name : added(m_before.tempEntries, after.tempEntries))
    changes.push_back("left \"" + name + "\" in the temporary folder");
  if (changes.empty()) return;
  ++m_changed;
  std::cout << "[ CHANGED  ] " << info.test_suite_name() << "." << info.name()
            << " did not leave the process as it found it:\n";
  for (const std::string& change : changes) std::cout << "    " << change << "\n";
  std::cout.flush();
}

}  // namespace qdx::test
