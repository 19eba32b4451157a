// The folders of the fax stand-ins: the spool that sent faxes land in (one folder
// per fax holding the document, its cover page and "metadata.json") and the
// cover-page folders of both fax programs. All below the platform's folders, so
// QDX_ROOT redirects them. Any thread.
#pragma once

#include <filesystem>

#include "platform/base/root.h"

namespace qdx {

// The outgoing fax spool (user data, owner-only).
std::filesystem::path faxSpoolDir(CreateFolder create = CreateFolder::No);
// The WinFax cover-page database: every file in it is one cover page, in name order.
std::filesystem::path winFaxCoverPageDir(CreateFolder create = CreateFolder::No);
// The fax service's common cover-page folder (machine-wide).
std::filesystem::path faxServiceCoverPageDir(CreateFolder create = CreateFolder::No);
// The fax service's personal cover-page folder, relative to the documents folder.
inline constexpr char16_t kFaxServicePersonalCoverPageDir[] = u"Fax/Personal Coverpages";

}  // namespace qdx
