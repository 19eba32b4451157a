// The Word stand-in as the merge engine meets it: registered with qdxregsvr,
// created as "Word.Application" through COM and driven only through IDispatch by
// name, with named arguments where the engine passes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"
#include "platform/win/shell_folders.h"
#include "platform/word/engine/word_error.h"
#include "tests/common/test_support.h"
#include "tests/platform/word/automation_fixture.h"
#include "tests/platform/word/word_fixture.h"

namespace qdx::word {
namespace {

using namespace qdx::word::test;

TEST_F(WordAutomation, RegistrationHasTheKeysInstallationChecksRead) {
  RegKey curVer = RegKey::openOrThrow(HKEY_CLASSES_ROOT, u"Word.Application\\CurVer");
  EXPECT_EQ(curVer.readString(u""), u"Word.Application.16");
  const auto clsid =
      RegKey::openOrThrow(HKEY_CLASSES_ROOT, u"Word.Application\\CLSID").readString(u"");
  ASSERT_TRUE(clsid);
  const auto local =
      RegKey::openOrThrow(HKEY_CLASSES_ROOT, u"CLSID\\" + *clsid + u"\\LocalServer32")
          .readString(u"");
  ASSERT_TRUE(local);
  const auto cut = local->find(u" /AUTOMATION");
  ASSERT_NE(cut, std::u16string::npos);
  EXPECT_TRUE(std::filesystem::exists(utf16ToUtf8(local->substr(0, cut))));
  EXPECT_EQ(RegKey::openOrThrow(HKEY_CLASSES_ROOT, u"Word.Application.16\\CLSID").readString(u""),
            clsid);
}

TEST_F(WordAutomation, ApplicationSettingsAndOptionsAreKeptAndReadBack) {
  EXPECT_EQ(word->prop(u"ActiveDocument").pdispVal, nullptr);
  word->set(u"DisplayAlerts", Variant(0));
  word->set(u"AutomationSecurity", Variant(3));
  word->set(u"Visible", Variant(false));
  EXPECT_EQ(word->prop(u"DisplayAlerts").toInt32(), 0);
  EXPECT_EQ(word->prop(u"AutomationSecurity").toInt32(), 3);
  word->obj(u"WordBasic")
      .call(u"FilePrintSetup", {},
            {{u"Printer", Variant(u"Office Laser")}, {u"DoNotSetAsSysDefault", Variant(1)}});
  EXPECT_EQ(word->prop(u"ActivePrinter").toString(), u"Office Laser");

  Late options = word->obj(u"Options");
  const char16_t* flags[] = {u"AllowFastSave",
                             u"BackgroundSave",
                             u"CheckGrammarAsYouType",
                             u"CheckGrammarWithSpelling",
                             u"CheckSpellingAsYouType",
                             u"CreateBackup",
                             u"SaveNormalPrompt",
                             u"SavePropertiesPrompt",
                             u"ShowReadabilityStatistics",
                             u"SuggestSpellingCorrections",
                             u"BackgroundOpen",
                             u"FormatScanning",
                             u"LocalNetworkFile",
                             u"PromptUpdateStyle",
                             u"ShowFormatError",
                             u"WarnBeforeSavingPrintingSendingMarkup",
                             u"PrintBackground"};
  for (const char16_t* name : flags) {
    const bool before = options.prop(name).toBool();
    options.set(name, Variant(!before));
    EXPECT_EQ(options.prop(name).toBool(), !before) << utf16ToUtf8(name);
  }
  options.set(u"DefaultOpenFormat", Variant(1));
  EXPECT_EQ(options.prop(u"DefaultOpenFormat").toInt32(), 1);
  try {
    word->obj(u"Selection");
    FAIL() << "a selection without a document";
  } catch (const AutomationFailure& f) {
    EXPECT_EQ(f.scode, err::kNoDocument);
  }
}

TEST_F(WordAutomation, BinaryWordFileIsRefusedWithAnAutomationError) {
  qdx::test::writeFile(dir / "old.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) +
                                            std::string(1024, '\0'));
  try {
    open(dir / "old.doc", 1);
    FAIL() << "opened a binary file";
  } catch (const AutomationFailure& f) {
    EXPECT_EQ(f.scode, err::kBadFormat);
    EXPECT_NE(f.description.find("this format"), std::string::npos) << f.description;
    EXPECT_NE(f.description.find("cannot be opened"), std::string::npos) << f.description;
  }
  EXPECT_EQ(word->obj(u"Documents").prop(u"Count").toInt32(), 0);
}

TEST_F(WordAutomation, TheEnginesMergeRoadPerRecipientAndCombined) {
  const auto templ = writeLetterTemplate(dir);
  const auto data = writeLetterData(dir);
  Late main = open(templ, 2);

  // Template field processing: walk the fields, rewrite the codes, update them.
  Late fields = main.obj(u"Fields");
  const int count = fields.prop(u"Count").toInt32();
  ASSERT_EQ(count, 4);
  for (int i = 1; i <= count; ++i) {
    Late field = fields.obj(u"Item", {Variant(i)});
    EXPECT_EQ(field.prop(u"Type").toInt32(), 59);
    Late code = field.obj(u"Code");
    const std::u16string text = code.prop(u"Text").toString();
    if (text.find(u"<QDXMergeField") != std::u16string::npos) {
      code.set(u"Text", Variant(text));
      field.call(u"Update");
    }
  }
  main.call(u"Save");

  Late mm = main.obj(u"MailMerge");
  const std::u16string connection =
      u"Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=" + u16(data) + u";Mode=Read;";
  mm.call(u"OpenDataSource", {},
          {{u"Name", Variant(u16(data))},
           {u"Format", Variant(0)},
           {u"ConfirmConversions", Variant(false)},
           {u"AddToRecentFiles", Variant(false)},
           {u"Connection", Variant(connection)},
           {u"SQLStatement", Variant(std::u16string(kMergeSql))}});
  Late ds = mm.obj(u"DataSource");
  EXPECT_EQ(ds.prop(u"RecordCount").toInt32(), 2);
  ds.set(u"ActiveRecord", Variant(-4));
  std::vector<std::string> texts;
  for (int i = 0; i < 2; ++i) {
    mm.set(u"SuppressBlankLines", Variant(true));
    mm.set(u"Destination", Variant(0));
    ds.set(u"FirstRecord", ds.prop(u"ActiveRecord"));
    ds.set(u"LastRecord", ds.prop(u"ActiveRecord"));
    mm.call(u"Execute", {}, {{u"Pause", Variant(true)}});
    Late merged = word->obj(u"ActiveDocument");
    const auto file = dir / ("{merged-" + std::to_string(i) + "}.doc");
    merged.call(u"SaveAs", {},
                {{u"FileName", Variant(u16(file))},
                 {u"FileFormat", Variant(0)},
                 {u"AddToRecentFiles", Variant(false)}});
    merged.call(u"Close", {}, {{u"SaveChanges", Variant(false)}});
    word->obj(u"Documents").obj(u"Item", {Variant(u"letter.dot")}).call(u"Activate");
    ds.set(u"ActiveRecord", Variant(-2));
    std::string text;
    ASSERT_TRUE(readWithPythonDocx(file, text)) << text;
    texts.push_back(text);
  }
  EXPECT_EQ(texts[0], "Dear Ann,\nName: Archer\nSuite 5\nCity: Boston\nRegards\nSECTIONS 1\n");
  EXPECT_EQ(
      texts[1],
      "Dear Zo\xC3\xAB,\nName: M\xC3\xBCller & <Sons>\nCity: K\xC3\xB6ln\nRegards\nSECTIONS 1\n");

  // Combined: both records in one document, then its text as an e-mail body.
  ds.set(u"FirstRecord", Variant(1));
  ds.set(u"LastRecord", Variant(2));
  mm.call(u"Execute", {Variant(true)});
  Late combined = word->obj(u"ActiveDocument");
  combined.call(u"SaveAs", {Variant(u16(dir / "combined.doc")), Variant(0)});
  combined.call(u"SaveAs", {},
                {{u"FileName", Variant(u16(dir / "combined.txt"))},
                 {u"FileFormat", Variant(2)},
                 {u"AddToRecentFiles", Variant(false)},
                 {u"Encoding", Variant(1200)},
                 {u"InsertLineBreaks", Variant(false)},
                 {u"AllowSubstitutions", Variant(false)},
                 {u"LineEnding", Variant(0)},
                 {u"AddBiDiMarks", Variant(true)}});
  combined.call(u"Close", {Variant(false)});
  std::string text;
  ASSERT_TRUE(readWithPythonDocx(dir / "combined.doc", text)) << text;
  EXPECT_EQ(
      text,
      "Dear Ann,\nName: Archer\nSuite 5\nCity: Boston\nRegards\n"
      "Dear Zo\xC3\xAB,\nName: M\xC3\xBCller & <Sons>\nCity: K\xC3\xB6ln\nRegards\nSECTIONS 2\n");
  const std::string bytes = qdx::test::readFile(dir / "combined.txt");
  EXPECT_EQ(bytes.substr(0, 22), std::string("\xFF\xFE"
                                             "D\0e\0a\0r\0 \0A\0n\0n\0,\0\r\0\n\0",
                                             22));

  // The template itself stays as it was, its field codes byte for byte.
  word->obj(u"Documents")
      .obj(u"Item", {Variant(u"letter.dot")})
      .call(u"Close", {}, {{u"SaveChanges", Variant(false)}});
  Late again = open(templ, 0);
  EXPECT_EQ(
      again.obj(u"Fields").obj(u"Item", {Variant(4)}).obj(u"Code").prop(u"Text").toString(),
      u"MERGEFIELD CONTACT_CITY <QDXMergeField name=\"CITY\" calculated=\"false\" formatType=\"0\" "
      u"formatString=\"\"><PreserveFormatting><![CDATA[ \\* MERGEFORMAT ]]></PreserveFormatting>"
      u"</QDXMergeField>");
}

TEST_F(WordAutomation, SelectionFindReplacesAPlaceholderAndStaysWhereItWas) {
  Late doc = Late(word->obj(u"Documents").call(u"Add"));
  Late selection = word->obj(u"Selection");
  selection.call(u"InsertAfter", {Variant(u"Total: $QDXSPECIAL_BEGIN$1$QDXSPECIAL_END$ due")});
  doc.call(u"GoTo", {}, {{u"What", Variant(-1)}, {u"Name", Variant(u"\\StartOfDoc")}});
  selection.call(u"Collapse");
  Late find = selection.obj(u"Find");
  find.call(u"ClearFormatting");
  const Variant found = find.call(u"Execute", {},
                                  {{u"FindText", Variant(u"$QDXSPECIAL_BEGIN$1$QDXSPECIAL_END$")},
                                   {u"Forward", Variant(true)},
                                   {u"Wrap", Variant(1)},
                                   {u"ReplaceWith", Variant(u"")},
                                   {u"Replace", Variant(1)}});
  EXPECT_TRUE(found.toBool());
  EXPECT_TRUE(find.prop(u"Found").toBool());
  Late where = selection.obj(u"Range");
  EXPECT_EQ(where.prop(u"Start").toInt32(), 7);
  EXPECT_EQ(where.prop(u"End").toInt32(), 7);
  where.call(u"InsertAfter", {Variant(u"12.50")});
  where.call(u"InsertParagraphAfter");
  doc.obj(u"Characters").obj(u"Last").call(u"InsertAfter", {Variant(u"End")});
  EXPECT_EQ(doc.call(u"Range").toDispatch() != nullptr, true);
  EXPECT_EQ(Late(doc.call(u"Range")).prop(u"Text").toString(), u"Total: 12.50\r dueEnd\r");
  EXPECT_FALSE(find.call(u"Execute", {Variant(u"nowhere")}).toBool());
  try {
    doc.obj(u"Fields").call(u"Item", {Variant(1)});
    FAIL() << "a field that does not exist";
  } catch (const AutomationFailure& f) {
    EXPECT_EQ(f.scode, err::kNoSuchMember);
    EXPECT_FALSE(f.description.empty());
  }
}

TEST_F(WordAutomation, FieldSelectedThenTypedOverIsReplaced) {
  const auto templ = writeLetterTemplate(dir);
  Late doc = open(templ, 0);
  doc.obj(u"Fields").obj(u"Item", {Variant(2)}).call(u"Select");
  word->obj(u"Selection").set(u"Text", Variant(u"Smith"));
  EXPECT_EQ(doc.obj(u"Fields").prop(u"Count").toInt32(), 3);
  const std::u16string text = Late(doc.call(u"Range")).prop(u"Text").toString();
  EXPECT_NE(text.find(u"Name: Smith\r"), std::u16string::npos);
  doc.obj(u"Fields").obj(u"Item", {Variant(1)}).call(u"Delete");
  EXPECT_EQ(Late(doc.call(u"Range")).prop(u"Text").toString().substr(0, 7), u"Dear ,\r");
}

TEST_F(WordAutomation, CustomPropertiesAndProtectionThroughTheDocument) {
  const auto templ = writeLetterTemplate(dir);
  Late doc = open(templ, 0);
  Late props = doc.obj(u"CustomDocumentProperties");
  ASSERT_EQ(props.prop(u"Count").toInt32(), 2);
  Late first = props.obj(u"Item", {Variant(1)});
  EXPECT_EQ(first.prop(u"Name").toString(), u"QDXSubject");
  EXPECT_EQ(first.prop(u"Value").toString(), u"Your order & more");
  EXPECT_EQ(props.obj(u"Item", {Variant(u"QDXEmailFormat")}).prop(u"Value").toInt32(), 1);
  first.set(u"Value", Variant(u"Changed"));
  doc.call(u"Protect", {Variant(1)});
  doc.call(u"SaveAs", {Variant(u16(dir / "preview.doc")), Variant(0)});
  doc.call(u"Close", {Variant(false)});
  Late again = open(dir / "preview.doc", 1);
  EXPECT_EQ(
      again.obj(u"CustomDocumentProperties").obj(u"Item", {Variant(1)}).prop(u"Value").toString(),
      u"Changed");
  EXPECT_EQ(again.prop(u"ProtectionType").toInt32(), 1);
  std::string text;
  EXPECT_TRUE(readWithPythonDocx(dir / "preview.doc", text)) << text;
}

// What a caller kept of a document that was then closed, or of a Word that quit,
// fails with an automation error, changes nothing and never brings the document
// back into Documents.
TEST_F(WordAutomation, ObjectsKeptPastCloseOrQuitFailCleanly) {
  const auto templ = writeLetterTemplate(dir);
  const auto data = writeLetterData(dir);
  for (const bool byQuit : {false, true}) {
    SCOPED_TRACE(byQuit ? "after Quit" : "after Close");
    if (byQuit) word.emplace(createInstanceByName(u"Word.Application").query<IDispatch>());
    Late doc = open(templ, 0);
    Late fields = doc.obj(u"Fields");
    Late field = fields.obj(u"Item", {Variant(1)});
    Late code = field.obj(u"Code");
    Late mm = doc.obj(u"MailMerge");
    mm.call(u"OpenDataSource", {},
            {{u"Name", Variant(u16(data))}, {u"SQLStatement", Variant(std::u16string(kMergeSql))}});
    Late ds = mm.obj(u"DataSource");
    Late chars = doc.obj(u"Characters");
    Late props = doc.obj(u"CustomDocumentProperties");
    Late prop = props.obj(u"Item", {Variant(1)});
    if (byQuit)
      word->call(u"Quit", {}, {{u"SaveChanges", Variant(false)}});
    else
      doc.call(u"Close", {}, {{u"SaveChanges", Variant(false)}});

    const std::vector<std::pair<const char*, std::function<void()>>> calls{
        {"Fields.Count", [&] { fields.prop(u"Count"); }},
        {"Fields.Item", [&] { fields.call(u"Item", {Variant(1)}); }},
        {"Field.Type", [&] { field.prop(u"Type"); }},
        {"Field.Code", [&] { field.prop(u"Code"); }},
        {"Field.Select", [&] { field.call(u"Select"); }},
        {"Field.Update", [&] { field.call(u"Update"); }},
        {"Field.Delete", [&] { field.call(u"Delete"); }},
        {"Code.Text", [&] { code.prop(u"Text"); }},
        {"Code.Text=", [&] { code.set(u"Text", Variant(u"MERGEFIELD X")); }},
        {"MailMerge.OpenDataSource", [&] { mm.call(u"OpenDataSource", {Variant(u16(data))}); }},
        {"MailMerge.SuppressBlankLines=", [&] { mm.set(u"SuppressBlankLines", Variant(false)); }},
        {"MailMerge.Destination=", [&] { mm.set(u"Destination", Variant(0)); }},
        {"MailMerge.DataSource", [&] { mm.prop(u"DataSource"); }},
        {"DataSource.RecordCount", [&] { ds.prop(u"RecordCount"); }},
        {"DataSource.ActiveRecord=", [&] { ds.set(u"ActiveRecord", Variant(-4)); }},
        {"DataSource.FirstRecord=", [&] { ds.set(u"FirstRecord", Variant(1)); }},
        {"Characters.Count", [&] { chars.prop(u"Count"); }},
        {"Characters.Last", [&] { chars.prop(u"Last"); }},
        {"CustomDocumentProperties.Count", [&] { props.prop(u"Count"); }},
        {"CustomDocumentProperties.Item", [&] { props.call(u"Item", {Variant(1)}); }},
        {"DocumentProperty.Value", [&] { prop.prop(u"Value"); }},
        {"DocumentProperty.Value=", [&] { prop.set(u"Value", Variant(u"Changed")); }},
        {"DocumentProperty.Name", [&] { prop.prop(u"Name"); }},
    };
    for (const auto& [what, call] : calls) {
      try {
        call();
        ADD_FAILURE() << what << " succeeded on a document no longer open";
      } catch (const AutomationFailure& f) {
        EXPECT_EQ(f.scode, byQuit ? static_cast<HRESULT>(0x80010108) : err::kNoSuchMember) << what;
        EXPECT_FALSE(f.description.empty()) << what;
      }
    }
    if (!byQuit) {
      EXPECT_EQ(word->obj(u"Documents").prop(u"Count").toInt32(), 0);
      EXPECT_EQ(word->prop(u"ActiveDocument").pdispVal, nullptr);
      // The file on disk was not touched through the stale objects.
      Late again = open(templ, 0);
      EXPECT_EQ(again.obj(u"Fields").prop(u"Count").toInt32(), 4);
      again.call(u"Close", {Variant(false)});
    }
  }
}

// After Quit the application and what was taken from it answer as a Word that
// has gone away: no option or printer change is reported as done.
TEST_F(WordAutomation, ApplicationMembersFailAfterQuit) {
  Late options = word->obj(u"Options");
  Late basic = word->obj(u"WordBasic");
  word->call(u"Quit", {Variant(0)});
  const std::vector<std::pair<const char*, std::function<void()>>> calls{
      {"Options", [&] { word->prop(u"Options"); }},
      {"WordBasic", [&] { word->prop(u"WordBasic"); }},
      {"DisplayAlerts", [&] { word->prop(u"DisplayAlerts"); }},
      {"DisplayAlerts=", [&] { word->set(u"DisplayAlerts", Variant(0)); }},
      {"Visible=", [&] { word->set(u"Visible", Variant(false)); }},
      {"AutomationSecurity=", [&] { word->set(u"AutomationSecurity", Variant(3)); }},
      {"ActivePrinter=", [&] { word->set(u"ActivePrinter", Variant(u"Office Laser")); }},
      {"Options.PrintBackground", [&] { options.prop(u"PrintBackground"); }},
      {"Options.PrintBackground=", [&] { options.set(u"PrintBackground", Variant(false)); }},
      {"WordBasic.FilePrintSetup",
       [&] {
         basic.call(u"FilePrintSetup", {Variant(u"Office Laser"), Variant(1)});
       }},
  };
  for (const auto& [what, call] : calls) {
    try {
      call();
      ADD_FAILURE() << what << " succeeded after Quit";
    } catch (const AutomationFailure& f) {
      EXPECT_EQ(f.scode, static_cast<HRESULT>(0x80010108)) << what;
      EXPECT_FALSE(f.description.empty()) << what;
    }
  }
}

// Each failing call is an automation error with Word's code and a description;
// collections count from 1 and refuse 0 and Count + 1.
TEST_F(WordAutomation, FailingCallsGiveWordsErrorCodes) {
  const auto templ = writeLetterTemplate(dir);
  Late doc = open(templ, 0);
  Late mm = doc.obj(u"MailMerge");
  Late docs = word->obj(u"Documents");
  const std::vector<std::tuple<const char*, HRESULT, std::function<void()>>> calls{
      {"Open of a folder", err::kFileNotFound, [&] { open(dir, 0); }},
      {"Open of a missing file", err::kFileNotFound, [&] { open(dir / "none.doc", 0); }},
      {"Execute without a data source", err::kNotAvailable,
       [&] { mm.call(u"Execute", {Variant(true)}); }},
      {"Fields.Item(0)", err::kNoSuchMember,
       [&] { doc.obj(u"Fields").call(u"Item", {Variant(0)}); }},
      {"Fields.Item(Count + 1)", err::kNoSuchMember,
       [&] { doc.obj(u"Fields").call(u"Item", {Variant(5)}); }},
      {"Fields.Item()", DISP_E_PARAMNOTOPTIONAL, [&] { doc.obj(u"Fields").call(u"Item"); }},
      {"Documents.Item(0)", err::kNoSuchMember, [&] { docs.call(u"Item", {Variant(0)}); }},
      {"Documents.Item(Count + 1)", err::kNoSuchMember, [&] { docs.call(u"Item", {Variant(2)}); }},
      {"CustomDocumentProperties.Item(Count + 1)", err::kNoSuchMember,
       [&] { doc.obj(u"CustomDocumentProperties").call(u"Item", {Variant(3)}); }},
      {"FirstRecord as text", DISP_E_TYPEMISMATCH,
       [&] { mm.obj(u"DataSource").set(u"FirstRecord", Variant(u"x")); }},
  };
  for (const auto& [what, code, call] : calls) {
    try {
      call();
      ADD_FAILURE() << what << " succeeded";
    } catch (const AutomationFailure& f) {
      EXPECT_EQ(f.scode, code) << what << ": " << f.description;
      EXPECT_FALSE(f.description.empty()) << what;
    }
  }
  EXPECT_EQ(docs.prop(u"Count").toInt32(), 1);
  EXPECT_EQ(doc.obj(u"Fields").obj(u"Item", {Variant(4)}).prop(u"Type").toInt32(), 59);
}

// Replace all inside a range stays inside it; from a collapsed selection it runs
// on to the end of the document.
TEST_F(WordAutomation, ReplaceAllKeepsToItsScope) {
  Late doc = Late(word->obj(u"Documents").call(u"Add"));
  word->obj(u"Selection").call(u"InsertAfter", {Variant(u"ab ab ab ab")});
  const struct {
    int start, end;
    const char16_t* with;
    const char16_t* expected;
  } cases[] = {
      {3, 8, u"xyz", u"ab xyz xyz ab\r"},  // grows
      {3, 8, u"", u"ab   ab\r"},           // shrinks
      {0, 0, u"c", u"c c c c\r"},          // collapsed: to the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.expected));
    Late(doc.call(u"Range")).set(u"Text", Variant(u"ab ab ab ab"));
    Late range = Late(doc.call(u"Range", {Variant(c.start), Variant(c.end)}));
    EXPECT_TRUE(range.obj(u"Find")
                    .call(u"Execute", {},
                          {{u"FindText", Variant(u"ab")},
                           {u"ReplaceWith", Variant(c.with)},
                           {u"Replace", Variant(2)}})
                    .toBool());
    EXPECT_EQ(Late(doc.call(u"Range")).prop(u"Text").toString(), c.expected);
  }
}

// ---- what the template windows call ------------------------------------------------

constexpr char16_t kFieldXml[] =
    u"<QDXMergeField name=\"FIRSTNAME\" calculated=\"false\" formatType=\"0\" "
    u"formatString=\"\" source=\"CONTACT\"></QDXMergeField>";

std::u16string withoutBreaks(std::u16string text) {
  std::erase_if(text, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  return text;
}

TEST_F(WordAutomation, MergeFieldsAddedAtARangeSurviveSavingAndShowTheirNames) {
  Late doc(word->obj(u"Documents").call(u"Add"));
  word->obj(u"Selection").set(u"Text", Variant(u"Dear , welcome"));
  Late at(doc.call(u"Range", {Variant(5), Variant(5)}));
  const std::u16string text = std::u16string(u"FIRSTNAME\r") + kFieldXml;
  Late field(doc.obj(u"Fields").call(u"Add", {},
                                     {{u"Range", Variant(at.get())},
                                      {u"Type", Variant(59)},
                                      {u"Text", Variant(text)},
                                      {u"PreserveFormatting", Variant(false)}}));
  EXPECT_EQ(field.prop(u"Type").toInt32(), 59);
  EXPECT_EQ(field.obj(u"Code").prop(u"Text").toString(), u" MERGEFIELD " + text);
  EXPECT_EQ(Late(doc.call(u"Range")).prop(u"Text").toString(),
            u"Dear \u00ABFIRSTNAME\u00BB, welcome\r");
  // The field hands back its application, as the template windows reach Word.
  ComPtr<IUnknown> fieldApp, app;
  ASSERT_EQ(field.prop(u"Application").pdispVal->QueryInterface(IUnknown::iid, fieldApp.putVoid()),
            S_OK);
  ASSERT_EQ(word->get()->QueryInterface(IUnknown::iid, app.putVoid()), S_OK);
  EXPECT_EQ(fieldApp.get(), app.get());

  // Only merge fields are added, and a range of another document is refused.
  const std::tuple<Variant, Variant> refused[] = {
      {Variant(at.get()), Variant(37)},
      {Variant(Late(word->obj(u"Documents").call(u"Add")).call(u"Range").pdispVal), Variant(59)}};
  for (const auto& [range, type] : refused)
    EXPECT_THROW(doc.obj(u"Fields").call(u"Add", {range, type, Variant(u"X")}), AutomationFailure);
  EXPECT_EQ(doc.obj(u"Fields").prop(u"Count").toInt32(), 1);

  doc.call(u"SaveAs", {Variant(u16(dir / "added.docx")), Variant(16)});
  doc.call(u"Close", {Variant(false)});
  Late again = open(dir / "added.docx", 0);
  Late fields = again.obj(u"Fields");
  ASSERT_EQ(fields.prop(u"Count").toInt32(), 1);
  Late reopened = fields.obj(u"Item", {Variant(1)});
  EXPECT_EQ(reopened.prop(u"Type").toInt32(), 59);
  // The line break between name and XML may come back as either kind of break.
  EXPECT_EQ(withoutBreaks(reopened.obj(u"Code").prop(u"Text").toString()),
            withoutBreaks(u" MERGEFIELD " + text));
  reopened.call(u"Update");
  EXPECT_EQ(Late(again.call(u"Range")).prop(u"Text").toString(),
            u"Dear \u00ABFIRSTNAME\u00BB, welcome\r");
  std::string read;
  ASSERT_TRUE(readWithPythonDocx(dir / "added.docx", read)) << read;
  EXPECT_NE(read.find("Dear \xC2\xAB"
                      "FIRSTNAME\xC2\xBB"
                      ", welcome"),
            std::string::npos)
      << read;
}

TEST_F(WordAutomation, BookmarksMarkTheSelectionOrARangeAndLeaveNoneOnceDeleted) {
  Late doc(word->obj(u"Documents").call(u"Add"));
  Late selection = word->obj(u"Selection");
  selection.set(u"Text", Variant(u"Hello wide world"));
  Late(doc.call(u"Range", {Variant(6), Variant(10)})).call(u"Select");
  Late bookmarks = doc.obj(u"Bookmarks");
  bookmarks.call(u"Add", {}, {{u"Name", Variant(u"QDX_SAVEPOSITION")}});
  bookmarks.call(u"Add",
                 {Variant(u"Other"), Variant(doc.call(u"Range", {Variant(0), Variant(5)}))});
  Late(doc.call(u"Range", {Variant(0), Variant(0)})).call(u"Select");
  // Text typed before a bookmark moves it along.
  selection.set(u"Text", Variant(u">> "));
  EXPECT_TRUE(bookmarks.call(u"Exists", {Variant(u"QDX_SAVEPOSITION")}).toBool());
  bookmarks.obj(u"Item", {Variant(u"qdx_saveposition")}).call(u"Select");
  EXPECT_EQ(selection.prop(u"Start").toInt32(), 9);
  EXPECT_EQ(selection.prop(u"End").toInt32(), 13);
  EXPECT_EQ(selection.prop(u"Text").toString(), u"wide");

  for (const char16_t* bad : {u"1st", u"with space", u""})
    EXPECT_THROW(bookmarks.call(u"Add", {Variant(bad)}), AutomationFailure) << utf16ToUtf8(bad);
  EXPECT_THROW(bookmarks.obj(u"Item", {Variant(u"Missing")}), AutomationFailure);

  for (const char16_t* name : {u"QDX_SAVEPOSITION", u"Other"})
    bookmarks.obj(u"Item", {Variant(name)}).call(u"Delete");
  EXPECT_FALSE(bookmarks.call(u"Exists", {Variant(u"QDX_SAVEPOSITION")}).toBool());
  EXPECT_EQ(Late(doc.call(u"Range")).prop(u"Text").toString(), u">> Hello wide world\r");
  doc.call(u"SaveAs", {Variant(u16(dir / "marked.docx")), Variant(16)});
  EXPECT_EQ(entryText(dir / "marked.docx", "word/document.xml").find("bookmark"),
            std::string::npos);
}

TEST_F(WordAutomation, CustomPropertiesAreAddedWithTheirOfficeTypes) {
  Late doc(word->obj(u"Documents").call(u"Add"));
  Late props = doc.obj(u"CustomDocumentProperties");
  ASSERT_EQ(props.prop(u"Count").toInt32(), 0);
  const std::tuple<const char16_t*, int, Variant> added[] = {
      {u"QDXEmailImportance", 1, Variant(2)},
      {u"QDXEmailReadReceipt", 2, Variant(true)},
      {u"QDXEmailSubject", 4, Variant(u"Prices & <terms>")}};
  for (const auto& [name, type, value] : added)
    props.call(u"Add", {},
               {{u"Name", Variant(name)},
                {u"LinkToContent", Variant(false)},
                {u"Type", Variant(type)},
                {u"Value", value}});
  EXPECT_THROW(props.call(u"Add", {Variant(u"Bad"), Variant(false), Variant(9), Variant(1)}),
               AutomationFailure);
  EXPECT_THROW(props.call(u"Add", {Variant(u"Linked"), Variant(true), Variant(4), Variant(u"x")}),
               AutomationFailure);
  doc.call(u"SaveAs", {Variant(u16(dir / "props.docx")), Variant(16)});
  doc.call(u"Close", {Variant(false)});

  const std::string xml = entryText(dir / "props.docx", "docProps/custom.xml");
  for (const char* value : {"<vt:i4>2</vt:i4>", "<vt:bool>true</vt:bool>",
                            "<vt:lpwstr>Prices &amp; &lt;terms&gt;</vt:lpwstr>"})
    EXPECT_NE(xml.find(value), std::string::npos) << value << "\n" << xml;
  Late again = open(dir / "props.docx", 0);
  Late reread = again.obj(u"CustomDocumentProperties");
  ASSERT_EQ(reread.prop(u"Count").toInt32(), 3);
  for (const auto& [name, type, value] : added) {
    Late p = reread.obj(u"Item", {Variant(name)});
    EXPECT_EQ(p.prop(u"Type").toInt32(), type) << utf16ToUtf8(name);
    EXPECT_EQ(p.prop(u"Value").toString(), Variant(value).toString()) << utf16ToUtf8(name);
  }
  std::string read;
  EXPECT_TRUE(readWithPythonDocx(dir / "props.docx", read)) << read;
}

TEST_F(WordAutomation, ProofingMarksAreKeptInTheDocumentsSettings) {
  Late doc(word->obj(u"Documents").call(u"Add"));
  EXPECT_TRUE(doc.prop(u"ShowSpellingErrors").toBool());
  doc.set(u"ShowSpellingErrors", Variant(false));
  doc.set(u"ShowGrammaticalErrors", Variant(false));
  doc.set(u"ShowGrammaticalErrors", Variant(true));
  doc.call(u"SaveAs", {Variant(u16(dir / "proof.docx")), Variant(16)});
  const std::string settings = entryText(dir / "proof.docx", "word/settings.xml");
  EXPECT_NE(settings.find("<w:hideSpellingErrors"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("hideGrammaticalErrors"), std::string::npos) << settings;
  doc.call(u"Close", {Variant(false)});
  Late again = open(dir / "proof.docx", 0);
  EXPECT_FALSE(again.prop(u"ShowSpellingErrors").toBool());
  EXPECT_TRUE(again.prop(u"ShowGrammaticalErrors").toBool());
}

// Registration names the user's application data folder for those who read the
// shell folders, and Word's blank global template is there for new templates.
TEST_F(WordAutomation, RegistrationAndStartUpProvideNormalDot) {
  const auto appData =
      RegKey::openOrThrow(HKEY_CURRENT_USER, kShellFoldersKey).readString(u"AppData");
  ASSERT_TRUE(appData);
  const std::filesystem::path normal =
      std::filesystem::path(utf16ToUtf8(*appData)) / "Microsoft" / "Templates" / "Normal.dot";
  ASSERT_TRUE(std::filesystem::exists(normal));
  Late doc(word->obj(u"Documents").call(u"Add", {Variant(u16(normal))}));
  EXPECT_EQ(Late(doc.call(u"Range")).prop(u"Text").toString(), u"\r");

  // Registration leaves an AppData set elsewhere alone; Word's start writes the
  // template there when it is missing.
  RegKey::openOrThrow(HKEY_CURRENT_USER, kShellFoldersKey, KEY_ALL_ACCESS)
      .writeString(u"AppData", u16(dir));
  std::string out;
  ASSERT_EQ(qdx::test::registerServer(qdx::test::libDir() / "qdxword.so", &out), 0) << out;
  EXPECT_EQ(RegKey::openOrThrow(HKEY_CURRENT_USER, kShellFoldersKey).readString(u"AppData"),
            u16(dir));
  Late second(createInstanceByName(u"Word.Application").query<IDispatch>());
  EXPECT_TRUE(std::filesystem::exists(dir / "Microsoft" / "Templates" / "Normal.dot"));
  second.call(u"Quit");
  RegKey::openOrThrow(HKEY_CURRENT_USER, kShellFoldersKey, KEY_ALL_ACCESS)
      .writeString(u"AppData", *appData);
}

}  // namespace
}  // namespace qdx::word
