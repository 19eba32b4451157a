// Special merge fields through whole jobs on the Word stand-in and the sample CRM
// database: SQL lists, pictures, tables, texts and links, custom fields, product
// tables with and without multi-currency, enclosures and signature fields, as
// python-docx reads the merged documents; the recipient values bound, never spliced
// into the SQL; the refusals (statements that are not one SELECT, pictures outside
// the allowed folders, missing rates, unanswered custom fields); a second job on
// the same engine object; and the small rules (statement check, link encoding,
// path containment, the rate search).
#include "engine/template/special_fields.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "engine/data/data_access.h"
#include "engine/data/job_lookups.h"
#include "engine/data/recipient_criteria.h"
#include "engine/data/sql_statement.h"
#include "engine/engine_error.h"
#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/base/path_util.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "shared/account_managers.h"
#include "shared/data_binder.h"
#include "shared/opportunity_exchange_rates.h"
#include "shared/path_mgr.h"
#include "shared/scrambler.h"
#include "shared/transfer.h"
#include "shared/wide_string_util.h"
#include "tests/engine/engine_test_support.h"
#include "tests/host/web_server_process.h"
#include "tests/platform/word/word_fixture.h"
#include "ui/framework/button_edit.h"
#include "ui/templates/editor/field_commands.h"
#include "ui/templates/fields/column_editor.h"
#include "ui/templates/fields/field_editor.h"

namespace qdx::engine::test {
namespace {

namespace fs = std::filesystem;
using qdx::test::makeTempDir;

constexpr char16_t kUser[] = u"U1";

std::string Xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// The code of a special field: its kind and parameters.
std::string SpecialCode(const std::string& kind, const std::string& caption,
                        const std::vector<std::pair<std::string, std::string>>& parameters) {
  std::string code = "MERGEFIELD \"" + caption + "\" <QDXMergeField name=\"" + kind +
                     "\" calculated=\"false\" formatType=\"0\" formatString=\"\"><Parameters>";
  for (const auto& [name, value] : parameters)
    code += "<Parameter name=\"" + name + "\"><![CDATA[" + value + "]]></Parameter>";
  return code + "</Parameters></QDXMergeField>";
}

// A paragraph holding one field with that code (and text before it).
std::string FieldParagraph(const std::string& code, const std::string& before = {}) {
  return "<w:p>" +
         (before.empty() ? std::string()
                         : "<w:r><w:t xml:space=\"preserve\">" + before + "</w:t></w:r>") +
         "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText "
         "xml:space=\"preserve\">" +
         Xml(code) +
         "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>"
         "\xC2\xABx\xC2\xBB</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
}

std::string Body(const std::vector<std::string>& paragraphs) {
  std::string body =
      "<w:p><w:r><w:t xml:space=\"preserve\">Dear </w:t></w:r><w:fldSimple w:instr=\" "
      "MERGEFIELD LASTNAME \"><w:r><w:t>\xC2\xABLASTNAME\xC2\xBB</w:t></w:r></w:fldSimple></w:p>";
  for (const std::string& p : paragraphs) body += p;
  return body + "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>";
}

// python-docx's view: paragraphs ("P", "[list]" when numbered or bulleted), tables
// and rows ("[shaded]", "[bold]"), external links, pictures and any placeholder.
std::string ReadDocument(const fs::path& file) {
  const fs::path script = file.parent_path() / "read.py";
  std::ofstream(script)
      << "import sys, docx\n"
         "from docx.oxml.ns import qn\n"
         "d = docx.Document(sys.argv[1])\n"
         "for p in d.paragraphs:\n"
         "  pPr = p._p.pPr\n"
         "  num = pPr is not None and pPr.numPr is not None\n"
         "  text = ''.join(t.text or '' for t in p._p.iter(qn('w:t')))\n"
         "  print('P', ('[list] ' if num else '') + text)\n"
         "for t in d.tables:\n"
         "  print('TABLE', len(t.rows), len(t.columns))\n"
         "  for r in t.rows:\n"
         "    x = r._tr.xml\n"
         "    runs = [run for c in r.cells for p in c.paragraphs for run in p.runs]\n"
         "    bold = runs and all(run.bold for run in runs)\n"
         "    print('ROW', ('[shaded] ' if 'E6E6E6' in x else '') +\n"
         "          ('[bold] ' if bold else '') + '|'.join(c.text for c in r.cells))\n"
         "for r in d.part.rels.values():\n"
         "  if r.reltype.endswith('/hyperlink'): print('LINK', r.target_ref)\n"
         "print('PICTURES', len(d.inline_shapes))\n"
         "print('PLACEHOLDER', 'QDXSPECIAL' in d.element.xml)\n";
  const std::string command =
      "/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' 2>&1";
  std::string out;
  qdx::test::runCommand(command, &out);
  return out;
}

// python-docx's view of the body in order: "P text" for a paragraph, "TABLE rows
// columns" for a table.
std::string ReadBodyOrder(const fs::path& file) {
  const fs::path script = file.parent_path() / "order.py";
  std::ofstream(script) << "import sys, docx\n"
                           "from docx.oxml.ns import qn\n"
                           "import docx.table\n"
                           "d = docx.Document(sys.argv[1])\n"
                           "for e in d.element.body.iterchildren():\n"
                           "  if e.tag == qn('w:p'):\n"
                           "    print('P', ''.join(t.text or '' for t in e.iter(qn('w:t'))))\n"
                           "  elif e.tag == qn('w:tbl'):\n"
                           "    t = docx.table.Table(e, d)\n"
                           "    print('TABLE', len(t.rows), len(t.columns))\n";
  std::string out;
  qdx::test::runCommand("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' 2>&1",
                        &out);
  return out;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A 1x1 PNG.
const std::string kPng(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\r"
    "IDATx\x9c\x63\xf8\xcf\xc0\xf0\x1f\0\x05\0\x01\xff\x89\x99=\x1d\0\0\0\0IEND\xae\x42\x60\x82",
    67);

struct Recipient {
  std::string contactID, accountID, opportunityID, lastName;
};

// The CRM side of a job: the template given, the recipients given, the queries of
// the special fields run on the sample database (directly, or through the web
// server stand-in).
class SpecialJobData final : public StubJobData {
 public:
  fs::path database;
  std::u16string connection;  // of the data components
  int transport = transNative;
  std::string body;
  std::vector<Recipient> recipients;
  std::u16string mainTable = u"CONTACT";
  bool opportunityMerge = false;
  std::string ratesOpportunity;  // whose rate a multi-currency job loads
  fs::path templateFile;         // a template saved by a test, in place of body

  void CreateDataComponents(TJobContext& engine) override {
    data = std::make_unique<TEngineDataAccess>(engine);
    data->ConnectionString = connection;
    data->UserID = utf8ToUtf16(crmdb::kSampleUserId);
    if (transport == transHTTP) data->Cookies.Add() = qdx::test::SessionCookie();
    data->CreateDataComponents(transport);
  }
  InitialData GetInitialData(TJobContext& engine) override {
    data->GetInitialData(engine.MultiCurrencyValue(), engine.BaseCurrencySymbolValue());
    return {u"JOB000000001", u"Admin"};
  }
  std::optional<TemplateRow> ReadTemplate(TJobContext&, const std::u16string&,
                                          const std::u16string& fileName) override {
    if (templateFile.empty())
      word::test::writePackage(pathFromWide(fileName), body);
    else
      fs::copy_file(templateFile, pathFromWide(fileName), fs::copy_options::overwrite_existing);
    return TemplateRow{false, u"Letter", u"Contact", 25};
  }
  std::u16string PopulateDataSource(TJobContext& engine) override {
    std::vector<word::test::Row> rows;
    for (std::size_t i = 0; i < recipients.size(); ++i) {
      char position[32];
      std::snprintf(position, sizeof position, "%010zu", i);
      rows.push_back({position, "F", recipients[i].lastName});
      TStatusEdit status = engine.StatusList().Add();
      status->EntityID = recipients[i].contactID;
      status->AccountID = recipients[i].accountID;
      status->OpportunityID = recipients[i].opportunityID;
      status->LastName = utf8ToUtf16(recipients[i].lastName);
      status->Position = position;
    }
    const fs::path file = pathFromWide(engine.JobFolder()) / "JOB000000001.mdb";
    word::test::writeDataSource(file, {"LASTNAME"}, rows);
    LoadOpportunityExchangeRates(
        *data, engine.MultiCurrencyValue() ? RatesFor::Opportunity : RatesFor::Nothing, {},
        utf8ToUtf16(ratesOpportunity), engine.OpportunityExchangeRates());
    return wideFromPath(file);
  }
  void GetAccountManagerInfo(TJobContext& engine) override {
    std::vector<WideString> ids;
    for (const Recipient& r : recipients) ids.push_back(utf8ToUtf16(r.contactID));
    LoadAccountManagers(*data, TRecipientCriteria::OfIds(ids), false, engine.AccountManagers());
  }
  bool IsOpportunityMerge(TJobContext&) override { return opportunityMerge; }
  std::u16string MainTableName() const override { return mainTable; }
  void CleanUpDataComponents(TJobContext&) noexcept override {
    if (data) data->CleanUpDataComponents();
  }
  TEngineDataAccess* DataAccess() override { return data.get(); }
  std::u16string UserDetail(std::u16string_view column) override {
    return data ? data->UserDetail(column) : std::u16string();
  }

  std::unique_ptr<TEngineDataAccess> data;
};

class SpecialFieldsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    RegisterServersOnce({"QDXDocW.so", "qdxword.so"});
    folder = makeTempDir("special");
    database = folder / "crm.db";
    crmdb::createSampleDatabase(database);
    auto fake = std::make_unique<SpecialJobData>();
    data = fake.get();
    data->database = database;
    data->connection = crmdb::connectionStringFor(database);
    engine->SetJobData(std::move(fake));
    library = folder / "library";
    fs::create_directories(library);
    files = folder / "out";
    fs::create_directories(files);
    SetHostValues(engine.get(), {.userID = kUser, .libraryPath = wideFromPath(library)});
  }

  std::u16string Scalar(const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(database));
    return connection->Execute(sql)->field(0L).Value().toString();
  }

  // Contacts whose account has a manager with a USERINFO row.
  std::vector<Recipient> ManagedContacts(int count) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(database));
    auto rs = connection->Execute(
        u"SELECT A3.CONTACTID, A3.ACCOUNTID, A3.LASTNAME FROM CONTACT A3 INNER JOIN ACCOUNT A2 ON "
        u"A2.ACCOUNTID = A3.ACCOUNTID INNER JOIN USERINFO A1 ON A1.USERID = A2.ACCOUNTMANAGERID "
        u"ORDER BY A3.CONTACTID");
    std::vector<Recipient> found;
    for (; !rs->atEOF() && static_cast<int>(found.size()) < count; rs->MoveNext())
      found.push_back({utf16ToUtf8(rs->field(0L).Value().toString()),
                       utf16ToUtf8(rs->field(1L).Value().toString()), "",
                       utf16ToUtf8(rs->field(2L).Value().toString())});
    return found;
  }

  Variant NewDocument() {
    documentFile = makeTempDir("doc") / "job.qmd";
    Variant document = NewMergeDocument(documentFile);
    const LateBound info(LateBound(document).get(u"MailMergeInformation"));
    MakeLetterToFiles(info, folder / "attach", files);
    return document;
  }

  bool Run(Variant document) {
    for (const auto& entry : fs::directory_iterator(files)) fs::remove_all(entry.path());
    // Jobs within one second would share their folder and log.
    std::error_code ignored;
    fs::remove_all(pathFromWide(GetMailMergeTempPath(kUser)), ignored);
    VARIANT_BOOL result = VARIANT_TRUE;
    EXPECT_EQ(engine->Merge(&document, &result), S_OK);
    return result != VARIANT_FALSE;
  }

  // The merged documents as python-docx reads them, in file-name order.
  std::vector<std::string> Merged() {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(files)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> out;
    for (const fs::path& p : paths) out.push_back(ReadDocument(p));
    return out;
  }

  SpecialJobData* data = nullptr;
  fs::path folder, database, library, files, documentFile;
};

// ---- the rules ------------------------------------------------------------------------

TEST(SpecialFieldRules, OnlyOneSelectStatementPasses) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"SELECT NAME FROM PRODUCT", true},
      {u"  -- names\r\n select NAME FROM PRODUCT;  ", true},
      {u"/* x */SELECT ';DELETE FROM CONTACT' FROM PRODUCT", true},
      {u"SELECT \"a;b\" FROM PRODUCT", true},
      {u"DELETE FROM CONTACT", false},
      {u"SELECT 1; DELETE FROM CONTACT", false},
      {u"SELECT 1;;", false},
      {u"SELECTED FROM X", false},
      {u"SELECT * INTO COPY FROM CONTACT", false},
      {u"SELECT 'INTO', [into] FROM PRODUCT", true},
      {u"UPDATE CONTACT SET LASTNAME = 'x' -- SELECT", false},
      {u"", false},
  };
  for (const auto& [sql, expected] : cases)
    EXPECT_EQ(IsSingleSelectStatement(sql), expected) << utf16ToUtf8(sql);
}

TEST(SpecialFieldRules, LinksKeepSchemeAndHostAndEncodeTheRest) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"https://crm.example.com/a b?q=Ann Müller&x=1#top",
       u"https://crm.example.com/a%20b?q=Ann%20M%C3%BCller&x=1#top"},
      {u"mailto:ann@example.com", u"mailto:ann@example.com"},
      {u"http://host/100%25 done\"<x>", u"http://host/100%25%20done%22%3Cx%3E"},
      {u"https://host", u"https://host"},
  };
  for (const auto& [address, expected] : cases)
    EXPECT_EQ(utf16ToUtf8(EncodeHyperlinkAddress(address)), utf16ToUtf8(expected));
}

TEST(SpecialFieldRules, PathsAreInsideOnlyWhenTheyResolveThere) {
  const fs::path root = makeTempDir("inside");
  fs::create_directories(root / "lib" / "sub");
  fs::create_directories(root / "other");
  fs::create_directory_symlink(root / "other", root / "lib" / "link");
  EXPECT_TRUE(isPathInside(root / "lib", root / "lib" / "sub" / "a.png"));
  EXPECT_TRUE(isPathInside(root / "lib/", root / "lib" / "a.png"));
  EXPECT_FALSE(isPathInside(root / "lib", root / "lib" / ".." / "other" / "a.png"));
  EXPECT_FALSE(isPathInside(root / "lib", root / "lib" / "link" / "a.png"));
  EXPECT_FALSE(isPathInside(root / "lib", root / "library" / "a.png"));
  EXPECT_FALSE(isPathInside({}, root / "a.png"));
}

TEST(SpecialFieldRules, RatesAreFoundByHalvingInAnyLetterCase) {
  TOpportunityExchangeRates rates;
  EXPECT_EQ(rates.FindByOpportunityID("O1"), nullptr);
  for (const char* id : {"oC", "OA", "Ob", "Od", "OB"}) {
    TOpportunityExchangeRate& rate = rates.Add();
    rate.OpportunityID = id;
    rate.Code = id;
  }
  rates.Sort();
  for (const char* id : {"OA", "oa", "OB", "oc", "OD"})
    ASSERT_NE(rates.FindByOpportunityID(id), nullptr) << id;
  EXPECT_EQ(rates.FindByOpportunityID("OC")->Code, "oC");
  EXPECT_EQ(rates.FindByOpportunityID("OE"), nullptr);
  EXPECT_EQ(rates.FindByOpportunityID("O"), nullptr);
  rates.Clear();
  EXPECT_EQ(rates.Count(), 0);
}

// ---- whole jobs -------------------------------------------------------------------------

TEST_F(SpecialFieldsTest, EachFieldKindFillsItsPlaceholderInEveryMergedDocument) {
  data->recipients = ManagedContacts(2);
  ASSERT_EQ(data->recipients.size(), 2u);
  qdx::test::writeFile(library / "logo.png", kPng);
  const std::string logo = (library / "logo.png").string();
  {
    std::string hex;
    for (unsigned char c : kPng) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      hex += kHex[c >> 4];
      hex += kHex[c & 15];
    }
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(database));
    connection->Execute(utf8ToUtf16(
        "INSERT INTO PLUGINATTACHMENT (PLUGINATTACHID, PLUGINID, DATA) VALUES ('PICTURE00001', "
        "'PLUGIN000001', X'" +
        hex + "')"));
  }
  data->body = Body({
      FieldParagraph(
          SpecialCode("QDXSPECIAL_SQL", "Name",
                      {{"SQL", "SELECT LASTNAME FROM CONTACT WHERE CONTACTID = :ContactID"},
                       {"FormatAs", "4"},
                       {"SpecialFormat", "1"},
                       {"TextBefore", "Name: "},
                       {"HyperLinkAddress",
                        "https://crm.example.com/who?m=:QDXAccountManagerName&u=:QDXUserName"}})),
      FieldParagraph(SpecialCode(
          "QDXSPECIAL_SQL", "Bullets",
          {{"SQL", "SELECT TOP 2 NAME FROM PRODUCT ORDER BY NAME"}, {"FormatAs", "0"}})),
      FieldParagraph(SpecialCode(
          "QDXSPECIAL_SQL", "Numbers",
          {{"SQL", "SELECT NAME FROM PRODUCT WHERE NAME = 'Gizmo'"}, {"FormatAs", "2"}})),
      FieldParagraph(SpecialCode("QDXSPECIAL_SQL", "Table",
                                 {{"SQL", "SELECT TOP 3 NAME, ACTUALID FROM PRODUCT ORDER BY NAME"},
                                  {"FormatAs", "3"},
                                  {"TableFormat", "0"}})),
      FieldParagraph(
          SpecialCode("QDXSPECIAL_SQL", "Logo",
                      {{"SQL", "SELECT '" + logo + "' FROM PRODUCT WHERE NAME = 'Gizmo'"},
                       {"FormatAs", "1"},
                       {"ImageSource", "1"}})),
      FieldParagraph(SpecialCode("QDXSPECIAL_SQL", "Stored",
                                 {{"SQL",
                                   "SELECT DATA FROM PLUGINATTACHMENT WHERE PLUGINATTACHID = "
                                   "'PICTURE00001'"},
                                  {"FormatAs", "1"},
                                  {"ImageSource", "0"},
                                  {"ImageType", "3"}})),
      FieldParagraph(
          SpecialCode("QDXSPECIAL_SQL", "Nothing",
                      {{"SQL", "SELECT NAME FROM PRODUCT WHERE 1 = 0"}, {"FormatAs", "0"}}),
          "Empty:"),
      FieldParagraph(SpecialCode("QDXSPECIAL_CUSTOM", "Mine", {})),
      FieldParagraph(SpecialCode("QDXSPECIAL_EMAILOPTIONS", "Options", {})),
      FieldParagraph(SpecialCode("OUTLOOK_SIGNATURE", "Signature", {})),
  });
  host->answer = [this](DISPID id, enginew::IParams* bag) {
    if (id != enginew::kOnCustomFieldName) return S_OK;
    const FiredEvent& event = host->events.back();
    LateBound(event.args[1]).put(u"Text", Variant(u"Custom for " + event.args[2].toString()));
    SetParam(bag, u"Success", Variant(true));
    return S_OK;
  };
  Variant document = NewDocument();
  ComPtr<docw::IQDXDocument> doc;
  ASSERT_EQ(document.toDispatch()->QueryInterface(docw::IQDXDocument::iid, doc.putVoid()), S_OK);
  doc->AddEnclosure(3, Bstr(u"Brochure").get());
  doc->AddEnclosure(1, Bstr(u"Price list").get());
  ASSERT_TRUE(Run(document)) << utf16ToUtf8(Last().message);

  const std::string manager = utf16ToUtf8(
      Scalar(u"SELECT A1.USERNAME FROM USERINFO A1 INNER JOIN ACCOUNT A2 ON A1.USERID = "
             u"A2.ACCOUNTMANAGERID WHERE A2.ACCOUNTID = '" +
             utf8ToUtf16(data->recipients[0].accountID) + u"'"));
  const std::vector<std::string> merged = Merged();
  ASSERT_EQ(merged.size(), 2u);
  int seen = 0;
  for (const std::string& text : merged) {
    SCOPED_TRACE(text);
    const Recipient* r = nullptr;
    for (const Recipient& candidate : data->recipients)
      if (Has(text, "P Dear " + candidate.lastName + "\n")) r = &candidate;
    ASSERT_NE(r, nullptr);
    ++seen;
    std::string upper = r->lastName;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The special format upper-cases the text before the value as well.
    EXPECT_TRUE(Has(text, "P NAME: " + upper + "\n"));
    EXPECT_TRUE(Has(text, "P [list] Gadget\nP [list] Gizmo\n"));
    EXPECT_TRUE(Has(text, "P [list] Gizmo\n"));
    EXPECT_TRUE(Has(text, "P Empty:\n"));
    // The own format shades every even row, the last one included.
    EXPECT_TRUE(Has(text,
                    "TABLE 4 2\nROW [bold] NAME|ACTUALID\nROW [shaded] Gadget|SKU-1001\n"
                    "ROW Gizmo|SKU-1003\nROW [shaded] [bold] Installation|SKU-1006\n"));
    EXPECT_TRUE(Has(text, "PICTURES 2\n"));
    EXPECT_TRUE(Has(text, "P Custom for " + r->accountID + "\n"));
    EXPECT_TRUE(Has(text, "P (enc)\nP (3) Brochure\nP (1) Price list\n"));
    EXPECT_FALSE(Has(text, "Signature"));
    EXPECT_TRUE(Has(text, "LINK https://crm.example.com/who?m="));
    EXPECT_TRUE(Has(text, "PLACEHOLDER False\n"));
    if (r == &data->recipients[0]) {
      std::string encoded;
      for (char c : manager) encoded += c == ' ' ? std::string("%20") : std::string(1, c);
      EXPECT_TRUE(Has(text, "?m=" + encoded + "&u=")) << manager;
    }
  }
  EXPECT_EQ(seen, 2);
  // The stored pictures went through files that are gone again.
  for (const auto& entry :
       fs::recursive_directory_iterator(pathFromWide(GetMailMergeTempPath(kUser))))
    EXPECT_NE(entry.path().extension(), ".png") << entry.path();
}

TEST_F(SpecialFieldsTest, ContactAndLeadMergesBindTheirOwnIdsAndLeaveTheTextAlone) {
  data->recipients = ManagedContacts(1);
  // A hostile id stays a value: were it spliced into the text it would match all.
  data->recipients.push_back({"X' OR '1'='1", data->recipients[0].accountID, "", "Hostile"});
  data->body = Body({FieldParagraph(
      SpecialCode("QDXSPECIAL_SQL", "Count",
                  {{"SQL", "SELECT COUNT(*) FROM CONTACT WHERE CONTACTID = :contactid"},
                   {"FormatAs", "4"},
                   {"TextBefore", "Count: "}}))});
  for (const char16_t* table : {u"CONTACT", u"LEAD"}) {
    SCOPED_TRACE(utf16ToUtf8(table));
    data->mainTable = table;
    ASSERT_TRUE(Run(NewDocument())) << utf16ToUtf8(Last().message);
    const std::vector<std::string> merged = Merged();
    ASSERT_EQ(merged.size(), 2u);
    int ones = 0, zeros = 0;
    for (const std::string& text : merged) {
      ones += Has(text, "P Count: 1\n");
      zeros += Has(text, "P Count: 0\n");
    }
    // CONTACT: the real contact counts 1, the hostile id 0; LEAD: :ContactID is ''
    // and the contact id is no lead id, so both count 0.
    EXPECT_EQ(ones, table == std::u16string(u"CONTACT") ? 1 : 0);
    EXPECT_EQ(ones + zeros, 2);
  }
}

TEST_F(SpecialFieldsTest, ProductTablesInBaseAndOpportunityCurrencyOnOneEngine) {
  // An opportunity in euros with several products, and one of its contacts.
  const std::u16string opportunity = Scalar(
      u"SELECT O.OPPORTUNITYID FROM OPPORTUNITY O WHERE O.EXCHANGERATECODE = 'EUR' AND "
      u"(SELECT COUNT(*) FROM OPPORTUNITY_PRODUCT P WHERE P.OPPORTUNITYID = O.OPPORTUNITYID) > 1 "
      u"ORDER BY O.OPPORTUNITYID");
  const std::u16string products = Scalar(
      u"SELECT COUNT(*) FROM OPPORTUNITY_PRODUCT WHERE OPPORTUNITYID = '" + opportunity + u"'");
  const std::u16string contact = Scalar(
      u"SELECT CONTACTID FROM OPPORTUNITY_CONTACT WHERE OPPORTUNITYID = '" + opportunity + u"'");
  const int n = std::stoi(utf16ToUtf8(products));
  ASSERT_GT(n, 1);
  data->recipients = {{utf16ToUtf8(contact), "", utf16ToUtf8(opportunity), "Buyer"}};
  data->opportunityMerge = true;
  data->ratesOpportunity = utf16ToUtf8(opportunity);
  data->body = Body({FieldParagraph(
      SpecialCode("QDXSPECIAL_OPPPRODUCTTABLE", "Products", {{"SumText", "Total"}}))});

  // Base currency: seven columns, the sum in the user's currency, no conversion line.
  ASSERT_TRUE(Run(NewDocument())) << utf16ToUtf8(Last().message);
  std::vector<std::string> merged = Merged();
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_TRUE(Has(merged[0], "TABLE " + std::to_string(n + 2) + " 7\n")) << merged[0];
  EXPECT_TRUE(Has(merged[0], "ROW [shaded] 1|")) << merged[0];
  EXPECT_TRUE(Has(merged[0], "ROW [bold] |||||Total|$")) << merged[0];
  EXPECT_FALSE(Has(merged[0], "Conversion rate")) << merged[0];
  EXPECT_TRUE(Has(merged[0], "PLACEHOLDER False\n")) << merged[0];

  // Multi-currency: eight columns and the conversion line, whether the document alone
  // asks for it or the host sets it on the engine.
  const auto expectConverted = [&] {
    merged = Merged();
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_TRUE(Has(merged[0], "TABLE " + std::to_string(n + 2) + " 8\n")) << merged[0];
    EXPECT_TRUE(Has(merged[0], "||||||Total|")) << merged[0];
    EXPECT_TRUE(Has(merged[0], "P *Conversion rate is 0.92 EUR = 1.00 USD\n")) << merged[0];
  };
  Variant document = NewDocument();
  const LateBound info(LateBound(document).get(u"MailMergeInformation"));
  info.put(u"MultiCurrency", Variant(true));
  info.put(u"BaseCurrencySymbol", Variant(u"USD"));
  ASSERT_TRUE(Run(document)) << utf16ToUtf8(Last().message);
  expectConverted();

  engine->put_MultiCurrency(VARIANT_TRUE);
  engine->put_BaseCurrencySymbol(Bstr(u"USD").get());
  ASSERT_TRUE(Run(NewDocument())) << utf16ToUtf8(Last().message);
  expectConverted();

  // A third job that loads another opportunity's rate finds none for this one: the
  // rates of the job before are gone.
  data->ratesOpportunity = "NOSUCHOPP001";
  EXPECT_FALSE(Run(NewDocument()));
  const auto [code, wide] = Last();
  const std::string message = utf16ToUtf8(wide);
  EXPECT_EQ(code, 577);
  EXPECT_EQ(message, "The exchange rate information could not be found for the Opportunity \"" +
                         utf16ToUtf8(opportunity) + "\".");
}

// The greeting, an opportunity product table and an SQL table in one paragraph:
// each table splits the paragraph, so all three are kept, in their order.
TEST_F(SpecialFieldsTest, TwoTableFieldsInTheGreetingsParagraphKeepItAndEachOther) {
  const std::u16string opportunity = Scalar(
      u"SELECT O.OPPORTUNITYID FROM OPPORTUNITY O WHERE (SELECT COUNT(*) FROM "
      u"OPPORTUNITY_PRODUCT P WHERE P.OPPORTUNITYID = O.OPPORTUNITYID) > 1 ORDER BY "
      u"O.OPPORTUNITYID");
  const int products = std::stoi(utf16ToUtf8(Scalar(
      u"SELECT COUNT(*) FROM OPPORTUNITY_PRODUCT WHERE OPPORTUNITYID = '" + opportunity + u"'")));
  const std::u16string contact = Scalar(
      u"SELECT CONTACTID FROM OPPORTUNITY_CONTACT WHERE OPPORTUNITYID = '" + opportunity + u"'");
  data->recipients = {{utf16ToUtf8(contact), "", utf16ToUtf8(opportunity), "Buyer"}};
  data->opportunityMerge = true;
  data->mainTable = u"OPPORTUNITY";
  // The runs of each field's paragraph, without the paragraph around them.
  const auto runsOf = [](const std::string& paragraph) {
    return paragraph.substr(5, paragraph.size() - 11);
  };
  data->body =
      "<w:p><w:r><w:t xml:space=\"preserve\">Dear </w:t></w:r><w:fldSimple w:instr=\" "
      "MERGEFIELD LASTNAME \"><w:r><w:t>\xC2\xABLASTNAME\xC2\xBB</w:t></w:r></w:fldSimple>" +
      runsOf(FieldParagraph(
          SpecialCode("QDXSPECIAL_OPPPRODUCTTABLE", "Products", {{"SumText", "Total"}}))) +
      runsOf(FieldParagraph(
          SpecialCode("QDXSPECIAL_SQL", "Table",
                      {{"SQL", "SELECT TOP 3 NAME, ACTUALID FROM PRODUCT ORDER BY NAME"},
                       {"FormatAs", "3"}}))) +
      "</w:p><w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>";
  ASSERT_TRUE(Run(NewDocument())) << utf16ToUtf8(Last().message);
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(files)) paths.push_back(entry.path());
  ASSERT_EQ(paths.size(), 1u);
  const std::string order = ReadBodyOrder(paths[0]);
  EXPECT_EQ(order,
            "P Dear Buyer\nTABLE " + std::to_string(products + 2) + " 7\nP \nTABLE 4 2\nP \n")
      << order;
  EXPECT_TRUE(Has(Merged()[0], "PLACEHOLDER False\n"));
}

TEST_F(SpecialFieldsTest, RefusedFieldsFailTheJobWithTheirCodes) {
  data->recipients = ManagedContacts(1);
  const std::u16string before = Scalar(u"SELECT COUNT(*) FROM CONTACT");
  fs::create_directories(folder / "elsewhere");
  qdx::test::writeFile(folder / "elsewhere" / "secret.png", kPng);
  fs::create_directory_symlink(folder / "elsewhere", library / "link");
  struct Case {
    const char* what;
    std::string code;
    int error;
    std::string message;
  };
  const Case cases[] = {
      {"a statement that is not a SELECT",
       SpecialCode("QDXSPECIAL_SQL", "Wipe", {{"SQL", "DELETE FROM CONTACT"}}), 576,
       "There was an error processing the \"Wipe\" SQL merge field. Only a single SELECT "
       "statement can be run by a SQL merge field."},
      {"a second statement",
       SpecialCode("QDXSPECIAL_SQL", "Two",
                   {{"SQL", "SELECT 1 FROM PRODUCT; DELETE FROM CONTACT"}}),
       576, "There was an error processing the \"Two\" SQL merge field. Only a single SELECT"},
      {"a picture outside the allowed folders",
       SpecialCode("QDXSPECIAL_SQL", "Pic",
                   {{"SQL", "SELECT '" + (library / "link" / "secret.png").string() +
                                "' FROM PRODUCT WHERE NAME = 'Gizmo'"},
                    {"FormatAs", "1"},
                    {"ImageSource", "1"}}),
       576, "There was an error processing the \"Pic\" SQL merge field. The image \""},
      {"a picture column that is no blob",
       SpecialCode("QDXSPECIAL_SQL", "Blob",
                   {{"SQL", "SELECT NAME FROM PRODUCT"}, {"FormatAs", "1"}, {"ImageSource", "0"}}),
       576,
       "There was an error processing the \"Blob\" SQL merge field. The \"NAME\" database field "
       "was not a blob."},
      {"an unanswered custom field", SpecialCode("QDXSPECIAL_CUSTOM", "Mine", {}), 575,
       "There was an error processing the \"Mine\" QDXSPECIAL_CUSTOM field. This field must be "
       "processed by a customized script in the Quendrel client. Please report this error to your "
       "Quendrel administrator: "},
      {"a product table outside an opportunity merge",
       SpecialCode("QDXSPECIAL_OPPPRODUCTTABLE", "Products", {}), 575,
       "The template \"Letter\" contains a QDXSPECIAL_OPPPRODUCTTABLE field, which can only be "
       "used for Opportunity merges."},
      {"an account manager the account lacks",
       SpecialCode("QDXSPECIAL_SQL", "Mgr",
                   {{"SQL", "SELECT 1 FROM PRODUCT WHERE PRODUCTID = :AccountManagerID"}}),
       539, "Unable to locate the account manager info for AccountID \"NOACCOUNT001\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    data->recipients[0].accountID =
        c.error == 539 ? "NOACCOUNT001" : ManagedContacts(1)[0].accountID;
    data->body = Body({FieldParagraph(c.code)});
    EXPECT_FALSE(Run(NewDocument()));
    const auto [code, wide] = Last();
    const std::string message = utf16ToUtf8(wide);
    EXPECT_EQ(code, c.error);
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
  }
  EXPECT_EQ(Scalar(u"SELECT COUNT(*) FROM CONTACT"), before);
}

// Combined documents: each placeholder of a block gets its own recipient's values,
// in data-source order.
TEST_F(SpecialFieldsTest, CombinedDocumentsFillEachRecipientsPlaceholderInOrder) {
  RegKey key = RegKey::createOrThrow(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge");
  key.writeDword(u"CombineOutputToFile", 1);
  key.writeDword(u"ContactsPerDocument", 2);
  data->recipients = ManagedContacts(3);
  ASSERT_EQ(data->recipients.size(), 3u);
  data->body = Body({FieldParagraph(
      SpecialCode("QDXSPECIAL_SQL", "Name",
                  {{"SQL", "SELECT LASTNAME FROM CONTACT WHERE CONTACTID = :ContactID"},
                   {"TextBefore", "Name: "}}))});
  const bool merged = Run(NewDocument());
  key.deleteValue(u"CombineOutputToFile");
  key.deleteValue(u"ContactsPerDocument");
  ASSERT_TRUE(merged) << utf16ToUtf8(Last().message);
  std::string all;
  for (const std::string& text : Merged()) all += text;
  const auto& r = data->recipients;
  EXPECT_TRUE(Has(all, "P Dear " + r[0].lastName + "\nP Name: " + r[0].lastName + "\n")) << all;
  EXPECT_TRUE(Has(all, "P Dear " + r[1].lastName + "\nP Name: " + r[1].lastName + "\n")) << all;
  EXPECT_TRUE(Has(all, "P Dear " + r[2].lastName + "\nP Name: " + r[2].lastName + "\n")) << all;
}

// Over the HTTP transport the recipient values travel bound as well.
TEST_F(SpecialFieldsTest, TheWebTransportBindsTheValuesToo) {
  RegisterTransferClasses();
  RegisterDataBinderClasses();
  qdx::test::WebServerProcess server;
  server.start(crmdb::connectionStringFor(database), "gzip");
  data->transport = transHTTP;
  data->connection = server.url();
  engine->put_TransportType(enginew::transHTTP);
  data->recipients = ManagedContacts(1);
  data->body = Body({FieldParagraph(
      SpecialCode("QDXSPECIAL_SQL", "Name",
                  {{"SQL", "SELECT LASTNAME FROM CONTACT WHERE CONTACTID = :ContactID"},
                   {"TextBefore", "Name: "}}))});
  ASSERT_TRUE(Run(NewDocument())) << utf16ToUtf8(Last().message);
  const std::vector<std::string> merged = Merged();
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_TRUE(Has(merged[0], "P Name: " + data->recipients[0].lastName + "\n")) << merged[0];
  server.stop();
}

// A template set up as a user does: an opportunity-product table and an SQL table put
// in through the template editor's commands and configured in the merge-field editor
// and its column and SQL editors, saved by Word, then merged for an opportunity.
TEST_F(SpecialFieldsTest, FieldsSetUpInTheFieldEditorMergeForAnOpportunity) {
  static int argc = 1;
  static char name[] = "engine_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  const std::u16string opportunity = Scalar(
      u"SELECT O.OPPORTUNITYID FROM OPPORTUNITY O WHERE (SELECT COUNT(*) FROM "
      u"OPPORTUNITY_PRODUCT P WHERE P.OPPORTUNITYID = O.OPPORTUNITYID) > 1 ORDER BY "
      u"O.OPPORTUNITYID");
  const int products = std::stoi(utf16ToUtf8(Scalar(
      u"SELECT COUNT(*) FROM OPPORTUNITY_PRODUCT WHERE OPPORTUNITYID = '" + opportunity + u"'")));
  const std::u16string contact = Scalar(
      u"SELECT CONTACTID FROM OPPORTUNITY_CONTACT WHERE OPPORTUNITYID = '" + opportunity + u"'");

  const fs::path file = folder / "Opportunity Letter.dot";
  word::test::writePackage(file, Body({}));
  {
    prompt_script::force(true);
    QWidget owner;
    TFormFieldEditor* editor = nullptr;
    const LateBound word(createInstanceByName(u"Word.Application").query<IDispatch>());
    const Variant document = word.object(u"Documents").call(u"Open", {Variant(wideFromPath(file))});
    const LateBound doc(document);
    // Each table on a paragraph of its own at the end, as a user puts it.
    const auto caretAtEnd = [&] {
      LateBound(doc.call(u"Range")).call(u"InsertParagraphAfter");
      const int end = LateBound(doc.call(u"Range")).get(u"End").toInt32();
      LateBound(doc.call(u"Range", {Variant(end - 1), Variant(end - 1)})).call(u"Select");
    };
    const auto workNext = [](std::function<int(QWidget&)> work) {
      PromptAnswer answer(IDOK);
      answer.workForm = std::move(work);
      prompt_script::pushAnswer(std::move(answer));
    };
    const auto press = [](QWidget& form, const char* button) {
      form.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    };

    caretAtEnd();
    workNext([&](QWidget& form) {
      form.findChild<QLineEdit*>(QStringLiteral("edtOppSumText"))->setText(QStringLiteral("Sum"));
      // The standard columns: the product column renamed.
      workNext([](QWidget& columns) {
        auto& editorOfColumns = static_cast<TFormColumnEditor&>(columns);
        editorOfColumns.Columns.GetItem(1).Caption = u"Item";
        editorOfColumns.Modified = true;
        return static_cast<int>(QDialog::Accepted);
      });
      press(form, "btnOppColumns");
      press(form, "btnOK");
      return static_cast<int>(QDialog::Accepted);
    });
    RunFieldEditorCommand(document.toDispatch(), &owner, editor, u"OPPORTUNITY",
                          TSpecialField::OppProductTable);

    caretAtEnd();
    workNext([&](QWidget& form) {
      form.findChild<QLineEdit*>(QStringLiteral("edtSqlIdentifier"))
          ->setText(QStringLiteral("Product Codes"));
      // Over two lines: the line break is stored as a mark in the field's code and
      // must come back from the saved template, or the words either side run together.
      workNext([](QWidget& sql) {
        sql.findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral(
            "SELECT P.NAME, P.ACTUALID\nFROM OPPORTUNITY_PRODUCT O INNER JOIN PRODUCT P ON "
            "P.PRODUCTID = O.PRODUCTID WHERE O.OPPORTUNITYID = :OpportunityID ORDER BY P.NAME"));
        return static_cast<int>(QDialog::Accepted);
      });
      form.findChild<TButtonEdit*>(QStringLiteral("edtSql"))->Button()->click();
      workNext([](QWidget& columns) {
        auto& editorOfColumns = static_cast<TFormColumnEditor&>(columns);
        editorOfColumns.AddColumnClick();
        editorOfColumns.AddColumnClick();
        editorOfColumns.Columns.GetItem(0).Caption = u"Product";
        editorOfColumns.Columns.GetItem(1).Caption = u"Code";
        return static_cast<int>(QDialog::Accepted);
      });
      press(form, "btnSqlColumns");
      press(form, "btnOK");
      return static_cast<int>(QDialog::Accepted);
    });
    RunFieldEditorCommand(document.toDispatch(), &owner, editor, u"OPPORTUNITY",
                          TSpecialField::SqlTable);
    for (const Prompt& p : prompt_script::recorded())
      EXPECT_NE(p.kind, PromptKind::MessageBox) << utf16ToUtf8(p.text);
    doc.call(u"Save");
    doc.call(u"Close");
    word.call(u"Quit");
    prompt_script::force(false);
  }

  data->templateFile = file;
  data->recipients = {{utf16ToUtf8(contact), "", utf16ToUtf8(opportunity), "Buyer"}};
  data->opportunityMerge = true;
  data->mainTable = u"OPPORTUNITY";
  ASSERT_TRUE(Run(NewDocument())) << utf16ToUtf8(Last().message);
  const std::vector<std::string> merged = Merged();
  ASSERT_EQ(merged.size(), 1u);
  // The product table with the renamed column and the sum caption, and the SQL table
  // with one row per product under the configured captions.
  EXPECT_TRUE(Has(merged[0], "TABLE " + std::to_string(products + 2) + " 7\n")) << merged[0];
  EXPECT_TRUE(Has(merged[0], "|Item|Base Price|")) << merged[0];
  EXPECT_TRUE(Has(merged[0], "|Sum|")) << merged[0];
  EXPECT_TRUE(Has(merged[0], "TABLE " + std::to_string(products + 1) + " 2\n")) << merged[0];
  EXPECT_TRUE(Has(merged[0], "Product|Code\n")) << merged[0];
  EXPECT_TRUE(Has(merged[0], "PLACEHOLDER False\n")) << merged[0];
}

}  // namespace
}  // namespace qdx::engine::test
