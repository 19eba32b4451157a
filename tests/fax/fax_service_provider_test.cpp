#include <gtest/gtest.h>

#include <filesystem>

#include "fax/common/fax_options.h"
#include "fax/winfaxservice/fax_service_util.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/fax/fax_folders.h"
#include "platform/registry/registry.h"
#include "platform/win/shell_folders.h"
#include "tests/common/test_support.h"
#include "tests/fax/fax_fixture.h"

namespace qdx::fax::test {
namespace {

namespace fs = std::filesystem;

class FaxServiceProvider : public FaxFixture {
 protected:
  void SetUp() override {
    FaxFixture::SetUp();
    fax = provider(faxw::CLSID_FaxProvider);
  }

  std::vector<std::pair<std::u16string, std::u16string>> coverPages() {
    ComPtr<faxw::IFaxCoverPages> pages;
    throwIfFailed(provider(faxw::CLSID_FaxProvider)->get_CoverPages(pages.put()));
    LONG count = 0;
    pages->get_Count(&count);
    std::vector<std::pair<std::u16string, std::u16string>> list;
    for (LONG i = 0; i < count; ++i) {
      ComPtr<faxw::IFaxCoverPage> page;
      throwIfFailed(pages->get_Item(i, page.put()));
      Bstr title, file;
      page->get_Title(title.put());
      page->get_FileName(file.put());
      list.emplace_back(title.str(), file.str());
    }
    return list;
  }

  static fs::path personalCoverPageDir() {
    return shellFolderPath(ShellFolder::PersonalData) /
           utf16ToUtf8(kFaxServicePersonalCoverPageDir);
  }

  ComPtr<faxw::IFaxProvider> fax;
};

TEST_F(FaxServiceProvider, SendsTheDocumentWithItsCoverPageAndFieldsToTheSpool) {
  const fs::path cover = faxServiceCoverPageDir() / "confidential.cov";
  qdx::test::writeFile(cover, "cover page");
  ComPtr<faxw::IFaxDoc> doc = faxDocument(*fax, document());
  ComPtr<faxw::IFaxCoverPages> pages;
  ASSERT_EQ(fax->get_CoverPages(pages.put()), S_OK);
  ComPtr<faxw::IFaxCoverPage> page;
  ASSERT_EQ(pages->get_Item(0, page.put()), S_OK);
  ASSERT_EQ(doc->put_CoverPage(page.get()), S_OK);
  putText(*doc, &faxw::IFaxDoc::put_CoverPageText, u"Please sign");
  TFaxOptions options;
  options.FaxBillingCode = u"B-9";
  options.FaxDelivery = 2;
  Bstr xml(options.GetXML());
  ASSERT_EQ(fax->put_JobOptions(xml.get()), S_OK);

  ASSERT_EQ(fax->Connect(), S_OK);
  VARIANT_BOOL sent = VARIANT_FALSE;
  const HRESULT hr = fax->Send(doc.get(), &sent);
  ASSERT_EQ(hr, S_OK) << utf16ToUtf8(lastFailure(hr).message);
  EXPECT_EQ(sent, VARIANT_TRUE);
  EXPECT_EQ(fax->Disconnect(), S_OK);

  ASSERT_EQ(jobs().size(), 1u);
  const QJsonObject job = metadata(jobs().front());
  const QJsonObject p = job[u"properties"_qs].toObject();
  EXPECT_EQ(p[u"FaxNumber"_qs].toString(), u"+1 (555) 0100"_qs);
  EXPECT_EQ(p[u"RecipientName"_qs].toString(), u"Ann Lee"_qs);
  EXPECT_EQ(p[u"RecipientCompany"_qs].toString(), u"Lee & Sons"_qs);
  EXPECT_EQ(p[u"SenderName"_qs].toString(), u"Sam Sender"_qs);
  EXPECT_EQ(p[u"EmailAddress"_qs].toString(), u"sam@example.com"_qs);
  EXPECT_EQ(p[u"DisplayName"_qs].toString(), u"Ann Lee - Fax Note"_qs);
  EXPECT_EQ(p[u"SendCoverpage"_qs].toInt(), 1);
  EXPECT_EQ(p[u"CoverpageName"_qs].toString().toStdString(), cover.string());
  EXPECT_EQ(p[u"CoverpageSubject"_qs].toString(), u"Your order"_qs);
  EXPECT_EQ(p[u"CoverpageNote"_qs].toString(), u"Please sign"_qs);
  EXPECT_EQ(p[u"BillingCode"_qs].toString(), u"B-9"_qs);
  EXPECT_EQ(p[u"DiscountSend"_qs].toInt(), 1);
  EXPECT_FALSE(p.contains(u"RecipientFaxNumberAreaCode"_qs));
  EXPECT_EQ(qdx::test::readFile(jobs().front() / "cover-confidential.cov"), "cover page");
  EXPECT_EQ(qdx::test::readFile(jobs().front() / "letter.pdf"), "%PDF-1.4 merged letter\n");
}

TEST_F(FaxServiceProvider, SendingRefusesWhatTheServiceCannotTake) {
  ComPtr<faxw::IFaxDoc> doc = faxDocument(*fax, document());
  VARIANT_BOOL sent = VARIANT_TRUE;
  FaxFailure failure = lastFailure(fax->Send(doc.get(), &sent));
  EXPECT_EQ(failure.number, 514);
  EXPECT_EQ(failure.message, u"The Connect method of the Fax Provider has not been called.");
  EXPECT_EQ(sent, VARIANT_FALSE);

  // After Disconnect a Send asks for Connect again instead of reaching the service.
  ASSERT_EQ(fax->Connect(), S_OK);
  ASSERT_EQ(fax->Disconnect(), S_OK);
  EXPECT_EQ(lastFailure(fax->Send(doc.get(), &sent)).number, 514);

  ASSERT_EQ(fax->Connect(), S_OK);
  putText(*doc, &faxw::IFaxDoc::put_RecipientFaxNumberFormatted, u"");
  failure = lastFailure(fax->Send(doc.get(), &sent));
  EXPECT_EQ(failure.number, 524);
  EXPECT_EQ(failure.message, u"The fax number is missing (RecipientFaxNumberFormatted).");

  // A cover page the service cannot read names the page.
  putText(*doc, &faxw::IFaxDoc::put_RecipientFaxNumberFormatted, u"555 0100");
  const fs::path gone = faxServiceCoverPageDir() / "gone.cov";
  qdx::test::writeFile(gone, "x");
  ComPtr<faxw::IFaxCoverPages> pages;
  ASSERT_EQ(fax->get_CoverPages(pages.put()), S_OK);
  ComPtr<faxw::IFaxCoverPage> goneCover;
  ASSERT_EQ(pages->get_Item(0, goneCover.put()), S_OK);
  fs::remove(gone);
  ASSERT_EQ(doc->put_CoverPage(goneCover.get()), S_OK);
  failure = lastFailure(fax->Send(doc.get(), &sent));
  EXPECT_EQ(failure.number, 516);
  EXPECT_TRUE(failure.message.starts_with(u"The fax cover page \"" + utf8ToUtf16(gone.string()) +
                                          u"\" may be inaccessible. "));

  // The document vanished between CreateDocument and Send.
  ASSERT_EQ(doc->put_CoverPage(nullptr), S_OK);
  fs::remove(dir / "letter.pdf");
  EXPECT_EQ(lastFailure(fax->Send(doc.get(), &sent)).number, 519);
  EXPECT_TRUE(jobs().empty());
}

TEST_F(FaxServiceProvider, ConnectWithoutTheFaxServiceClientFails) {
  std::string out;
  ASSERT_EQ(qdx::test::runProgram("qdxregsvr", "/u " + (qdx::test::libDir() / "qdxfax.so").string(),
                                  &out),
            0)
      << out;
  const FaxFailure failure = lastFailure(fax->Connect());
  EXPECT_EQ(failure.number, 514);
  EXPECT_TRUE(failure.message.starts_with(
      u"There was an error in the Connect method of the Fax Provider. There was an error "
      u"initializing the Fax Provider. You need to register QDXFax.dll."));
  EXPECT_TRUE(failure.message.ends_with(u"(-2147221164). (-2147220991)."));
  VARIANT_BOOL installed = VARIANT_TRUE;
  ASSERT_EQ(fax->get_ApplicationInstalled(&installed), S_OK);
  EXPECT_EQ(installed, VARIANT_FALSE);
}

TEST_F(FaxServiceProvider, CoverPagesAreTheFilesOfBothFolders) {
  // Titles begin with a capital in any script, also outside the Basic Multilingual Plane.
  for (const char* name : {"urgent.cov", "état.cov", "ωμέγα.cov", "\U00010428ord.cov"})
    qdx::test::writeFile(faxServiceCoverPageDir() / name, "c");
  qdx::test::writeFile(faxServiceCoverPageDir() / "notes.txt", "not a cover page");
  fs::create_directories(faxServiceCoverPageDir() / "archive.cov");
  fs::create_directories(personalCoverPageDir());
  qdx::test::writeFile(personalCoverPageDir() / "mine.COV", "p");

  const std::string common = faxServiceCoverPageDir().string() + "/";
  const std::string personal = personalCoverPageDir().string() + "/";
  using Pages = std::vector<std::pair<std::u16string, std::u16string>>;
  EXPECT_EQ(coverPages(), (Pages{{u"Urgent", utf8ToUtf16(common + "urgent.cov")},
                                 {u"État", utf8ToUtf16(common + "état.cov")},
                                 {u"Ωμέγα", utf8ToUtf16(common + "ωμέγα.cov")},
                                 {u"\U00010400ord", utf8ToUtf16(common + "\U00010428ord.cov")},
                                 {u"Mine (Personal)", utf8ToUtf16(personal + "mine.COV")}}));

  ComPtr<faxw::IFaxCoverPages> pages;
  ASSERT_EQ(fax->get_CoverPages(pages.put()), S_OK);
  VARIANT_BOOL sortable = VARIANT_TRUE;
  ComPtr<faxw::IFaxCoverPage> top;
  ASSERT_EQ(pages->get_Sortable(&sortable), S_OK);
  ASSERT_EQ(pages->get_Top(top.put()), S_OK);
  EXPECT_EQ(sortable, VARIANT_FALSE);
  EXPECT_EQ(top.get(), nullptr);

  RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Fax")
      .writeDword(u"ServerCoverPageOnly", 1);
  EXPECT_EQ(coverPages().size(), 4u);

  // An empty folder setting lists nothing rather than the root folder.
  RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Fax\\Setup")
      .writeString(u"ServerCoverPageDir", u"");
  EXPECT_EQ(GetCommonCoverPageDir(), u"");
  EXPECT_TRUE(coverPages().empty());
}

TEST_F(FaxServiceProvider, RelativeServerCoverPageFoldersLieBelowCommonAppData) {
  RegKey setup = RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Fax\\Setup");
  RegKey::createOrThrow(HKEY_LOCAL_MACHINE,
                        u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")
      .writeString(u"Common AppData", u"/var/common");
  for (const char16_t* relative : {u"Fax/Covers", u"\\Fax/Covers", u"/Fax/Covers/"}) {
    setup.writeString(u"ServerCoverPageDir", relative);
    const std::u16string expected =
        relative[0] == u'/' ? u"/Fax/Covers/" : u"/var/common/Fax/Covers/";
    EXPECT_EQ(GetCommonCoverPageDir(), expected) << utf16ToUtf8(relative);
  }
}

}  // namespace
}  // namespace qdx::fax::test
