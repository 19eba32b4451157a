#include "host/client/gui_questions.h"

#include "host/client/scoped_window.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "typelibs/qdxmmenginew.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::host {
namespace {

LateBound create(const char16_t* progId) {
  return LateBound(createInstanceByName(progId).query<IDispatch>());
}

BagAnswers selectAddressType(const EngineLogin& login) {
  const LateBound picker = create(guiw::kSelectAddressTypeProgId);
  picker.call(u"CreateWindow");
  const ScopedWindow destroyAtEnd(picker);
  signIn(picker, login);
  BagAnswers answers;
  if (picker.call(u"ShowModal").toInt32() == guiw::resOk) {
    answers = {{u"AddressType", picker.get(u"SelectedAddressType")},
               {u"OtherAddressID", picker.get(u"OtherAddressID")},
               {u"OtherAddressText", picker.get(u"OtherAddressText")}};
  } else {
    answers = {{u"Canceled", Variant(true)}};
  }
  return answers;
}

BagAnswers selectPrinter(const std::u16string& caption) {
  const LateBound picker = create(guiw::kSelectPrinterProgId);
  picker.call(u"CreateWindow", {Variant(0)});
  const ScopedWindow destroyAtEnd(picker);
  if (!caption.empty()) picker.put(u"Caption", Variant(caption));
  BagAnswers answers;
  if (picker.call(u"ShowModal").toInt32() == guiw::resOk)
    answers = {{u"Printer", picker.get(u"SelectedPrinter")}};
  else
    answers = {{u"Canceled", Variant(true)}};
  return answers;
}

}  // namespace

std::optional<BagAnswers> answerQuestion(const DispatchEvent& event, const EngineLogin& login) {
  switch (event.id) {
    case enginew::kOnRequestSelectAddressType:
      return selectAddressType(login);
    case enginew::kOnSelectPrinter:
      return selectPrinter(event.args.empty() ? std::u16string() : event.args[0].toString());
    default:
      return std::nullopt;
  }
}

}  // namespace qdx::host
