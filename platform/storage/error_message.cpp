// Message texts for the error codes that structured storage reports.
#include "platform/base/message_catalogue.h"
#include "platform/base/unicode.h"
#include "platform/storage/storage.h"

namespace qdx::storage {

std::string errorMessage(HRESULT hr) {
  return utf16ToUtf8(storageMessage(hr));
}

}  // namespace qdx::storage
