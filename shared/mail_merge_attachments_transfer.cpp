#include "shared/mail_merge_attachments_transfer.h"

namespace qdx {

using vcl::TClassInfo;
namespace prop = vcl::prop;

namespace {

template <class T>
std::vector<vcl::TPropInfo> payloadProperties(bool withLoggingMessage) {
  using P = TMailMergeAttachmentsPayload;
  auto wide = [](const char* name, WideString P::*member) {
    return prop::wideString(name, payloadField<T>(member));
  };
  std::vector<vcl::TPropInfo> list = {wide("AttachmentPath", &P::AttachmentPath),
                                      wide("JobID", &P::JobID)};
  if (withLoggingMessage) list.push_back(wide("LoggingErrorMessage", &P::LoggingErrorMessage));
  list.push_back(objectProperty<T>("MailMergeAttachments", [](T& o) -> vcl::TPersistent& {
    return o.Payload.MailMergeAttachments;
  }));
  list.push_back(wide("UserID", &P::UserID));
  return list;
}

}  // namespace

const TClassInfo& TMailMergeAttachment::staticClass() {
  using M = TMailMergeAttachment;
  static const TClassInfo info(
      "TMailMergeAttachment", &vcl::TCollectionItem::staticClass(), vcl::createInstance<M>,
      {prop::string("AccountID", prop::field(&M::AccountID)),
       prop::string("AttachID", prop::field(&M::AttachID)),
       prop::boolean("Copied", prop::field(&M::Copied), false),
       prop::wideString("Description", prop::field(&M::Description)),
       prop::wideString("DestinationFileName", prop::field(&M::DestinationFileName)),
       prop::integer("ErrorCode", prop::field(&M::ErrorCode), 0),
       prop::wideString("ErrorMessage", prop::field(&M::ErrorMessage)),
       prop::wideString("OriginalFileName", prop::field(&M::OriginalFileName)),
       prop::boolean("Saved", prop::field(&M::Saved)),
       prop::wideString("TemporaryFileName", prop::field(&M::TemporaryFileName))});
  return info;
}

void TMailMergeAttachment::assign(const vcl::TPersistent& source) {
  if (auto* a = dynamic_cast<const TMailMergeAttachment*>(&source)) {
    AccountID = a->AccountID;
    AttachID = a->AttachID;
    Copied = a->Copied;
    Description = a->Description;
    DestinationFileName = a->DestinationFileName;
    ErrorCode = a->ErrorCode;
    ErrorMessage = a->ErrorMessage;
    OriginalFileName = a->OriginalFileName;
    Saved = a->Saved;
    TemporaryFileName = a->TemporaryFileName;
    Data = a->Data;
    return;
  }
  vcl::TCollectionItem::assign(source);
}

void TMailMergeAttachment::defineProperties(vcl::TFiler& filer) {
  vcl::TCollectionItem::defineProperties(filer);
  DefineDataProperty(filer, Data);
}

const TClassInfo& TMailMergeAttachments::staticClass() {
  static const TClassInfo info("TMailMergeAttachments", &vcl::TCollection::staticClass(),
                               vcl::createInstance<TMailMergeAttachments>);
  return info;
}

void TMailMergeAttachmentsPayload::assign(const TMailMergeAttachmentsPayload& source) {
  AttachmentPath = source.AttachmentPath;
  JobID = source.JobID;
  LoggingErrorMessage = source.LoggingErrorMessage;
  MailMergeAttachments.assign(source.MailMergeAttachments);
  UserID = source.UserID;
}

// ---- transfers

QDX_PAYLOAD_TRANSFER(THTTPMailMergeAttachmentsTransfer, TCustomHTTPTransfer,
                     payloadProperties<THTTPMailMergeAttachmentsTransfer>(true))
QDX_PAYLOAD_TRANSFER(TNativeMailMergeAttachmentsTransfer, TCustomNativeTransfer,
                     payloadProperties<TNativeMailMergeAttachmentsTransfer>(false))

void TNativeMailMergeAttachmentsTransfer::Execute() {
  if (OnTransferBegin) OnTransferBegin(this);
  if (OnTransferComplete) OnTransferComplete(this);
}

void RegisterMailMergeAttachmentsClasses() {
  for (const TClassInfo* cls :
       {&TMailMergeAttachment::staticClass(), &TMailMergeAttachments::staticClass(),
        &THTTPMailMergeAttachmentsTransfer::staticClass(),
        &TNativeMailMergeAttachmentsTransfer::staticClass()})
    vcl::RegisterClass(*cls);
}

}  // namespace qdx
