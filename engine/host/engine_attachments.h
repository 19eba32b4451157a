// TAttachment (attachment_object.h) and TAttachments: the engine's list of files to
// attach to an e-mail, as the host hands it to a template run and as each edit
// information carries it.
// The list is creatable by the host ("QDXMMEngineW.Attachments"); its items are
// made only by its Add. One apartment thread.
#pragma once

#include <string>

#include "document/attachment_object.h"
#include "engine/engine_collection.h"

namespace qdx::engine {

// The engine's attachment item: its IAttachment and type information.
using TAttachment = doc::TAttachmentOf<TEngineAutoObject, enginew::IAttachment>;

class TAttachments final
    : public TEngineCollection<TAttachments, enginew::IAttachments, enginew::IAttachment> {
 public:
  static const com::DispatchMap<TAttachments>& dispatchMap();

  // A new item of type 0 with empty texts, appended.
  HRESULT STDMETHODCALLTYPE Add(enginew::IAttachment** value) override;

 protected:
  std::u16string errorSource() const override { return enginew::kAttachmentsProgId; }
};

// The five fields of one attachment, as the merge document and the edit
// information both carry them.
struct AttachmentFields {
  LONG AttachmentType = 0;
  std::u16string FileID;
  std::u16string FileName;
  std::u16string FullPath;
  std::u16string PluginAttachID;
};

// Read through the item's interface; a failed read raises ComError.
AttachmentFields ReadAttachment(enginew::IAttachment& item);
// A new item appended to list with the fields.
void AddAttachment(enginew::IAttachments& list, const AttachmentFields& fields);

}  // namespace qdx::engine
