// The engine's questions that qdxhost merge --gui puts to the user: the address type
// from SelectAddressType, the printer from SelectPrinter. Main thread, with the
// user-interface library registered and a QApplication (or scripted prompts).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/client/engine_login.h"
#include "platform/com/event_sink.h"
#include "platform/com/variant.h"

namespace qdx::host {

// Named values to write into an event's bag.
using BagAnswers = std::vector<std::pair<const char16_t*, Variant>>;

// The answer of the engine's address-type or printer question (Canceled when the user
// cancels); nothing for any other event. The address descriptions are read as login
// says.
std::optional<BagAnswers> answerQuestion(const DispatchEvent& event, const EngineLogin& login);

}  // namespace qdx::host
