// The template manager's hand-off to the template editor over the sample database and
// the Word stand-in: what each way of leaving the editor does to the template, its
// attachments and the manager, editing by id, documents by file, new template rows
// for the host, and a template changed and saved as a reader of the database sees it.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "engine/host/edit_infos.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/com/event_sink.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "tests/ui/templates/templates_fixture.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/editor/template_editor.h"
#include "ui/templates/manager/form_templates.h"

namespace qdx {
namespace {

namespace fs = std::filesystem;

using test::kLee;

using test::quoted;

class TemplateHandoff : public test::TemplatesData {
 protected:
  void SetUp() override {
    TemplatesData::SetUp();
    ASSERT_TRUE(SUCCEEDED(apartment.result()));  // S_FALSE: a library loaded earlier holds it
    for (const char* library : {"qdxword.so", "QDXFramer.so"}) {
      std::string out;
      ASSERT_EQ(test::registerServer(test::libDir() / library, &out), 0) << out;
    }
    TMMDataMgr().SetbConnectionLost(false);
    form = std::make_unique<TFormTemplates>();
    form->TransportType = ttNative;
    form->ConnectionString = crmdb::connectionStringFor(*s_file);
    form->Cookies = sessionCookies();
    form->UserID = kLee;
    form->UserName = u"Lee";
    form->ConfigureManagers();
  }
  void TearDown() override {
    form.reset();
    TemplatesData::TearDown();
  }

  // A private e-mail template of the user, a copy of the sample contact letter.
  std::u16string newTemplate(const std::u16string& name) {
    TTemplatePlugInData r;
    r.PluginID = form->NewRecordKey(idPlugIn);
    r.Name = name;
    r.Family = u"Contact";
    r.UserID = kLee;
    r.CreateDate = r.ModifyDate = 45300;
    r.Version = 1;
    r.OutputType = cEMail;
    r.DataCode = u"CONTACT";
    const std::u16string base =
        scalar(u"SELECT MIN(PLUGINID) FROM PLUGIN WHERE TYPE = 25 AND NAME = 'Contact Letter'");
    EXPECT_TRUE(form->StoreTemplateFromBase(base, r));
    return r.PluginID;
  }
  // Selects the template's node of a freshly loaded tree.
  TTemplateItem* select(const std::u16string& pluginID) {
    for (QTreeWidgetItemIterator it(form->Tree()); *it; ++it)
      if (TTemplateItem* item = TFormTemplates::TemplateOfNode(*it);
          item && item->PluginID == pluginID) {
        form->Tree()->setCurrentItem(*it);
        return form->SelectedTemplate();
      }
    ADD_FAILURE() << "no node for " << utf16ToUtf8(pluginID);
    return nullptr;
  }
  static std::u16string value(const std::u16string& column, const std::u16string& id) {
    return scalar(u"SELECT " + column + u" FROM PLUGIN WHERE PLUGINID = " + test::sqlText(id));
  }
  static int storedAttachments(const std::u16string& id) {
    return std::stoi(utf16ToUtf8(
        scalar(u"SELECT COUNT(*) FROM PLUGINATTACHMENT WHERE PLUGINID = " + test::sqlText(id))));
  }
  // The editor is worked by the answer to its modal-form prompt.
  static void workEditor(std::function<int(TTemplateEditor&)> work) {
    PromptAnswer answer;
    answer.workForm = [work](QWidget& shown) {
      return work(dynamic_cast<TTemplateEditor&>(shown));
    };
    prompt_script::pushAnswer(answer);
  }
  static void typeText(TTemplateEditor& editor, const QString& text) {
    auto* view = editor.findChild<QAbstractScrollArea*>(QStringLiteral("WordDocumentView"));
    ASSERT_NE(view, nullptr);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(view, text);
  }

  ComApartment apartment;
  std::unique_ptr<TFormTemplates> form;
};

// --- The editor's modal result --------------------------------------------------

struct ResultCase {
  const char* name;
  // 1: Save and Close; 2: the close box answered No; 3: the merge button.
  int way;
  bool returned;
  int stored;         // attachment rows afterwards
  int managerResult;  // the window's exec; 2 when the test closes it
  bool selectedFired;
};

const ResultCase kResultCases[] = {
    {"SaveAndCloseStoresTheAttachment", 1, true, 1, 2, false},
    {"CancelDropsTheAttachmentAndReportsFalse", 2, false, 0, 2, false},
    {"MergeChoosesTheTemplateAndEndsTheManagerWith3", 3, true, 1, 3, true},
};

void PrintTo(const ResultCase& c, std::ostream* os) {
  *os << c.name;
}

class EditorResult : public TemplateHandoff, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(EditorResult, DecidesTheAttachmentsAndTheManagersEnd) {
  const ResultCase& c = GetParam();
  const std::u16string id = newTemplate(utf8ToUtf16(c.name));
  const fs::path attachment = test::makeTempDir("att") / "Price list.txt";
  test::writeFile(attachment, "prices");
  std::vector<std::vector<Variant>> selected;
  auto sink = makeObject<EventSink>(GUID_NULL, [&](const DispatchEvent& e) {
    if (e.id == 5) selected.push_back(e.args);
    return S_OK;
  });
  form->EventSinkProvider = [&](std::u16string_view name) {
    return name == u"OnTemplateSelected" ? ComPtr<IDispatch>(sink.get()) : ComPtr<IDispatch>();
  };
  form->ShowQDXMergeButton = true;

  int editorResult = -1;
  workEditor([&](TTemplateEditor& editor) {
    EXPECT_TRUE(editor.Document());
    // Added in the editor, not yet stored.
    TTemplateAttachmentItem& added = editor.EnsureAttachments().Add();
    added.FileName = wideFromPath(attachment);
    added.FileSize = 6;
    switch (c.way) {
      case 1:
        editor.cmdSaveAndCloseClick();
        break;
      case 2:
        prompt_script::pushAnswer(IDNO);
        editor.close();
        break;
      default:
        editor.cmdQDXMailMergeClick();
    }
    editorResult = editor.result();
    return editorResult;
  });
  bool returned = !c.returned;
  TTemplateItem* item = nullptr;
  QTimer::singleShot(0, form.get(), [&] {
    item = select(id);
    if (item) returned = form->EditTemplate(*item);
    if (form->isVisible()) form->btnCancelClick();
  });
  EXPECT_EQ(form->exec(), c.managerResult);
  EXPECT_EQ(editorResult, c.way);
  EXPECT_EQ(returned, c.returned);
  EXPECT_EQ(storedAttachments(id), c.stored);
  ASSERT_NE(item, nullptr);
  // What the item holds is what is stored: nothing unsaved survives the editor.
  EXPECT_EQ(item->Attachments.Count(), c.stored);
  ASSERT_EQ(selected.size(), c.selectedFired ? 1u : 0u);
  if (c.selectedFired) {
    EXPECT_EQ(selected[0][0].toString(), utf8ToUtf16(c.name));
    EXPECT_EQ(selected[0][1].toString(), id);
  }
  for (const std::u16string& text : boxes())
    EXPECT_EQ(text, u"Would you like to save your changes to Ombrex CRM?");
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorResult, ::testing::ValuesIn(kResultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TemplateHandoff, ATemplateChangedAndSavedIsStoredWithAHigherVersionAndItsNewText) {
  const std::u16string id = newTemplate(u"Edited by hand");
  form->LoadTemplates();
  TTemplateItem* item = select(id);
  ASSERT_NE(item, nullptr);
  // A merged copy of the old template made earlier goes with the save.
  const fs::path merged = fs::path(utf16ToUtf8(WideGetTempPath())) / "handoff-merged.docx";
  test::writeFile(merged, "old merge");
  item->MergedCacheFileName = wideFromPath(merged);
  workEditor([&](TTemplateEditor& editor) {
    typeText(editor, QStringLiteral(" Changed in the editor."));
    editor.cmdSaveAndCloseClick();
    return editor.result();
  });
  EXPECT_TRUE(form->EditTemplate(*item));
  EXPECT_TRUE(boxes().empty());
  EXPECT_FALSE(fs::exists(merged));
  EXPECT_TRUE(item->MergedCacheFileName.empty());

  // Read back by the database's own client and an independent Word reader.
  const fs::path folder = test::makeTempDir("saved");
  std::string out;
  ASSERT_EQ(test::runCommand("sqlite3 " + quoted(*s_file) + " \"SELECT VERSION FROM PLUGIN WHERE " +
                                 "PLUGINID = '" + utf16ToUtf8(id) + "'\"",
                             &out),
            0)
      << out;
  EXPECT_EQ(out, "2\n");
  out.clear();
  ASSERT_EQ(
      test::runCommand("sqlite3 " + quoted(*s_file) + " \"SELECT writefile('" +
                           (folder / "saved.docx").string() +
                           "', DATA) FROM PLUGIN WHERE PLUGINID = '" + utf16ToUtf8(id) + "'\"",
                       &out),
      0)
      << out;
  // python-docx opens documents only: the template is read as one.
  const fs::path script = folder / "paragraphs.py";
  test::writeFile(script,
                  "import io, sys, zipfile, docx\n"
                  "src = zipfile.ZipFile(sys.argv[1])\n"
                  "buf = io.BytesIO()\n"
                  "with zipfile.ZipFile(buf, 'w') as out:\n"
                  "  for i in src.infolist():\n"
                  "    data = src.read(i.filename)\n"
                  "    if i.filename == '[Content_Types].xml':\n"
                  "      data = data.replace(b'template.main+xml', b'document.main+xml')\n"
                  "    out.writestr(i, data)\n"
                  "print('|'.join(p.text for p in docx.Document(buf).paragraphs))\n");
  out.clear();
  ASSERT_EQ(test::runCommand("/usr/bin/python3 " + quoted(script) + " " +
                                 quoted(folder / "saved.docx") + " 2>&1",
                             &out),
            0)
      << out;
  EXPECT_NE(out.find("Changed in the editor."), std::string::npos) << out;
}

// Another user's save lands while the editor is open: Save and Close is refused and
// says so, and every later close offers to keep the editor open (its default, which a
// script takes) or to discard the changes; the refused save is never tried again.
TEST_F(TemplateHandoff, AfterASaveRefusedForAnotherUsersSaveClosingNeverSavesAgain) {
  const std::u16string id = newTemplate(u"Edited by two");
  form->LoadTemplates();
  TTemplateItem* item = select(id);
  ASSERT_NE(item, nullptr);
  workEditor([&](TTemplateEditor& editor) {
    TFormTemplates theirs;
    theirs.TransportType = ttNative;
    theirs.ConnectionString = crmdb::connectionStringFor(*s_file);
    theirs.UserID = u"ADMIN";
    theirs.UserName = u"Administrator";
    theirs.ConfigureManagers();
    TTemplateItem theirItem;
    theirItem.PluginID = id;
    theirItem.CacheFileName = theirs.GetTemplateCacheFile(id);
    theirs.SaveTemplate(theirItem);

    typeText(editor, QStringLiteral(" Mine."));
    prompt_script::clear();
    editor.cmdSaveAndCloseClick();
    EXPECT_TRUE(editor.isVisible());
    const std::vector<std::u16string> refused = boxes();
    EXPECT_EQ(refused.size(), 1u);
    EXPECT_TRUE(!refused.empty() &&
                refused[0].starts_with(u"Another user has saved this template"));
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      prompt_script::clear();
      editor.close();
      EXPECT_TRUE(editor.isVisible());
      EXPECT_EQ(boxes(),
                std::vector<std::u16string>{TranslateToWide(template_editor_msg::kDiscardUnsaved)});
      const std::vector<Prompt> asked = prompt_script::recorded();
      EXPECT_TRUE(!asked.empty() && (asked.back().type & MB_DEFMASK) == MB_DEFBUTTON2)
          << "No, which keeps the editor open, must be the default";
    }
    EXPECT_TRUE(editor.Document());
    prompt_script::clear();
    prompt_script::pushAnswer(IDOK);  // the question's beep
    prompt_script::pushAnswer(IDYES);
    editor.close();
    EXPECT_FALSE(editor.isVisible());
    return editor.result();
  });
  EXPECT_FALSE(form->EditTemplate(*item));
  EXPECT_EQ(value(u"VERSION", id), u"2");
}

// --- By id, by file and new rows for the host -----------------------------------

TEST_F(TemplateHandoff, ByIdEditsTheTemplateAskedForNotTheOneSelected) {
  const std::u16string wanted = newTemplate(u"Wanted");
  const std::u16string other = newTemplate(u"Selected before");
  form->LoadTemplates();
  ASSERT_NE(select(other), nullptr);
  const int items = form->Items().Count();
  WideString opened;
  workEditor([&](TTemplateEditor& editor) {
    opened = editor.DocumentFileName;
    editor.cmdSaveAndCloseClick();
    return editor.result();
  });
  WideString errorText = u"untouched";
  EXPECT_TRUE(form->EditTemplateByPluginID(wanted, 0, errorText));
  EXPECT_TRUE(errorText.empty());
  EXPECT_EQ(opened, form->CacheFileNameFor(wanted));
  EXPECT_EQ(form->SelectedTemplatePluginID(), wanted);
  EXPECT_EQ(value(u"VERSION", wanted), u"2");
  EXPECT_EQ(value(u"VERSION", other), u"1");
  // The temporary item is gone again.
  EXPECT_EQ(form->Items().Count(), items);
  EXPECT_EQ(prompt_script::recorded().size(), 1u);  // the editor, nothing else

  // Leaving the editor with Cancel saves nothing and is no failure.
  prompt_script::clear();
  workEditor([&](TTemplateEditor& editor) {
    prompt_script::pushAnswer(IDNO);  // the close question: do not save
    editor.close();
    return editor.result();
  });
  EXPECT_TRUE(form->EditTemplateByPluginID(other, 0, errorText));
  EXPECT_EQ(value(u"VERSION", other), u"1");

  // An id that would end its literal is looked for as it stands, and not found.
  prompt_script::clear();
  const std::u16string forged = u"x' OR '1'='1";
  EXPECT_FALSE(form->EditTemplateByPluginID(forged, 0, errorText));
  ASSERT_EQ(prompt_script::recorded().size(), 1u);
  EXPECT_EQ(prompt_script::recorded()[0].text,
            u"The template was not found in the database or you don't have security rights to "
            u"use this template." +
                forged);
  EXPECT_EQ(form->SelectedTemplatePluginID(), other);  // unchanged by the failure
}

TEST_F(TemplateHandoff, ATemplateWithoutDataFailsBeforeTheEditorOpens) {
  const std::u16string id = newTemplate(u"Emptied");
  const std::u16string other = newTemplate(u"Other");
  auto connection = ado::Connection::create();
  connection->Open(crmdb::connectionStringFor(*s_file));
  connection->Execute(u"UPDATE PLUGIN SET DATA = NULL WHERE PLUGINID = " + test::sqlText(id));
  form->LoadTemplates();
  TTemplateItem* item = select(id);
  ASSERT_NE(item, nullptr);
  try {
    form->EditTemplate(*item);
    ADD_FAILURE() << "no error";
  } catch (const ETemplateError& e) {
    const std::u16string text = ExceptionMessageText(e);
    EXPECT_TRUE(
        text.starts_with(u"An error occurred while trying to edit the file: File contains "
                         u"no data. "))
        << utf16ToUtf8(text);
  }

  // By id the error is shown and the answer is false.
  ASSERT_NE(select(other), nullptr);
  prompt_script::clear();
  WideString errorText;
  EXPECT_FALSE(form->EditTemplateByPluginID(id, 0, errorText));
  const std::vector<std::u16string> texts = boxes();
  ASSERT_EQ(texts.size(), 1u) << utf16ToUtf8(texts[0]) << "\n" << utf16ToUtf8(texts.back());
  EXPECT_NE(texts[0].find(u"File contains no data. "), std::u16string::npos)
      << utf16ToUtf8(texts[0]);
  for (const Prompt& p : prompt_script::recorded()) EXPECT_NE(p.kind, PromptKind::ModalForm);
}

TEST_F(TemplateHandoff, ADocumentFileThatIsNotThereIsRefusedSilently) {
  const fs::path missing = test::makeTempDir("doc") / "gone.docx";
  EXPECT_FALSE(form->EditDocumentByFileName(wideFromPath(missing), idtEditBefore, cLetter));
  EXPECT_TRUE(prompt_script::recorded().empty());

  // One that is there opens in the editor and comes back unchanged after No.
  const std::u16string id = newTemplate(u"As a file");
  const fs::path file = utf16ToUtf8(form->GetTemplateCacheFile(id));
  const std::string before = test::readFile(file);
  form->EmailSystem = enginew::emailExchange;
  WideString opened;
  workEditor([&](TTemplateEditor& editor) {
    opened = editor.DocumentFileName;
    EXPECT_EQ(editor.EditMode(), idtEditBefore);
    // Over a direct connection the manager's own mail system.
    EXPECT_EQ(editor.EmailSystem(), enginew::emailExchange);
    prompt_script::pushAnswer(IDNO);
    editor.close();
    return editor.result();
  });
  EXPECT_TRUE(form->EditDocumentByFileName(wideFromPath(file), idtEditBefore, cLetter));
  EXPECT_EQ(opened, wideFromPath(file));
  EXPECT_EQ(test::readFile(file), before);
}

TEST_F(TemplateHandoff, AMergedDocumentIsEditedThroughItsEditInfoAndOkWritesBack) {
  const std::u16string id = newTemplate(u"Merged");
  const fs::path letter = test::makeTempDir("merged") / "merged.docx";
  fs::copy_file(utf16ToUtf8(form->GetTemplateCacheFile(id)), letter);
  auto info = makeObject<engine::TEditInfo>(
      engine::EditInfoRecipient{u"Acme", u"C1", wideFromPath(letter), u"Ann", u"Archer"});
  ASSERT_EQ(info->put_Subject(Bstr(u"Your order").get()), S_OK);
  ASSERT_EQ(info->put_MainTable(Bstr(u"CONTACT").get()), S_OK);
  workEditor([&](TTemplateEditor& editor) {
    EXPECT_TRUE(editor.Document());
    // Its attachments belong to the edit info, not to a template row.
    EXPECT_TRUE(form->MergedDocument());
    editor.findChild<QLineEdit*>(QStringLiteral("edSubject"))->setText(QStringLiteral("Changed"));
    editor.cmdSaveAndCloseClick();
    return editor.result();
  });
  EXPECT_TRUE(form->EditDocumentByStream(info.get(), idtEditAfter, cEMail));
  EXPECT_FALSE(form->MergedDocument());
  Bstr subject;
  ASSERT_EQ(info->get_Subject(subject.put()), S_OK);
  EXPECT_EQ(subject.str(), u"Changed");
  EXPECT_EQ(boxes().size(), 0u);
}

TEST_F(TemplateHandoff, ANewDocumentIsAnEmailRowWithoutDataAndADuplicateGetsNoId) {
  const WideString id = form->CreateNewDocument(u"Host's note", u"Memo", u"UQDX10000002");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(value(u"VERSION", id), u"1000");
  EXPECT_EQ(value(u"TEMPLATE", id), u"EMAIL");
  EXPECT_EQ(value(u"DATA IS NULL", id), u"1");
  EXPECT_EQ(value(u"COALESCE(DATACODE, '')", id), u"");
  EXPECT_EQ(value(u"TYPE || '|' || USERID || '|' || FAMILY", id), u"25|UQDX10000002|Memo");
  EXPECT_TRUE(prompt_script::recorded().empty());

  EXPECT_EQ(form->CreateNewDocument(u"Host's note", u"Memo", u"UQDX10000002"), u"");
  EXPECT_EQ(boxes(),
            std::vector<std::u16string>{TranslateToWide(template_storage_msg::kDuplicate)});
  EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM PLUGIN WHERE NAME = 'Host''s note'"), u"1");
}

// The host's new document over either transport: a name with quotes, SQL, format
// directives, the widest PLUGIN.NAME holds or characters outside the basic plane is
// stored as given; one with a NUL is refused with the store's message and leaves no
// row behind, cut short or whole.
TEST_F(TemplateHandoff, ANewDocumentKeepsAHostileNameWholeAndRefusesANul) {
  const std::u16string names[] = {
      u"O'Brien's \"note\"; DROP TABLE PLUGIN; --",
      u"100% %s %d %n {0}",
      std::u16string(60, u'\u0416') + u"'",
      u"\U0001F600 \u4E2D' OR '1' = '1",
  };
  for (test::Transport transport : test::kBothTransports) {
    const bool native = transport == test::Transport::Native;
    SCOPED_TRACE(native ? "native" : "HTTP");
    form->TransportType = native ? ttNative : ttHTTP;
    form->ConnectionString = native ? crmdb::connectionStringFor(*s_file) : s_server->url();
    form->ConfigureManagers();
    const std::u16string tag = native ? u"N " : u"H ";
    for (const std::u16string& typed : names) {
      const std::u16string name = tag + typed;
      SCOPED_TRACE(utf16ToUtf8(name));
      const WideString id = form->CreateNewDocument(name, u"Memo's %s", kLee);
      ASSERT_FALSE(id.empty());
      EXPECT_EQ(value(u"NAME", id), name);
      EXPECT_EQ(value(u"FAMILY", id), u"Memo's %s");
    }
    const std::u16string cut = tag + u"nul";
    try {
      form->CreateNewDocument(cut + std::u16string(u"\0 after", 7), u"Memo", kLee);
      ADD_FAILURE() << "a name with a NUL was taken";
    } catch (const ETemplateError& e) {
      EXPECT_EQ(ExceptionMessageText(e), TranslateToWide(template_storage_msg::kNulInText));
    }
    EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM PLUGIN WHERE NAME LIKE " + test::sqlText(cut + u"%")),
              u"0");
  }
  EXPECT_EQ(boxes(), std::vector<std::u16string>{});
}

}  // namespace
}  // namespace qdx
