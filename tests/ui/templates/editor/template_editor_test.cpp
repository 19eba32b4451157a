// The template editor against the sample database and the Word stand-in in the
// framer: its enable rules per output type and mode, the close handler and the saves,
// the main-table check of the merge fields, and the attachment commands.
#include "ui/templates/editor/template_editor.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <fstream>
#include <sstream>

#include "host/crmdb/sample_templates.h"
#include "platform/base/code_page.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/zip/archive.h"
#include "shared/path_mgr.h"
#include "shared/sales_library_files_transfer.h"
#include "tests/platform/word/word_fixture.h"
#include "tests/ui/templates/templates_fixture.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/framer_control.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/templates/editor/email_options.h"
#include "ui/templates/fields/field_menu.h"
#include "ui/templates/fields/main_table_check.h"
#include "ui/templates/fields/xml_menus.h"
#include "ui/templates/library/sales_library.h"
#include "ui/templates/library/sales_library_data.h"
#include "ui/templates/storage/template_items.h"

namespace qdx {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kEditorUser[] = u"UEDITORTEST1";

using test::readFile;
using test::writeFile;

// A product merge field as a simple Word field; source empty for none.
std::string mergeField(const std::string& source, const std::string& name) {
  std::string code = " MERGEFIELD &quot;F_" + name + "&quot; &lt;QDXMergeField ";
  if (!source.empty()) code += "source=&quot;" + source + "&quot; ";
  code += "name=&quot;" + name +
          "&quot; calculated=&quot;false&quot; formatType=&quot;0&quot; "
          "formatString=&quot;&quot;&gt;&lt;/QDXMergeField&gt; ";
  return "<w:p><w:fldSimple w:instr=\"" + code + "\"><w:r><w:t>" + name +
         "</w:t></w:r></w:fldSimple></w:p>";
}

class TemplateEditorTest : public test::TemplatesData {
 protected:
  void SetUp() override {
    TemplatesData::SetUp();
    ASSERT_TRUE(SUCCEEDED(apartment.result()));  // S_FALSE: a library loaded earlier holds it
    for (const char* library : {"qdxword.so", "QDXFramer.so"}) {
      std::string out;
      ASSERT_EQ(test::registerServer(test::libDir() / library, &out), 0) << out;
    }
    TMMDataMgr().SetbConnectionLost(false);
  }

  std::unique_ptr<TTemplateEditor> newEditor() {
    auto editor = std::make_unique<TTemplateEditor>();
    editor->TransportType = ttNative;
    editor->ConnectionString = crmdb::connectionStringFor(*s_file);
    editor->UserID = kEditorUser;
    return editor;
  }
  // The sample letter for contacts (its fields on CONTACT and ADDRESS).
  fs::path letter(const std::string& name = "letter.dot") {
    const fs::path file = dir / name;
    for (const crmdb::SampleTemplate& t : crmdb::sampleTemplates())
      if (t.family == "Contact" && t.name.find("Letter") != std::string::npos) {
        writeFile(file, t.bytes);
        return file;
      }
    ADD_FAILURE() << "the sample database has no letter";
    return file;
  }
  // An editor showing the file, as ShowModal leaves it before the user acts.
  std::unique_ptr<TTemplateEditor> openEditor(const fs::path& file, int outputType = cEMail) {
    auto editor = newEditor();
    editor->DocumentFileName = utf8ToUtf16(file.string());
    editor->SetOutputType(outputType);
    editor->SetMainTable(u"CONTACT");
    editor->OpenTemplate();
    editor->show();
    EXPECT_TRUE(editor->Document());
    return editor;
  }
  static void typeText(TTemplateEditor& editor, const QString& text) {
    // The Word view by name: the format box's list is a scroll area too.
    auto* view = editor.findChild<QAbstractScrollArea*>(QStringLiteral("WordDocumentView"));
    ASSERT_NE(view, nullptr);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(view, text);
  }
  static std::vector<std::u16string> boxes() {
    std::vector<std::u16string> texts;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox) texts.push_back(p.text);
    return texts;
  }
  template <typename T>
  static T* child(QWidget& editor, const char* name) {
    T* found = editor.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static QAction* action(QWidget& editor, const char* name) { return child<QAction>(editor, name); }

  ComApartment apartment;
  fs::path dir = test::makeTempDir("editor");
};

// --- Enable rules ------------------------------------------------------------------

struct EnableCase {
  const char* name;
  int outputType;
  int editMode;  // -1: not set
  bool handlers;
  const char* caption;
  int helpContext;
  bool merge, preview, textType, show, attach, emailOptions, editFields;
  bool from, to, subject, attachments;  // the Show menu's checks
  bool header;
  const char* subjectLabel;
};

void PrintTo(const EnableCase& c, std::ostream* os) {
  *os << c.name;
}

const EnableCase kEnableCases[] = {
    {"EmailAlone", cEMail, -1, true, "E-mail Editor", 864, true, true, true, true, true, true, true,
     false, true, true, true, true, "Subject:"},
    {"FaxAlone", cFAX, -1, true, "Fax Editor", 863, true, true, false, false, false, false, true,
     false, false, true, false, true, "FAX Subject:"},
    {"LetterAlone", cLetter, -1, true, "Letter Editor", 865, true, true, false, false, false, false,
     true, false, false, false, false, false, "Subject:"},
    {"EmailWithoutHandlers", cEMail, -1, false, "E-mail Editor", 864, false, false, true, true,
     true, true, true, false, true, true, true, true, "Subject:"},
    {"EmailTemplate", cEMail, idtEditBefore, true, "Edit Template", 864, false, false, true, true,
     true, true, true, false, true, true, true, true, "Subject:"},
    {"EmailMergedDocument", cEMail, idtEditAfter, true, "E-mail Editor", 864, false, false, false,
     true, true, true, false, false, true, true, true, true, "Subject:"},
    {"FaxMergedDocument", cFAX, idtEditAfter, true, "Fax Editor", 863, false, false, false, false,
     false, false, false, false, false, true, false, true, "FAX Subject:"},
};

class EditorEnableRules : public TemplateEditorTest,
                          public ::testing::WithParamInterface<EnableCase> {};

TEST_P(EditorEnableRules, FollowOutputTypeAndEditMode) {
  const EnableCase& c = GetParam();
  auto editor = newEditor();
  EXPECT_EQ(editor->property("helpContext").toInt(), 843);
  if (c.handlers) {
    editor->OnMerge = [] {};
    editor->OnPreview = [](TTemplateEditor&) {};
  }
  editor->SetOutputType(c.outputType);
  if (c.editMode >= 0) editor->SetEditMode(c.editMode);
  TTemplateEditor& e = *editor;
  EXPECT_EQ(e.windowTitle(), QString::fromLatin1(c.caption));
  EXPECT_EQ(e.property("helpContext").toInt(), c.helpContext);
  EXPECT_EQ(child<QToolButton>(e, "cmdQDXMailMerge")->isEnabled(), c.merge);
  EXPECT_EQ(child<QToolButton>(e, "cmdPreview")->isEnabled(), c.preview);
  EXPECT_EQ(child<QComboBox>(e, "cbTextType")->isEnabled(), c.textType);
  EXPECT_EQ(child<QToolButton>(e, "cmdShow")->isEnabled(), c.show);
  EXPECT_EQ(child<QToolButton>(e, "cmdAddAttachment")->isEnabled(), c.attach);
  EXPECT_EQ(child<QToolButton>(e, "cmdAddQDXAttachment")->isEnabled(), c.attach);
  EXPECT_EQ(child<QToolButton>(e, "BTN_EMAILOPTIONS")->isEnabled(), c.emailOptions);
  EXPECT_EQ(child<QToolButton>(e, "BTN_EDITFIELDS")->isEnabled(), c.editFields);
  EXPECT_EQ(child<QToolButton>(e, "BTN_INSERTSPECIAL")->isEnabled(), c.editFields);
  EXPECT_EQ(child<QToolButton>(e, "cmdInsertQdxField")->isEnabled(), c.editFields);
  EXPECT_EQ(action(e, "mniFrom")->isChecked(), c.from);
  EXPECT_EQ(action(e, "mniTo")->isChecked(), c.to);
  EXPECT_EQ(action(e, "mniSubject")->isChecked(), c.subject);
  EXPECT_EQ(action(e, "mniAttachments")->isChecked(), c.attachments);
  EXPECT_EQ(child<QToolBar>(e, "twAttachments")->isVisibleTo(&e), c.header);
  EXPECT_EQ(child<QLabel>(e, "lbSubject")->text(), QString::fromLatin1(c.subjectLabel));
  // The header shows the rows that are checked.
  EXPECT_EQ(child<QLineEdit>(e, "edTo")->isVisibleTo(&e), c.to);
  EXPECT_EQ(child<QLineEdit>(e, "edSubject")->isVisibleTo(&e), c.subject);
  EXPECT_EQ(child<QListWidget>(e, "lvAttachments")->isVisibleTo(&e), c.attachments);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorEnableRules, ::testing::ValuesIn(kEnableCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TemplateEditorTest, FromRowOnlyForExchangeAndOutlookAndOnlyWhenChecked) {
  auto editor = newEditor();
  editor->SetOutputType(cEMail);
  for (const auto& [system, visible] : {std::pair{0, false}, {1, true}, {2, true}, {3, false}}) {
    editor->SetEmailSystem(system);
    EXPECT_EQ(action(*editor, "mniFrom")->isVisible(), visible) << system;
  }
  EXPECT_FALSE(child<QLineEdit>(*editor, "edFrom")->isVisibleTo(editor.get()));
  action(*editor, "mniFrom")->trigger();
  EXPECT_TRUE(child<QLineEdit>(*editor, "edFrom")->isVisibleTo(editor.get()));
  action(*editor, "mniSubject")->trigger();
  EXPECT_FALSE(child<QLineEdit>(*editor, "edSubject")->isVisibleTo(editor.get()));
}

TEST_F(TemplateEditorTest, ShowWordMenuPopsUpTheFramersMenu) {
  auto editor = openEditor(letter());
  child<QToolButton>(*editor, "cmdWordMenu")->click();
  QCoreApplication::processEvents();
  EXPECT_NE(editor->findChild<QMenu*>(QStringLiteral("FramerMenu")), nullptr);
}

// --- Closing and saving ------------------------------------------------------------

struct CloseCase {
  const char* name;
  enum Way { CloseBox, Merge, SaveAndClose } way;
  bool mergedDocument;  // EditMode 1
  int answer;           // to the question; 0 when none is expected
  bool breakFields;     // a field that fails the check
  bool closes;
  int result;
  bool saved;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
  *os << c.name;
}

const CloseCase kCloseCases[] = {
    {"YesSaves", CloseCase::CloseBox, false, IDYES, false, true, mrOk, true},
    {"NoDiscards", CloseCase::CloseBox, false, IDNO, false, true, mrCancel, false},
    {"CancelStays", CloseCase::CloseBox, false, IDCANCEL, false, false, mrNone, false},
    {"MergedDocumentNeverAsks", CloseCase::CloseBox, true, 0, false, true, mrOk, true},
    {"MergeNeverAsks", CloseCase::Merge, false, 0, false, true, mrAbort, true},
    {"SaveAndCloseNeverAsks", CloseCase::SaveAndClose, false, 0, false, true, mrOk, true},
    {"YesWithAFailingField", CloseCase::CloseBox, false, IDYES, true, false, mrNone, false},
    {"MergeWithAFailingField", CloseCase::Merge, false, 0, true, false, mrNone, false},
};

class EditorClose : public TemplateEditorTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(EditorClose, AsksSavesAndEndsAsTheCaseSays) {
  const CloseCase& c = GetParam();
  const fs::path file =
      c.breakFields
          ? word::test::writePackage(dir / "broken.dot", "<w:p><w:r><w:t>Hello</w:t></w:r></w:p>" +
                                                             mergeField("ACCOUNT", "ACCOUNT"))
          : letter();
  const std::string before = readFile(file);
  auto editor = openEditor(file);
  int saves = 0;
  editor->OnSave = [&] {
    ++saves;
    EXPECT_FALSE(editor->Document()) << "handed over while still open";
  };
  editor->OnMerge = [] {};
  if (c.mergedDocument) editor->SetEditMode(idtEditAfter);
  typeText(*editor, QStringLiteral(" Typed."));
  if (c.answer) prompt_script::pushAnswer(c.answer);
  switch (c.way) {
    case CloseCase::CloseBox:
      editor->close();
      break;
    case CloseCase::Merge:
      editor->cmdQDXMailMergeClick();
      break;
    case CloseCase::SaveAndClose:
      editor->cmdSaveAndCloseClick();
      break;
  }
  const std::vector<std::u16string> texts = boxes();
  const bool asked =
      std::find(texts.begin(), texts.end(),
                u"Would you like to save your changes to Ombrex CRM?") != texts.end();
  EXPECT_EQ(asked, c.answer != 0);
  const bool refused =
      std::find_if(texts.begin(), texts.end(), [](const std::u16string& t) {
        return t.starts_with(u"This form contains merge fields that are not related");
      }) != texts.end();
  EXPECT_EQ(refused, c.breakFields);
  EXPECT_EQ(editor->isVisible(), !c.closes);
  EXPECT_EQ(editor->result(), c.result);
  EXPECT_EQ(saves, c.saved ? 1 : 0);
  EXPECT_EQ(readFile(file) != before, c.saved);
  if (c.closes) {
    EXPECT_FALSE(editor->Document());
  }
  if (c.way == CloseCase::Merge && !c.closes) {
    // The merge flag stays: the next close asks nothing and is refused again.
    prompt_script::clear();
    editor->close();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(boxes().size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorClose, ::testing::ValuesIn(kCloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TemplateEditorTest, SaveWithoutOnSaveKeepsTheDocumentOpen) {
  const fs::path file = letter();
  const std::string before = readFile(file);
  auto editor = openEditor(file);
  typeText(*editor, QStringLiteral(" Typed."));
  child<QToolButton>(*editor, "cmdSave")->click();
  EXPECT_NE(readFile(file), before);
  EXPECT_TRUE(editor->Document());
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(boxes().empty());
}

TEST_F(TemplateEditorTest, SaveWithOnSaveHandsOverAndReopensEvenWhenItRaises) {
  const fs::path file = letter();
  auto editor = openEditor(file);
  for (const bool raise : {false, true}) {
    SCOPED_TRACE(raise);
    prompt_script::clear();
    bool handedOver = false;
    editor->OnSave = [&] {
      handedOver = !editor->Document();
      if (raise) throw ETemplateEditorError(u"The template could not be stored.");
    };
    child<QToolButton>(*editor, "cmdSave")->click();
    EXPECT_TRUE(handedOver);
    EXPECT_TRUE(editor->Document());
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(boxes(), raise ? std::vector<std::u16string>{u"The template could not be stored."}
                             : std::vector<std::u16string>{});
  }
}

TEST_F(TemplateEditorTest, PreviewWritesOnlyTheMainTableAndSaveTheWholeHeader) {
  auto editor = openEditor(letter());
  child<QLineEdit>(*editor, "edSubject")->setText(QStringLiteral("Spring offer"));
  bool handedOver = false;
  editor->OnPreview = [&](TTemplateEditor& e) { handedOver = !e.Document(); };
  editor->SetOutputType(cEMail);
  child<QToolButton>(*editor, "cmdPreview")->click();
  EXPECT_TRUE(handedOver);
  ASSERT_TRUE(editor->Document());
  EXPECT_EQ(GetDocumentProperty(editor->Document().get(), kPropMainTable), u"CONTACT");
  EXPECT_EQ(GetDocumentProperty(editor->Document().get(), kPropSubject), u"");

  // Reopening read the header back: the subject typed before the preview is gone.
  child<QLineEdit>(*editor, "edSubject")->setText(QStringLiteral("Spring offer"));
  child<QComboBox>(*editor, "cbTextType")->setCurrentIndex(0);
  child<QToolButton>(*editor, "cmdSave")->click();
  EXPECT_EQ(GetDocumentProperty(editor->Document().get(), kPropSubject), u"Spring offer");
  EXPECT_EQ(GetDocumentProperty(editor->Document().get(), kPropEmailFormat), u"Plain Text");
  EXPECT_TRUE(boxes().empty());
}

TEST_F(TemplateEditorTest, AFileThatCannotBeOpenedEndsTheShowWithCancel) {
  const fs::path file = dir / "broken.dot";
  writeFile(file, "not a Word document");
  auto editor = newEditor();
  editor->DocumentFileName = utf8ToUtf16(file.string());
  EXPECT_THROW(editor->ShowModal(), ETemplateEditorError);
  EXPECT_EQ(editor->result(), mrCancel);
  const std::vector<std::u16string> texts = boxes();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].starts_with(u"Error opening and displaying the template. File: " +
                                   utf8ToUtf16(file.string()) + u" Error Opening word file:"));
}

TEST_F(TemplateEditorTest, AMissingFileShowsAnEmptyWindow) {
  auto editor = newEditor();
  editor->DocumentFileName = utf8ToUtf16((dir / "missing.dot").string());
  PromptAnswer answer;
  answer.workForm = [&](QWidget&) { return editor->Document() ? -1 : 7; };
  prompt_script::pushAnswer(answer);
  EXPECT_EQ(editor->ShowModal(), 7);
  EXPECT_TRUE(boxes().empty());
}

// --- Main-table check --------------------------------------------------------------

struct FieldCheckCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> fields;  // source, name
  const char16_t* mainTable;
  bool passes;
};

void PrintTo(const FieldCheckCase& c, std::ostream* os) {
  *os << c.name;
}

const FieldCheckCase kFieldCheckCases[] = {
    {"NoFields", {}, u"", true},
    {"MainAndAddressTable", {{"CONTACT", "FIRSTNAME"}, {"ADDRESS", "CITY"}}, u"CONTACT", true},
    {"DisplayNameOfTheAddressTable", {{"Lead Address", "CITY"}}, u"LEAD", true},
    {"UserInfoAlwaysPasses", {{"USERINFO", "USERNAME"}}, u"LEAD", true},
    {"UserInfoByDisplayName", {{"User", "USERNAME"}}, u"CONTACT", true},
    {"OtherCaseOfTheMainTable", {{"contact", "FIRSTNAME"}}, u"CONTACT", true},
    {"UnrelatedTable", {{"CONTACT", "FIRSTNAME"}, {"ACCOUNT", "ACCOUNT"}}, u"CONTACT", false},
    {"SpecialFieldsAreNotChecked", {{"ACCOUNT", "QDXSPECIAL_CUSTOM"}}, u"CONTACT", true},
    {"LeadAddressTable", {{"LEAD_ADDRESS", "CITY"}}, u"LEAD", true},
    // Only CONTACT and LEAD in these letters have a built-in address table.
    {"MainTableInOtherCaseIsLookedUp", {{"ADDRESS", "CITY"}}, u"Contact", false},
    // The main table is a value, never SQL: this one names no row.
    {"MainTableIsNotSpliced", {{"ADDRESS", "CITY"}}, u"X' OR MAINTABLE_NAME = 'CONTACT", false},
};

class EditorFieldCheck : public TemplateEditorTest,
                         public ::testing::WithParamInterface<FieldCheckCase> {};

TEST_P(EditorFieldCheck, RegularFieldsMustRelateToTheMainTable) {
  const FieldCheckCase& c = GetParam();
  {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    connection->Execute(
        u"INSERT OR IGNORE INTO RESYNCTABLEDEFS (TABLENAME, DISPLAYNAME) VALUES "
        u"('LEAD_ADDRESS', 'Lead Address')");
  }
  std::string body = "<w:p><w:r><w:t>Dear reader,</w:t></w:r></w:p>";
  for (const auto& [source, name] : c.fields) body += mergeField(source, name);
  const fs::path file = word::test::writePackage(dir / "fields.dot", body);
  auto editor = newEditor();
  editor->DocumentFileName = utf8ToUtf16(file.string());
  editor->OpenTemplate();
  ASSERT_TRUE(editor->Document());
  editor->SetMainTable(c.mainTable);
  EXPECT_EQ(editor->MergeFieldsMatchMainTable(), c.passes);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorFieldCheck, ::testing::ValuesIn(kFieldCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TemplateEditorTest, TheCheckFailsWithoutADocument) {
  auto editor = newEditor();
  EXPECT_FALSE(editor->MergeFieldsMatchMainTable());
}

// --- Attachments -------------------------------------------------------------------

TEST(FormatAttachmentSize, RoundsUpToWholeKilobytes) {
  const std::pair<std::int64_t, const char16_t*> cases[] = {
      {-1, u""}, {0, u"0KB"}, {1, u"1KB"}, {1024, u"1KB"}, {1025, u"2KB"}, {1048576, u"1024KB"}};
  for (const auto& [size, text] : cases) EXPECT_EQ(FormatAttachmentSize(size), text) << size;
}

TEST_F(TemplateEditorTest, RowsShowTheirKindCutNamesAndSizes) {
  TTemplateAttachments attachments;
  const struct {
    AttachmentType type;
    const char16_t* fileName;
    std::int32_t size;
    const char* row;
  } cases[] = {
      {atRegularAttachment, u"/tmp/x/abcdefghijklmnopqrstuvwxyz.txt", 1025,
       "abcdefghijklmnopqrstuv... (2KB) "},
      {atLibraryAttachment, u"Price List.pdf", 1024, "QDX:Price List.pdf (1KB) "},
      {atTempAttachment, u"/tmp/x/Notes.txt", 0, "TEMP:Notes.txt (0KB) "},
      {atRegularAttachment, u"/tmp/x/gone.txt", -1, "gone.txt () "},
  };
  for (const auto& c : cases) {
    TTemplateAttachmentItem& item = attachments.Add();
    item.AttachmentType_ = c.type;
    item.FileName = c.fileName;
    item.FileSize = c.size;
  }
  auto editor = newEditor();
  editor->Attachments = &attachments;
  editor->SetOutputType(cEMail);
  for (int i = 0; i < attachments.Count(); ++i) editor->AddAttachmentToList(attachments.GetItem(i));
  auto* list = child<QListWidget>(*editor, "lvAttachments");
  ASSERT_EQ(list->count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list->item(i)->text().toStdString(), cases[i].row);
}

TEST_F(TemplateEditorTest, InsertFileAddsTheChosenFileAndRemembersItsFolder) {
  const fs::path folder = dir / "files";
  fs::create_directories(folder);
  writeFile(folder / "Price List.txt", std::string(1500, 'x'));
  writeFile(folder / "Notes.txt", "n");
  TTemplateAttachments attachments;
  auto editor = newEditor();
  editor->Attachments = &attachments;
  editor->SetOutputType(cEMail);

  prompt_script::pushAnswer(PromptAnswer(IDOK, utf8ToUtf16((folder / "Price List.txt").string())));
  editor->cmdAddAttachmentClick();
  editor->EditInfoState().Loaded = true;
  prompt_script::pushAnswer(PromptAnswer(IDOK, utf8ToUtf16((folder / "Notes.txt").string())));
  editor->cmdAddAttachmentClick();
  prompt_script::pushAnswer(PromptAnswer(IDCANCEL));
  editor->cmdAddAttachmentClick();

  const std::vector<Prompt> prompts = prompt_script::recorded();
  ASSERT_EQ(prompts.size(), 3u);
  EXPECT_EQ(prompts[0].kind, PromptKind::OpenFile);
  EXPECT_EQ(prompts[0].caption, u"Insert File");
  EXPECT_EQ(prompts[0].acceptLabel, u"Insert File");
  EXPECT_TRUE(prompts[0].filter.starts_with(u"All Files (*.*)|*.*|Microsoft Office ("));
  // Excel workbooks are "*.xls", as in the main dialog.
  EXPECT_NE(prompts[0].filter.find(u"Microsoft Excel Worksheet (*.xls;*.xlw)|*.xls;*.xlw"),
            std::u16string::npos);
  EXPECT_EQ(prompts[0].filter.find(u"xsl"), std::u16string::npos);
  EXPECT_EQ(prompts[0].initialFolder, GetSystemPathW(u"PersonalData"));
  EXPECT_EQ(prompts[0].options, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
  EXPECT_EQ(pathFromWide(prompts[1].initialFolder), folder / "");

  ASSERT_EQ(attachments.Count(), 2);
  const TTemplateAttachmentItem& first = attachments.GetItem(0);
  EXPECT_EQ(first.AttachmentType_, atRegularAttachment);
  EXPECT_EQ(pathFromWide(first.FileName), folder / "Price List.txt");
  EXPECT_EQ(first.TempFileName, first.FileName);
  EXPECT_EQ(first.FileSize, 1500);
  EXPECT_EQ(attachments.GetItem(1).AttachmentType_, atTempAttachment);
  EXPECT_TRUE(editor->EditInfoState().AttachmentsChanged);
  auto* list = child<QListWidget>(*editor, "lvAttachments");
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), QStringLiteral("TEMP:Notes.txt (1KB) "));
}

TEST_F(TemplateEditorTest, RemoveMarksTheItemDeletedAndDropsTheRow) {
  TTemplateAttachments attachments;
  for (const char16_t* name : {u"One.pdf", u"Two.pdf"}) {
    TTemplateAttachmentItem& item = attachments.Add();
    item.AttachmentType_ = atLibraryAttachment;
    item.FileName = name;
  }
  auto editor = newEditor();
  editor->Attachments = &attachments;
  editor->SetOutputType(cEMail);
  for (int i = 0; i < 2; ++i) editor->AddAttachmentToList(attachments.GetItem(i));
  auto* list = child<QListWidget>(*editor, "lvAttachments");

  action(*editor, "Delete1")->trigger();
  EXPECT_EQ(boxes(), std::vector<std::u16string>{u"Please select an attachment to delete."});
  EXPECT_EQ(list->count(), 2);

  list->setCurrentRow(1);
  QTest::keyClick(list, Qt::Key_Delete);
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("QDX:One.pdf (0KB) "));
  ASSERT_EQ(attachments.Count(), 2);
  EXPECT_FALSE(attachments.GetItem(0).Deleted);
  EXPECT_TRUE(attachments.GetItem(1).Deleted);
  // A template's removal is kept by the collection; only an edit info's is a change.
  EXPECT_FALSE(editor->EditInfoState().AttachmentsChanged);
}

TEST_F(TemplateEditorTest, OpeningListsTheAttachmentsNotRemoved) {
  TTemplateAttachments attachments;
  for (const char16_t* name : {u"Kept.pdf", u"Removed.pdf"}) {
    TTemplateAttachmentItem& item = attachments.Add();
    item.AttachmentType_ = atLibraryAttachment;
    item.FileName = name;
  }
  attachments.GetItem(1).Deleted = true;
  auto editor = newEditor();
  editor->Attachments = &attachments;
  editor->DocumentFileName = utf8ToUtf16(letter().string());
  editor->SetOutputType(cEMail);
  // Twice: the document comes back after every save that hands it over.
  editor->OpenTemplate();
  editor->OpenTemplate();
  auto* list = child<QListWidget>(*editor, "lvAttachments");
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("QDX:Kept.pdf (0KB) "));
}

TEST_F(TemplateEditorTest, LibraryFilesArriveInTheBrowsersOrderWithTheirDirectories) {
  TTemplateAttachments attachments;
  auto editor = newEditor();
  editor->Attachments = &attachments;
  editor->LibraryPath = wideFromPath(*s_library);
  editor->SetOutputType(cEMail);
  PromptAnswer answer;
  answer.workForm = [&](QWidget& form) {
    auto& browser = dynamic_cast<TFormSalesLibrary&>(form);
    auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("TreeViewLibraryDirs"));
    QTreeWidgetItem* root = tree->topLevelItem(0);
    root->setExpanded(true);
    for (int i = 0; i < root->childCount(); ++i)
      if (root->child(i)->text(0) == QStringLiteral("Brochures"))
        tree->setCurrentItem(root->child(i));
    auto* view = form.findChild<QTreeView*>(QStringLiteral("ListViewLibraryFilesDetails"));
    for (int r = 0; r < view->model()->rowCount(); ++r) {
      const QString name = view->model()->index(r, lcFileName).data().toString();
      if (name == QStringLiteral("Welcome Letter.txt") ||
          name == QStringLiteral("Product Overview.pdf"))
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    browser.InsertExecute();
    return browser.result();
  };
  prompt_script::pushAnswer(answer);
  editor->cmdAddQDXAttachmentClick();
  ASSERT_EQ(attachments.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const TTemplateAttachmentItem& item = attachments.GetItem(i);
    SCOPED_TRACE(utf16ToUtf8(item.FileName));
    EXPECT_EQ(item.AttachmentType_, atLibraryAttachment);
    EXPECT_FALSE(item.FileID.empty());
    EXPECT_GT(item.FileSize, 0);
    EXPECT_TRUE(fs::is_regular_file(pathFromWide(
        LibraryFilePath(wideFromPath(*s_library) + u"/", item.FullPath, item.FileName))))
        << utf16ToUtf8(item.FullPath);
  }
  EXPECT_EQ(attachments.GetItem(0).FileName, u"Product Overview.pdf");
  EXPECT_EQ(child<QListWidget>(*editor, "lvAttachments")->count(), 2);
}

TEST_F(TemplateEditorTest, OpenHandsOnlyDocumentsToTheDesktop) {
  const fs::path document = dir / "Price List.txt";
  writeFile(document, "prices");
  const fs::path script = dir / "run.sh";
  writeFile(script, "#!/bin/sh\necho hi\n");
  fs::permissions(script, fs::perms::owner_all);
  const fs::path entry = dir / "launcher.desktop";
  writeFile(entry, "[Desktop Entry]\nType=Application\nExec=/bin/true\nName=x\n");

  TTemplateAttachments attachments;
  attachments.Add().FileName = u"Price List.txt";
  auto editor = newEditor();
  editor->Attachments = &attachments;
  editor->SetOutputType(cEMail);
  editor->AddAttachmentToList(attachments.GetItem(0));
  auto* list = child<QListWidget>(*editor, "lvAttachments");
  list->setCurrentRow(0);
  std::vector<std::u16string> opened;
  editor->ShellOpen = [&](WideStringView file) -> std::intptr_t {
    opened.emplace_back(file);
    return 33;
  };

  editor->Open1Click();
  EXPECT_EQ(boxes(), std::vector<std::u16string>{
                         u"The OnRequestAttachmentFileName event handler was not assigned."});

  const struct {
    fs::path file;
    bool opens;
    const char16_t* box;
  } cases[] = {
      {document, true, nullptr},
      {script, false, u"is a program, a script or a desktop entry and is not opened."},
      {entry, false, u"is a program, a script or a desktop entry and is not opened."},
      {dir / "missing.txt", false, u"could not be found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    prompt_script::clear();
    opened.clear();
    editor->OnRequestAttachmentFileName = [&](TTemplateAttachmentItem&) {
      return utf8ToUtf16(c.file.string());
    };
    editor->Open1Click();
    EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
    const std::vector<std::u16string> texts = boxes();
    ASSERT_EQ(texts.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_TRUE(texts[0].ends_with(c.box)) << utf16ToUtf8(texts[0]);
    }
  }

  prompt_script::clear();
  editor->OnRequestAttachmentFileName = [&](TTemplateAttachmentItem&) {
    return utf8ToUtf16(document.string());
  };
  editor->ShellOpen = [](WideStringView) -> std::intptr_t { return 31; };
  editor->Open1Click();
  EXPECT_EQ(boxes(), std::vector<std::u16string>{
                         u"There was an error opening \"" + utf8ToUtf16(document.string()) +
                         u"\". There is no application associated with the given file name "
                         u"extension."});
}

// --- A template saved through the editor -------------------------------------------

// The parts of a package, by name, as stored.
std::vector<std::string> partNames(const fs::path& file) {
  const std::string bytes = readFile(file);
  const zip::MemoryArchive archive = zip::MemoryArchive::open(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < archive.count(); ++i) names.push_back(archive.entry(i).name);
  std::sort(names.begin(), names.end());
  return names;
}

// Every element of the given start tag, from "<tag" to its end tag, as written.
std::vector<std::string> elements(const std::string& xml, const std::string& tag) {
  std::vector<std::string> found;
  const std::string open = "<" + tag, close = "</" + tag + ">";
  for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    const char next = xml[at + open.size()];
    if (next != ' ' && next != '>') continue;
    const std::size_t end = xml.find(close, at);
    if (end == std::string::npos) break;
    found.push_back(xml.substr(at, end + close.size() - at));
  }
  return found;
}

// The simple fields of a package's main part, one line each, in canonical XML as
// Python's reader writes it: the bytes of the XML, whatever the writer chose to escape.
std::vector<std::string> canonicalFields(const fs::path& file) {
  const fs::path script = file.parent_path() / "fields.py";
  std::ofstream(script)
      << "import sys, zipfile, xml.etree.ElementTree as ET\n"
         "W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
         "root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('word/document.xml'))\n"
         "for e in root.iter(W + 'fldSimple'):\n"
         "  print(ET.canonicalize(ET.tostring(e, encoding='unicode')))\n";
  std::string out;
  EXPECT_EQ(
      test::runCommand("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'", &out),
      0)
      << out;
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text of XML character data.
std::u16string unescapeXml(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    const std::size_t end = text.find(';', i);
    const std::string entity = text.substr(i + 1, end - i - 1);
    if (entity == "lt")
      out += '<';
    else if (entity == "gt")
      out += '>';
    else if (entity == "amp")
      out += '&';
    else if (entity == "quot")
      out += '"';
    else if (entity == "apos")
      out += '\'';
    else if (entity == "#13" || entity == "#xD" || entity == "#xd")
      out += '\r';
    else
      out += "&" + entity + ";";
    i = end;
  }
  return utf8ToUtf16(out);
}

// The elements of the text without the empty element that holds the attribute text
// given; the declaration before them is the writer's.
std::string withoutElement(std::string xml, const std::string& attributes) {
  const std::size_t inside = xml.find(attributes);
  if (inside != std::string::npos) {
    const std::size_t at = xml.rfind('<', inside);
    xml.erase(at, xml.find("/>", inside) + 2 - at);
  }
  return xml.substr(xml.find('<', xml.find("?>")));
}

// The sample database's letter, as stored, or with a custom part holding properties
// the editor never writes, a header and a picture beside it.
struct SavedTemplateCase {
  const char* name;
  bool otherParts;
};

void PrintTo(const SavedTemplateCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr char kCustomProperty[] =
    "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"%d\" name=\"%s\">%s"
    "</property>";

std::string customProperty(int pid, const char* name, const char* value) {
  char text[512];
  std::snprintf(text, sizeof text, kCustomProperty, pid, name, value);
  return text;
}

// The properties of the custom part that are not the editor's.
const std::vector<std::string> kOtherProperties = {
    customProperty(3, "Department", "<vt:lpwstr>Sales &amp; Service</vt:lpwstr>"),
    customProperty(4, "Reviewed", "<vt:bool>true</vt:bool>"),
    customProperty(5, "Revision", "<vt:i4>7</vt:i4>"),
};

class EditorSavesTemplate : public TemplateEditorTest,
                            public ::testing::WithParamInterface<SavedTemplateCase> {
 protected:
  fs::path sample() {
    const fs::path stored = letter("sample.dot");
    if (!GetParam().otherParts) return stored;
    const std::string document = word::test::entryText(stored, "word/document.xml");
    const std::size_t from = document.find("<w:body>") + 8;
    const std::string body = document.substr(from, document.rfind("</w:body>") - from);
    std::string custom =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Properties "
        "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">" +
        customProperty(2, "QDXSubject", "<vt:lpwstr>Old subject</vt:lpwstr>");
    for (const std::string& property : kOtherProperties) custom += property;
    custom += "</Properties>";
    const std::string header =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:hdr "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:p><w:r><w:t>"
        "Sample header</w:t></w:r></w:p></w:hdr>";
    return word::test::writePackage(
        dir / "parts.dot", body,
        {{"docProps/custom.xml", custom},
         {"word/header1.xml", header},
         {"word/media/logo.png", word::test::pngImage(16, 8)}},
        "rIdH|http://schemas.openxmlformats.org/officeDocument/2006/relationships/header|"
        "header1.xml\nrIdImg|http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "image|media/logo.png");
  }
};

const SavedTemplateCase kSavedTemplateCases[] = {{"AsStored", false}, {"WithOtherParts", true}};

TEST_P(EditorSavesTemplate, KeepsWhatItDidNotChangeByteForByte) {
  const fs::path file = sample();
  const fs::path stored = dir / "stored.dot";
  fs::copy_file(file, stored);
  const bool hadCustom = GetParam().otherParts;
  auto editor = openEditor(file);

  // Text typed, a field from the insert-field menu after it, a subject, an option.
  typeText(*editor, QStringLiteral(" Typed by hand."));
  ASSERT_NE(editor->FieldMenus(), nullptr);
  ASSERT_NE(editor->FieldMenus()->Menu(), nullptr);
  TXMLMenuItem* entry = nullptr;
  for (QAction* action : editor->FieldMenus()->Menu()->actions())
    if (action->text() == QStringLiteral("First Name")) entry = dynamic_cast<TXMLMenuItem*>(action);
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  auto* subject = child<QLineEdit>(*editor, "edSubject");
  subject->setFocus();
  subject->selectAll();
  QTest::keyClicks(subject, QStringLiteral("Spring offer"));
  PromptAnswer options;
  options.workForm = [](QWidget& form) {
    form.findChild<QComboBox*>(QStringLiteral("ComboBoxEmailImportance"))->setCurrentIndex(2);
    form.findChild<QPushButton*>(QStringLiteral("BTN_OK"))->click();
    return dynamic_cast<QDialog&>(form).result();
  };
  prompt_script::pushAnswer(options);
  child<QToolButton>(*editor, "BTN_EMAILOPTIONS")->click();
  child<QToolButton>(*editor, "cmdSave")->click();
  ASSERT_TRUE(boxes().empty()) << utf16ToUtf8(boxes().front());

  // The fields it held, byte for byte and in order; the new one is the menu entry's.
  const std::string after = word::test::entryText(file, "word/document.xml");
  const std::vector<std::string> fields = canonicalFields(stored);
  ASSERT_EQ(fields.size(), 7u);
  EXPECT_EQ(canonicalFields(file), fields);
  // Typed at the end of the text, the field after it.
  EXPECT_LT(after.find("Kind regards,"), after.find("Typed by hand."));
  EXPECT_LT(after.find("Typed by hand."), after.find("<w:instrText"));
  EXPECT_NE(after.find("<w:instrText"), std::string::npos);
  std::string code;
  for (const std::string& piece : elements(after, "w:instrText"))
    code += piece.substr(piece.find('>') + 1, piece.rfind('<') - piece.find('>') - 1);
  std::size_t index = 0;
  while (index < entry->NodeNames.size() && entry->NodeNames[index] != u"QDXMergeField") ++index;
  ASSERT_LT(index, entry->NodeXML.size());
  EXPECT_EQ(unescapeXml(code),
            u" MERGEFIELD " + entry->MergeFieldName + u"\r" + entry->NodeXML[index]);

  // The custom part: the header and option written, every other property as it was.
  const std::string custom = word::test::entryText(file, "docProps/custom.xml");
  for (const std::string& property : hadCustom ? kOtherProperties : std::vector<std::string>{})
    EXPECT_NE(custom.find(property), std::string::npos) << property << "\n" << custom;
  EXPECT_NE(custom.find("name=\"QDXSubject\"><vt:lpwstr>Spring offer</vt:lpwstr>"),
            std::string::npos)
      << custom;
  EXPECT_NE(custom.find("name=\"QDXEmailImportance\"><vt:i4>2</vt:i4>"), std::string::npos)
      << custom;

  // Every other part keeps its stored bytes; a new custom part adds only its type and
  // its relationship.
  std::vector<std::string> names = partNames(stored);
  if (!hadCustom) {
    names.push_back("docProps/custom.xml");
    std::sort(names.begin(), names.end());
  }
  EXPECT_EQ(partNames(file), names);
  for (const std::string& part : partNames(stored)) {
    if (part == "word/document.xml" || part == "docProps/custom.xml") continue;
    if (!hadCustom && part == "[Content_Types].xml") {
      const std::string types = word::test::entryText(file, part);
      const std::string type =
          "PartName=\"/docProps/custom.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.custom-properties+xml\"";
      EXPECT_NE(types.find(type), std::string::npos) << types;
      EXPECT_EQ(withoutElement(types, type),
                withoutElement(word::test::entryText(stored, part), type));
    } else if (!hadCustom && part == "_rels/.rels") {
      const std::string rels = word::test::entryText(file, part);
      const std::string relationship =
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "custom-properties\" Target=\"docProps/custom.xml\"";
      EXPECT_NE(rels.find(relationship), std::string::npos) << rels;
      EXPECT_EQ(withoutElement(rels, relationship),
                withoutElement(word::test::entryText(stored, part), relationship));
    } else {
      EXPECT_EQ(word::test::rawEntry(file, part), word::test::rawEntry(stored, part)) << part;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorSavesTemplate, ::testing::ValuesIn(kSavedTemplateCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qdx
