#include "tests/fax/fax_fixture.h"

#include <QJsonDocument>
#include <algorithm>

#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/com/errorinfo.h"
#include "platform/fax/fax_folders.h"
#include "platform/win/shell_folders.h"
#include "tests/common/test_support.h"
#include "typelibs/qdxwinfaxw.h"

namespace qdx::fax::test {

void FaxFixture::SetUp() {
  ASSERT_EQ(apartment.result(), S_OK);
  for (const char* library : {"qdxfax.so", "QDXFaxW.so", "QDXWinFaxW.so"}) {
    std::string out;
    ASSERT_EQ(qdx::test::registerServer(qdx::test::libDir() / library, &out), 0) << out;
  }
  // The spool and the cover-page folders are the process's: each test sees only the
  // faxes and cover pages it made itself.
  const std::filesystem::path personal =
      shellFolderPath(ShellFolder::PersonalData) / utf16ToUtf8(kFaxServicePersonalCoverPageDir);
  for (const std::filesystem::path& folder :
       {faxSpoolDir(), winFaxCoverPageDir(), faxServiceCoverPageDir(), personal}) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
  }
  dir = qdx::test::makeTempDir("fax");
}

std::filesystem::path FaxFixture::document(const std::string& name) {
  const std::filesystem::path file = dir / name;
  qdx::test::writeFile(file, "%PDF-1.4 merged letter\n");
  return file;
}

ComPtr<faxw::IFaxProvider> FaxFixture::provider(const CLSID& clsid) {
  return createInstance<faxw::IFaxProvider>(clsid);
}

void putText(faxw::IFaxDoc& doc, HRESULT (STDMETHODCALLTYPE faxw::IFaxDoc::*put)(BSTR),
             std::u16string_view text) {
  Bstr value(text);
  throwIfFailed((doc.*put)(value.get()));
}

ComPtr<faxw::IFaxDoc> FaxFixture::faxDocument(faxw::IFaxProvider& provider,
                                              const std::filesystem::path& file) {
  ComPtr<faxw::IFaxDoc> doc;
  Bstr name(utf8ToUtf16(file.string()));
  throwIfFailed(provider.CreateDocument(name.get(), doc.put()));
  putText(*doc, &faxw::IFaxDoc::put_RecipientFirstName, u"Ann");
  putText(*doc, &faxw::IFaxDoc::put_RecipientLastName, u"Lee");
  putText(*doc, &faxw::IFaxDoc::put_RecipientCompany, u"Lee & Sons");
  putText(*doc, &faxw::IFaxDoc::put_RecipientFaxNumberAreaCode, u"555");
  putText(*doc, &faxw::IFaxDoc::put_RecipientFaxNumberLocalNumber, u"0100");
  putText(*doc, &faxw::IFaxDoc::put_RecipientFaxNumberCountryCode, u"1");
  putText(*doc, &faxw::IFaxDoc::put_RecipientFaxNumberFormatted, u"+1 (555) 0100");
  putText(*doc, &faxw::IFaxDoc::put_SenderName, u"Sam Sender");
  putText(*doc, &faxw::IFaxDoc::put_SenderEmailAddress, u"sam@example.com");
  putText(*doc, &faxw::IFaxDoc::put_Subject, u"Your order");
  return doc;
}

std::vector<std::filesystem::path> FaxFixture::jobs() {
  std::vector<std::filesystem::path> folders;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(faxSpoolDir(), ec))
    folders.push_back(entry.path());
  std::sort(folders.begin(), folders.end());
  return folders;
}

QJsonObject FaxFixture::metadata(const std::filesystem::path& job) {
  return QJsonDocument::fromJson(
             QByteArray::fromStdString(qdx::test::readFile(job / "metadata.json")))
      .object();
}

FaxFailure lastFailure(HRESULT hr) {
  FaxFailure failure;
  failure.number = (static_cast<unsigned>(hr) & 0xFFFF0000u) == 0x80040000u ? (hr & 0xFFFF) : 0;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) == S_OK && info) {
    Bstr text;
    info->GetDescription(text.put());
    failure.message = text.str();
  }
  return failure;
}

const CLSID& winFaxClsid() {
  return winfaxw::CLSID_WinFaxProvider;
}

}  // namespace qdx::fax::test
