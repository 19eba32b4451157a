// The template's own e-mail settings: read from the user-defined property set of a
// compound file and from the custom-properties part of a Word package (both written
// with the tree's own writers and checked with independent readers), the defaults of
// a template without them, a property that cannot be read, the property store's
// errors and names, the merge-field number and text routines, and what the engine
// takes into the job.
#include "engine/template/template_properties.h"

#include <filesystem>

#include "document/properties/document_properties.h"
#include "document/properties/mail_merge_doc_prop.h"
#include "document/property_set_stream.h"
#include "engine/engine_error.h"
#include "engine/job_data.h"
#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/com/ole_error.h"
#include "platform/com/stream.h"
#include "platform/storage/storage.h"
#include "platform/zip/archive.h"
#include "shared/merge_field_util.h"
#include "tests/engine/data_request_host.h"
#include "tests/engine/engine_test_support.h"

namespace qdx::engine::test {
namespace {

namespace fs = std::filesystem;
using qdx::test::makeTempDir;

// One property as a template editor stores it.
struct Stored {
  std::string name;
  DWORD type;        // VT_LPSTR, VT_LPWSTR, VT_I4, VT_BOOL or any other code
  std::string text;  // texts (UTF-8); numbers and flags as digits
};

std::vector<BYTE> U32(DWORD v) {
  return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
          static_cast<BYTE>(v >> 24)};
}

// The user-defined section of a compound file: code page, dictionary, values.
void WriteCompoundTemplate(const fs::path& file, const std::vector<Stored>& properties,
                           bool withUserSet = true) {
  const std::u16string name = wideFromPath(file);
  constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  ComPtr<IStorage> storage;
  ASSERT_EQ(StgCreateDocfile(name.c_str(), kCreate, 0, storage.put()), S_OK);
  ComPtr<IStream> stream;
  ASSERT_EQ(storage->CreateStream(u"\005DocumentSummaryInformation", kCreate, 0, 0, stream.put()),
            S_OK);
  doc::TPropertySet user(GUID_NULL, FMTID_UserDefinedProperties);
  user.AddI2(1252, 1);
  std::vector<BYTE> dictionary;
  DWORD id = 2;
  for (const Stored& p : properties) {
    for (BYTE b : U32(id)) dictionary.push_back(b);
    for (BYTE b : U32(static_cast<DWORD>(p.name.size() + 1))) dictionary.push_back(b);
    dictionary.insert(dictionary.end(), p.name.begin(), p.name.end());
    dictionary.push_back(0);
    ++id;
  }
  // The dictionary has no type word: its entry count stands in that place.
  user.AddItem({static_cast<DWORD>(properties.size()), 0, dictionary});
  id = 2;
  for (const Stored& p : properties) {
    switch (p.type) {
      case VT_LPSTR:
        user.AddStringOfType(p.text, VT_LPSTR, id);
        break;
      case VT_LPWSTR: {
        const std::u16string wide = utf8ToUtf16(p.text);
        std::vector<BYTE> bytes = U32(static_cast<DWORD>(wide.size() + 1));
        for (char16_t c : wide) {
          bytes.push_back(static_cast<BYTE>(c));
          bytes.push_back(static_cast<BYTE>(c >> 8));
        }
        bytes.insert(bytes.end(), {0, 0});
        while (bytes.size() % 4) bytes.push_back(0);
        user.AddItem({VT_LPWSTR, id, bytes});
        break;
      }
      case VT_I4:
        user.AddI4(std::stoi(p.text), id);
        break;
      case VT_BOOL:
        user.AddBool(p.text == "1", id);
        break;
      default:  // a type the reader has no conversion for
        user.AddItem({p.type, id, {1, 0, 0, 0, 0, 0, 0, 0}});
        break;
    }
    ++id;
  }
  const std::vector<BYTE> serialized = user.Serialize();
  doc::TPropertySet summary(GUID_NULL, FMTID_DocSummaryInformation);
  summary.AddString("Acme", 15);  // Company
  if (withUserSet)
    summary.SetOtherSections({{FMTID_UserDefinedProperties,
                               std::vector<BYTE>(serialized.begin() + 48, serialized.end())}});
  ASSERT_TRUE(summary.WriteToStream(stream.get()));
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else
      out += c;
  }
  return out;
}

// A Word package whose custom-properties part holds the properties (none: no part).
void WritePackageTemplate(const fs::path& file, const std::vector<Stored>& properties,
                          bool withCustomPart = true) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
  std::string types =
      decl +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
  std::string rels =
      decl +
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/officeDocument\" Target=\"word/document.xml\"/>";
  std::string custom =
      decl +
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "custom-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">";
  int pid = 2;
  for (const Stored& p : properties) {
    const std::string element = p.type == VT_I4      ? "vt:i4"
                                : p.type == VT_BOOL  ? "vt:bool"
                                : p.type == VT_LPSTR ? "vt:lpstr"
                                                     : "vt:lpwstr";
    std::string value = p.type == VT_BOOL ? (p.text == "1" ? "true" : "false") : p.text;
    // XML has no place for control characters: a package's writer drops them.
    std::erase_if(value, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    custom += "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"" +
              std::to_string(pid++) + "\" name=\"" + p.name + "\"><" + element + ">" +
              Escaped(value) + "</" + element + "></property>";
  }
  custom += "</Properties>";
  if (withCustomPart) {
    types +=
        "<Override PartName=\"/docProps/custom.xml\" ContentType=\"application/"
        "vnd.openxmlformats-officedocument.custom-properties+xml\"/>";
    rels +=
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/custom-properties\" Target=\"docProps/custom.xml\"/>";
  }
  types += "</Types>";
  rels += "</Relationships>";
  const std::string document =
      decl +
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
      "<w:body><w:p><w:r><w:t>Dear customer</w:t></w:r></w:p></w:body></w:document>";
  zip::MemoryArchive archive;
  auto add = [&](const char* name, const std::string& text) {
    archive.add(name, std::vector<std::uint8_t>(text.begin(), text.end()));
  };
  add("[Content_Types].xml", types);
  add("_rels/.rels", rels);
  add("word/document.xml", document);
  if (withCustomPart) add("docProps/custom.xml", custom);
  const std::vector<std::uint8_t> bytes = archive.save();
  qdx::test::writeFile(file, std::string(bytes.begin(), bytes.end()));
}

// What a template editor writes: every setting, names in any letter case, the
// address SQL split with a line-break mark at the end of its second part.
const std::vector<Stored> kEverySetting{
    {"QDXEmailAddressSQL1", VT_LPSTR, "SELECT EMAIL FROM CONTACT"},
    {"QDXEmailAddressSQL2", VT_LPWSTR, " WHERE TYPE = 'Work'\x03"},
    {"QDXEmailAddressType", VT_I4, "2"},
    {"QDXEmailDeliveryReceipt", VT_BOOL, "1"},
    {"QDXEmailFormat", VT_LPSTR, "plain text"},
    {"QDXEmailImportance", VT_I4, "2"},
    {"QDXEmailReadReceipt", VT_BOOL, "1"},
    {"QDXEmailReplyToAddress", VT_LPWSTR, "sales@example.com"},
    {"QDXEmailReplyToName", VT_LPWSTR, "Sales & Service"},
    {"QDXEmailReplyToType", VT_I4, "1"},
    {"QDXEmailSensitivity", VT_I4, "3"},
    {"QDXFrom", VT_LPSTR, "J\xC3\xBCrgen <j@example.com>"},  // UTF-8 in an 8-bit text
    {"QDXMainTable", VT_LPWSTR, "LEAD"},
    {"qdxSUBJECT", VT_LPWSTR,
     "Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x82\xAC 100"},
    {"SomethingElse", VT_LPWSTR, "ignored"},
};

using Writer = void (*)(const fs::path&, const std::vector<Stored>&, bool);

TEST(TemplateProperties, CompoundFilesAndPackagesGiveEverySetting) {
  const fs::path dir = makeTempDir("tplprops");
  const std::vector<std::pair<const char*, Writer>> writers{
      {"compound file", WriteCompoundTemplate}, {"package", WritePackageTemplate}};
  for (const auto& [what, write] : writers) {
    SCOPED_TRACE(what);
    const fs::path file = dir / (std::string(what) + ".dot");
    write(file, kEverySetting, true);
    TMailMergeDocProp p;
    std::vector<std::u16string> unreadable;
    p.LoadFromFile(wideFromPath(file), [&](const std::u16string& name, const std::string&) {
      unreadable.push_back(name);
    });
    EXPECT_TRUE(unreadable.empty());
    EXPECT_EQ(p.GetEmailAddressSQL(), u"SELECT EMAIL FROM CONTACT WHERE TYPE = 'Work'");
    EXPECT_EQ(p.EmailAddressType, 2);
    EXPECT_TRUE(p.DeliveryReceipt);
    EXPECT_EQ(p.EmailFormat, 1);
    EXPECT_EQ(p.Importance, 2);
    EXPECT_TRUE(p.ReadReceipt);
    EXPECT_EQ(p.ReplyToAddress, u"sales@example.com");
    EXPECT_EQ(p.ReplyToName, u"Sales & Service");
    EXPECT_EQ(p.ReplyToType, 1);
    EXPECT_EQ(p.Sensitivity, 3);
    EXPECT_EQ(p.From, u"J\u00fcrgen <j@example.com>");
    EXPECT_EQ(p.MainTable, u"LEAD");
    EXPECT_EQ(p.Subject, u"Gr\u00fc\u00dfe \u20ac 100");
  }

  // Independent readers see the same properties in our fixtures.
  const fs::path script = dir / "read.py";
  qdx::test::writeFile(script, R"PY(
import sys, struct, zipfile, olefile, docx
import xml.etree.ElementTree as ET
ole = olefile.OleFileIO(sys.argv[1])
data = ole.openstream("\x05DocumentSummaryInformation").read()
count = struct.unpack_from("<I", data, 24)[0]
fmtid, offset = data[48:64], struct.unpack_from("<I", data, 64)[0]
assert count == 2 and fmtid == bytes.fromhex("05d5cdd59c2e1b10939708002b2cf9ae"), (count, fmtid)
size, n = struct.unpack_from("<II", data, offset)
table = dict(struct.unpack_from("<II", data, offset + 8 + 8 * i) for i in range(n))
names, at = {}, offset + table[0]
entries = struct.unpack_from("<I", data, at)[0]; at += 4
for _ in range(entries):
    pid, length = struct.unpack_from("<II", data, at); at += 8
    names[pid] = data[at:at + length - 1].decode("cp1252"); at += length
for pid, name in sorted(names.items()):
    vt = struct.unpack_from("<I", data, offset + table[pid])[0]
    value = data[offset + table[pid] + 4:]
    if vt == 30:
        length = struct.unpack_from("<I", value)[0]; text = value[4:4 + length - 1].decode("utf-8")
    elif vt == 31:
        length = struct.unpack_from("<I", value)[0]; text = value[4:4 + 2 * length - 2].decode("utf-16-le")
    else:
        text = str(struct.unpack_from("<i", value)[0])
    print("ole", name, repr(text))
d = docx.Document(sys.argv[2])
for part in d.part.package.iter_parts():
    if str(part.partname) == "/docProps/custom.xml":
        for p in ET.fromstring(part.blob):
            print("docx", p.get("name"), repr(p[0].text))
)PY");
  std::string out;
  ASSERT_EQ(qdx::test::runCommand("/usr/bin/python3 " + script.string() + " '" +
                                      (dir / "compound file.dot").string() + "' '" +
                                      (dir / "package.dot").string() + "' 2>&1",
                                  &out),
            0)
      << out;
  for (const char* reader : {"ole", "docx"}) {
    EXPECT_NE(out.find(std::string(reader) + " qdxSUBJECT 'Grüße € 100'"), std::string::npos)
        << out;
    EXPECT_NE(out.find(std::string(reader) + " QDXEmailFormat 'plain text'"), std::string::npos)
        << out;
    EXPECT_NE(out.find(std::string(reader) + " QDXEmailSensitivity '3'"), std::string::npos) << out;
  }
}

TEST(TemplateProperties, ATemplateWithoutCustomPropertiesKeepsEveryDefault) {
  const fs::path dir = makeTempDir("tplnone");
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> templates{
      {"package without its part", [](const fs::path& f) { WritePackageTemplate(f, {}, false); }},
      {"compound file without the user set",
       [](const fs::path& f) { WriteCompoundTemplate(f, {}, false); }},
      {"compound file without the stream",
       [](const fs::path& f) {
         ComPtr<IStorage> storage;
         ASSERT_EQ(StgCreateDocfile(wideFromPath(f).c_str(),
                                    STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                    storage.put()),
                   S_OK);
       }},
  };
  for (const auto& [what, write] : templates) {
    SCOPED_TRACE(what);
    const fs::path file = dir / (std::string(what) + ".dot");
    write(file);
    TMailMergeDocProp p;
    p.Subject = u"left over";
    ASSERT_NO_THROW(p.LoadFromFile(wideFromPath(file)));
    EXPECT_EQ(p.EmailFormat, 0);
    EXPECT_EQ(p.Importance, 1);
    EXPECT_FALSE(p.DeliveryReceipt);
    EXPECT_FALSE(p.ReadReceipt);
    EXPECT_EQ(p.Subject, u"");  // cleared by every load
    EXPECT_EQ(p.GetEmailAddressSQL(), u"");
  }
}

TEST(TemplateProperties, AnUnreadableTextKeepsItsDefaultButAnUnreadableNumberFails) {
  const fs::path file = makeTempDir("tplbad") / "t.dot";
  WriteCompoundTemplate(file, {{"QDXSubject", VT_I8, ""},
                               {"QDXFrom", VT_LPSTR, "ann@example.com"},
                               {"QDXEmailFormat", VT_LPSTR, "Text"}});
  TMailMergeDocProp p;
  std::vector<std::pair<std::u16string, std::string>> unreadable;
  p.LoadFromFile(wideFromPath(file), [&](const std::u16string& name, const std::string& error) {
    unreadable.emplace_back(name, error);
  });
  EXPECT_EQ(p.Subject, u"");  // not "The type VT_I8 is not supported."
  EXPECT_EQ(p.From, u"ann@example.com");
  EXPECT_EQ(p.EmailFormat, 0);  // "Text" is no format name: HTML
  ASSERT_EQ(unreadable.size(), 1u);
  EXPECT_EQ(unreadable[0].first, u"QDXSubject");
  EXPECT_EQ(unreadable[0].second, "The type VT_I8 is not supported.");

  WriteCompoundTemplate(file, {{"QDXEmailImportance", VT_I8, ""}});
  EXPECT_THROW(p.LoadFromFile(wideFromPath(file)), EConvertError);
}

TEST(PropertyStore, ReadsByIdOrNameAndRefusesWhatItCannotRead) {
  const fs::path dir = makeTempDir("store");
  const fs::path file = dir / "t.dot";
  WriteCompoundTemplate(file, {{"QDXMainTable", VT_LPSTR, "LEAD"}, {"Odd", VT_I8, ""}});
  TPropertyStore store(wideFromPath(file), FMTID_UserDefinedProperties);
  ASSERT_EQ(store.Count(), 2);
  EXPECT_EQ(store.Properties()[0].name, "QDXMainTable");
  EXPECT_EQ(store.Properties()[1].vt, VT_I8);
  EXPECT_EQ(store.ReadProperty(Variant(2), Variant()).toString(), u"LEAD");
  EXPECT_EQ(store.ReadProperty(Variant(u"qdxmaintable"), Variant()).toString(), u"LEAD");
  EXPECT_EQ(store.ReadProperty(Variant(99), Variant(u"none")).toString(), u"none");
  EXPECT_TRUE(store.GetProperty("Missing").isEmpty());
  EXPECT_EQ(store.GetPropertyText("Odd"), "The type VT_I8 is not supported.");
  try {
    store.ReadProperty(Variant(2.5), Variant());
    ADD_FAILURE();
  } catch (const EPropertyStoreError& e) {
    EXPECT_EQ(e.message(), "Invalid property ID.");
  }
  // The summary set of the same file is there; the user set of a package is its part.
  TPropertyStore summary(wideFromPath(file), FMTID_DocSummaryInformation);
  ASSERT_EQ(summary.Count(), 1);
  EXPECT_EQ(summary.Properties()[0].name, "Company");

  try {
    TPropertyStore missing(wideFromPath(dir / "gone.dot"), FMTID_UserDefinedProperties);
    ADD_FAILURE();
  } catch (const EPropertyStoreError& e) {
    EXPECT_EQ(e.message(), "The file \"" + (dir / "gone.dot").string() + "\" was not found.");
  }
  // Neither a compound file nor a package, and a package that is damaged.
  qdx::test::writeFile(dir / "plain.dot", "Dear customer");
  qdx::test::writeFile(dir / "broken.dot", std::string("PK\x03\x04 broken", 11));
  for (const char* name : {"plain.dot", "broken.dot"}) {
    SCOPED_TRACE(name);
    try {
      TPropertyStore bad(wideFromPath(dir / name), FMTID_UserDefinedProperties);
      ADD_FAILURE();
    } catch (const EOleSysError& e) {
      EXPECT_NE(e.ErrorCode(), STG_E_FILENOTFOUND);  // not taken for "no properties"
    }
  }
}

TEST(PropertyStore, VectorsBecomeArraysThatReadAsOneText) {
  auto bytes = [](std::initializer_list<std::vector<BYTE>> parts) {
    std::vector<BYTE> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  // Heading pairs as a word processor stores them: variants, each padded to four bytes.
  const std::vector<BYTE> pairs = bytes(
      {U32(2), U32(VT_LPSTR), U32(6), {'T', 'i', 't', 'l', 'e', 0}, {0, 0}, U32(VT_I4), U32(1)});
  const Variant headings = PropVariantToVariant(VT_VECTOR | VT_VARIANT, pairs);
  ASSERT_EQ(headings.vt, VT_ARRAY | VT_VARIANT);
  EXPECT_EQ(VariantToPropertyText(headings), "Title; 1");
  const std::vector<BYTE> titles = bytes({U32(3),
                                          U32(4),
                                          {'A', 'n', 'n', 0},
                                          U32(5),
                                          {'J', 0xC3, 0xB6, 'g', 0},
                                          {0, 0, 0},
                                          U32(1),
                                          {0, 0, 0, 0}});
  const Variant parts = PropVariantToVariant(VT_VECTOR | VT_LPSTR, titles);
  ASSERT_EQ(parts.vt, VT_ARRAY | VT_VARIANT);
  EXPECT_EQ(VariantToPropertyText(parts), "Ann; J\xC3\xB6g; ");
  // A count the bytes cannot hold, or an element of a type without a form: not read.
  EXPECT_TRUE(PropVariantToVariant(VT_VECTOR | VT_LPSTR, bytes({U32(1000), U32(1), {0, 0, 0, 0}}))
                  .isEmpty());
  EXPECT_TRUE(
      PropVariantToVariant(VT_VECTOR | VT_VARIANT, bytes({U32(1), U32(VT_I8), U32(0), U32(0)}))
          .isEmpty());
}

TEST(PropertyStore, NamesOfTypesAndOfUnnamedProperties) {
  const std::vector<std::pair<DWORD, std::string>> types{
      {VT_BSTR, "VT_BSTR  "},
      {VT_LPWSTR, "VT_LPWSTR"},
      {VT_VECTOR | VT_VARIANT, "VT_VECTOR | VT_VARIANT"},
      {VT_BYREF | VT_ARRAY | VT_I4, "VT_BYREF | VT_ARRAY | VT_I4"},
      {VT_CLSID, "VT_CLSID"},
      {0xFFFF, "VT_ILLEGAL"},
      {0x00AB, "$000000AB"},
  };
  for (const auto& [vt, name] : types) EXPECT_EQ(GetVarTypeName(vt), name) << vt;
  EXPECT_EQ(GetStandardPropertyName(FMTID_SummaryInformation, 2), "Title");
  EXPECT_EQ(GetStandardPropertyName(FMTID_SummaryInformation, 19), "Security");
  EXPECT_EQ(GetStandardPropertyName(FMTID_SummaryInformation, 20), "$00000014");
  EXPECT_EQ(GetStandardPropertyName(FMTID_DocSummaryInformation, 17), "Characters (with spaces)");
  EXPECT_EQ(GetStandardPropertyName(FMTID_UserDefinedProperties, 2), "$00000002");
}

TEST(MergeFieldUtil, NumbersAndLineBreakMarks) {
  EXPECT_FLOAT_EQ(InchesToPoints(1.5), 108.0f);
  EXPECT_EQ(FormatTwoDecimals(2.0), "2.00");
  EXPECT_EQ(FormatTwoDecimals(0.125), "0.12");
  EXPECT_EQ(FormatTwoDecimals(-3.456), "-3.46");
  EXPECT_EQ(ExpandLineBreaks(u"a\x03"
                             u"b\x03"),
            u"a\r\nb\r\n");
  EXPECT_EQ(LineBreaksToBlanks(u"SELECT\x03"
                               u"X"),
            u"SELECT X");
  const std::vector<std::pair<std::string, double>> numbers{
      {"2.5", 2.5}, {" 0.75 ", 0.75}, {"-1", -1}, {"2,5", 1.0}, {"", 1.0}, {"abc", 1.0}};
  for (const auto& [text, value] : numbers) EXPECT_DOUBLE_EQ(StrToFloatPoint(text), value) << text;
}

// ---- what the engine takes into the job ----------------------------------------------------

class ReadTemplatePropertiesTest : public EngineTest {};

TEST_F(ReadTemplatePropertiesTest, TheJobsEmailSettingsComeFromTheTemplate) {
  const fs::path file = makeTempDir("tplengine") / "t.dot";
  WritePackageTemplate(file, kEverySetting, true);
  for (const bool outlook : {false, true}) {
    SCOPED_TRACE(outlook);
    engine = makeObject<TMailMergeEngine>();
    engine->put_EmailSystem(outlook ? enginew::emailOutlook : enginew::emailExchange);
    std::u16string from = u"old", subject = u"old";
    int format = 0;
    TTemplateProperties(*engine).ReadTemplateProperties(wideFromPath(file), from, format, subject);
    EXPECT_EQ(from, u"J\u00fcrgen <j@example.com>");
    EXPECT_EQ(subject, u"Gr\u00fc\u00dfe \u20ac 100");
    EXPECT_EQ(format, 1);
    const TEmailInfo& mail = engine->EmailInfo();
    EXPECT_EQ(mail.ContactEmailCustomSQL, u"SELECT EMAIL FROM CONTACT WHERE TYPE = 'Work'");
    EXPECT_EQ(mail.ContactEmailType, 2);
    EXPECT_EQ(mail.Importance, 2);
    EXPECT_TRUE(mail.RequestDeliveryReceipt);
    EXPECT_TRUE(mail.RequestReadReceipt);
    EXPECT_EQ(mail.Sensitivity, 3);
    // Reply-to settings belong to Outlook's messages only.
    EXPECT_EQ(mail.ReplyToName, outlook ? u"Sales & Service" : u"");
    EXPECT_EQ(mail.ReplyToType, outlook ? 1 : 0);
  }

  // A rich-text template leaves the caller's format; a damaged one is error 572.
  WritePackageTemplate(file, {{"QDXEmailFormat", VT_LPWSTR, "Rich Text"}}, true);
  std::u16string from, subject;
  int format = 1;
  TTemplateProperties(*engine).ReadTemplateProperties(wideFromPath(file), from, format, subject);
  EXPECT_EQ(format, 1);
  qdx::test::writeFile(file, std::string("PK\x03\x04 broken", 11));
  try {
    TTemplateProperties(*engine).ReadTemplateProperties(wideFromPath(file), from, format, subject);
    ADD_FAILURE();
  } catch (const EEngineError& e) {
    EXPECT_EQ(e.Code(), 572);
    EXPECT_EQ(e.message(), "There was an error reading document properties.");
  }
}

// A preview's template is a file the database need not hold: it merges with the main
// table its own properties name, CONTACT when that is blank. An id of the other kind
// of record gives way to the main table's first record.
TEST_F(ReadTemplatePropertiesTest, APreviewMergesWithItsTemplatesOwnMainTable) {
  // The user-interface library starts once a process, joining the loading thread to
  // COM until it unloads, and the job loads MAPI for the process's life without a mail
  // provider: both would outlast the case.
  if (qdx::test::ranInFreshProcess()) return;
  RegisterServersOnce({"QDXDocW.so", "qdxword.so"});
  ASSERT_EQ(RegisterGuiLibrary(), S_OK);
  const fs::path dir = makeTempDir("preview-main-table");
  crmdb::SampleOptions options;
  options.contacts = 3;
  crmdb::createSampleDatabase(dir / "crm.db", options);
  const std::u16string database = crmdb::connectionStringFor(dir / "crm.db");
  auto connection = ado::Connection::create();
  connection->Open(database);
  const fs::path file = dir / "unsaved.dot";
  auto scalar = [&](const std::u16string& sql) {
    return connection->Execute(sql)->field(0L).Value().toString();
  };
  struct Case {
    const char* stored;         // the template's main table property
    const char16_t* table;      // the main table the job merges with
    std::u16string entity;      // the id the host passes
    std::u16string mergedWith;  // the record the preview merges with
  };
  const std::u16string lead = scalar(u"SELECT MAX(LEADID) FROM LEAD");
  const std::u16string firstLead = scalar(u"SELECT LEADID FROM LEAD LIMIT 1");
  const std::u16string contact = scalar(u"SELECT MAX(CONTACTID) FROM CONTACT");
  const std::u16string firstContact = scalar(u"SELECT CONTACTID FROM CONTACT LIMIT 1");
  const std::vector<Case> cases{
      {"LEAD", u"LEAD", lead, lead},
      {"  ", u"CONTACT", contact, contact},
      {"LEAD", u"LEAD", contact, firstLead},
      {"  ", u"CONTACT", lead, firstContact},
  };
  for (const auto& [stored, table, entity, mergedWith] : cases) {
    SCOPED_TRACE(stored + (" " + utf16ToUtf8(entity)));
    WritePackageTemplate(file, {{"QDXMainTable", VT_LPWSTR, stored}}, true);
    engine = makeObject<TMailMergeEngine>();
    Connect(engine.get(), static_cast<IDispatch*>(makeObject<DataRequestHost>().get()));
    engine->put_MergeSilently(VARIANT_TRUE);
    engine->put_ConnectionString(Bstr(database).get());
    engine->put_TransportType(enginew::transNative);
    engine->put_UserID(Bstr(utf8ToUtf16(crmdb::kSampleUserId)).get());
    ComPtr<enginew::IParams> bag;
    ASSERT_EQ(CoCreateInstance(enginew::CLSID_Params, nullptr, CLSCTX_INPROC_SERVER,
                               enginew::IParams::iid, bag.putVoid()),
              S_OK);
    for (const char16_t* name : {u"Error", u"Success", u"MergedFileName"}) {
      ComPtr<enginew::IParam> param;
      ASSERT_EQ(bag->AddNameValuePair(Bstr(name).get(), Variant(), param.put()), S_OK);
    }
    VARIANT_BOOL result = VARIANT_FALSE;
    EXPECT_EQ(engine->MergePreview(Bstr(wideFromPath(file)).get(), Bstr(entity).get(),
                                   Variant(static_cast<IDispatch*>(bag.get())), &result),
              S_OK);
    EXPECT_EQ(result, VARIANT_TRUE) << Last().code << " " << utf16ToUtf8(Last().message);
    EXPECT_EQ(engine->JobData()->MainTableName(), table);
    ASSERT_EQ(engine->StatusList().Count(), 1);
    EXPECT_EQ(engine->StatusList().GetEntityID(0), utf16ToUtf8(mergedWith));
  }
}

}  // namespace
}  // namespace qdx::engine::test
