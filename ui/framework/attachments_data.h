// cAttachmentsData: TAttachmentsData, a component holding a list of attachment
// descriptions (where a file is kept, who attached it and when) that the template
// windows pass around and stream by class name. Plain data; the thread that owns it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/date_time.h"
#include "platform/vcl/classes.h"

namespace qdx {

enum TAttachmentLocation : std::uint8_t {
  alUnknown = 0,
  alLan = 1,
  alLocalMachine = 2,
  alQuendrelLibrary = 3,
  alWeb = 4,
};

class TAttachment : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TAttachment)
 public:
  // Assigning another attachment copies every property.
  void assign(const vcl::TPersistent& source) override;

  DATE AttachDateTime = 0;
  std::u16string AttachID;
  DATE CreatedDateTime = 0;
  std::u16string Domain;
  std::u16string FileName;
  std::int32_t FileSize = 0;
  std::u16string LibraryID;
  TAttachmentLocation Location = alUnknown;
  std::u16string MachineName;
  std::u16string MachineUserName;
  DATE ModifiedDateTime = 0;
  std::u16string UserID;
  std::u16string UserName;
};

class TAttachments : public vcl::TCollectionOf<TAttachment> {
  QDX_VCL_CLASS(TAttachments)
 public:
  TAttachment& Add() { return add(); }
  TAttachment& Items(int index) const { return items(index); }
};

class TAttachmentsData : public vcl::TComponent {
  QDX_VCL_CLASS(TAttachmentsData)
 public:
  TAttachments& Attachments() { return m_attachments; }
  const TAttachments& Attachments() const { return m_attachments; }
  // Copies the items into this component's own collection.
  void SetAttachments(const TAttachments& value) { m_attachments.assign(value); }

 private:
  TAttachments m_attachments;
};

// Registers TAttachmentsData for streaming by name; run when the library loads.
void RegisterAttachmentsDataClasses();

}  // namespace qdx
