#include "engine/queued_attachments.h"

#include <stdexcept>

#include "shared/downloaded_attachments.h"

namespace qdx::engine {

TQueuedAttachment* TQueuedAttachments::Find(WideStringView fileID, WideStringView pluginAttachID,
                                            int type, WideStringView fileName) const {
  const TAttachmentMatch match(fileID, pluginAttachID, fileName, type);
  if (!match.Possible()) return nullptr;
  for (const auto& item : m_items)
    if (match(item->Type_, item->FileID, item->PluginAttachID, item->FileName)) return item.get();
  return nullptr;
}

bool TQueuedAttachments::HasLibraryAttachments() const {
  for (const auto& item : m_items)
    if (item->Type_ == atLibraryAttachment) return true;
  return false;
}

}  // namespace qdx::engine
