// TAttachmentsData: every property of an attachment survives a component stream read
// back by class name, assigning copies every property, and the location is written
// by its identifier.
#include "ui/framework/attachments_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/vcl/filer_reader.h"
#include "platform/vcl/filer_writer.h"

namespace qdx {
namespace {

void fill(TAttachment& a, int n) {
  const std::u16string k = n == 1 ? u"1" : u"2";
  a.AttachDateTime = 45000.25 + n;
  a.AttachID = u"ATT" + k;
  a.CreatedDateTime = 44000.5 + n;
  a.Domain = u"CORP" + k;
  a.FileName = u"Offer \u00e9\u4e2d" + k + u".docx";
  a.FileSize = 123456 * n;
  a.LibraryID = u"LIB" + k;
  a.Location = n == 1 ? alQuendrelLibrary : alWeb;
  a.MachineName = u"PC" + k;
  a.MachineUserName = u"jdoe" + k;
  a.ModifiedDateTime = 44500.75 + n;
  a.UserID = u"U" + k;
  a.UserName = u"Jane Doe" + k;
}

void expectSame(const TAttachment& a, const TAttachment& b) {
  EXPECT_EQ(a.AttachDateTime, b.AttachDateTime);
  EXPECT_EQ(a.AttachID, b.AttachID);
  EXPECT_EQ(a.CreatedDateTime, b.CreatedDateTime);
  EXPECT_EQ(a.Domain, b.Domain);
  EXPECT_EQ(a.FileName, b.FileName);
  EXPECT_EQ(a.FileSize, b.FileSize);
  EXPECT_EQ(a.LibraryID, b.LibraryID);
  EXPECT_EQ(a.Location, b.Location);
  EXPECT_EQ(a.MachineName, b.MachineName);
  EXPECT_EQ(a.MachineUserName, b.MachineUserName);
  EXPECT_EQ(a.ModifiedDateTime, b.ModifiedDateTime);
  EXPECT_EQ(a.UserID, b.UserID);
  EXPECT_EQ(a.UserName, b.UserName);
}

bool contains(const std::vector<std::uint8_t>& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST(AttachmentsData, EveryPropertyReadsBackByClassName) {
  RegisterAttachmentsDataClasses();
  TAttachmentsData data;
  fill(data.Attachments().Add(), 1);
  fill(data.Attachments().Add(), 2);
  const std::vector<std::uint8_t> bytes = vcl::WriteComponentToBytes(data);
  EXPECT_TRUE(contains(bytes, "TAttachmentsData"));
  EXPECT_TRUE(contains(bytes, "alQuendrelLibrary"));

  vcl::TReader reader(bytes);
  std::unique_ptr<vcl::TComponent> read = reader.readRootComponent();
  auto* back = dynamic_cast<TAttachmentsData*>(read.get());
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->Attachments().count(), 2);
  expectSame(back->Attachments().Items(0), data.Attachments().Items(0));
  expectSame(back->Attachments().Items(1), data.Attachments().Items(1));
  vcl::UnRegisterClass(TAttachmentsData::staticClass());
}

TEST(AttachmentsData, AssigningCopiesEveryPropertyAndEveryItem) {
  TAttachment source;
  fill(source, 1);
  TAttachment copy;
  copy.assign(source);
  expectSame(copy, source);

  TAttachments list;
  fill(list.Add(), 1);
  fill(list.Add(), 2);
  TAttachmentsData data;
  fill(data.Attachments().Add(), 2);
  data.SetAttachments(list);
  ASSERT_EQ(data.Attachments().count(), 2);
  expectSame(data.Attachments().Items(0), list.Items(0));
  expectSame(data.Attachments().Items(1), list.Items(1));
  list.Items(0).FileName = u"changed";
  EXPECT_NE(data.Attachments().Items(0).FileName, u"changed") << "the items are copies";
}

}  // namespace
}  // namespace qdx
