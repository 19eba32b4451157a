#include "ui/framework/attachments_data.h"

namespace qdx {
namespace {

const vcl::TEnumInfo& locationInfo() {
  static const vcl::TEnumInfo info{
      "TAttachmentLocation",
      {"alUnknown", "alLan", "alLocalMachine", "alQuendrelLibrary", "alWeb"}};
  return info;
}

}  // namespace

const vcl::TClassInfo& TAttachment::staticClass() {
  using T = TAttachment;
  namespace prop = vcl::prop;
  static const vcl::TClassInfo info(
      "TAttachment", &vcl::TCollectionItem::staticClass(), vcl::createInstance<T>,
      {prop::dateTime("AttachDateTime", prop::field(&T::AttachDateTime)),
       prop::wideString("AttachID", prop::field(&T::AttachID)),
       prop::dateTime("CreatedDateTime", prop::field(&T::CreatedDateTime)),
       prop::wideString("Domain", prop::field(&T::Domain)),
       prop::wideString("FileName", prop::field(&T::FileName)),
       prop::integer("FileSize", prop::field(&T::FileSize)),
       prop::wideString("LibraryID", prop::field(&T::LibraryID)),
       prop::enumeration("Location", locationInfo(), prop::field(&T::Location)),
       prop::wideString("MachineName", prop::field(&T::MachineName)),
       prop::wideString("MachineUserName", prop::field(&T::MachineUserName)),
       prop::dateTime("ModifiedDateTime", prop::field(&T::ModifiedDateTime)),
       prop::wideString("UserID", prop::field(&T::UserID)),
       prop::wideString("UserName", prop::field(&T::UserName))});
  return info;
}

void TAttachment::assign(const vcl::TPersistent& source) {
  if (const auto* other = dynamic_cast<const TAttachment*>(&source)) {
    AttachDateTime = other->AttachDateTime;
    AttachID = other->AttachID;
    CreatedDateTime = other->CreatedDateTime;
    Domain = other->Domain;
    FileName = other->FileName;
    FileSize = other->FileSize;
    LibraryID = other->LibraryID;
    Location = other->Location;
    MachineName = other->MachineName;
    MachineUserName = other->MachineUserName;
    ModifiedDateTime = other->ModifiedDateTime;
    UserID = other->UserID;
    UserName = other->UserName;
    return;
  }
  vcl::TCollectionItem::assign(source);
}

const vcl::TClassInfo& TAttachments::staticClass() {
  static const vcl::TClassInfo info("TAttachments", &vcl::TCollection::staticClass(), nullptr);
  return info;
}

const vcl::TClassInfo& TAttachmentsData::staticClass() {
  static const vcl::TClassInfo info(
      "TAttachmentsData", &vcl::TComponent::staticClass(), vcl::createInstance<TAttachmentsData>,
      {vcl::prop::object("Attachments", &TAttachmentsData::m_attachments)});
  return info;
}

void RegisterAttachmentsDataClasses() {
  vcl::RegisterClass(TAttachmentsData::staticClass());
}

}  // namespace qdx
