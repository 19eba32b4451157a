#include "shared/host_request.h"

#include "platform/com/bstr.h"
#include "platform/com/com_error.h"
#include "platform/com/runtime.h"
#include "shared/params_util.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {
const Variant kEmpty;
}  // namespace

const Variant& EventAnswers::operator[](std::u16string_view name) const {
  for (const NamedValue& value : m_values)
    if (WideCompareText(value.name, name) == 0) return value.value;
  return kEmpty;
}

std::u16string EventAnswers::Text(std::u16string_view name) const {
  const Variant& value = (*this)[name];
  return value.vt == VT_EMPTY || value.vt == VT_NULL ? std::u16string() : value.toString();
}

bool EventAnswers::Succeeded() const {
  const Variant& success = (*this)[u"Success"];
  return !success.isEmpty() && success.toBool();
}

bool EventAnswers::Canceled() const {
  const Variant& canceled = (*this)[u"Canceled"];
  return canceled.vt == VT_BOOL && canceled.boolVal != VARIANT_FALSE;
}

std::vector<NamedValue> WithOutcome(std::vector<NamedValue> values) {
  values.push_back({u"Error", Variant(std::u16string_view())});
  values.push_back({u"Success", Variant(false)});
  return values;
}

EventAnswers ExchangeParams(const EventCall& fire, DISPID id, std::vector<Variant> positional,
                            std::vector<NamedValue> values) {
  ComPtr<enginew::IParams> bag = CoParamsCreate();
  for (const NamedValue& value : values) {
    ComPtr<enginew::IParam> item;
    throwIfFailed(bag->AddNameValuePair(Bstr(value.name).get(), value.value, item.put()));
  }
  positional.emplace_back(static_cast<IDispatch*>(bag.get()));
  fire(id, std::move(positional));
  for (NamedValue& value : values) value.value = uParamsUtil::GetParamValue(bag.get(), value.name);
  return EventAnswers(std::move(values));
}

ComPtr<enginew::IParams> CoParamsCreate() {
  return createInstance<enginew::IParams>(enginew::CLSID_Params);
}

}  // namespace qdx
