// The template manager window over the sample database: what a selection enables
// with and without a usable Word, the context menu's rules, the Manage and select-only
// layouts, OK with and without a host, and the preview pane plain and merged.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <fstream>

#include "platform/base/unicode.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "platform/win/files.h"
#include "platform/win/process.h"
#include "platform/win/shell_folders.h"
#include "shared/params_util.h"
#include "shared/translator.h"
#include "shared/word_install.h"
#include "tests/common/script_names.h"
#include "tests/common/test_support.h"
#include "tests/ui/templates/templates_fixture.h"
#include "ui/framework/framer_control.h"
#include "ui/framework/text.h"
#include "ui/templates/editor/template_properties.h"
#include "ui/templates/manager/form_templates.h"

namespace qdx {
namespace {

using test::kLee;
constexpr int wdNoProtection = -1;
constexpr int wdAllowOnlyComments = 1;

enum class Word { Installed, Missing, Version8 };

class TemplateManager : public test::TemplatesData {
 protected:
  void SetUp() override {
    TemplatesData::SetUp();
    ASSERT_TRUE(SUCCEEDED(apartment.result()));  // S_FALSE: a library loaded earlier holds it
  }

  // Registers the Word stand-in (and the framer that shows it) as the machine's Word.
  static void installWord(Word word = Word::Installed) {
    if (word == Word::Missing) return;
    for (const char* library : {"qdxword.so", "QDXFramer.so"}) {
      std::string out;
      ASSERT_EQ(test::registerServer(test::libDir() / library, &out), 0) << out;
    }
    if (word == Word::Version8)
      RegKey::createOrThrow(HKEY_CLASSES_ROOT, u"Word.Application\\CurVer")
          .writeString(u"", u"Word.Application.8");
  }

  static std::unique_ptr<TFormTemplates> newForm(const std::u16string& user = kLee) {
    auto form = std::make_unique<TFormTemplates>();
    form->TransportType = ttNative;
    form->ConnectionString = crmdb::connectionStringFor(*s_file);
    form->Cookies = sessionCookies();
    form->UserID = user;
    form->ConfigureManagers();
    return form;
  }

  // The first node, depth first, whose text starts with text under the root.
  static QTreeWidgetItem* node(QTreeWidget& tree, const char* root, const QString& text) {
    for (int r = 0; r < tree.topLevelItemCount(); ++r) {
      QTreeWidgetItem* top = tree.topLevelItem(r);
      if (top->text(0) != QString::fromUtf8(root)) continue;
      std::vector<QTreeWidgetItem*> stack{top};
      while (!stack.empty()) {
        QTreeWidgetItem* n = stack.back();
        stack.pop_back();
        if (n != top && n->text(0).startsWith(text)) return n;
        for (int c = n->childCount() - 1; c >= 0; --c) stack.push_back(n->child(c));
      }
    }
    ADD_FAILURE() << "no node " << text.toStdString() << " under " << root;
    return nullptr;
  }
  static QTreeWidgetItem* select(TFormTemplates& form, const char* root, const char* text) {
    QTreeWidgetItem* n = node(*form.Tree(), root, QString::fromUtf8(text));
    if (n) form.Tree()->setCurrentItem(n);
    return n;
  }
  template <typename T>
  static T* child(TFormTemplates& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static bool enabled(TFormTemplates& form, const char* action) {
    QAction* act = child<QAction>(form, action);
    return act && act->isEnabled();
  }

  ComApartment apartment;
};

// --- Names in any script --------------------------------------------------------

// Templates named in any script are stored by the window and listed whole over both
// transports.
TEST_F(TemplateManager, TemplatesNamedInAnyScriptAreListedWhole) {
  std::vector<std::u16string> ids;
  const test::RestoreOnExit cleanup([&ids] {
    for (const std::u16string& id : ids)
      execute(u"DELETE FROM PLUGIN WHERE PLUGINID = '" + id + u"'");
  });
  {
    auto form = newForm();
    const std::u16string base =
        scalar(u"SELECT MIN(PLUGINID) FROM PLUGIN WHERE TYPE = 25 AND NAME = 'Contact Letter'");
    for (const auto& c : test::kScriptNames) {
      TTemplatePlugInData r;
      r.PluginID = form->NewRecordKey(idPlugIn);
      r.Name = c.name;
      r.Family = u"Letter";
      r.UserID = kLee;
      r.CreateDate = r.ModifyDate = 45300;
      r.Version = 1;
      r.OutputType = cLetter;
      r.DataCode = u"CONTACT";
      ASSERT_TRUE(form->StoreTemplateFromBase(base, r)) << c.script;
      ids.push_back(r.PluginID);
    }
  }
  for (test::Transport transport : test::kBothTransports) {
    SCOPED_TRACE(transport == test::Transport::Native ? "native" : "HTTP");
    auto form = newForm();
    if (transport == test::Transport::Http) {
      form->TransportType = ttHTTP;
      form->ConnectionString = s_server->url();
      form->ConfigureManagers();
    }
    form->LoadTemplates();
    std::vector<std::u16string> shown;
    for (QTreeWidgetItemIterator it(form->Tree()); *it; ++it) shown.push_back(ws((*it)->text(0)));
    // A template's node reads its name, then its date after a few blanks.
    for (const auto& c : test::kScriptNames)
      EXPECT_NE(std::find_if(shown.begin(), shown.end(),
                             [&](const std::u16string& t) {
                               return t.starts_with(c.name) && t.size() > c.name.size() &&
                                      t[c.name.size()] == u' ';
                             }),
                shown.end())
          << c.script;
  }
}

// --- Selection rules ------------------------------------------------------------

class SelectionRules : public TemplateManager, public ::testing::WithParamInterface<Word> {};

TEST_P(SelectionRules, FamilyPublicAndPrivateNodesEnableWhatTheirTemplateAndWordAllow) {
  // Word's installation and version are read once a process: each kind of Word needs
  // a process where nothing read them before.
  if (test::ranInFreshProcess()) return;
  installWord(GetParam());
  const bool word = GetParam() == Word::Installed;
  struct Case {
    const char* root;
    const char* node;
    const char16_t* user;
    bool ok, properties, remove, share;
    int types;  // -1: a public template leaves them as they were
  };
  const Case cases[] = {
      {"Public Templates", "E-mail", kLee, false, false, false, false, 0},
      {"Public Templates", "Lead Introduction", kLee, true, false, false, false, -1},
      {"Private Templates", "My Thank You", kLee, true, true, true, true, 1},
      // Someone else's private template cannot be shared by this user.
      {"Private Templates", "My Thank You", u"ADMIN", true, true, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " " + utf16ToUtf8(c.user));
    auto form = newForm(c.user);
    form->LoadTemplates();
    ASSERT_NE(select(*form, c.root, c.node), nullptr);
    EXPECT_EQ(child<QPushButton>(*form, "btnOK")->isEnabled(), c.ok);
    const bool withWord = c.ok && word;
    EXPECT_EQ(child<QPushButton>(*form, "btnPreview")->isEnabled(), withWord);
    EXPECT_EQ(enabled(*form, "actEdit"), withWord);
    EXPECT_EQ(enabled(*form, "actCopy"), withWord);
    EXPECT_EQ(enabled(*form, "actProperties"), c.properties);
    EXPECT_EQ(enabled(*form, "actDelete"), c.remove);
    EXPECT_EQ(enabled(*form, "actShare"), c.share);
    for (const char* type : {"actTypeEmail", "actTypeFax", "actTypeLetter"}) {
      if (c.types >= 0) {
        EXPECT_EQ(enabled(*form, type), c.types == 1) << type;
      }
    }
    if (c.ok) {
      EXPECT_FALSE(form->SelectedCacheFileName().empty());
    }
  }
}

std::string wordName(const ::testing::TestParamInfo<Word>& info) {
  static const char* const names[] = {"Installed", "Missing", "Version8"};
  return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Word, SelectionRules,
                         ::testing::Values(Word::Installed, Word::Missing, Word::Version8),
                         wordName);

TEST_F(TemplateManager, TheTemplateTypeMenuIsForUnreleasedPrivateTemplatesAndMarksTheirType) {
  installWord();
  auto form = newForm();
  form->LoadTemplates();
  auto* typeMenu = child<QMenu>(*form, "miTemplateType");
  struct Case {
    const char* root;
    const char* node;
    bool released;
    bool menu;
    const char* marked;  // the checked radio item when the menu is enabled
  };
  const Case cases[] = {
      {"Private Templates", "My Thank You", false, true, "actTypeLetter"},
      {"Private Templates", "My Proposal", false, true, "actTypeFax"},
      {"Private Templates", "My Proposal", true, false, nullptr},
      {"Public Templates", "Monthly Newsletter", false, false, nullptr},
      {"Public Templates", "Letter", false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + (c.released ? " released" : ""));
    QTreeWidgetItem* n = select(*form, c.root, c.node);
    ASSERT_NE(n, nullptr);
    if (TTemplateItem* item = TFormTemplates::TemplateOfNode(n)) item->Released = c.released;
    form->pmTemplatesPopup();
    EXPECT_EQ(typeMenu->isEnabled(), c.menu);
    if (c.marked) {
      EXPECT_TRUE(child<QAction>(*form, c.marked)->isChecked());
    }
    const bool isTemplate = TFormTemplates::TemplateOfNode(n) != nullptr;
    EXPECT_EQ(child<QAction>(*form, "miEdit")->isEnabled(), isTemplate);
    EXPECT_EQ(child<QAction>(*form, "miDelete")->isEnabled(),
              isTemplate && std::string(c.root) == "Private Templates");
  }

  // A right click works on the node under the mouse.
  form->show();
  QTreeWidgetItem* target =
      node(*form->Tree(), "Private Templates", QStringLiteral("My Thank You"));
  ASSERT_NE(target, nullptr);
  form->Tree()->scrollToItem(target);
  emit form->Tree()->customContextMenuRequested(form->Tree()->visualItemRect(target).center());
  EXPECT_EQ(form->Tree()->currentItem(), target);
  EXPECT_TRUE(child<QMenu>(*form, "pmTemplates")->isVisible());
  EXPECT_TRUE(typeMenu->isEnabled());
  child<QMenu>(*form, "pmTemplates")->close();
}

// --- Layouts ----------------------------------------------------------------------

TEST_F(TemplateManager, ManageHidesOkAndMovesCloseAndHelpUp) {
  installWord();
  auto form = newForm();
  form->show();
  QApplication::processEvents();
  auto* ok = child<QPushButton>(*form, "btnOK");
  auto* cancel = child<QPushButton>(*form, "btnCancel");
  auto* help = child<QPushButton>(*form, "btnHelp");
  const QPoint okAt = ok->pos(), cancelAt = cancel->pos();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Select a Template"));

  form->SetManage(true);
  QApplication::processEvents();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Manage Templates"));
  EXPECT_FALSE(ok->isVisible());
  EXPECT_EQ(cancel->text(), QStringLiteral("&Close"));
  EXPECT_EQ(cancel->pos(), okAt);
  EXPECT_EQ(help->pos(), cancelAt);

  // A double click on a template edits it instead of choosing it.
  int edits = 0;
  form->EditCommand = [&] { ++edits; };
  QTreeWidgetItem* n = select(*form, "Private Templates", "My Thank You");
  ASSERT_NE(n, nullptr);
  emit form->Tree()->itemDoubleClicked(n, 0);
  EXPECT_EQ(edits, 1);
  EXPECT_TRUE(form->isVisible());
}

TEST_F(TemplateManager, SelectOnlyLeavesOkCancelAndHelpAndNoContextMenu) {
  installWord();
  auto form = newForm();
  form->SetAllowSelectOnly(true);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(child<QToolBar>(*form, "tbTemplates")->isVisible());
  EXPECT_FALSE(child<QPushButton>(*form, "btnPreview")->isVisible());
  for (const char* name : {"btnOK", "btnCancel", "btnHelp"})
    EXPECT_TRUE(child<QPushButton>(*form, name)->isVisible()) << name;
  EXPECT_EQ(form->Tree()->contextMenuPolicy(), Qt::NoContextMenu);
  form->SetAllowSelectOnly(false);
  EXPECT_EQ(form->Tree()->contextMenuPolicy(), Qt::CustomContextMenu);
  EXPECT_FALSE(child<QToolBar>(*form, "tbTemplates")->isHidden());
}

// --- OK --------------------------------------------------------------------------

TEST_F(TemplateManager, OkWithoutAHostOnlyClosesAndTheSelectionStillAnswers) {
  installWord(Word::Missing);
  auto form = newForm();
  form->show();
  QApplication::processEvents();
  ASSERT_NE(select(*form, "Private Templates", "My Thank You"), nullptr);
  const WideString id = form->SelectedTemplatePluginID();
  EXPECT_FALSE(id.empty());
  // Word missing: the template can still be chosen.
  QTest::mouseClick(child<QPushButton>(*form, "btnOK"), Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->SelectedTemplatePluginID(), id);
  EXPECT_EQ(form->SelectedTemplateName(), u"My Thank You");
  EXPECT_EQ(form->OutputType(), cLetter);
  EXPECT_FALSE(form->SelectedTemplateIsPublic());
}

TEST_F(TemplateManager, OkTellsTheHostsSinkTheTemplatesNameAndIdAndEndsTheModalWindow) {
  installWord(Word::Missing);
  std::vector<std::vector<Variant>> selected;
  auto sink = makeObject<EventSink>(GUID_NULL, [&](const DispatchEvent& e) {
    if (e.id == 5) selected.push_back(e.args);
    return S_OK;
  });
  auto form = newForm();
  form->EventSinkProvider = [&](std::u16string_view name) {
    EXPECT_EQ(name, u"OnTemplateSelected");
    return ComPtr<IDispatch>(sink.get());
  };
  QTimer::singleShot(0, form.get(), [&] {
    select(*form, "Public Templates", "Lead Introduction");
    form->btnOKClick();
  });
  EXPECT_EQ(form->exec(), 1);
  ASSERT_EQ(selected.size(), 1u);
  ASSERT_EQ(selected[0].size(), 2u);
  EXPECT_EQ(selected[0][0].toString(), u"Lead Introduction");
  EXPECT_EQ(selected[0][1].toString(), form->SelectedTemplatePluginID());

  // Cancel ends it with the cancel result and tells nobody.
  QTimer::singleShot(0, form.get(), [&] { form->btnCancelClick(); });
  EXPECT_EQ(form->exec(), 2);
  QTimer::singleShot(0, form.get(), [&] { QTest::keyClick(form.get(), Qt::Key_Escape); });
  EXPECT_EQ(form->exec(), 2);
  EXPECT_EQ(selected.size(), 1u);
}

TEST_F(TemplateManager, TheCurrentRecordsIdGoesIntoItsQueryAsAQuotedText) {
  auto form = newForm();
  form->TransportType = ttHTTP;
  form->ConnectionString = s_server->url();
  const std::u16string contact = scalar(u"SELECT MAX(CONTACTID) FROM CONTACT");
  const std::u16string first =
      scalar(u"SELECT FIRSTNAME FROM CONTACT WHERE CONTACTID = '" + contact + u"'");
  form->SetCurrentEntityID(contact);
  EXPECT_EQ(form->CurrentEntityName.substr(0, first.size()), first);
  // An id that would end the literal finds no row and changes nothing.
  form->CurrentEntityName = u"unchanged";
  form->SetCurrentEntityID(u"x' OR '1'='1");
  EXPECT_EQ(form->CurrentEntityName, u"unchanged");
  EXPECT_EQ(form->CurrentEntityID(), u"x' OR '1'='1");
  EXPECT_TRUE(boxes().empty());
}

TEST_F(TemplateManager, TheEmailHeaderOfATemplateFileOrAnErrorBox) {
  installWord();
  auto form = newForm();
  form->LoadTemplates();
  ASSERT_NE(select(*form, "Private Templates", "My Thank You"), nullptr);
  const WideString file = form->SelectedCacheFileName();
  {
    const LateBound word(createInstanceByName(u"Word.Application").query<IDispatch>());
    const LateBound document(word.object(u"Documents").call(u"Open", {Variant(file)}));
    WriteDocumentHeader(document.dispatch(), u"lee@example.com", u"Grüße", WideString(u"Rich Text"),
                        u"");
    document.call(u"Save");
    document.call(u"Close", {Variant(false)});
  }
  WideString format, from, subject;
  EXPECT_TRUE(form->ReadTemplateEmailProperties(file, format, from, subject));
  EXPECT_EQ(format, u"Rich Text");
  EXPECT_EQ(from, u"lee@example.com");
  EXPECT_EQ(subject, u"Grüße");
  EXPECT_TRUE(boxes().empty());

  const std::filesystem::path bad = test::makeTempDir("bad") / "bad.dot";
  std::ofstream(bad) << "not a template";
  EXPECT_FALSE(form->ReadTemplateEmailProperties(utf8ToUtf16(bad.string()), format, from, subject));
  EXPECT_EQ(boxes().size(), 1u);
}

// --- Preview pane -----------------------------------------------------------------

class TemplatePreview : public TemplateManager {
 protected:
  void SetUp() override {
    TemplateManager::SetUp();
    installWord();
    if (ranAlone()) return;
    form = newForm();
    form->SetShowMailMergePreviewButton(true);
    form->SetCurrentEntityID(u"CQDX1");  // the record a merged preview is made with
    form->show();
    QApplication::processEvents();
    box = child<QCheckBox>(*form, "chkMergedData");
  }
  void TearDown() override {
    form.reset();
    TemplateManager::TearDown();
  }

  void pick(const char* name) {
    ASSERT_NE(select(*form, "Private Templates", name), nullptr);
    QApplication::processEvents();
  }
  // Word's installation and version are read once a process: where an earlier case
  // read them missing or old, the preview is shown in a process of its own.
  static bool ranAlone() {
    return (GetWordMajorVersion() < 9 || !IsWordInstalled()) && test::ranInFreshProcess();
  }
  // The file the framer shows; empty when none.
  std::u16string shown() {
    if (!form->Framer()) return {};
    ComPtr<IDispatch> document = form->Framer()->ActiveDocument();
    return document ? LateBound(document).get(u"FullName").toString() : std::u16string();
  }
  int protection() {
    return LateBound(form->Framer()->ActiveDocument()).get(u"ProtectionType").toInt32();
  }
  // A merged copy of the selected template in the temporary folder.
  std::u16string mergedCopy(const char* name = "merged.docx") {
    const std::filesystem::path file = tempFolder() / name;
    std::filesystem::copy_file(pathFromWide(form->SelectedCacheFileName()), file,
                               std::filesystem::copy_options::overwrite_existing);
    return utf8ToUtf16(file.string());
  }

  std::unique_ptr<TFormTemplates> form;
  QCheckBox* box = nullptr;
};

TEST_F(TemplatePreview, ThePaneShowsThePlainTemplateProtectedWithItsSubjectAndAttachments) {
  if (ranAlone()) return;
  const QSize compact = form->size();
  pick("My Thank You");
  EXPECT_TRUE(shown().empty());  // the pane is hidden
  QTest::mouseClick(child<QPushButton>(*form, "btnPreview"), Qt::LeftButton);
  EXPECT_TRUE(form->PreviewShown());
  EXPECT_EQ(child<QPushButton>(*form, "btnPreview")->text(), QStringLiteral("Hide Pre&view <<"));
  EXPECT_EQ(form->height(), 520);
  ASSERT_EQ(shown(), form->SelectedCacheFileName())
      << (boxes().empty() ? "" : utf16ToUtf8(boxes()[0]));
  EXPECT_EQ(protection(), wdAllowOnlyComments);
  const LateBound window = LateBound(form->Framer()->ActiveDocument()).object(u"ActiveWindow");
  EXPECT_EQ(window.object(u"View").get(u"Type").toInt32(), 1);
  EXPECT_FALSE(window.get(u"DisplayRulers").toBool());
  // Nothing of the window stays held once the preview is drawn.
  for (const QWidget* w : form->findChildren<QWidget*>()) EXPECT_TRUE(w->updatesEnabled());

  // The subject from the template's properties, the attachments by file name, the
  // library's marked.
  form->Framer()->CloseDocument();
  {
    const LateBound word(createInstanceByName(u"Word.Application").query<IDispatch>());
    const LateBound document(
        word.object(u"Documents").call(u"Open", {Variant(form->SelectedCacheFileName())}));
    SetDocumentProperty(document.dispatch(), kPropSubject, false, Variant(u"Thank you, Zoë"));
    document.call(u"Save");
    document.call(u"Close", {Variant(false)});
  }
  TTemplateItem* item = form->SelectedTemplate();
  item->Attachments.Clear();
  item->Attachments.Add().FileName = u"/home/lee/price list.pdf";
  TTemplateAttachmentItem& library = item->Attachments.Add();
  library.FileName = u"Brochure.docx";
  library.AttachmentType_ = atLibraryAttachment;
  form->ShowTemplatePreview(item);
  EXPECT_EQ(child<QLineEdit>(*form, "edtSubject")->text(), QStringLiteral("Thank you, Zoë"));
  EXPECT_EQ(child<QLineEdit>(*form, "edtAttachments")->text(),
            QStringLiteral("price list.pdf; QDX:Brochure.docx; "));

  // A family node empties and hides the pane; the window gets its compact size back.
  ASSERT_NE(select(*form, "Private Templates", "Letter"), nullptr);
  EXPECT_FALSE(form->PreviewShown());
  EXPECT_EQ(form->size(), compact);
  EXPECT_FALSE(child<QPushButton>(*form, "btnOK")->isEnabled());
  EXPECT_TRUE(child<QLineEdit>(*form, "edtSubject")->text().isEmpty());
  EXPECT_TRUE(boxes().empty());
}

TEST_F(TemplatePreview, TheMergedBoxAsksTheHookOnceAndShowsItsFileUnprotected) {
  if (ranAlone()) return;
  int asked = 0;
  std::u16string merged;
  form->OnPreview = [&](const WideString& templateFile, Variant& mergedFileName, bool& show,
                        WideString& text) {
    ++asked;
    EXPECT_EQ(templateFile, form->SelectedCacheFileName());
    EXPECT_FALSE(show);
    EXPECT_TRUE(text.empty());
    mergedFileName = Variant(merged);
  };
  pick("My Thank You");
  merged = mergedCopy();
  form->ShowPreviewPane();
  box->setChecked(true);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(shown(), merged);
  EXPECT_EQ(protection(), wdNoProtection);

  // Back to it after another template: the merged file is reused, the hook not asked.
  pick("My Proposal");
  pick("My Thank You");
  EXPECT_EQ(asked, 2);  // once for each template
  EXPECT_EQ(shown(), merged);
  EXPECT_TRUE(boxes().empty());
}

// Without a current record there is nothing to merge with: the host is not asked,
// the user is told why and sees the plain template.
TEST_F(TemplatePreview, WithoutARecordTheMergedBoxSaysWhyAndKeepsThePlainTemplate) {
  if (ranAlone()) return;
  int asked = 0;
  form->OnPreview = [&](const WideString&, Variant&, bool&, WideString&) { ++asked; };
  form->SetCurrentEntityID(u"");
  pick("My Thank You");
  form->ShowPreviewPane();
  prompt_script::clear();
  box->setChecked(true);
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(box->isChecked());
  EXPECT_EQ(shown(), form->SelectedCacheFileName());
  EXPECT_EQ(protection(), wdAllowOnlyComments);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_NE(boxes()[0].find(u"no current record"), std::u16string::npos);
}

TEST_F(TemplatePreview, NoHostAbortAndAMissingFile) {
  if (ranAlone()) return;
  pick("My Thank You");
  form->ShowPreviewPane();
  // Nobody to merge: the plain template.
  box->setChecked(true);
  EXPECT_EQ(shown(), form->SelectedCacheFileName());
  box->setChecked(false);

  // The host gives up: the box is cleared and nothing is shown.
  form->OnPreview = [](const WideString&, Variant& merged, bool&, WideString&) {
    merged = Variant(u"ERR_ABORT");
  };
  box->setChecked(true);
  EXPECT_FALSE(box->isChecked());
  EXPECT_TRUE(shown().empty());
  EXPECT_TRUE(boxes().empty());

  // A file that is not there: the message names it, the plain template shows.
  form->OnPreview = [](const WideString&, Variant& merged, bool&, WideString&) {
    merged = Variant(u"/nowhere/merged.docx");
  };
  box->setChecked(true);
  EXPECT_EQ(boxes(), std::vector<std::u16string>{u"An error occurred while creating the preview "
                                                 u"file. File not found: /nowhere/merged.docx"});
  EXPECT_EQ(shown(), form->SelectedCacheFileName());

  // Translated is the text alone; the file's name follows as it is.
  overrideCommandLine({u"/opt/crm/Quendrel.exe", u"-TESTDICTIONARY"});
  ResetTranslatorForTesting();
  prompt_script::clear();
  box->setChecked(false);
  box->setChecked(true);
  overrideCommandLine({});
  ResetTranslatorForTesting();
  EXPECT_EQ(boxes(), std::vector<std::u16string>{u"AN ERROR OCCURRED WHILE CREATING THE PREVIEW "
                                                 u"FILE. FILE NOT FOUND: /nowhere/merged.docx"});
}

TEST_F(TemplatePreview, TheHostsEventWinsOverTheHookAndAnswersThroughTheParamsBag) {
  if (ranAlone()) return;
  ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"), S_OK);
  pick("My Thank You");
  const std::u16string merged = mergedCopy();
  form->SetCurrentEntityID(u"CQDX1");
  std::vector<Variant> args;
  auto sink = makeObject<EventSink>(GUID_NULL, [&](const DispatchEvent& e) {
    if (e.id != 7) return S_OK;
    args = e.args;
    uParamsUtil::SetParamValue(e.args.at(3), u"MergedFileName", Variant(merged), true);
    return S_OK;
  });
  form->EventSinkProvider = [&](std::u16string_view) { return ComPtr<IDispatch>(sink.get()); };
  bool hooked = false;
  form->OnPreview = [&](const WideString&, Variant&, bool&, WideString&) { hooked = true; };
  form->ShowPreviewPane();
  box->setChecked(true);
  EXPECT_FALSE(hooked);
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0].toString(), form->SelectedCacheFileName());
  EXPECT_EQ(args[1].toString(), u"CQDX1");
  EXPECT_FALSE(args[2].toBool());
  EXPECT_EQ(shown(), merged);
}

TEST_F(TemplatePreview, OnlyMergedFilesInsideTheScratchFoldersAreDeletedWithTheWindow) {
  if (ranAlone()) return;
  pick("My Thank You");
  const std::u16string inside = mergedCopy("inside.docx");
  // The user's documents: a host's answer must not reach them, also not by "..".
  const std::filesystem::path outside =
      shellFolderPath(ShellFolder::PersonalData, CreateFolder::IfMissing) / "keep.docx";
  std::ofstream(outside) << "the user's own file";
  const std::filesystem::path sneaky =
      tempFolder() / std::filesystem::relative(outside, tempFolder());
  ASSERT_NE(sneaky.string().find(".."), std::string::npos);
  TTemplateItem* item = form->SelectedTemplate();
  ASSERT_NE(item, nullptr);
  for (const std::u16string& name :
       {inside, utf8ToUtf16(outside.string()), utf8ToUtf16(sneaky.string())}) {
    item->MergedCacheFileName = name;
    form->ClearCachedFiles();
  }
  EXPECT_FALSE(std::filesystem::exists(pathFromWide(inside)));
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_FALSE(IsDisposableMergedFile(utf8ToUtf16(sneaky.string()), form->UserID));
}

}  // namespace
}  // namespace qdx
