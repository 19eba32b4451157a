// TDownloadedAttachments: the attachment files a job has downloaded (template
// attachments, sales-library files, other files), found again by their ids or
// file. The collection owns its items. One thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/types.h"
#include "shared/owned_list.h"

namespace qdx {

class TEmailAttachments;

// The engine type library's attachment type.
enum AttachmentType {
  atRegularAttachment = 0,  // a template attachment, PLUGINATTACHMENT TYPE 0
  atLibraryAttachment = 1,  // a sales-library file, PLUGINATTACHMENT TYPE 1
  atTempAttachment = 2,     // a file that is not in PLUGINATTACHMENT
};

// How both of a job's attachment lists find an entry again: a template attachment by
// its plug-in attachment id, a library file by its file id (both ignoring case),
// another file by being the same existing file (a file that does not exist has no
// resolved name, and two missing files are not the same file).
class TAttachmentMatch {
 public:
  TAttachmentMatch(WideStringView fileID, WideStringView pluginAttachID, WideStringView fileName,
                   int type);
  // False when nothing can match: a missing file sought as another file.
  bool Possible() const { return m_type != atTempAttachment || !m_resolved.empty(); }
  bool operator()(int type, WideStringView fileID, WideStringView pluginAttachID,
                  WideStringView fileName) const;

 private:
  WideStringView m_fileID;
  WideStringView m_pluginAttachID;
  int m_type;
  WideString m_resolved;  // the sought file's resolved name, for other files
};

class TDownloadedAttachment {
 public:
  WideString Description;
  WideString FileID;
  WideString FullyQualifiedPathAndFileName;
  WideString PluginAttachID;
  AttachmentType Type_ = atRegularAttachment;
};

class TDownloadedAttachments : public TOwnedList<TDownloadedAttachment> {
 public:
  // Replaces the e-mail's attachments by one per downloaded file, in order.
  void CopyToEmailAttachments(TEmailAttachments& attachments) const;
  // The first item of the type whose key matches: the plug-in attachment id for
  // template attachments, the file id for library files (both ignoring case), the
  // same existing file for other files. nullptr when none does.
  TDownloadedAttachment* Find(WideStringView fileID, WideStringView pluginAttachID,
                              WideStringView fileName, int type) const;
};

}  // namespace qdx
