#include "shared/downloaded_attachments.h"

#include <stdexcept>

#include "shared/email_attachments.h"
#include "shared/wide_string_util.h"

namespace qdx {

TDownloadedAttachment& TDownloadedAttachments::Add() {
  m_items.push_back(std::make_unique<TDownloadedAttachment>());
  return *m_items.back();
}

TDownloadedAttachment& TDownloadedAttachments::GetItem(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds");
  return *m_items[static_cast<size_t>(index)];
}

void TDownloadedAttachments::CopyToEmailAttachments(TEmailAttachments& attachments) const {
  attachments.Clear();
  for (const auto& item : m_items) {
    TEmailAttachment& attachment = attachments.Add();
    attachment.Description = item->Description;
    attachment.FileName = item->FullyQualifiedPathAndFileName;
  }
}

TDownloadedAttachment* TDownloadedAttachments::Find(WideStringView fileID,
                                                    WideStringView pluginAttachID,
                                                    WideStringView fileName, int type) const {
  // Files are compared by their resolved names; a file that does not exist has
  // none, and two missing files are not the same file.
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
        if (WideCompareText(WideExtractShortPathName(item->FullyQualifiedPathAndFileName),
                            wanted) == 0)
          return item.get();
        break;
      default:
        break;
    }
  }
  return nullptr;
}

}  // namespace qdx
