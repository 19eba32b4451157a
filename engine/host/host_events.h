// The exchange of one host event: a fresh `Params` bag filled with every named value
// the engine will read back ("Error" and "Success" last), the event called on every
// connected sink, the values read back by name, the bag released; then the outcome
// rule that turns a failed answer into an engine error. The named values and
// defaults of each event with a bag are listed here, once. Engine apartment thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"
#include "typelibs/qdxmmenginew.h"

namespace qdx::engine {

struct NamedValue {
  std::u16string name;
  Variant value;
};

// The answers of one event, in the order the values were put into the bag.
class EventAnswers {
 public:
  explicit EventAnswers(std::vector<NamedValue> values) : m_values(std::move(values)) {}
  // The value read back under name (ignoring case); Empty when the host deleted it.
  const Variant& operator[](std::u16string_view name) const;
  // "Success" read as a Boolean; Empty counts as false.
  bool Succeeded() const;
  // "Canceled" counts only as a VT_BOOL holding true.
  bool Canceled() const;

 private:
  std::vector<NamedValue> m_values;
};

// Calls the event with its positional arguments and the bag as its last argument.
using EventCall = std::function<void(DISPID id, std::vector<Variant> args)>;

// Steps 2 to 6 of an exchange. The bag is released also when the call raises.
EventAnswers ExchangeParams(const EventCall& fire, DISPID id, std::vector<Variant> positional,
                            std::vector<NamedValue> values);

// How the host's "Error" text joins the event's message.
enum class ErrorJoin {
  Append,          // the message is a prefix ending in a blank
  Format,          // into the message's "%s", with a final full stop added
  FormatUnchanged  // into "%s" as the host wrote it
};

// The outcome rule: returns when "Success" is true, otherwise raises code with the
// generic message or with message joined to the host's "Error" text.
void JudgeOutcome(const EventAnswers& answers, int code, std::u16string_view genericMessage,
                  std::u16string_view message, ErrorJoin join);

// ---- the named values of the events with a bag, in the order they are added ----
namespace event_values {
std::vector<NamedValue> SelectAddressType();
std::vector<NamedValue> EditAfter();
std::vector<NamedValue> Format();
std::vector<NamedValue> CreateAdHocGroup();
std::vector<NamedValue> ViewGroup();
std::vector<NamedValue> CrystalReport();
std::vector<NamedValue> Completion(
    std::u16string_view regarding);  // CompleteFax and CompleteLetter
std::vector<NamedValue> PrintAddressLabels();
// coverPage: the document's, "No Cover Page" when empty; now: the current moment.
std::vector<NamedValue> FaxOptions(std::u16string_view coverPage, std::u16string_view subject,
                                   DATE now);
std::vector<NamedValue> EditDocument();
// withLayouts: the recipient step's request, which also asks for "Layouts".
std::vector<NamedValue> GroupInfoEx(bool withLayouts);
std::vector<NamedValue> Data();
std::vector<NamedValue> CustomFieldName();
std::vector<NamedValue> SelectPrinter();
std::vector<NamedValue> ScheduleFollowUp();
}  // namespace event_values

inline constexpr char16_t kNoCoverPage[] = u"No Cover Page";

}  // namespace qdx::engine
