// The main dialog's template button on the sample database: the template window is
// set up with the dialog's settings and hooks, a template chosen there with OK or
// through the editor's merge command is applied (a new main table reloads the Merge
// With lists and presets the host's account), Cancel changes nothing, a template chosen
// after a new show gives the ticked Merge With choice its controls back; and the
// preview the window asks for goes to the host as OnMergePreview.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <fstream>
#include <optional>

#include "platform/base/unicode.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "shared/params_util.h"
#include "tests/ui/dialogs/dialogs_fixture.h"
#include "tests/ui/frontend/host_answers_fixture.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/button_edit.h"
#include "ui/frontend/dialog/form_mail_merge.h"
#include "ui/frontend/dialog/template_window_choice.h"

namespace qdx {
namespace {

class MailMergeTemplateWindow : public test::DataDialogs {
 protected:
  void SetUp() override {
    DataDialogs::SetUp();
    ASSERT_TRUE(SUCCEEDED(m_apartment.result()));  // S_FALSE: a library loaded earlier holds it
    // The Params bags come from the engine library, as the host's do.
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"), S_OK);
  }
  void TearDown() override {
    test::removeClassRegistrations();
    DataDialogs::TearDown();
  }

  static std::unique_ptr<TFormMailMerge> dialog() {
    auto form = std::make_unique<TFormMailMerge>();
    form->UserID = u"ADMIN";
    form->SetCurrentEntityType(u"CONTACT");
    connect(*form, test::Transport::Native);
    form->InitializeWindow();
    return form;
  }
  static std::u16string scalar(const std::u16string& sql) {
    const auto rs = query(sql);
    return rs->atEOF() ? std::u16string() : rs->field(0L).Value().toString();
  }
  // The next template window picks the template of that name and ends with result.
  static void pick(const char* name, int result) {
    PromptAnswer answer;
    answer.workForm = [name = QString::fromUtf8(name), result](QWidget& shown) {
      auto* tree = shown.findChild<QTreeWidget*>();
      for (QTreeWidgetItemIterator it(tree); *it; ++it)
        // A template's node shows its name, then its owner and date.
        if ((*it)->text(0).startsWith(name) && (*it)->childCount() == 0) {
          tree->setCurrentItem(*it);
          return result;
        }
      ADD_FAILURE() << "no template " << name.toStdString();
      return static_cast<int>(mrCancel);
    };
    prompt_script::pushAnswer(answer);
  }
  static std::u16string text(QWidget& form, const char* name) {
    return form.findChild<QLineEdit*>(QString::fromLatin1(name))->text().toStdU16String();
  }
  static QStringList entries(QWidget& form, const char* name) {
    auto* box = form.findChild<QComboBox*>(QString::fromLatin1(name));
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
  }

  ComApartment m_apartment;
};

TEST_F(MailMergeTemplateWindow, OkAndTheEditorsMergeApplyTheTemplateCancelChangesNothing) {
  const std::u16string id =
      scalar(u"SELECT PLUGINID FROM PLUGIN WHERE TYPE = 25 AND NAME = 'Contact E-mail'");
  struct Case {
    int result;
    bool applied;
  };
  for (const Case c : {Case{mrOk, true}, Case{3, true}, Case{mrCancel, false}}) {
    SCOPED_TRACE(c.result);
    auto form = dialog();
    form->SetEmailSystem(0);
    bool hooked = false;
    form->SetCurrentEntityID(u"C-7");
    form->OnTemplateWindowSettings = [&](const TTemplateWindowSettings& settings) {
      hooked = true;
      EXPECT_EQ(settings.UserID, u"ADMIN");
      EXPECT_EQ(settings.TransportType, ttNative);
      EXPECT_EQ(settings.ConnectionString, form->ConnectionString());
      // No template yet: the current record is the one merged with.
      EXPECT_EQ(settings.CurrentEntityID, u"C-7");
      EXPECT_TRUE(settings.OnPreview && settings.OnRequestLeaders &&
                  settings.OnRequestRebuildSchema);
    };
    pick("Contact E-mail", c.result);
    form->EditTemplateButtonClick();
    EXPECT_TRUE(hooked);
    EXPECT_EQ(form->TemplateChosen(), c.applied);
    EXPECT_EQ(form->TemplatePluginID, c.applied ? id : u"");
    EXPECT_EQ(text(*form, "EditTemplate"), c.applied ? u"Contact E-mail" : u"");
    EXPECT_EQ(form->MainTableInfo().MainTableName, c.applied ? u"CONTACT" : u"");
    // The template's attachment comes along; without an e-mail system the output is File.
    EXPECT_EQ(form->Attachments().Count(), c.applied ? 1 : 0);
    EXPECT_EQ(text(*form, "EditEmailAttach"), c.applied ? u"Meeting agenda.txt" : u"");
    if (c.applied) {
      EXPECT_EQ(form->OutputIndex(), TFormMailMerge::outFile);
    }
  }
}

TEST_F(MailMergeTemplateWindow, ANewMainTableReloadsTheListsAndPresetsTheAccount) {
  // The host names its current contact and that contact's account.
  const std::u16string contact =
      scalar(u"SELECT MIN(CONTACTID) FROM CONTACT WHERE ACCOUNTID IS NOT NULL");
  const std::u16string account =
      scalar(u"SELECT ACCOUNTID FROM CONTACT WHERE CONTACTID = '" + contact + u"'");
  const std::u16string accountName =
      scalar(u"SELECT ACCOUNT FROM ACCOUNT WHERE ACCOUNTID = '" + account + u"'");
  auto form = dialog();
  form->SetCurrentEntityID(contact);
  form->CurrentAccountID = account;
  form->CurrentAccountName = accountName;
  form->show();  // the show sets the choices' tags and locks them until a template

  pick("Regional Update", mrOk);  // a lead template
  form->EditTemplateButtonClick();
  ASSERT_EQ(form->MainTableInfo().MainTableName, u"LEAD");
  EXPECT_FALSE(entries(*form, "ComboBoxSpecificGroup").contains("Contact: Texas Contacts"));

  pick("Contact Letter", mrOk);
  form->EditTemplateButtonClick();
  EXPECT_EQ(form->MainTableInfo().MainTableName, u"CONTACT");
  EXPECT_TRUE(entries(*form, "ComboBoxSpecificGroup").contains("Contact: Texas Contacts"));
  // The account is preset as the lookup record, but the current contact stays the
  // one merged with: the merge covers that contact, not every contact of the account.
  auto* lookup = form->findChild<QComboBox*>("ComboBoxLookupTable");
  EXPECT_EQ(lookup->currentText(), "Account");
  EXPECT_EQ(form->ExtEntityID(), account);
  EXPECT_EQ(text(*form, "EditExtEntity"), accountName);
  EXPECT_TRUE(form->findChild<QRadioButton*>("RadioButtonCurrentContact")->isChecked());
  EXPECT_FALSE(form->findChild<QRadioButton*>("RadioButtonSpecific")->isChecked());
  EXPECT_EQ(form->MergeWith(), 0);
  EXPECT_EQ(form->GetFirstMergeEntityID(), contact);

  // Cancel keeps all of it.
  pick("Regional Update", mrCancel);
  form->EditTemplateButtonClick();
  EXPECT_EQ(form->MainTableInfo().MainTableName, u"CONTACT");
  EXPECT_EQ(text(*form, "EditTemplate"), u"Contact Letter");
  EXPECT_EQ(form->ExtEntityID(), account);

  // Without a current contact or group the first list is ticked and the preset
  // leaves it so; ticking Specific then merges with the account.
  auto bare = dialog();
  bare->CurrentAccountID = account;
  bare->CurrentAccountName = accountName;
  bare->show();
  pick("Contact Letter", mrOk);
  bare->EditTemplateButtonClick();
  EXPECT_TRUE(bare->findChild<QRadioButton*>("RadioButtonSpecificGroup")->isChecked());
  EXPECT_EQ(bare->MergeWith(), 2);
  EXPECT_EQ(bare->ExtEntityID(), account);
  bare->findChild<QRadioButton*>("RadioButtonSpecific")->click();
  EXPECT_EQ(bare->MergeWith(), 3);
  EXPECT_EQ(bare->ExtEntityID(), account);
}

TEST_F(MailMergeTemplateWindow, ThePreviewAsksTheHostAndChecksTheFileItNames) {
  const std::filesystem::path folder = test::makeTempDir("preview");
  const std::filesystem::path merged = folder / "merged.docx";
  std::ofstream(merged) << "x";
  struct Case {
    const char* what;
    std::optional<std::u16string> answer;  // none: the host deletes the value
    bool show;
    std::u16string box;  // empty: no box
    bool previewShown;
  };
  const std::u16string missing = wideFromPath(folder / "gone.docx");
  const Case cases[] = {
      {"unassigned", std::nullopt, true, u"The OnMergePreview event did not pass back a file name.",
       false},
      {"empty", u"", true, u"The file name was not defined in OnMergePreview.", false},
      {"missing", missing, true, u"The file \"" + missing + u"\" could not be found.", false},
      {"shown", wideFromPath(merged), true, u"", true},
      {"not shown", wideFromPath(merged), false, u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompt_script::clear();
    auto form = dialog();
    form->SetCurrentEntityID(u"C-1");
    std::vector<Variant> args;
    auto sink = makeObject<EventSink>(guiw::DIID_IMailMergeEvents, [&](const DispatchEvent& e) {
      if (e.id != guiw::kOnMergePreview) return S_OK;
      args = e.args;
      const Variant& bag = e.args[3];
      if (!c.answer) {
        LateBound(bag).call(u"Clear");
        return S_OK;
      }
      uParamsUtil::SetParamValue(bag, u"MergedFileName", Variant(*c.answer), true);
      uParamsUtil::SetParamValue(bag, u"Error", Variant(u"host says"), true);
      return S_OK;
    });
    form->EventSinkProvider = [&](std::u16string_view) {
      return ComPtr<IDispatch>(static_cast<IDispatch*>(sink.get()));
    };
    Variant mergedFileName;
    bool show = c.show;
    WideString errorText = u"stale";
    form->RequestMergePreview(u"/tmp/template.dot", mergedFileName, show, errorText);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0].toString(), u"/tmp/template.dot");
    EXPECT_EQ(args[1].toString(), u"C-1");
    EXPECT_FALSE(args[2].toBool());
    EXPECT_EQ(errorText, c.answer ? u"host says" : u"");
    if (c.answer) {
      EXPECT_EQ(mergedFileName.toString(), *c.answer);
    }
    // What the preview window itself reports of the file is its own affair.
    std::vector<std::u16string> texts;
    bool previewed = false;
    for (const Prompt& p : prompt_script::recorded()) {
      previewed = previewed || p.kind == PromptKind::ModalForm;
      const bool ours = p.text.find(u"OnMergePreview") != std::u16string::npos ||
                        p.text.find(u"could not be found") != std::u16string::npos;
      if (p.kind == PromptKind::MessageBox && ours) texts.push_back(p.text);
    }
    EXPECT_EQ(texts,
              c.box.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{c.box});
    EXPECT_EQ(previewed, c.previewShown);
  }
}

TEST_F(MailMergeTemplateWindow, ATemplateChosenAfterANewShowUnlocksTheMergeAgain) {
  auto form = dialog();
  // The host's current contact is what the dialog merges with: no group to ask for.
  form->SetCurrentEntityID(scalar(u"SELECT MIN(CONTACTID) FROM CONTACT"));
  auto* merge = form->findChild<QPushButton*>("BTN_MERGE");
  auto* output = form->findChild<QComboBox*>("ComboBoxOutputTo");
  for (int show = 0; show < 2; ++show) {
    SCOPED_TRACE(show);
    form->show();  // every show locks the merge controls
    EXPECT_FALSE(output->isEnabled());
    pick("Contact Letter", mrOk);
    form->EditTemplateButtonClick();
    EXPECT_TRUE(output->isEnabled());
    EXPECT_TRUE(merge->isEnabled());
    // No printer here: a letter goes to File.
    EXPECT_EQ(form->OutputIndex(), TFormMailMerge::outFile);
    form->hide();
  }
}

TEST_F(MailMergeTemplateWindow, TheTickedMergeWithChoiceKeepsItsControlsAfterANewShow) {
  const std::u16string contact = scalar(u"SELECT MIN(CONTACTID) FROM CONTACT");
  // The template window asks for the first record of the ticked group.
  auto db = ado::Connection::create();
  db->Open(crmdb::connectionStringFor(*s_file));
  auto sink = makeObject<EventSink>(guiw::DIID_IMailMergeEvents, [&](const DispatchEvent& e) {
    return test::answerLeadersAndGroups(*db, e);
  });
  struct Case {
    const char* tick;
    bool hostContact;            // the host names a current contact
    bool reinitialized;          // the host's Show runs InitializeWindow before the new show
    bool groups, lookup, count;  // enabled after the template is chosen again
  };
  const Case cases[] = {
      {"RadioButtonSpecificGroup", false, false, true, false, true},
      {"RadioButtonSpecificGroup", false, true, true, false, true},
      {"RadioButtonSpecific", false, false, false, true, false},
      {"RadioButtonCurrentContact", true, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tick) + (c.reinitialized ? " reinitialized" : ""));
    auto form = dialog();
    form->EventSinkProvider = [&](std::u16string_view) {
      return ComPtr<IDispatch>(static_cast<IDispatch*>(sink.get()));
    };
    if (c.hostContact) form->SetCurrentEntityID(contact);
    auto* tick = form->findChild<QRadioButton*>(c.tick);
    auto* groups = form->findChild<QComboBox*>("ComboBoxSpecificGroup");
    auto* lookup = form->findChild<QComboBox*>("ComboBoxLookupTable");
    auto* count = form->findChild<QPushButton*>("BTN_COUNT");
    form->show();
    pick("Contact Letter", mrOk);
    form->EditTemplateButtonClick();
    tick->click();
    ASSERT_TRUE(tick->isChecked());
    form->hide();

    if (c.reinitialized) form->InitializeWindow();
    form->show();  // greys every Merge With control but keeps the tick
    pick("Contact Letter", mrOk);
    form->EditTemplateButtonClick();
    EXPECT_TRUE(tick->isChecked());
    EXPECT_TRUE(tick->isEnabled());
    EXPECT_EQ(groups->isEnabled(), c.groups);
    EXPECT_EQ(lookup->isEnabled(), c.lookup);
    EXPECT_EQ(form->findChild<QLineEdit*>("EditExtEntity")->isEnabled(), c.lookup);
    EXPECT_EQ(count->isEnabled(), c.count);
    form->hide();
  }
}

}  // namespace
}  // namespace qdx
