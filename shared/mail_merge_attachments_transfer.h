// The mail-merge attachments transfer: uploads merged documents and the merge log,
// with their contents, to the server's attachment store ("InsertAttachments"). With
// direct database access the engine copies the documents itself, so the native class
// only fires its two events. Objects belong to their transfer's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/transfer.h"
#include "shared/transfer_items.h"

namespace qdx {

class TMailMergeAttachment : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TMailMergeAttachment)
 public:
  std::string AccountID;
  std::string AttachID;
  bool Copied = false;
  std::u16string Description;
  std::u16string DestinationFileName;
  std::int32_t ErrorCode = 0;
  std::u16string ErrorMessage;
  std::u16string OriginalFileName;
  bool Saved = false;
  std::u16string TemporaryFileName;
  BinaryData Data;

  void assign(const vcl::TPersistent& source) override;
  void defineProperties(vcl::TFiler& filer) override;
};

class TMailMergeAttachments : public vcl::TCollectionOf<TMailMergeAttachment> {
  QDX_VCL_CLASS(TMailMergeAttachments)
 public:
  TMailMergeAttachment& Add() { return add(); }
  TMailMergeAttachment& GetItem(int index) const { return items(index); }
};

struct TMailMergeAttachmentsPayload {
  WideString AttachmentPath;
  WideString JobID;
  WideString LoggingErrorMessage;  // published by the HTTP class only
  TMailMergeAttachments MailMergeAttachments;
  WideString UserID;
  void assign(const TMailMergeAttachmentsPayload& source);
};

class THTTPMailMergeAttachmentsTransfer : public TCustomHTTPTransfer {
  QDX_VCL_CLASS(THTTPMailMergeAttachmentsTransfer)
 public:
  TMailMergeAttachmentsPayload Payload;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
};

class TNativeMailMergeAttachmentsTransfer : public TCustomNativeTransfer {
  QDX_VCL_CLASS(TNativeMailMergeAttachmentsTransfer)
 public:
  TMailMergeAttachmentsPayload Payload;
  // Fires OnTransferBegin and OnTransferComplete; no connection, the items unchanged.
  void Execute() override;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
  void DoWork(ado::Connection&) override {}
};

void RegisterMailMergeAttachmentsClasses();

}  // namespace qdx
