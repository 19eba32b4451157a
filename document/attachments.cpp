#include "document/attachments.h"

#include "platform/vcl/filer.h"

namespace qdx::doc {
namespace {

constexpr const char* kInvalidAttachmentType =
    "The attachment type %d is not valid; it must be 0 (regular), 1 (library) or 2 (temporary).";

const vcl::TEnumInfo& attachmentKindInfo() {
  static const vcl::TEnumInfo info{
      "TAttachmentKind", {"akRegularAttachment", "akLibraryAttachment", "akTempAttachment"}};
  return info;
}

// Every property error is handled: a property the class lacks, or whose value
// cannot be read, is skipped and reading goes on with the next one.
void skipPropertyErrors(vcl::TReader&, const std::string&, bool& handled) {
  handled = true;
}

}  // namespace

TAttachmentKind AttachmentKindFromType(std::int32_t attachmentType) {
  // Only the low byte would reach the stream, so 256 would silently turn into a
  // regular attachment; refuse what the stream cannot name instead.
  if (attachmentType < akRegularAttachment || attachmentType > akTempAttachment) {
    throw EAttachmentError(kInvalidAttachmentType, {attachmentType});
  }
  return static_cast<TAttachmentKind>(attachmentType);
}

// --- items

const vcl::TClassInfo& TQDXDocumentAttachment::staticClass() {
  using T = TQDXDocumentAttachment;
  static const vcl::TClassInfo info(
      "TQDXDocumentAttachment", &vcl::TCollectionItem::staticClass(), vcl::createInstance<T>,
      {vcl::prop::enumeration("AttachmentType", attachmentKindInfo(),
                              vcl::prop::methods(&T::AttachmentType, &T::SetAttachmentType)),
       vcl::prop::wideString("FileID", vcl::prop::methods(&T::FileID, &T::SetFileID)),
       vcl::prop::wideString("FileName", vcl::prop::methods(&T::FileName, &T::SetFileName)),
       vcl::prop::wideString("FullPath", vcl::prop::methods(&T::FullPath, &T::SetFullPath)),
       vcl::prop::wideString("PluginAttachID",
                             vcl::prop::methods(&T::PluginAttachID, &T::SetPluginAttachID))});
  return info;
}

void TQDXDocumentAttachment::SetAttachmentType(TAttachmentKind value) {
  m_attachmentType = AttachmentKindFromType(value);
}

void TQDXDocumentAttachment::assign(const vcl::TPersistent& source) {
  if (const auto* other = dynamic_cast<const TQDXDocumentAttachment*>(&source)) {
    m_attachmentType = other->m_attachmentType;
    m_fileID = other->m_fileID;
    m_fileName = other->m_fileName;
    m_fullPath = other->m_fullPath;
    m_pluginAttachID = other->m_pluginAttachID;
    return;
  }
  vcl::TCollectionItem::assign(source);
}

const vcl::TClassInfo& TQDXDocumentEnclosure::staticClass() {
  using T = TQDXDocumentEnclosure;
  static const vcl::TClassInfo info(
      "TQDXDocumentEnclosure", &vcl::TCollectionItem::staticClass(), vcl::createInstance<T>,
      {vcl::prop::integer("Count", vcl::prop::methods(&T::Count, &T::SetCount)),
       vcl::prop::wideString("Name", vcl::prop::methods(&T::Name, &T::SetName))});
  return info;
}

void TQDXDocumentEnclosure::assign(const vcl::TPersistent& source) {
  if (const auto* other = dynamic_cast<const TQDXDocumentEnclosure*>(&source)) {
    m_count = other->m_count;
    m_name = other->m_name;
    return;
  }
  vcl::TCollectionItem::assign(source);
}

// --- collections

const vcl::TClassInfo& TQDXDocumentAttachments::staticClass() {
  static const vcl::TClassInfo info("TQDXDocumentAttachments", &vcl::TCollection::staticClass(),
                                    nullptr);
  return info;
}

const vcl::TClassInfo& TQDXDocumentEnclosures::staticClass() {
  static const vcl::TClassInfo info("TQDXDocumentEnclosures", &vcl::TCollection::staticClass(),
                                    nullptr);
  return info;
}

// --- stream components

const vcl::TClassInfo& TQDXDocumentAttachmentsData::staticClass() {
  static const vcl::TClassInfo info(
      "TQDXDocumentAttachmentsData", &vcl::TComponent::staticClass(),
      vcl::createInstance<TQDXDocumentAttachmentsData>,
      {vcl::prop::object("Attachments", &TQDXDocumentAttachmentsData::m_attachments)});
  return info;
}

void TQDXDocumentAttachmentsData::ReadFromStream(IStream& stream) {
  vcl::ReadComponentFromStream(stream, *this, skipPropertyErrors);
}

void TQDXDocumentAttachmentsData::ReadFromBytes(std::span<const std::uint8_t> bytes) {
  vcl::ReadComponentFromBytes(bytes, *this, skipPropertyErrors);
}

void TQDXDocumentAttachmentsData::WriteToStream(IStream& stream) const {
  vcl::WriteComponentToStream(stream, *this);
}

std::vector<std::uint8_t> TQDXDocumentAttachmentsData::WriteToBytes() const {
  return vcl::WriteComponentToBytes(*this);
}

const vcl::TClassInfo& TQDXDocumentEnclosuresData::staticClass() {
  static const vcl::TClassInfo info(
      "TQDXDocumentEnclosuresData", &vcl::TComponent::staticClass(),
      vcl::createInstance<TQDXDocumentEnclosuresData>,
      {vcl::prop::object("Enclosures", &TQDXDocumentEnclosuresData::m_enclosures)});
  return info;
}

void TQDXDocumentEnclosuresData::ReadFromStream(IStream& stream) {
  vcl::ReadComponentFromStream(stream, *this, skipPropertyErrors);
}

void TQDXDocumentEnclosuresData::ReadFromBytes(std::span<const std::uint8_t> bytes) {
  vcl::ReadComponentFromBytes(bytes, *this, skipPropertyErrors);
}

void TQDXDocumentEnclosuresData::WriteToStream(IStream& stream) const {
  vcl::WriteComponentToStream(stream, *this);
}

std::vector<std::uint8_t> TQDXDocumentEnclosuresData::WriteToBytes() const {
  return vcl::WriteComponentToBytes(*this);
}

void RegisterAttachmentStreamClasses() {
  vcl::RegisterClass(TQDXDocumentAttachmentsData::staticClass());
  vcl::RegisterClass(TQDXDocumentEnclosuresData::staticClass());
  vcl::RegisterClass(TQDXDocumentAttachment::staticClass());
  vcl::RegisterClass(TQDXDocumentEnclosure::staticClass());
}

}  // namespace qdx::doc
