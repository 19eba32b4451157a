#include "ui/framework/text.h"

#include "shared/translator.h"

namespace qdx {

QString tx(const char* text) {
  return qs(TranslateToWide(text));
}

QString tx(WideStringView text) {
  return qs(TranslateWide(text));
}

}  // namespace qdx
