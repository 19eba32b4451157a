// The engine's host events: the outcome rule that turns a failed answer of an
// exchange (shared/host_request.h) into an engine error, and the named values and
// defaults of each event with a bag, listed here once. Engine apartment thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shared/host_request.h"

namespace qdx::engine {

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
