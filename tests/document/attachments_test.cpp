#include "document/attachments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "platform/com/memory_stream.h"
#include "platform/vcl/filer.h"
#include "tests/document/stream_classes.h"
#include "tests/platform/vcl/stream_builder.h"

namespace qdx::doc {
namespace {

using Bytes = std::vector<std::uint8_t>;
using qdx::test::StreamBuilder;

// "Attachments" with one temporary file given by its full path, from the format.
Bytes goldenAttachments() {
  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0'}).str("TQDXDocumentAttachmentsData").str("");
  b.str("Attachments").raw({0x0E, 0x01});
  b.str("AttachmentType").raw({0x07}).str("akTempAttachment");
  b.str("FileName").wstr(u"/home/u/Quote \u00E9.pdf");
  b.raw({0x00});
  b.raw({0x01}).str("AttachmentType").raw({0x07}).str("akLibraryAttachment");
  b.str("FileID").wstr(u"F1").str("FullPath").wstr(u"/lib/docs").str("PluginAttachID").wstr(u"P9");
  b.raw({0x00, 0x00});
  b.raw({0x00, 0x00});
  return b.bytes;
}

class AttachmentsStreamTest : public ::testing::Test {
 protected:
  test::ScopedStreamClasses m_classes;
};

TEST_F(AttachmentsStreamTest, WritesTheAttachmentsRecordExactly) {
  TQDXDocumentAttachmentsData data;
  auto& temp = data.Attachments().Add();
  temp.SetAttachmentType(akTempAttachment);
  temp.SetFileName(u"/home/u/Quote \u00E9.pdf");
  auto& library = data.Attachments().Add();
  library.SetAttachmentType(akLibraryAttachment);
  library.SetFileID(u"F1");
  library.SetFullPath(u"/lib/docs");
  library.SetPluginAttachID(u"P9");
  EXPECT_EQ(data.WriteToBytes(), goldenAttachments());
}

TEST_F(AttachmentsStreamTest, ReadsTheAttachmentsRecord) {
  TQDXDocumentAttachmentsData data;
  data.ReadFromBytes(goldenAttachments());
  ASSERT_EQ(data.Attachments().count(), 2);
  const auto& temp = data.Attachments().Items(0);
  EXPECT_EQ(temp.AttachmentType(), akTempAttachment);
  EXPECT_EQ(temp.FileName(), u"/home/u/Quote \u00E9.pdf");
  EXPECT_EQ(temp.FileID(), u"");
  const auto& library = data.Attachments().Items(1);
  EXPECT_EQ(library.AttachmentType(), akLibraryAttachment);
  EXPECT_EQ(library.FileID(), u"F1");
  EXPECT_EQ(library.FullPath(), u"/lib/docs");
  EXPECT_EQ(library.PluginAttachID(), u"P9");
}

TEST_F(AttachmentsStreamTest, EnclosuresKeepZeroCountAndEmptyName) {
  TQDXDocumentEnclosuresData data;
  auto& sheet = data.Enclosures().Add();
  sheet.SetCount(3);
  sheet.SetName(u"Прайс-лист 王");
  data.Enclosures().Add();  // Count 0, empty Name

  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0'}).str("TQDXDocumentEnclosuresData").str("");
  b.str("Enclosures").raw({0x0E, 0x01});
  b.str("Count").raw({0x02, 0x03}).str("Name").wstr(u"Прайс-лист 王").raw({0x00});
  b.raw({0x01}).str("Count").raw({0x02, 0x00, 0x00});
  b.raw({0x00, 0x00, 0x00});
  ASSERT_EQ(data.WriteToBytes(), b.bytes);

  TQDXDocumentEnclosuresData back;
  back.ReadFromBytes(b.bytes);
  ASSERT_EQ(back.Enclosures().count(), 2);
  EXPECT_EQ(back.Enclosures().Items(0).Count(), 3);
  EXPECT_EQ(back.Enclosures().Items(0).Name(), u"Прайс-лист 王");
  EXPECT_EQ(back.Enclosures().Items(1).Count(), 0);
  EXPECT_EQ(back.Enclosures().Items(1).Name(), u"");
}

TEST_F(AttachmentsStreamTest, EnclosureNamesOfOlderFilesAreReadInTheAnsiCodePage) {
  // Older files hold the name as 8-bit text, short or long.
  const std::string longName(300, 'x');
  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0'}).str("TQDXDocumentEnclosuresData").str("");
  b.str("Enclosures").raw({0x0E, 0x01});
  b.str("Count").raw({0x02, 0x03}).str("Name").raw({0x06}).str("Sales sheet \xE9").raw({0x00});
  b.raw({0x01}).str("Name").raw({0x0C, 0x2C, 0x01, 0x00, 0x00});
  b.bytes.insert(b.bytes.end(), longName.begin(), longName.end());
  b.raw({0x00, 0x00, 0x00, 0x00});

  TQDXDocumentEnclosuresData back;
  back.ReadFromBytes(b.bytes);
  ASSERT_EQ(back.Enclosures().count(), 2);
  EXPECT_EQ(back.Enclosures().Items(0).Count(), 3);
  EXPECT_EQ(back.Enclosures().Items(0).Name(), u"Sales sheet \u00E9");
  EXPECT_EQ(back.Enclosures().Items(1).Name(), std::u16string(300, u'x'));
}

TEST_F(AttachmentsStreamTest, EmptyListStillWritesItsCollection) {
  StreamBuilder b;
  b.raw({'T', 'P', 'F', '0'}).str("TQDXDocumentAttachmentsData").str("");
  b.str("Attachments").raw({0x0E, 0x00, 0x00, 0x00});
  EXPECT_EQ(TQDXDocumentAttachmentsData().WriteToBytes(), b.bytes);

  // A holder reused for a second document holds only that document's items.
  TQDXDocumentAttachmentsData reused;
  reused.ReadFromBytes(goldenAttachments());
  reused.ReadFromBytes(b.bytes);
  EXPECT_EQ(reused.Attachments().count(), 0);
}

TEST_F(AttachmentsStreamTest, UnknownAndUnreadablePropertiesAreSkipped) {
  StreamBuilder b;
  // Another class name: the stored name is not compared with the holder's.
  b.raw({'T', 'P', 'F', '0'}).str("TSomethingElse").str("");
  b.str("Version").raw({0x02, 0x07});
  b.str("Attachments").raw({0x0E, 0x01});
  b.str("AttachmentType").raw({0x07}).str("akFaxAttachment");
  b.str("Checksum").raw({0x0A, 2, 0, 0, 0, 0xAB, 0xCD});
  b.str("FileName").wstr(u"a.doc");
  b.raw({0x00, 0x00, 0x00, 0x00});
  TQDXDocumentAttachmentsData data;
  data.ReadFromBytes(b.bytes);
  ASSERT_EQ(data.Attachments().count(), 1);
  EXPECT_EQ(data.Attachments().Items(0).AttachmentType(), akRegularAttachment);
  EXPECT_EQ(data.Attachments().Items(0).FileName(), u"a.doc");
}

TEST_F(AttachmentsStreamTest, ANonComponentStreamIsRefused) {
  TQDXDocumentAttachmentsData data;
  try {
    data.ReadFromBytes(Bytes{'<', 'x', 'm', 'l', '>'});
    FAIL();
  } catch (const vcl::EReadError& e) {
    EXPECT_STREQ(e.what(), "Invalid stream format");
  }
  Bytes cut = goldenAttachments();
  cut.resize(cut.size() / 2);
  EXPECT_THROW(data.ReadFromBytes(cut), vcl::EReadError);
}

TEST_F(AttachmentsStreamTest, StreamsThroughAnIStreamAtItsPosition) {
  const ComPtr<IStream> stream = createMemoryStream({0x55});
  stream->Seek(1, STREAM_SEEK_SET, nullptr);
  TQDXDocumentAttachmentsData in;
  in.Attachments().Add().SetFileName(u"x.txt");
  in.WriteToStream(*stream);
  const BYTE trailer = 0x77;  // bytes after the component stay unread
  stream->Write(&trailer, 1, nullptr);
  const auto size = readAllBytes(stream.get()).size();

  stream->Seek(1, STREAM_SEEK_SET, nullptr);
  TQDXDocumentAttachmentsData out;
  out.ReadFromStream(*stream);
  ASSERT_EQ(out.Attachments().count(), 1);
  EXPECT_EQ(out.Attachments().Items(0).FileName(), u"x.txt");
  ULONGLONG pos = 0;
  stream->Seek(0, STREAM_SEEK_CUR, &pos);
  EXPECT_EQ(pos, size - 1);
}

TEST_F(AttachmentsStreamTest, AttachmentTypeOutsideTheKindsIsRefused) {
  for (std::int32_t type : {0, 1, 2}) EXPECT_EQ(AttachmentKindFromType(type), type);
  for (std::int32_t type : {-1, 3, 256, 258}) {
    EXPECT_THROW(AttachmentKindFromType(type), EAttachmentError) << type;
  }
  try {
    AttachmentKindFromType(256);  // its low byte would have read as a regular attachment
    FAIL();
  } catch (const EAttachmentError& e) {
    EXPECT_STREQ(e.what(),
                 "The attachment type 256 is not valid; it must be 0 (regular), 1 (library) or 2 "
                 "(temporary).");
  }
  TQDXDocumentAttachment item;
  EXPECT_THROW(item.SetAttachmentType(static_cast<TAttachmentKind>(3)), EAttachmentError);
  EXPECT_EQ(item.AttachmentType(), akRegularAttachment);
}

TEST_F(AttachmentsStreamTest, ItemsCopyOnlyFromTheirOwnClass) {
  TQDXDocumentAttachments source;
  auto& a = source.Add();
  a.SetAttachmentType(akTempAttachment);
  a.SetFileID(u"1");
  a.SetFileName(u"2");
  a.SetFullPath(u"3");
  a.SetPluginAttachID(u"4");
  TQDXDocumentAttachmentsData data;
  data.SetAttachments(source);
  const auto& copy = data.Attachments().Items(0);
  EXPECT_EQ(copy.AttachmentType(), akTempAttachment);
  EXPECT_EQ(copy.FileID() + copy.FileName() + copy.FullPath() + copy.PluginAttachID(), u"1234");

  TQDXDocumentEnclosure enclosure;
  try {
    enclosure.assign(copy);
    FAIL();
  } catch (const vcl::EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TQDXDocumentAttachment to a TQDXDocumentEnclosure");
  }
}

}  // namespace
}  // namespace qdx::doc
