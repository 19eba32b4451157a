// TQueuedAttachments: the attachments a job still has to turn into local files,
// gathered from the merge document or from the edit infos before any is fetched.
// The collection owns its items. One apartment thread, the engine's.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/types.h"
#include "shared/owned_list.h"

namespace qdx::engine {

class TQueuedAttachment {
 public:
  WideString Description;  // the name the e-mail shows; empty unless set
  WideString FileID;       // library files
  WideString FileName;     // the full path for temporary attachments
  WideString FullPath;     // a library file's folder, relative to the library
  WideString PluginAttachID;
  int Type_ = 0;  // AttachmentType
};

class TQueuedAttachments : public TOwnedList<TQueuedAttachment> {
 public:
  // The first item of the type that stands for the same attachment: the same
  // plug-in attachment id (template files) or file id (library files), ignoring
  // case, or the same existing file (temporary files); nullptr when none does.
  TQueuedAttachment* Find(WideStringView fileID, WideStringView pluginAttachID, int type,
                          WideStringView fileName) const;
  bool HasLibraryAttachments() const;
};

}  // namespace qdx::engine
