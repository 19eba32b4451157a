#include "shared/downloaded_attachments.h"

#include <stdexcept>

#include "shared/email_attachments.h"
#include "shared/wide_string_util.h"

namespace qdx {

void TDownloadedAttachments::CopyToEmailAttachments(TEmailAttachments& attachments) const {
  attachments.Clear();
  for (const auto& item : m_items) {
    TEmailAttachment& attachment = attachments.Add();
    attachment.Description = item->Description;
    attachment.FileName = item->FullyQualifiedPathAndFileName;
  }
}

TAttachmentMatch::TAttachmentMatch(WideStringView fileID, WideStringView pluginAttachID,
                                   WideStringView fileName, int type)
    : m_fileID(fileID), m_pluginAttachID(pluginAttachID), m_type(type) {
  if (type == atTempAttachment) m_resolved = WideExtractShortPathName(fileName);
}

bool TAttachmentMatch::operator()(int type, WideStringView fileID, WideStringView pluginAttachID,
                                  WideStringView fileName) const {
  if (type != m_type) return false;
  switch (type) {
    case atRegularAttachment:
      return WideCompareText(pluginAttachID, m_pluginAttachID) == 0;
    case atLibraryAttachment:
      return WideCompareText(fileID, m_fileID) == 0;
    case atTempAttachment:
      return !m_resolved.empty() &&
             WideCompareText(WideExtractShortPathName(fileName), m_resolved) == 0;
    default:
      return false;
  }
}

TDownloadedAttachment* TDownloadedAttachments::Find(WideStringView fileID,
                                                    WideStringView pluginAttachID,
                                                    WideStringView fileName, int type) const {
  const TAttachmentMatch match(fileID, pluginAttachID, fileName, type);
  if (!match.Possible()) return nullptr;
  for (const auto& item : m_items)
    if (match(item->Type_, item->FileID, item->PluginAttachID, item->FullyQualifiedPathAndFileName))
      return item.get();
  return nullptr;
}

}  // namespace qdx
