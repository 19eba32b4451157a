// The merge document object through IDispatch by name, as the dialog and the engine
// use it: create, fill, commit, reopen; the template and text streams; Word
// documents opened in its place; and the messages of its failures.
#include "document/qdx_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "document/mail_merge_info.h"
#include "document/summary_info.h"
#include "platform/base/unicode.h"
#include "platform/com/memory_stream.h"
#include "platform/storage/storage.h"
#include "platform/zip/archive.h"
#include "shared/scrambler.h"
#include "tests/common/test_support.h"
#include "tests/document/dispatch_driver.h"
#include "tests/document/stream_classes.h"
#include "tests/platform/vcl/stream_builder.h"

namespace qdx::doc {
namespace {

using qdx::test::Driver;

constexpr CLSID kExcelWorkbook = makeGuid("{00020820-0000-0000-C000-000000000046}");

class QDXDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { m_dir = qdx::test::makeTempDir("qmd"); }

  std::u16string path(const std::string& name) const {
    return utf8ToUtf16((m_dir / name).string());
  }
  static Driver newDocument() { return Driver(makeObject<TQDXDocument>()); }

  // A compound file with the given root class, streams and storages.
  std::u16string compoundFile(const std::string& name, const CLSID& clsid,
                              std::vector<std::pair<std::u16string, std::string>> streams,
                              std::vector<std::u16string> storages = {}) const {
    const std::u16string file = path(name);
    ComPtr<IStorage> root;
    EXPECT_EQ(StgCreateDocfile(file.c_str(), kCreateMode, 0, root.put()), S_OK);
    root->SetClass(clsid);
    for (const auto& [streamName, bytes] : streams) {
      ComPtr<IStream> s;
      EXPECT_EQ(root->CreateStream(streamName.c_str(), kCreateMode, 0, 0, s.put()), S_OK);
      s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    }
    for (const auto& storageName : storages) {
      ComPtr<IStorage> sub;
      EXPECT_EQ(root->CreateStorage(storageName.c_str(), kCreateMode, 0, 0, sub.put()), S_OK);
    }
    root->Commit(0);
    return file;
  }

  static std::vector<std::u16string> elements(const std::u16string& file) {
    ComPtr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(file.c_str(), nullptr, kOpenMode, nullptr, 0, root.put()), S_OK);
    std::vector<std::u16string> names;
    ComPtr<IEnumSTATSTG> e;
    root->EnumElements(0, nullptr, 0, e.put());
    STATSTG st{};
    while (e->Next(1, &st, nullptr) == S_OK) {
      names.emplace_back(st.pwcsName);
      CoTaskMemFree(st.pwcsName);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string fileBytes(const std::u16string& file) {
    return qdx::test::readFile(utf16ToUtf8(file));
  }

  test::ScopedStreamClasses m_classes;
  std::filesystem::path m_dir;
};

// What a failing call reports, checking the library's error rule on the way.
std::u16string failure(const std::function<void()>& call) {
  HRESULT hr = S_OK;
  std::u16string message = Driver::failure(call, &hr);
  EXPECT_EQ(hr, E_UNEXPECTED) << utf16ToUtf8(message);
  return message;
}

TEST_F(QDXDocumentTest, CreateNewWritesAnOwnerOnlyMergeDocument) {
  const std::u16string file = path("new.qmd");
  Driver doc = newDocument();
  EXPECT_TRUE(doc.call(u"CreateNew", {Variant(file)}).toBool());
  EXPECT_EQ(doc.get(u"FileName").toString(), file);
  Driver mmi = doc.object(u"MailMergeInformation");
  EXPECT_EQ(mmi.get(u"BaseTable").toString(), u"CONTACT");
  EXPECT_EQ(mmi.get(u"TransportType").toInt32(), 3);
  EXPECT_EQ(doc.get(u"MajorVersion").toInt32(), 3);
  EXPECT_EQ(doc.get(u"MinorVersion").toInt32(), 0);
  doc.call(u"Close");

  struct stat st {};
  ASSERT_EQ(::stat(utf16ToUtf8(file).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(elements(file), (std::vector<std::u16string>{
                                u"\005DocumentSummaryInformation", u"\005MailMergeInformation",
                                u"\005SummaryInformation", u"Attachments", u"Enclosures"}));
  ComPtr<IStorage> root;
  ASSERT_EQ(StgOpenStorage(file.c_str(), nullptr, kOpenMode, nullptr, 0, root.put()), S_OK);
  STATSTG st2{};
  root->Stat(&st2, STATFLAG_NONAME);
  EXPECT_EQ(st2.clsid, CLSID_QDXMergeDocumentFile);
}

TEST_F(QDXDocumentTest, CreateNewOnAnExistingFileLeavesItAlone) {
  const std::u16string file = path("taken.qmd");
  qdx::test::writeFile(utf16ToUtf8(file), "keep me");
  Driver doc = newDocument();
  EXPECT_EQ(failure([&] { doc.call(u"CreateNew", {Variant(file)}); }),
            u"The file " + file + u" already exists.");
  EXPECT_EQ(fileBytes(file), "keep me");
  EXPECT_EQ(doc.get(u"FileName").toString(), u"");  // the refused name is not the document's
}

// The file is created exclusively: a name taken by anything, a dangling link
// included, is reported as taken and nothing is made through it.
TEST_F(QDXDocumentTest, CreateNewNeverCreatesThroughALink) {
  const std::u16string link = path("link.qmd");
  std::filesystem::create_symlink(m_dir / "elsewhere.qmd", utf16ToUtf8(link));
  Driver doc = newDocument();
  EXPECT_EQ(failure([&] { doc.call(u"CreateNew", {Variant(link)}); }),
            u"The file " + link + u" already exists.");
  EXPECT_FALSE(std::filesystem::exists(m_dir / "elsewhere.qmd"));
  EXPECT_EQ(doc.get(u"FileName").toString(), u"");
}

// A document cut short is reported as a damaged file, whatever the cut hits, and
// never as a property of the wrong type read from the missing bytes.
TEST_F(QDXDocumentTest, TruncatedFileIsReportedAsDamaged) {
  const std::u16string file = path("whole.qmd");
  {
    Driver doc = newDocument();
    ASSERT_TRUE(doc.call(u"CreateNew", {Variant(file)}).toBool());
    doc.object(u"SummaryInformation").put(u"Title", Variant(u"Quarterly letter"));
    ASSERT_TRUE(doc.call(u"Commit").toBool());
  }
  const std::string whole = fileBytes(file);
  int damaged = 0;
  for (std::size_t cut = 16; cut < 512; cut += 16) {
    const std::u16string cutFile = path("cut.qmd");
    qdx::test::writeFile(utf16ToUtf8(cutFile), whole.substr(0, whole.size() - cut));
    Driver doc = newDocument();
    HRESULT hr = S_OK;
    const std::u16string message =
        Driver::failure([&] { doc.call(u"Open", {Variant(cutFile)}); }, &hr);
    if (hr == S_OK) continue;  // only padding was cut
    EXPECT_EQ(message, u"Unable to open file. The compound file is corrupt.") << cut;
    ++damaged;
  }
  EXPECT_GT(damaged, 0);
}

TEST_F(QDXDocumentTest, PropertiesListsAndTextsSurviveCommitAndReopen) {
  const std::u16string file = path("job.qmd");
  {
    Driver doc = newDocument();
    ASSERT_TRUE(doc.call(u"CreateNew", {Variant(file)}).toBool());
    doc.object(u"MailMergeInformation").put(u"EmailSubject", Variant(u"Ηello"));
    doc.object(u"SummaryInformation").put(u"Title", Variant(u"Spring offer"));
    doc.call(u"AddAttachment", {Variant(docw::atTempAttachment), Variant(u""),
                                Variant(u"/tmp/offer.pdf"), Variant(u""), Variant(u"")});
    doc.call(u"AddAttachment", {Variant(docw::atLibraryAttachment), Variant(u"F1"),
                                Variant(u"sheet.doc"), Variant(u"/library/sales"), Variant(u"P9")});
    doc.call(u"AddEnclosure", {Variant(0), Variant(u"")});
    doc.call(u"AddEnclosure", {Variant(2), Variant(u"Price list")});
    doc.put(u"PlainText", Variant(u"plain € text"));
    ASSERT_TRUE(doc.call(u"Commit").toBool());
  }  // released without Close: the last reference closes the file
  Driver doc = newDocument();
  ASSERT_TRUE(doc.call(u"Open", {Variant(file)}).toBool());
  EXPECT_EQ(doc.object(u"MailMergeInformation").get(u"EmailSubject").toString(), u"Ηello");
  EXPECT_EQ(doc.object(u"SummaryInformation").get(u"Title").toString(), u"Spring offer");
  EXPECT_EQ(doc.get(u"PlainText").toString(), u"plain € text");
  EXPECT_EQ(doc.get(u"RichText").toString(), u"");

  Driver attachments = doc.object(u"Attachments");
  ASSERT_EQ(attachments.get(u"Count").toInt32(), 2);
  Driver temp(attachments.get(u"Item", {Variant(0)}).toDispatch());
  EXPECT_EQ(temp.get(u"AttachmentType").toInt32(), docw::atTempAttachment);
  EXPECT_EQ(temp.get(u"FileName").toString(), u"/tmp/offer.pdf");
  EXPECT_EQ(temp.get(u"FileID").toString(), u"");
  Driver library(attachments.get(u"Item", {Variant(1)}).toDispatch());
  EXPECT_EQ(library.get(u"FileID").toString(), u"F1");
  EXPECT_EQ(library.get(u"FullPath").toString(), u"/library/sales");
  EXPECT_EQ(library.get(u"PluginAttachID").toString(), u"P9");

  Driver enclosures = doc.object(u"Enclosures");
  ASSERT_EQ(enclosures.get(u"Count").toInt32(), 2);
  Driver first(enclosures.get(u"Item", {Variant(0)}).toDispatch());
  EXPECT_EQ(first.get(u"Count").toInt32(), 0);
  EXPECT_EQ(first.get(u"Name").toString(), u"");
  EXPECT_EQ(Driver(enclosures.get(u"Item", {Variant(1)}).toDispatch()).get(u"Name").toString(),
            u"Price list");
}

// What a job needs whole whatever the script: enclosure names, the connection
// string and the template's file name, after a commit and a reopen.
TEST_F(QDXDocumentTest, TextsInCyrillicAndChineseSurviveCommitAndReopen) {
  const std::u16string enclosure = u"Прайс-лист 王";
  const std::u16string connection = u"Data Source=/srv/Łucja/данные/王/crm.db";
  zip::MemoryArchive archive;
  for (const char* entry : {"[Content_Types].xml", "_rels/.rels", "word/document.xml"})
    archive.add(entry, {'<', 'x', '/', '>'});
  const std::vector<std::uint8_t> bytes = archive.save();
  const std::u16string templateFile = path("Шаблон 王.dot");
  qdx::test::writeFile(utf16ToUtf8(templateFile), std::string(bytes.begin(), bytes.end()));
  const std::u16string file = path("scripts.qmd");
  {
    Driver doc = newDocument();
    ASSERT_TRUE(doc.call(u"CreateNew", {Variant(file)}).toBool());
    doc.call(u"AddEnclosure", {Variant(2), Variant(enclosure)});
    doc.put(u"PlainText", Variant(enclosure));
    doc.put(u"RichText", Variant(u"<p>" + connection + u"</p>"));
    doc.object(u"MailMergeInformation").put(u"ConnectionString", Variant(connection));
    ASSERT_TRUE(doc.call(u"InsertTemplate", {Variant(templateFile), Variant(u"P1")}).toBool());
    ASSERT_TRUE(doc.call(u"Commit").toBool());
    doc.call(u"Close");
  }
  Driver doc = newDocument();
  ASSERT_TRUE(doc.call(u"Open", {Variant(file)}).toBool());
  Driver first(doc.object(u"Enclosures").get(u"Item", {Variant(0)}).toDispatch());
  EXPECT_EQ(first.get(u"Name").toString(), enclosure);
  EXPECT_EQ(first.get(u"Count").toInt32(), 2);
  EXPECT_EQ(doc.get(u"PlainText").toString(), enclosure);
  EXPECT_EQ(doc.get(u"RichText").toString(), u"<p>" + connection + u"</p>");
  EXPECT_EQ(
      UnscrambleWide(doc.object(u"MailMergeInformation").get(u"ConnectionString").toString(), ""),
      connection);
  EXPECT_EQ(doc.object(u"SummaryInformation").get(u"Template").toString(), u"Шаблон 王.dot");
  doc.call(u"Close");

  // An independent reader decodes the summary set by the code page it records.
  std::string out;
  ASSERT_EQ(qdx::test::runCommand(
                "/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                "p=o.getproperties('\\x05SummaryInformation'); "
                "print(p[7].decode('cp%d' % (p[1] & 0xFFFF)))\" '" +
                    utf16ToUtf8(file) + "'",
                &out),
            0)
      << out;
  EXPECT_EQ(out, "Шаблон 王.dot\n");
}

// A document written before texts outside the code page were kept: 8-bit enclosure
// names, a connection string scrambled from its ANSI bytes and a summary set in
// code page 1252, as the documented formats have them.
TEST_F(QDXDocumentTest, ADocumentWrittenInTheAnsiFormsStillOpens) {
  const std::u16string file = path("older.qmd");
  {
    Driver doc = newDocument();
    ASSERT_TRUE(doc.call(u"CreateNew", {Variant(file)}).toBool());
    doc.call(u"Close");
  }
  qdx::test::StreamBuilder enclosures;
  enclosures.raw({'T', 'P', 'F', '0'}).str("TQDXDocumentEnclosuresData").str("");
  enclosures.str("Enclosures").raw({0x0E, 0x01});
  enclosures.str("Count").raw({0x02, 0x01}).str("Name").raw({0x06}).str("Preisliste \xE9");
  enclosures.raw({0x00, 0x00, 0x00, 0x00});
  TPropertySet summary(GUID_NULL, FMTID_SummaryInformation);
  summary.AddI2(1252, 1);
  summary.AddString("Angebot \xE9.dot", 7);
  TMailMergeInfo info;
  {
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(file.c_str(), nullptr, kOpenMode, nullptr, 0, root.put()), S_OK);
    auto replace = [&](const char16_t* name, const std::vector<BYTE>& content) {
      ComPtr<IStream> s;
      ASSERT_EQ(root->OpenStream(name, nullptr, kOpenMode, 0, s.put()), S_OK);
      s->SetSize(0);
      s->Write(content.data(), static_cast<ULONG>(content.size()), nullptr);
    };
    replace(u"Enclosures", enclosures.bytes);
    replace(u"\005SummaryInformation", summary.Serialize());
    ComPtr<IStream> plain;
    ASSERT_EQ(root->CreateStream(u"PlainText", kOpenMode, 0, 0, plain.put()), S_OK);
    plain->Write("Gr\xFC\xDF", 4, nullptr);
    ComPtr<IStream> s;
    ASSERT_EQ(root->OpenStream(u"\005MailMergeInformation", nullptr, kOpenMode, 0, s.put()), S_OK);
    ASSERT_TRUE(info.LoadFromStream(s.get()));
    info.SetText(5, scrambleWithSeed("Data Source=/srv/Caf\xE9/crm.db", defaultScramblerKey(), 7));
    ASSERT_TRUE(info.SaveToStream(s.get()));
    root->Commit(0);
  }
  Driver doc = newDocument();
  ASSERT_TRUE(doc.call(u"Open", {Variant(file)}).toBool());
  Driver first(doc.object(u"Enclosures").get(u"Item", {Variant(0)}).toDispatch());
  EXPECT_EQ(first.get(u"Name").toString(), u"Preisliste é");
  EXPECT_EQ(doc.get(u"PlainText").toString(), u"Grüß");
  EXPECT_EQ(
      UnscrambleWide(doc.object(u"MailMergeInformation").get(u"ConnectionString").toString(), ""),
      u"Data Source=/srv/Café/crm.db");
  EXPECT_EQ(doc.object(u"SummaryInformation").get(u"Template").toString(), u"Angebot é.dot");
  // Saved again, texts the code page holds keep the forms older readers know.
  ASSERT_TRUE(doc.call(u"Commit").toBool());
  doc.call(u"Close");
  ComPtr<IStorage> root;
  ASSERT_EQ(StgOpenStorage(file.c_str(), nullptr, kOpenMode, nullptr, 0, root.put()), S_OK);
  ComPtr<IStream> s;
  ASSERT_EQ(root->OpenStream(u"\005SummaryInformation", nullptr, kOpenMode, 0, s.put()), S_OK);
  TPropertySet saved(GUID_NULL, FMTID_SummaryInformation);
  ASSERT_TRUE(saved.ReadFromStream(s.get()));
  EXPECT_EQ(saved.CodePage(), 1252u);
}

TEST_F(QDXDocumentTest, CollectionsIndexDeleteAndEnumerate) {
  Driver doc = newDocument();
  ASSERT_TRUE(doc.call(u"CreateNew", {Variant(path("lists.qmd"))}).toBool());
  for (const char16_t* name : {u"a", u"b", u"c"})
    doc.call(u"AddEnclosure", {Variant(1), Variant(name)});
  Driver enclosures = doc.object(u"Enclosures");
  EXPECT_EQ(failure([&] { enclosures.get(u"Item", {Variant(3)}); }),
            u"List index out of bounds (3)");
  EXPECT_EQ(failure([&] { enclosures.call(u"Delete", {Variant(-1)}); }),
            u"List index out of bounds (-1)");
  EXPECT_EQ(enclosures.get(u"Count").toInt32(), 3);

  Driver kept(enclosures.get(u"Item", {Variant(0)}).toDispatch());
  enclosures.call(u"Delete", {Variant(0)});
  EXPECT_EQ(kept.get(u"Name").toString(), u"a");  // a handed-out item outlives its removal
  EXPECT_EQ(Driver(enclosures.get(u"Item", {Variant(0)}).toDispatch()).get(u"Name").toString(),
            u"b");

  ComPtr<IEnumVARIANT> walk = enclosures.get(u"_NewEnum").toUnknown().query<IEnumVARIANT>();
  ASSERT_TRUE(walk);
  std::vector<std::u16string> names;
  Variant item;
  while (walk->Next(1, item.put(), nullptr) == S_OK)
    names.push_back(Driver(item.toDispatch()).get(u"Name").toString());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"b", u"c"}));
  enclosures.call(u"Clear");
  EXPECT_EQ(enclosures.get(u"Count").toInt32(), 0);
}

TEST_F(QDXDocumentTest, AttachmentTypesOutsideTheThreeKindsAreRefused) {
  Driver doc = newDocument();
  ASSERT_TRUE(doc.call(u"CreateNew", {Variant(path("types.qmd"))}).toBool());
  EXPECT_FALSE(failure([&] {
                 doc.call(u"AddAttachment",
                          {Variant(3), Variant(u""), Variant(u"x"), Variant(u""), Variant(u"")});
               }).empty());
  doc.call(u"AddAttachment", {Variant(0), Variant(u""), Variant(u"x"), Variant(u""), Variant(u"")});
  Driver item(doc.object(u"Attachments").get(u"Item", {Variant(0)}).toDispatch());
  EXPECT_FALSE(failure([&] { item.put(u"AttachmentType", Variant(258)); }).empty());
  EXPECT_EQ(item.get(u"AttachmentType").toInt32(), 0);
  EXPECT_EQ(doc.object(u"Attachments").get(u"Count").toInt32(), 1);
}

// An attachment's texts never pass through the ANSI code page: a name in any script
// set through the list survives the commit and the reopen.
TEST_F(QDXDocumentTest, AttachmentTextsInAnyScriptSurviveCommitAndReopen) {
  const std::u16string file = path("names.qmd");
  const std::u16string name = u"/tmp/\u0141\u00F3d\u017A \u738B.docx";
  {
    Driver doc = newDocument();
    ASSERT_TRUE(doc.call(u"CreateNew", {Variant(file)}).toBool());
    doc.call(u"AddAttachment", {Variant(docw::atTempAttachment), Variant(u""), Variant(name),
                                Variant(u""), Variant(u"")});
    Driver item(doc.object(u"Attachments").get(u"Item", {Variant(0)}).toDispatch());
    item.put(u"FullPath", Variant(u"\u738B"));
    ASSERT_TRUE(doc.call(u"Commit").toBool());
  }
  Driver doc = newDocument();
  ASSERT_TRUE(doc.call(u"Open", {Variant(file)}).toBool());
  Driver item(doc.object(u"Attachments").get(u"Item", {Variant(0)}).toDispatch());
  EXPECT_EQ(item.get(u"FileName").toString(), name);
  EXPECT_EQ(item.get(u"FullPath").toString(), u"\u738B");
}

TEST_F(QDXDocumentTest, MembersThatNeedAnOpenFileSaySo) {
  Driver doc = newDocument();
  const std::u16string noFile = u"There is no file open.";
  EXPECT_EQ(failure([&] { doc.call(u"Commit"); }), noFile);
  EXPECT_EQ(failure([&] { doc.call(u"AddEnclosure", {Variant(1), Variant(u"x")}); }), noFile);
  EXPECT_EQ(failure([&] {
              doc.call(u"AddAttachment",
                       {Variant(0), Variant(u""), Variant(u"x"), Variant(u""), Variant(u"")});
            }),
            noFile);
  EXPECT_EQ(failure([&] { doc.get(u"MailMergeInformation"); }), noFile);
  EXPECT_EQ(failure([&] { doc.get(u"HasTemplate"); }), noFile);
  EXPECT_EQ(failure([&] { doc.get(u"PlainText"); }),
            u"The PlainText property is only available for Ombrex CRM Documents.");

  ASSERT_TRUE(doc.call(u"CreateNew", {Variant(path("closed.qmd"))}).toBool());
  doc.call(u"Close");
  EXPECT_EQ(failure([&] { doc.get(u"PlainText"); }),
            u"Unable to extract PlainText because an Ombrex CRM Document is not open.");
  EXPECT_EQ(failure([&] { doc.put(u"RichText", Variant(u"x")); }),
            u"Unable to add RichText because an Ombrex CRM Document is not open.");
  EXPECT_EQ(failure([&] { doc.call(u"Commit"); }), noFile);
}

TEST_F(QDXDocumentTest, OpenRefusesMissingForeignAndPlainFiles) {
  Driver doc = newDocument();
  const std::u16string missing = path("missing.qmd");
  EXPECT_EQ(failure([&] { doc.call(u"Open", {Variant(missing)}); }),
            u"The file " + missing + u" could not be found.");
  const std::u16string text = path("notes.txt");
  qdx::test::writeFile(utf16ToUtf8(text), "just text\n");
  EXPECT_EQ(failure([&] { doc.call(u"Open", {Variant(text)}); }),
            u"The file " + text + u" is of the wrong type.");
  const std::u16string workbook =
      compoundFile("book.xls", kExcelWorkbook, {{u"Workbook", "cells"}});
  EXPECT_EQ(failure([&] { doc.call(u"Open", {Variant(workbook)}); }),
            u"The file \"" + workbook +
                u"\" is not a Ombrex CRM Document or a Word document, and cannot be opened.");
  // Left closed: the workbook can be opened by anyone again.
  EXPECT_EQ(failure([&] { doc.get(u"SummaryInformation"); }), u"There is no file open.");
  ComPtr<IStorage> again;
  EXPECT_EQ(StgOpenStorage(workbook.c_str(), nullptr, kOpenMode, nullptr, 0, again.put()), S_OK);
}

TEST_F(QDXDocumentTest, OneFileAtATimeAndReopenAfterClose) {
  const std::u16string a = path("a.qmd"), b = path("b.qmd");
  Driver doc = newDocument();
  ASSERT_TRUE(doc.call(u"CreateNew", {Variant(a)}).toBool());
  EXPECT_EQ(failure([&] { doc.call(u"CreateNew", {Variant(b)}); }),
            u"The file " + a +
                u" is currently open. You must close this file before opening another one.");
  // A taken name is refused as taken first, and the open file keeps its name.
  const std::u16string taken = path("taken.qmd");
  qdx::test::writeFile(utf16ToUtf8(taken), "keep me");
  EXPECT_EQ(failure([&] { doc.call(u"CreateNew", {Variant(taken)}); }),
            u"The file " + taken + u" already exists.");
  EXPECT_EQ(doc.get(u"FileName").toString(), a);
  Driver other = newDocument();
  EXPECT_EQ(failure([&] { other.call(u"Open", {Variant(a)}); }), u"Unable to open file.");
  doc.call(u"Close");
  EXPECT_EQ(doc.get(u"FileName").toString(), a);
  ASSERT_TRUE(doc.call(u"Open", {Variant(a)}).toBool());
  doc.call(u"AddEnclosure", {Variant(1), Variant(u"x")});
  doc.call(u"Close");
  ASSERT_TRUE(doc.call(u"Open", {Variant(a)}).toBool());
  EXPECT_EQ(doc.object(u"Enclosures").get(u"Count").toInt32(), 0);  // not committed
}

TEST_F(QDXDocumentTest, AFailedLoadIsReleasedByTheNextOpen) {
  // A mail-merge set whose BaseTable is stored as a number cannot be loaded.
  const std::string badSet = [] {
    TPropertySet set(GUID_NULL, FMTID_MailMergeInformation);
    set.AddI4(1, 6);
    ComPtr<IStream> s = createMemoryStream();
    set.WriteToStream(s.get());
    STATSTG st{};
    s->Stat(&st, STATFLAG_NONAME);
    std::string bytes(static_cast<std::size_t>(st.cbSize), '\0');
    s->Seek(0, STREAM_SEEK_SET, nullptr);
    s->Read(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    return bytes;
  }();
  const std::u16string bad =
      compoundFile("bad.qmd", CLSID_QDXMergeDocumentFile, {{u"\005MailMergeInformation", badSet}});
  const std::u16string good = path("good.qmd");
  Driver(makeObject<TQDXDocument>()).call(u"CreateNew", {Variant(good)});

  Driver doc = newDocument();
  EXPECT_NE(failure([&] { doc.call(u"Open", {Variant(bad)}); }).find(u"PIDMMI_BASETABLE"),
            std::u16string::npos);
  ASSERT_TRUE(doc.call(u"Open", {Variant(good)}).toBool());
  ComPtr<IStorage> released;
  EXPECT_EQ(StgOpenStorage(bad.c_str(), nullptr, kOpenMode, nullptr, 0, released.put()), S_OK);
}

// A damaged attachment or enclosure list fails the open as the document's error,
// naming the list, whatever the stream reader made of the bytes.
TEST_F(QDXDocumentTest, DamagedListsAreTheDocumentsFailure) {
  const std::string attachments = [] {
    TQDXDocumentAttachmentsData data;
    data.Attachments().Add().SetFileName(u"/tmp/offer.pdf");
    const std::vector<std::uint8_t> bytes = data.WriteToBytes();
    return std::string(bytes.begin(), bytes.end());
  }();
  struct Case {
    const char16_t* stream;
    std::string bytes;
    std::u16string message;
  };
  const Case cases[] = {
      {u"Attachments", "not a list", u"Unable to load Attachments. Invalid stream format"},
      {u"Attachments", attachments.substr(0, attachments.size() - 6),
       u"Unable to load Attachments. Stream read error"},
      {u"Enclosures", "TPF0", u"Unable to load Enclosures. Stream read error"},
  };
  for (const Case& c : cases) {
    const std::u16string file =
        compoundFile("lists.qmd", CLSID_QDXMergeDocumentFile, {{c.stream, c.bytes}});
    Driver doc = newDocument();
    EXPECT_EQ(failure([&] { doc.call(u"Open", {Variant(file)}); }), c.message);
    doc.call(u"Close");
  }
}

// A stored element name that runs on past a NUL hid a set from Open, so that a
// commit wrote a second one and compressing let the hidden one replace it: such a
// file is damaged, and compressing leaves it as it was.
TEST_F(QDXDocumentTest, ElementNameRunningPastANulIsDamage) {
  const std::u16string file = compoundFile("hidden.qmd", CLSID_QDXMergeDocumentFile,
                                           {{u"\005DocumentSummaryInformation", "stale bytes"}});
  std::string bytes = fileBytes(file);
  const std::u16string name = u"\005DocumentSummaryInformation";
  const std::size_t entry =
      bytes.find(std::string(reinterpret_cast<const char*>(name.data()), 2 * name.size()));
  ASSERT_NE(entry, std::string::npos);
  bytes[entry + 64] = static_cast<char>(2 * name.size() + 4);  // counts one NUL more
  qdx::test::writeFile(utf16ToUtf8(file), bytes);

  Driver doc = newDocument();
  EXPECT_EQ(failure([&] { doc.call(u"Open", {Variant(file)}); }),
            u"Unable to open file. The compound file is corrupt.");
  EXPECT_FALSE(doc.call(u"Compress", {Variant(file)}).toBool());
  EXPECT_EQ(fileBytes(file), bytes);
}

TEST_F(QDXDocumentTest, WordDocumentIsLeftUnchangedUnlessASummaryChanges) {
  const std::u16string word =
      compoundFile("letter.doc", CLSID_WordDocumentFile, {{u"WordDocument", "body"}}, {u"Macros"});
  const std::string before = fileBytes(word);
  {
    Driver doc = newDocument();
    ASSERT_TRUE(doc.call(u"Open", {Variant(word)}).toBool());
    EXPECT_TRUE(doc.get(u"HasMacros").toBool());
    EXPECT_EQ(failure([&] { doc.get(u"PlainText"); }),
              u"The PlainText property is only available for Ombrex CRM Documents.");
    EXPECT_EQ(failure([&] { doc.call(u"DeleteTemplate"); }),
              u"The DeleteTemplate method is only available for Ombrex CRM Documents.");
    EXPECT_TRUE(doc.call(u"Commit").toBool());
  }
  EXPECT_EQ(fileBytes(word), before);
  EXPECT_EQ(elements(word), (std::vector<std::u16string>{u"Macros", u"WordDocument"}));

  {
    Driver doc = newDocument();
    ASSERT_TRUE(doc.call(u"Open", {Variant(word)}).toBool());
    doc.object(u"SummaryInformation").put(u"Title", Variant(u"Letter"));
    EXPECT_TRUE(doc.call(u"Commit").toBool());
  }
  EXPECT_EQ(elements(word),
            (std::vector<std::u16string>{u"\005SummaryInformation", u"Macros", u"WordDocument"}));
  Driver doc = newDocument();
  ASSERT_TRUE(doc.call(u"Open", {Variant(word)}).toBool());
  EXPECT_EQ(doc.object(u"SummaryInformation").get(u"Title").toString(), u"Letter");
  EXPECT_FALSE(doc.get(u"HasTemplate").toBool());
}

// Templates are Word packages even where their name ends in ".dot"; what is
// neither a package nor a compound file stays refused.
TEST_F(QDXDocumentTest, InsertTemplateTakesAWordPackageNamedDot) {
  auto zipFile = [&](const char* name, std::vector<std::string> entries) {
    zip::MemoryArchive archive;
    for (const std::string& entry : entries) archive.add(entry, {'<', 'x', '/', '>'});
    const std::vector<std::uint8_t> bytes = archive.save();
    const std::u16string file = path(name);
    qdx::test::writeFile(utf16ToUtf8(file), std::string(bytes.begin(), bytes.end()));
    return file;
  };
  const std::u16string package =
      zipFile("Letter.dot", {"[Content_Types].xml", "_rels/.rels", "word/document.xml"});
  const std::u16string otherZip = zipFile("Other.dot", {"[Content_Types].xml", "xl/workbook.xml"});
  const std::u16string text = path("Plain.dot");
  qdx::test::writeFile(utf16ToUtf8(text), "PK\x03\x04 not a zip");
  Driver doc = newDocument();
  ASSERT_TRUE(doc.call(u"CreateNew", {Variant(path("pkg.qmd"))}).toBool());
  for (const std::u16string& refused : {otherZip, text}) {
    EXPECT_EQ(failure([&] {
                doc.call(u"InsertTemplate", {Variant(refused), Variant(u"P1")});
              }),
              u"The file " + refused + u" is of the wrong type.");
  }
  ASSERT_TRUE(doc.call(u"InsertTemplate", {Variant(package), Variant(u"P2")}).toBool());
  const std::u16string out = path("back.dot");
  ASSERT_TRUE(doc.call(u"ExtractTemplate", {Variant(out), Variant(true)}).toBool());
  EXPECT_EQ(fileBytes(out), fileBytes(package));
}

TEST_F(QDXDocumentTest, TemplateInsertExtractDeleteAndCompress) {
  const std::u16string tmpl = compoundFile("Offer.DoT", CLSID_WordDocumentFile,
                                           {{u"WordDocument", std::string(3000, 't')}});
  const std::u16string dotx = path("offer.dotx");
  qdx::test::writeFile(utf16ToUtf8(dotx), "zip");
  const std::u16string file = path("tmpl.qmd");
  Driver doc = newDocument();
  ASSERT_TRUE(doc.call(u"CreateNew", {Variant(file)}).toBool());
  EXPECT_EQ(failure([&] {
              doc.call(u"InsertTemplate", {Variant(dotx), Variant(u"P1")});
            }),
            u"The file must end in .DOT.");
  ASSERT_TRUE(doc.call(u"InsertTemplate", {Variant(tmpl), Variant(u"PLUGIN-7")}).toBool());
  EXPECT_TRUE(doc.get(u"HasTemplate").toBool());
  EXPECT_EQ(doc.object(u"MailMergeInformation").get(u"TemplatePluginID").toString(), u"PLUGIN-7");
  EXPECT_EQ(doc.object(u"SummaryInformation").get(u"Template").toString(), u"Offer.DoT");

  const std::u16string target = path("out.dot");
  qdx::test::writeFile(utf16ToUtf8(target), "old");
  EXPECT_EQ(failure([&] {
              doc.call(u"ExtractTemplate", {Variant(target), Variant(false)});
            }),
            u"The file " + target + u" already exists.");
  // What lands between the check and the write is never replaced either: here a link
  // to a file not made yet, which the check does not see.
  const std::filesystem::path pending = utf16ToUtf8(path("pending.dot"));
  std::filesystem::create_symlink(utf16ToUtf8(path("later.dot")), pending);
  EXPECT_EQ(
      failure([&] {
        doc.call(u"ExtractTemplate", {Variant(utf8ToUtf16(pending.string())), Variant(false)});
      }),
      u"The file " + utf8ToUtf16(pending.string()) + u" already exists.");
  EXPECT_TRUE(std::filesystem::is_symlink(pending));
  std::filesystem::remove(pending);
  ASSERT_TRUE(doc.call(u"ExtractTemplate", {Variant(target), Variant(true)}).toBool());
  EXPECT_EQ(fileBytes(target), fileBytes(tmpl));
  // Owner-only like the document it came from, whatever the umask, and written
  // whole beside the target: no temporary file is left.
  struct stat st {};
  ASSERT_EQ(::stat(utf16ToUtf8(target).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir),
                          std::filesystem::directory_iterator()),
            4);
  // A target that cannot be written is an error, not a quiet False.
  const std::u16string nowhere = path("no-such-folder/out.dot");
  EXPECT_TRUE(failure([&] {
                doc.call(u"ExtractTemplate", {Variant(nowhere), Variant(true)});
              }).starts_with(u"Cannot create file \"" + nowhere + u"\". "));

  ASSERT_TRUE(doc.call(u"Commit").toBool());
  doc.call(u"Close");
  ASSERT_TRUE(doc.call(u"Open", {Variant(file)}).toBool());
  ASSERT_TRUE(doc.call(u"DeleteTemplate").toBool());
  EXPECT_FALSE(doc.get(u"HasTemplate").toBool());
  EXPECT_EQ(failure([&] {
              doc.call(u"ExtractTemplate", {Variant(target), Variant(true)});
            }),
            u"The file " + file + u" does not contain a template.");
  EXPECT_EQ(failure([&] { doc.call(u"Compress", {Variant(file)}); }),
            u"The file " + file + u" must be closed before compressing it.");
  EXPECT_EQ(failure([&] { doc.call(u"Compress", {Variant(path("TMPL.QMD"))}); }),
            u"The file " + path("TMPL.QMD") + u" must be closed before compressing it.");
  ASSERT_TRUE(doc.call(u"Commit").toBool());
  doc.call(u"Close");
  const auto sizeBefore = fileBytes(file).size();
  ASSERT_TRUE(doc.call(u"Compress", {Variant(file)}).toBool());
  EXPECT_LT(fileBytes(file).size(), sizeBefore);
  ASSERT_TRUE(doc.call(u"Open", {Variant(file)}).toBool());
  EXPECT_FALSE(doc.object(u"MailMergeInformation")
                   .call(u"WasRead", {Variant(docw::mpTemplatePluginID)})
                   .toBool());
  EXPECT_FALSE(
      doc.object(u"SummaryInformation").call(u"WasRead", {Variant(docw::spTemplate)}).toBool());
}

// Names that the ANSI code page cannot hold are compared whole: another file is
// not the open one because both would turn into question marks.
TEST_F(QDXDocumentTest, CompressTellsApartNamesOutsideTheAnsiCodePage) {
  const std::u16string alpha = path("\u03B1.qmd"), beta = path("\u03B2.qmd");
  Driver(makeObject<TQDXDocument>()).call(u"CreateNew", {Variant(beta)});
  Driver doc = newDocument();
  ASSERT_TRUE(doc.call(u"CreateNew", {Variant(alpha)}).toBool());
  EXPECT_TRUE(doc.call(u"Compress", {Variant(beta)}).toBool());
  // The message itself is ANSI text, where the name's first letter cannot stay.
  EXPECT_TRUE(failure([&] {
                doc.call(u"Compress", {Variant(alpha)});
              }).ends_with(u" must be closed before compressing it."));
}

// A text the code page holds keeps its 8-bit form; one it cannot hold is kept whole.
TEST_F(QDXDocumentTest, PlainTextKeepsWhatTheAnsiCodePageCannotHold) {
  Driver doc = newDocument();
  ASSERT_TRUE(doc.call(u"CreateNew", {Variant(path("text.qmd"))}).toBool());
  for (const std::u16string text : {u"naïve", u"naïve 漢"}) {
    doc.put(u"PlainText", Variant(text));
    EXPECT_EQ(doc.get(u"PlainText").toString(), text);
  }
}

TEST_F(QDXDocumentTest, ErrorsNameTheProgIdAndEveryMemberIsBound) {
  ComPtr<TQDXDocument> object = makeObject<TQDXDocument>();
  VARIANT_BOOL ok = 0;
  EXPECT_EQ(object->Commit(&ok), E_UNEXPECTED);
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  Bstr source, description;
  info->GetSource(source.put());
  info->GetDescription(description.put());
  EXPECT_EQ(source.str(), u"QDXDocW.QDXDocument");
  EXPECT_EQ(description.str(), u"There is no file open.");
  EXPECT_TRUE(object.query<IObjectSafety>());
  EXPECT_TRUE(com::unboundMembers<TQDXDocument>(TQDXDocument::interfaceDef()).empty());
  EXPECT_TRUE(com::unboundMembers<TAttachments>(TAttachments::interfaceDef()).empty());
  EXPECT_TRUE(com::unboundMembers<TAttachment>(TAttachment::interfaceDef()).empty());
  EXPECT_TRUE(com::unboundMembers<TEnclosures>(TEnclosures::interfaceDef()).empty());
  EXPECT_TRUE(com::unboundMembers<TEnclosure>(TEnclosure::interfaceDef()).empty());
}

}  // namespace
}  // namespace qdx::doc
