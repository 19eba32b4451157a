// TQueuedAttachments: the attachments a job still has to turn into local files,
// gathered from the merge document or from the edit infos before any is fetched.
// The collection owns its items. One apartment thread, the engine's.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/types.h"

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

class TQueuedAttachments {
 public:
  TQueuedAttachments() = default;
  TQueuedAttachments(const TQueuedAttachments&) = delete;
  TQueuedAttachments& operator=(const TQueuedAttachments&) = delete;

  // A new item with empty texts and type 0, appended.
  TQueuedAttachment& Add();
  // std::out_of_range outside 0..Count-1.
  TQueuedAttachment& GetItem(int index) const;
  int Count() const { return static_cast<int>(m_items.size()); }
  void Clear() { m_items.clear(); }
  // The first item of the type that stands for the same attachment: the same
  // plug-in attachment id (template files) or file id (library files), ignoring
  // case, or the same existing file (temporary files); nullptr when none does.
  TQueuedAttachment* Find(WideStringView fileID, WideStringView pluginAttachID, int type,
                          WideStringView fileName) const;
  bool HasLibraryAttachments() const;

 private:
  std::vector<std::unique_ptr<TQueuedAttachment>> m_items;
};

}  // namespace qdx::engine
