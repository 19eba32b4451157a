#include "engine/host_events.h"

#include "engine/engine_error.h"

namespace qdx::engine {

namespace {
Variant Text(std::u16string_view text = {}) {
  return Variant(text);
}
Variant Integer(int value) {
  return Variant(value);
}
Variant Boolean(bool value) {
  return Variant(value);
}
}  // namespace

void JudgeOutcome(const EventAnswers& answers, int code, std::u16string_view genericMessage,
                  std::u16string_view message, ErrorJoin join) {
  if (answers.Succeeded()) return;
  const Variant& error = answers[u"Error"];
  const std::u16string text = error.isEmpty() ? std::u16string() : error.toString();
  if (text.empty()) RaiseEngineError(genericMessage, code);
  switch (join) {
    case ErrorJoin::Append:
      RaiseEngineError(std::u16string(message) + text, code);
    case ErrorJoin::Format:
      RaiseEngineError(message, {text.back() == u'.' ? text : text + u"."}, code);
    case ErrorJoin::FormatUnchanged:
      RaiseEngineError(message, {text}, code);
  }
  RaiseEngineError(genericMessage, code);
}

namespace event_values {

std::vector<NamedValue> SelectAddressType() {
  return WithOutcome({{u"AddressType", Integer(0)},
                      {u"OtherAddressID", Integer(0)},
                      {u"OtherAddressText", Text()},
                      {u"Canceled", Boolean(false)}});
}

std::vector<NamedValue> EditAfter() {
  return WithOutcome({{u"Canceled", Boolean(false)}});
}

std::vector<NamedValue> Format() {
  return WithOutcome({{u"Result", Text()}});
}

std::vector<NamedValue> CreateAdHocGroup() {
  return WithOutcome({{u"GroupID", Text()}});
}

std::vector<NamedValue> ViewGroup() {
  return WithOutcome({});
}

std::vector<NamedValue> CrystalReport() {
  return WithOutcome({});
}

std::vector<NamedValue> Completion(std::u16string_view regarding) {
  return WithOutcome({{u"Regarding", Text(regarding)}});
}

std::vector<NamedValue> PrintAddressLabels() {
  return WithOutcome({{u"Canceled", Boolean(false)}});
}

std::vector<NamedValue> FaxOptions(std::u16string_view coverPage, std::u16string_view subject,
                                   DATE now) {
  Variant when;
  when.vt = VT_DATE;
  when.date = now;
  return WithOutcome(
      {{u"BillingCode", Text()},
       {u"Canceled", Boolean(false)},
       {u"ClientID", Text()},
       {u"CoverPage", Text(coverPage.empty() ? std::u16string_view(kNoCoverPage) : coverPage)},
       {u"DeliveryDateTime", when},
       {u"DeliveryType", Integer(0)},
       {u"JobOptions", Text()},
       {u"Keywords", Text()},
       {u"Message", Text()},
       {u"Priority", Integer(1)},
       {u"SendBy", Text()},
       {u"SendSecure", Boolean(false)},
       {u"Subject", Text(subject)},
       {u"UseOptions", Boolean(false)}});
}

std::vector<NamedValue> EditDocument() {
  return WithOutcome({});
}

std::vector<NamedValue> GroupInfoEx(bool withLayouts) {
  std::vector<NamedValue> values{{u"AdHoc", Boolean(false)}, {u"Conditions", Variant()},
                                 {u"Empty", Boolean(true)},  {u"Family", Integer(4)},
                                 {u"FromSQL", Text()},       {u"InClause", Text()}};
  if (withLayouts) values.push_back({u"Layouts", Variant()});
  for (const char16_t* name : {u"OrderBySQL", u"Parameters", u"SelectSQL", u"Sorts", u"WhereSQL"})
    values.push_back({name, Text()});
  return WithOutcome(std::move(values));
}

std::vector<NamedValue> Data() {
  return WithOutcome({{u"Data", Text()}});
}

std::vector<NamedValue> CustomFieldName() {
  return WithOutcome({});
}

std::vector<NamedValue> SelectPrinter() {
  return WithOutcome({{u"Printer", Text()}, {u"Canceled", Boolean(false)}});
}

std::vector<NamedValue> ScheduleFollowUp() {
  return WithOutcome({});
}

}  // namespace event_values
}  // namespace qdx::engine
