#include "engine/queued_attachments.h"

#include <stdexcept>

#include "shared/downloaded_attachments.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

TQueuedAttachment& TQueuedAttachments::Add() {
  m_items.push_back(std::make_unique<TQueuedAttachment>());
  return *m_items.back();
}

TQueuedAttachment& TQueuedAttachments::GetItem(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds");
  return *m_items[static_cast<size_t>(index)];
}

TQueuedAttachment* TQueuedAttachments::Find(WideStringView fileID, WideStringView pluginAttachID,
                                            int type, WideStringView fileName) const {
  // The same rule as the downloaded list's: a file that does not exist has no
  // resolved name, and two missing files are not the same file.
  WideString wanted;
  if (type == atTempAttachment) {
    wanted = WideExtractShortPathName(fileName);
    if (wanted.empty()) return nullptr;
  }
  for (const auto& item : m_items) {
    if (item->Type_ != type) continue;
    switch (type) {
      case atRegularAttachment:
        if (WideCompareText(item->PluginAttachID, pluginAttachID) == 0) return item.get();
        break;
      case atLibraryAttachment:
        if (WideCompareText(item->FileID, fileID) == 0) return item.get();
        break;
      case atTempAttachment:
        if (WideCompareText(WideExtractShortPathName(item->FileName), wanted) == 0)
          return item.get();
        break;
      default:
        break;
    }
  }
  return nullptr;
}

bool TQueuedAttachments::HasLibraryAttachments() const {
  for (const auto& item : m_items)
    if (item->Type_ == atLibraryAttachment) return true;
  return false;
}

}  // namespace qdx::engine
