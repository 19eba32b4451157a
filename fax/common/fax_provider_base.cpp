#include "fax/common/fax_provider_base.h"

#include <sys/stat.h>

#include "platform/base/code_page.h"

namespace qdx::fax {

void CheckFaxDocumentFile(const std::u16string& fileName) {
  if (fileName.find_first_not_of(u' ') == std::u16string::npos)
    RaiseFaxError(kMsgFileNameEmpty, feFileName);
  struct stat info {};
  if (::stat(utf16ToUtf8(fileName).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    RaiseFaxError(kMsgFileNameNotFound, feFileName, {fileName});
}

}  // namespace qdx::fax
