// The stored form of a merge document's attachment and enclosure lists: plain
// collection items held by a small component that is written to and read from the
// document's "Attachments" and "Enclosures" streams as a binary component stream.
// The automation lists (IAttachments, IEnclosures) rebuild themselves from these
// collections on load and fill them again before a commit.
// Objects belong to the apartment thread of their document.
//
// A stream holds one root component with an empty name, for example:
//   "TPF0" "TQDXDocumentAttachmentsData" "" "Attachments" Collection
//     List "AttachmentType" Ident "akTempAttachment" "FileName" WString "/tmp/a.pdf" Null
//   Null  Null Null
// Empty texts are left out; AttachmentType and Count are always written.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/vcl/classes.h"

struct IStream;

namespace qdx::doc {

// Kinds of attachment as stored; the same values as the type library's
// AttachmentType (atRegularAttachment 0, atLibraryAttachment 1, atTempAttachment 2).
enum TAttachmentKind : std::uint8_t {
  akRegularAttachment = 0,  // a template attachment in PLUGINATTACHMENT
  akLibraryAttachment = 1,  // a sales-library file
  akTempAttachment = 2,     // a file on disk given by its full path
};

class EAttachmentError : public qdx::Exception {
 public:
  using qdx::Exception::Exception;
};

// The stored kind of an automation AttachmentType; EAttachmentError for a value
// outside 0 to 2, which the stream has no identifier for.
TAttachmentKind AttachmentKindFromType(std::int32_t attachmentType);

class TQDXDocumentAttachment : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TQDXDocumentAttachment)
 public:
  TAttachmentKind AttachmentType() const { return m_attachmentType; }
  void SetAttachmentType(TAttachmentKind value);  // EAttachmentError outside the kinds
  const std::u16string& FileID() const { return m_fileID; }
  void SetFileID(std::u16string value) { m_fileID = std::move(value); }
  const std::u16string& FileName() const { return m_fileName; }
  void SetFileName(std::u16string value) { m_fileName = std::move(value); }
  const std::u16string& FullPath() const { return m_fullPath; }
  void SetFullPath(std::u16string value) { m_fullPath = std::move(value); }
  const std::u16string& PluginAttachID() const { return m_pluginAttachID; }
  void SetPluginAttachID(std::u16string value) { m_pluginAttachID = std::move(value); }

  void assign(const vcl::TPersistent& source) override;

 private:
  TAttachmentKind m_attachmentType = akRegularAttachment;
  std::u16string m_fileID;
  std::u16string m_fileName;
  std::u16string m_fullPath;
  std::u16string m_pluginAttachID;
};

class TQDXDocumentEnclosure : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TQDXDocumentEnclosure)
 public:
  std::int32_t Count() const { return m_count; }
  void SetCount(std::int32_t value) { m_count = value; }
  // Written as UTF-16 text; a name stored as 8-bit text by an older writer is read
  // through the ANSI code page.
  const std::u16string& Name() const { return m_name; }
  void SetName(std::u16string value) { m_name = std::move(value); }

  void assign(const vcl::TPersistent& source) override;

 private:
  std::int32_t m_count = 0;
  std::u16string m_name;
};

class TQDXDocumentAttachments : public vcl::TCollectionOf<TQDXDocumentAttachment> {
  QDX_VCL_CLASS(TQDXDocumentAttachments)
 public:
  TQDXDocumentAttachment& Add() { return add(); }
  TQDXDocumentAttachment& Items(int index) const { return items(index); }
};

class TQDXDocumentEnclosures : public vcl::TCollectionOf<TQDXDocumentEnclosure> {
  QDX_VCL_CLASS(TQDXDocumentEnclosures)
 public:
  TQDXDocumentEnclosure& Add() { return add(); }
  TQDXDocumentEnclosure& Items(int index) const { return items(index); }
};

// The component of the "Attachments" stream.
class TQDXDocumentAttachmentsData : public vcl::TComponent {
  QDX_VCL_CLASS(TQDXDocumentAttachmentsData)
 public:
  TQDXDocumentAttachments& Attachments() { return m_attachments; }
  const TQDXDocumentAttachments& Attachments() const { return m_attachments; }
  // Copies the items into this component's own collection.
  void SetAttachments(const TQDXDocumentAttachments& value) { m_attachments.assign(value); }

  // Reads the component at the stream's position into this one; properties it
  // cannot take are skipped. vcl::EReadError when the stream is not a component
  // stream.
  void ReadFromStream(IStream& stream);
  void ReadFromBytes(std::span<const std::uint8_t> bytes);
  // Writes this component as a stream root at the stream's position.
  void WriteToStream(IStream& stream) const;
  std::vector<std::uint8_t> WriteToBytes() const;

 private:
  TQDXDocumentAttachments m_attachments;
};

// The component of the "Enclosures" stream.
class TQDXDocumentEnclosuresData : public vcl::TComponent {
  QDX_VCL_CLASS(TQDXDocumentEnclosuresData)
 public:
  TQDXDocumentEnclosures& Enclosures() { return m_enclosures; }
  const TQDXDocumentEnclosures& Enclosures() const { return m_enclosures; }
  void SetEnclosures(const TQDXDocumentEnclosures& value) { m_enclosures.assign(value); }

  void ReadFromStream(IStream& stream);
  void ReadFromBytes(std::span<const std::uint8_t> bytes);
  void WriteToStream(IStream& stream) const;
  std::vector<std::uint8_t> WriteToBytes() const;

 private:
  TQDXDocumentEnclosures m_enclosures;
};

// Registers the stream classes for streaming by name; run when the library loads.
void RegisterAttachmentStreamClasses();

}  // namespace qdx::doc
