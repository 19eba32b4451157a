#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>

#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/fax/fax_folders.h"
#include "platform/registry/registry.h"
#include "tests/common/test_support.h"

namespace qdx {
namespace {

namespace fs = std::filesystem;

class FaxStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(apartment.result(), S_OK);
    std::string out;
    ASSERT_EQ(test::registerServer(test::libDir() / "qdxfax.so", &out), 0) << out;
    file = dir / "fax me.txt";
    test::writeFile(file, "page one");
    // The spool is the process's: each test counts only the faxes it sent itself.
    std::error_code ignored;
    fs::remove_all(faxSpoolDir(), ignored);
  }

  static LateBound create(std::u16string_view progId) {
    return LateBound(Variant(createInstanceByName(progId).get()));
  }

  static std::vector<fs::path> jobs() {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(faxSpoolDir(), ec))
      folders.push_back(entry.path());
    return folders;
  }

  static QJsonObject metadata(const fs::path& job) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(test::readFile(job / "metadata.json")))
        .object();
  }

  ComApartment apartment;
  fs::path dir = test::makeTempDir("standin");
  fs::path file;
};

TEST_F(FaxStandIn, RegistrationLeavesWhatInstallationChecksRead) {
  const auto clsid =
      RegKey::openOrThrow(HKEY_CLASSES_ROOT, u"WinFax.SDKSend\\CLSID").readString(u"");
  ASSERT_TRUE(clsid);
  const auto server =
      RegKey::openOrThrow(HKEY_CLASSES_ROOT, u"CLSID\\" + *clsid + u"\\LocalServer32")
          .readString(u"");
  ASSERT_TRUE(server);
  EXPECT_TRUE(fs::is_regular_file(utf16ToUtf8(*server)));
  EXPECT_EQ(RegKey::openOrThrow(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Fax\\Setup")
                .readDword(u"Installed"),
            1u);
  EXPECT_TRUE(fs::is_directory(winFaxCoverPageDir()));
  EXPECT_TRUE(fs::is_directory(faxServiceCoverPageDir()));

  std::string out;
  ASSERT_EQ(test::runProgram("qdxregsvr", "/u " + (test::libDir() / "qdxfax.so").string(), &out), 0)
      << out;
  EXPECT_FALSE(RegKey::exists(HKEY_CLASSES_ROOT, u"WinFax.SDKSend"));
  EXPECT_FALSE(RegKey::exists(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Fax"));
}

TEST_F(FaxStandIn, WinFaxSendSpoolsTheFaxWithEveryCall) {
  test::writeFile(winFaxCoverPageDir() / "cover.cvp", "cover");
  const LateBound send = create(u"WinFax.SDKSend");
  EXPECT_EQ(send.object(u"Application").call(u"GetDeviceList").toString(), u"Fax Spool|");
  EXPECT_EQ(send.call(u"SetCoverPage", {Variant(1)}).toInt32(), 0);
  send.call(u"AddAttachmentFile", {Variant(utf8ToUtf16(file.string()))});
  send.call(u"SetTo", {Variant(u"Ann Lee")});
  EXPECT_EQ(send.call(u"Send", {Variant(0)}).toInt32(), 1) << "no recipient yet";
  EXPECT_EQ(send.call(u"GetLastError").toInt32(), 8);
  send.call(u"SetNumber", {Variant(u"0100")});
  send.call(u"AddRecipient");
  EXPECT_EQ(send.call(u"Send", {Variant(0)}).toInt32(), 0);

  ASSERT_EQ(jobs().size(), 1u);
  const QJsonObject job = metadata(jobs().front());
  EXPECT_EQ(job[u"provider"_qs].toString(), u"WinFax"_qs);
  EXPECT_EQ(job[u"properties"_qs].toObject()[u"SetTo"_qs].toString(), u"Ann Lee"_qs);
  EXPECT_EQ(test::readFile(jobs().front() / "fax me.txt"), "page one");
  EXPECT_EQ(test::readFile(jobs().front() / "cover-cover.cvp"), "cover");

  const LateBound database = create(u"WinFax.CoverPages");
  EXPECT_EQ(database.get(u"Count").toInt32(), 1);
  EXPECT_EQ(LateBound(database.call(u"Item", {Variant(1)})).call(u"GetDescription").toString(),
            u"cover");
  EXPECT_THROW(database.call(u"Item", {Variant(2)}), ComError);
}

TEST_F(FaxStandIn, FaxServerDocumentsSpoolTheirProperties) {
  const LateBound server(
      Variant(createInstance<IDispatch>(makeGuid("{D73733C8-CC80-11D0-B225-00C04FB6C2F5}")).get()));
  const LateBound doc(server.call(u"CreateDocument", {Variant(utf8ToUtf16(file.string()))}));
  doc.put(u"FaxNumber", Variant(u"555 0100"));
  doc.put(u"RecipientName", Variant(u"Ann Lee"));
  try {
    doc.call(u"Send");
    ADD_FAILURE() << "sent without a connection";
  } catch (const ComError& e) {
    EXPECT_EQ(static_cast<unsigned>(e.hr()), 0x80070006u);
  }
  server.call(u"Connect", {Variant(u"")});
  EXPECT_GT(doc.call(u"Send").toInt32(), 0);
  ASSERT_EQ(jobs().size(), 1u);
  const QJsonObject properties = metadata(jobs().front())[u"properties"_qs].toObject();
  EXPECT_EQ(properties[u"FaxNumber"_qs].toString(), u"555 0100"_qs);
  EXPECT_EQ(properties[u"RecipientName"_qs].toString(), u"Ann Lee"_qs);
  EXPECT_THROW(server.call(u"Connect", {Variant(u"remote")}), ComError);
}

}  // namespace
}  // namespace qdx
