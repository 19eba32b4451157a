// The exchange of one host request, the same for both libraries: a fresh `Params` bag
// filled with every named value the caller will read back, the event called on every
// connected sink, the values read back by name, the bag released. The caller's own
// rule then judges the answers. Apartment thread of the caller.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"
#include "typelibs/qdxmmenginew.h"

namespace qdx {

struct NamedValue {
  std::u16string name;
  Variant value;
};

// The answers of one request, in the order the values were put into the bag.
class EventAnswers {
 public:
  explicit EventAnswers(std::vector<NamedValue> values) : m_values(std::move(values)) {}
  // The value read back under name (ignoring case); Empty when the host deleted it.
  const Variant& operator[](std::u16string_view name) const;
  // The value read back under name as text; empty for Empty and Null.
  std::u16string Text(std::u16string_view name) const;
  // "Success" read as a Boolean; Empty counts as false.
  bool Succeeded() const;
  // "Canceled" counts only as a VT_BOOL holding true.
  bool Canceled() const;

 private:
  std::vector<NamedValue> m_values;
};

// values followed by "Error" (an empty text) and "Success" (false), which close
// every bag.
std::vector<NamedValue> WithOutcome(std::vector<NamedValue> values);

// Calls the event with its positional arguments and the bag as its last argument.
using EventCall = std::function<void(DISPID id, std::vector<Variant> args)>;

// Fills a new bag, fires, reads every value back. The bag is released also when the
// call raises.
EventAnswers ExchangeParams(const EventCall& fire, DISPID id, std::vector<Variant> positional,
                            std::vector<NamedValue> values);

// A new bag made through the class registry by class id, as the host's own code
// would make one; ComError when the class is not registered.
ComPtr<enginew::IParams> CoParamsCreate();

}  // namespace qdx
