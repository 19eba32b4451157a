#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "fax/winfax/winfax_ui.h"
#include "fax/winfaxservice/fax_service_provider.h"
#include "fax/winfaxservice/fax_service_ui.h"
#include "fax/winfaxservice/fax_service_util.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/registry/registry.h"
#include "tests/common/test_support.h"
#include "tests/fax/fax_fixture.h"

namespace qdx::fax::test {
namespace {

namespace fs = std::filesystem;

struct Provider {
  const CLSID* clsid;
  const char16_t* description;
  const char* library;
};

const Provider kProviders[] = {
    {&faxw::CLSID_FaxProvider, u"Microsoft Fax Service (Quendrel - Web)", "QDXFaxW.so"},
    {&winFaxClsid(), u"WinFax (Quendrel - Web)", "QDXWinFaxW.so"},
};

using ProviderContract = FaxFixture;

TEST_F(ProviderContract, BothProvidersAnnounceThemselvesAndReportReady) {
  for (const Provider& p : kProviders) {
    SCOPED_TRACE(utf16ToUtf8(p.description));
    RegKey key = RegKey::openOrThrow(
        HKEY_LOCAL_MACHINE, u"Software\\Quendrel\\FaxProviders\\" + guidToString(*p.clsid));
    EXPECT_EQ(key.readString(u""), p.description);
    EXPECT_EQ(key.readString(u"InprocServer32"),
              utf8ToUtf16((qdx::test::libDir() / p.library).string()));

    ComPtr<faxw::IFaxProvider> fax = provider(*p.clsid);
    Bstr description;
    ASSERT_EQ(fax->get_Description(description.put()), S_OK);
    EXPECT_EQ(description.str(), p.description);
    VARIANT_BOOL installed = VARIANT_FALSE, configured = VARIANT_FALSE;
    ASSERT_EQ(fax->get_ApplicationInstalled(&installed), S_OK);
    ASSERT_EQ(fax->get_ApplicationConfigured(&configured), S_OK);
    EXPECT_EQ(installed, VARIANT_TRUE);
    EXPECT_EQ(configured, VARIANT_TRUE);
  }
}

TEST_F(ProviderContract, SupportsAndTheUnsupportedDialogsAgree) {
  for (const Provider& p : kProviders) {
    SCOPED_TRACE(utf16ToUtf8(p.description));
    ComPtr<faxw::IFaxProvider> fax = provider(*p.clsid);
    const bool expected[] = {true, true, true, false, true, false, false};
    for (LONG option = -1; option <= 7; ++option) {
      VARIANT_BOOL answer = VARIANT_TRUE;
      ASSERT_EQ(fax->Supports(static_cast<faxw::FaxOption>(option), &answer), S_OK);
      EXPECT_EQ(answer != VARIANT_FALSE, option >= 0 && option < 7 && expected[option]) << option;
    }
    ComPtr<faxw::IFaxUI> ui, again;
    ASSERT_EQ(fax->get_UI(ui.put()), S_OK);
    ASSERT_EQ(fax->get_UI(again.put()), S_OK);
    EXPECT_EQ(ui.get(), again.get());
    FaxFailure failure = lastFailure(ui->RunFaxConfig());
    EXPECT_EQ(failure.number, 520);
    EXPECT_EQ(failure.message, u"The RunFaxConfig method of the Fax Provider is unsupported.");
    Bstr settings;
    LONG result = 0;
    EXPECT_EQ(lastFailure(ui->ShowAdminSettings(0, settings.put(), &result)).number, 520);
    EXPECT_EQ(lastFailure(ui->ShowUserSettings(0, nullptr, settings.put(), &result)).number, 520);
  }
}

TEST_F(ProviderContract, UnregisteringRemovesTheAnnouncement) {
  std::string out;
  ASSERT_EQ(qdx::test::runProgram("qdxregsvr",
                                  "/u " + (qdx::test::libDir() / "QDXWinFaxW.so").string(), &out),
            0)
      << out;
  EXPECT_FALSE(RegKey::exists(HKEY_LOCAL_MACHINE,
                              u"Software\\Quendrel\\FaxProviders\\" + guidToString(winFaxClsid())));
  EXPECT_TRUE(RegKey::exists(HKEY_LOCAL_MACHINE, u"Software\\Quendrel\\FaxProviders\\" +
                                                     guidToString(faxw::CLSID_FaxProvider)));
  // A second unregistration still succeeds.
  EXPECT_EQ(qdx::test::runProgram("qdxregsvr",
                                  "/u " + (qdx::test::libDir() / "QDXWinFaxW.so").string(), &out),
            0)
      << out;
}

// Both editors get the cover page's file name as one argument, however it reads.
TEST_F(ProviderContract, CoverPageEditorsGetTheFileNameAsOneArgument) {
  const fs::path output = dir / "arguments.txt";
  const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + output.string() +
                             ".tmp'\nmv '" + output.string() + ".tmp' '" + output.string() + "'\n";
  const fs::path winFaxEditor = dir / "wfcvr32";
  qdx::test::writeFile(winFaxEditor, script);
  fs::create_directories(utf16ToUtf8(GetSystemFolder()));
  const fs::path serviceEditor = fs::path(utf16ToUtf8(GetSystemFolder())) / "fxscover.exe";
  qdx::test::writeFile(serviceEditor, script);
  for (const fs::path& editor : {winFaxEditor, serviceEditor})
    fs::permissions(editor, fs::perms::owner_all);
  RegKey::createOrThrow(HKEY_LOCAL_MACHINE,
                        u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\WFCVR32.EXE")
      .writeString(u"", utf8ToUtf16(winFaxEditor.string()));

  const std::u16string name = u"/covers/My Cover $(touch pwned) \"x\".cov";
  for (const Provider& p : kProviders) {
    SCOPED_TRACE(utf16ToUtf8(p.description));
    fs::remove(output);
    ComPtr<faxw::IFaxUI> ui;
    ASSERT_EQ(provider(*p.clsid)->get_UI(ui.put()), S_OK);
    Bstr file(name);
    ASSERT_EQ(ui->EditCoverPage(file.get()), S_OK);
    ASSERT_TRUE(qdx::test::waitUntil([&] { return fs::exists(output); }));
    EXPECT_EQ(qdx::test::readFile(output), "1\n" + utf16ToUtf8(name) + "\n");
  }
  EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(ProviderContract, ProgramsThatCannotStartFailWithTheirNumbers) {
  // The registry is the process's: an earlier test may have installed an editor.
  RegKey appPaths;
  if (appPaths.open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths",
                    KEY_ALL_ACCESS) == ERROR_SUCCESS)
    appPaths.deleteTree(u"WFCVR32.EXE");
  ComPtr<faxw::IFaxUI> ui;
  ASSERT_EQ(provider(winFaxClsid())->get_UI(ui.put()), S_OK);
  Bstr file(u"/covers/a.cov");
  FaxFailure failure = lastFailure(ui->EditCoverPage(file.get()));
  EXPECT_EQ(failure.number, 521);
  EXPECT_TRUE(failure.message.starts_with(u"Unable to edit the cover page \"/covers/a.cov\". "));
  EXPECT_EQ(lastFailure(ui->RunFaxApp()).number, 522);
  ASSERT_EQ(provider(faxw::CLSID_FaxProvider)->get_UI(ui.put()), S_OK);
  failure = lastFailure(ui->RunFaxApp());
  EXPECT_EQ(failure.number, 522);
  EXPECT_TRUE(failure.message.starts_with(u"Unable to run the Fax Console. "));
}

}  // namespace
}  // namespace qdx::fax::test

namespace qdx::fax::test {
namespace {

// Every member of the contract reaches its C++ method through IDispatch too.
TEST(FaxContractTables, EveryClassBindsItsWholeInterface) {
  EXPECT_TRUE(com::unboundMembers<TFaxProvider>(TFaxProvider::interfaceDef()).empty());
  EXPECT_TRUE(com::unboundMembers<TFaxDoc>(TFaxDoc::interfaceDef()).empty());
  EXPECT_TRUE(com::unboundMembers<TFaxCoverPage>(TFaxCoverPage::interfaceDef()).empty());
  EXPECT_TRUE(com::unboundMembers<TFaxCoverPageList>(TFaxCoverPageList::interfaceDef()).empty());
  EXPECT_TRUE(com::unboundMembers<TFaxUI>(TFaxUI::interfaceDef()).empty());
  EXPECT_TRUE(com::unboundMembers<TWinFaxUI>(TWinFaxUI::interfaceDef()).empty());
}

TEST_F(ProviderContract, WinFaxNeedsTheRegisteredFaxTypeLibrary) {
  ComPtr<faxw::IFaxProvider> winFax = provider(winFaxClsid());
  std::string out;
  ASSERT_EQ(qdx::test::runProgram("qdxregsvr",
                                  "/u " + (qdx::test::libDir() / "QDXFaxW.so").string(), &out),
            0)
      << out;
  Bstr file(utf8ToUtf16(document().string()));
  ComPtr<faxw::IFaxDoc> doc;
  EXPECT_EQ(winFax->CreateDocument(file.get(), doc.put()), TYPE_E_LIBNOTREGISTERED);
  EXPECT_EQ(doc.get(), nullptr);
}

TEST_F(ProviderContract, DocumentsHoldWhatTheHostPutsAndNothingElse) {
  for (const Provider& p : kProviders) {
    ComPtr<faxw::IFaxDoc> doc;
    Bstr file(utf8ToUtf16(document().string()));
    ASSERT_EQ(provider(*p.clsid)->CreateDocument(file.get(), doc.put()), S_OK);
    Bstr name, table, subject;
    doc->get_FileName(name.put());
    doc->get_Subject(subject.put());
    EXPECT_EQ(name.str(), file.str());
    EXPECT_EQ(subject.str(), u"");
    ComPtr<faxw::IFaxCoverPage> none;
    ASSERT_EQ(doc->get_CoverPage(none.put()), S_OK);
    EXPECT_EQ(none.get(), nullptr);
    putText(*doc, &faxw::IFaxDoc::put_MainTable, u"LEAD");
    doc->get_MainTable(table.put());
    EXPECT_EQ(table.str(), u"LEAD");
  }
}

}  // namespace
}  // namespace qdx::fax::test
