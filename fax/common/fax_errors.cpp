#include "fax/common/fax_errors.h"

#include "shared/translator.h"

namespace qdx::fax {

std::u16string FaxMessage(std::string_view english, std::initializer_list<FormatArg> args) {
  const WideString format = TranslateToWide(english);
  return args.size() == 0 ? format : WideFormat(format, args);
}

void RaiseFaxError(std::string_view english, int number, std::initializer_list<FormatArg> args) {
  throw EFaxError(FaxMessage(english, args), number);
}

}  // namespace qdx::fax
