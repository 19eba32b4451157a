// The main mail-merge dialog's e-mail page: the e-mail systems and their formats, the
// output captions, copies through the CRM's address book (by reference, written back)
// and through the mail stand-in's, and the attachment list with its entries added from
// disk and from the sample library and removed at the caret.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include "host/crmdb/sample_library.h"
#include "platform/base/unicode.h"
#include "platform/com/connection.h"
#include "platform/com/event_connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/mail/message_store.h"
#include "platform/registry/registry.h"
#include "shared/mapi_loader.h"
#include "shared/params_util.h"
#include "shared/path_mgr.h"
#include "tests/ui/dialogs/dialogs_fixture.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/com_serv_ex.h"
#include "ui/frontend/dialog/form_mail_merge.h"
#include "ui/frontend/doors/mail_merge.h"
#include "ui/templates/library/sales_library_data.h"

namespace qdx {
namespace {

class MailMergeEmail : public test::DataDialogs {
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

  // Outlook's installation and version are read once a process: where an earlier case
  // read them missing, a case that needs Outlook 16 runs in a process of its own. Asked
  // once the stand-in is installed, as the process of its own then reads them.
  static bool ranAlone() {
    return (GetOutlookMajorVersion() < 9 || !IsOutlookInstalled()) && test::ranInFreshProcess();
  }
  // The mail stand-in installed as Outlook and as the MAPI provider.
  static void installMailStandIn() {
    std::string out;
    ASSERT_EQ(test::registerServer(test::libDir() / "qdxmail.so", &out), 0) << out;
  }

  // The dialog with e-mail chosen and its pages open, as a chosen template leaves it.
  static std::unique_ptr<TFormMailMerge> emailPage(int system) {
    auto form = std::make_unique<TFormMailMerge>();
    form->UserID = u"ADMIN";
    form->SetEmailSystem(system);
    form->findChild<QWidget*>("TabSheetEmail")->setEnabled(true);
    chooseOutput(*form, TFormMailMerge::outEmail);
    return form;
  }
  static void chooseOutput(TFormMailMerge& form, int output) {
    form.findChild<QComboBox*>("ComboBoxOutputTo")->setCurrentIndex(output);
    form.ComboBoxOutputToChange();
  }
  static TButtonEdit* edit(QWidget& form, const char* name) {
    auto* found = form.findChild<TButtonEdit*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static std::u16string text(QWidget& form, const char* name) {
    return edit(form, name)->text().toStdU16String();
  }
  static std::vector<std::u16string> attachmentNames(TFormMailMerge& form) {
    std::vector<std::u16string> names;
    for (int i = 0; i < form.Attachments().Count(); ++i)
      names.push_back(AttachmentEntryText(form.Attachments().GetItem(i)));
    return names;
  }

  ComApartment m_apartment;
};

TEST_F(MailMergeEmail, TheEmailSystemChoosesFormatsAndWhatThePageOffers) {
  installMailStandIn();  // Outlook 16
  if (ranAlone()) return;
  struct Case {
    int system, stored;
    std::vector<QString> formats;
    int format;
    bool fromEnabled, pageEnabled;
  };
  const Case cases[] = {
      {0, 0, {}, 0, false, false},
      {1, 1, {"Plain Text"}, 1, true, true},
      {3, 3, {"Plain Text"}, 1, false, true},
      {2, 2, {"HTML", "Plain Text"}, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    prompt_script::clear();
    auto form = emailPage(c.system);
    EXPECT_EQ(form->EmailSystem(), c.stored);
    auto* formats = form->findChild<QComboBox*>("ComboBoxEmailFormat");
    std::vector<QString> listed;
    for (int i = 0; i < formats->count(); ++i) listed.push_back(formats->itemText(i));
    EXPECT_EQ(listed, c.formats);
    EXPECT_EQ(form->EmailFormat(), c.format);
    EXPECT_EQ(edit(*form, "EditEmailFrom")->isEnabled(), c.fromEnabled);
    for (const char* name : {"EditEmailCC", "EditEmailBCC", "EditEmailAttach"}) {
      EXPECT_EQ(edit(*form, name)->isEnabled(), c.pageEnabled) << name;
      EXPECT_TRUE(!c.pageEnabled || edit(*form, name)->isReadOnly()) << name;
    }
    auto* subject = form->findChild<QLineEdit*>("EditEmailSubject");
    EXPECT_EQ(subject->isEnabled() && !subject->isReadOnly(), c.pageEnabled);
    EXPECT_EQ(form->findChild<QPushButton*>("BTN_MERGE")->isEnabled(), c.pageEnabled);
    const auto shown = boxes();
    EXPECT_EQ(shown, c.pageEnabled ? std::vector<std::u16string>{}
                                   : std::vector<std::u16string>{
                                         u"E-mail has not been configured.  Please configure "
                                         u"E-mail to enable this feature."});
    if (c.system == 2) {
      formats->setCurrentIndex(1);
      form->ComboBoxEmailFormatChange();
      EXPECT_EQ(form->EmailFormat(), 1);
    }
  }
}

TEST_F(MailMergeEmail, OutlookOlderThanNineLeavesEmailUnconfigured) {
  // Outlook's version is read once a process, by the first case that asks.
  if (test::ranInFreshProcess()) return;
  installMailStandIn();
  RegKey::createOrThrow(HKEY_CLASSES_ROOT, u"Outlook.Application\\CurVer")
      .writeString(u"", u"Outlook.Application.8");
  auto form = emailPage(2);
  EXPECT_EQ(form->EmailSystem(), 0);
  EXPECT_EQ(form->findChild<QComboBox*>("ComboBoxEmailFormat")->count(), 0);
  EXPECT_FALSE(edit(*form, "EditEmailCC")->isEnabled());
  EXPECT_FALSE(form->findChild<QPushButton*>("BTN_MERGE")->isEnabled());
}

TEST_F(MailMergeEmail, EachOutputWordsTheEditAndAttachCaptions) {
  auto form = emailPage(1);
  const char* editAfter[] = {
      "Edit individual e-mails prior to sending", "Edit individual faxes prior to sending",
      "Edit individual files prior to saving", "Edit individual letters prior to sending"};
  const char* attach[] = {
      "Attach e-mail to each  (may slow merge)", "Attach fax to each  (may slow merge)",
      "Attach file to each  (may slow merge)", "Attach letter to each  (may slow merge)"};
  for (int output : {3, 2, 0}) {
    chooseOutput(*form, output);
    EXPECT_EQ(form->OutputIndex(), output);
    EXPECT_EQ(form->findChild<QCheckBox*>("CheckBoxEditAfter")->text(),
              QString::fromLatin1(editAfter[output]));
    EXPECT_EQ(form->findChild<QCheckBox*>("CheckBoxHistoryAttachment")->text(),
              QString::fromLatin1(attach[output]));
  }
}

TEST_F(MailMergeEmail, TheCrmAddressBookGetsAQuotedListByReferenceAndItsAnswerIsKept) {
  struct Case {
    const char16_t* before;
    std::optional<std::u16string> sent;  // none: unassigned
    std::optional<std::u16string> answer;
    bool success;
    const char16_t* error;
    const char16_t* after;
    std::vector<std::u16string> boxes;
  };
  const std::u16string unknown =
      u"An unknown error occurred when trying to display the Ombrex CRM address book.";
  const Case cases[] = {
      {u"a; b", u"\"a\",\" b\"", std::nullopt, true, u"", u"a; b", {}},
      {u"a; b",
       u"\"a\",\" b\"",
       u"\"a\",\" b\",\"c@example.com\"",
       true,
       u"",
       u"a; b;c@example.com",
       {}},
      {u"", std::nullopt, u"\"z@example.com\"", true, u"", u"z@example.com", {}},
      {u"a", u"\"a\"", u"\"x\"", false, u"", u"a", {unknown}},
      {u"a", u"\"a\"", std::nullopt, false, u"The book is closed.", u"a", {u"The book is closed."}},
  };
  for (int field : {guiw::fieldCC, guiw::fieldBCC}) {
    const char* name = field == guiw::fieldCC ? "EditEmailCC" : "EditEmailBCC";
    for (const Case& c : cases) {
      SCOPED_TRACE(utf16ToUtf8(c.before) + " " + name);
      prompt_script::clear();
      auto form = emailPage(3);
      std::optional<std::u16string> sent;
      LONG sentField = -1;
      auto sink = makeObject<EventSink>(guiw::DIID_IMailMergeEvents, [&](const DispatchEvent& e) {
        if (e.id != guiw::kOnRequestAddressBook) return S_OK;
        EXPECT_EQ(e.args[0].toString(), u"ADMIN");
        sentField = e.args[2].toInt32();
        EXPECT_EQ(e.args[3].vt, VT_BYREF | VT_VARIANT);
        VARIANT* recipients = e.args[3].pvarVal;
        if (recipients->vt == VT_BSTR) sent = std::u16string(recipients->bstrVal);
        if (c.answer) {
          Variant value(*c.answer);
          VariantClear(recipients);
          VariantCopy(recipients, &value);
        }
        uParamsUtil::SetParamValue(e.args[4], u"Success", Variant(c.success), true);
        uParamsUtil::SetParamValue(e.args[4], u"Error", Variant(c.error), true);
        return S_OK;
      });
      form->EventSinkProvider = [&](std::u16string_view) {
        return ComPtr<IDispatch>(static_cast<IDispatch*>(sink.get()));
      };
      edit(*form, name)->setText(QString::fromStdU16String(c.before));
      if (field == guiw::fieldCC)
        form->EditEmailCCButtonClick();
      else
        form->EditEmailBCCButtonClick();
      EXPECT_EQ(sentField, field);
      EXPECT_EQ(sent, c.sent);
      EXPECT_EQ(text(*form, name), c.after);
      EXPECT_EQ(boxes(), c.boxes);
    }
  }
  auto form = emailPage(3);
  prompt_script::clear();
  form->EditEmailCCButtonClick();
  EXPECT_EQ(boxes(), std::vector<std::u16string>{u"Unable to display the Ombrex CRM address "
                                                 u"book. The Mail Merge events are currently "
                                                 u"disconnected."});
}

TEST_F(MailMergeEmail, TheHostsAnswerComesBackThroughTheConnectionPoint) {
  declareModuleTypeLib(guiw::typeLibrary(), utf16ToUtf8(QuendrelComServer().GetServerFileName()));
  RegisterMailMergeFactory();
  ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMGUIW.so"), S_OK);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(QuendrelDllGetClassObject(guiw::CLSID_MailMerge, IClassFactory::iid, factory.putVoid()),
            S_OK);
  ComPtr<guiw::IMailMerge> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, guiw::IMailMerge::iid, object.putVoid()), S_OK);
  const LateBound mm(ComPtr<IDispatch>(static_cast<IDispatch*>(object.get())));
  mm.call(u"CreateWindow");
  mm.put(u"UserID", Variant(u"ADMIN"));
  mm.put(u"EmailSystem", Variant(3));
  auto sink = makeObject<EventSink>(guiw::DIID_IMailMergeEvents, [](const DispatchEvent& e) {
    if (e.id != guiw::kOnRequestAddressBook) return S_OK;
    Variant value(u"\"a\",\"b@example.com\"");
    VariantClear(e.args[3].pvarVal);
    VariantCopy(e.args[3].pvarVal, &value);
    uParamsUtil::SetParamValue(e.args[4], u"Success", Variant(true), true);
    return S_OK;
  });
  EventConnection events;
  ASSERT_EQ(events.advise(mm.dispatch(), guiw::DIID_IMailMergeEvents,
                          static_cast<IDispatch*>(sink.get())),
            S_OK);
  mm.call(u"Show");
  TFormMailMerge& form = dynamic_cast<TMailMerge*>(object.get())->Form();
  EXPECT_EQ(form.OutputIndex(), TFormMailMerge::outEmail);
  form.findChild<QWidget*>("TabSheetEmail")->setEnabled(true);
  edit(form, "EditEmailCC")->setText("a");
  form.EditEmailCCButtonClick();
  EXPECT_EQ(text(form, "EditEmailCC"), u"a;b@example.com");
  events.disconnect();
  mm.call(u"DestroyWindow");
}

TEST_F(MailMergeEmail, CopiesAndSenderComeFromTheMailAddressBook) {
  installMailStandIn();
  if (ranAlone()) return;
  mail::MessageStore::open()->setAddressEntries(
      {{u"Ann Lee", u"SMTP", u"ann@example.com", {}},
       {u"Pat Moreno", u"SMTP", u"PMoreno@example.com", {}}});
  auto form = emailPage(1);
  edit(*form, "EditEmailCC")->setText("Lee Hughes <LHughes@example.com>");
  edit(*form, "EditEmailBCC")->setText(QString::fromStdU16String(u"J\u00f6rg <joerg@example.com>"));
  PromptAnswer copies(IDOK);
  copies.wells = {{{u"Lee Hughes", u"LHughes@example.com"}, {u"Ann Lee", u"ann@example.com"}},
                  {{u"J\u00f6rg", u"joerg@example.com"}}};
  prompt_script::pushAnswer(copies);
  form->EditEmailCCButtonClick();
  const auto shown = prompt_script::recorded();
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown[0].wells.size(), 2u);
  EXPECT_EQ(shown[0].wells[0].entries,
            (std::vector<AddressBookEntry>{{u"Lee Hughes", u"LHughes@example.com"}}));
  EXPECT_EQ(text(*form, "EditEmailCC"),
            u"Lee Hughes <LHughes@example.com>; Ann Lee <ann@example.com>");
  EXPECT_EQ(text(*form, "EditEmailBCC"), u"J\u00f6rg <joerg@example.com>");

  // Del with the caret in the second entry takes it out of the edit and its list.
  TButtonEdit* cc = edit(*form, "EditEmailCC");
  cc->setCursorPosition(cc->text().size() - 3);
  QTest::keyClick(cc, Qt::Key_Delete);
  EXPECT_EQ(text(*form, "EditEmailCC"), u"Lee Hughes <LHughes@example.com>");
  EXPECT_EQ(form->EmailCCList(), TWideStringList{u"Lee Hughes <LHughes@example.com>"});

  PromptAnswer sender(IDOK);
  sender.wells = {{{u"Pat Moreno", u"PMoreno@example.com"}}};
  prompt_script::pushAnswer(sender);
  edit(*form, "EditEmailFrom")->setModified(false);
  form->EditEmailFromButtonClick();
  EXPECT_EQ(prompt_script::recorded().back().wells.at(0).title, u"From");
  EXPECT_EQ(text(*form, "EditEmailFrom"), u"Pat Moreno <PMoreno@example.com>");
  EXPECT_TRUE(edit(*form, "EditEmailFrom")->isModified());

  // Cancel keeps what was there.
  prompt_script::pushAnswer(IDCANCEL);
  form->EditEmailBCCButtonClick();
  EXPECT_EQ(text(*form, "EditEmailBCC"), u"J\u00f6rg <joerg@example.com>");
}

TEST_F(MailMergeEmail, ADiskFileIsAttachedWithItsSizeFromTheLastFolder) {
  const auto folder = test::makeTempDir("attach");
  test::writeFile(folder / "report.pdf", std::string(2048, 'x'));
  std::filesystem::create_directories(folder / "more");
  test::writeFile(folder / "more" / "note.txt", "n");
  auto form = emailPage(1);
  prompt_script::pushAnswer(PromptAnswer(IDOK, wideFromPath(folder / "report.pdf")));
  EXPECT_TRUE(form->AttachFile());
  prompt_script::pushAnswer(PromptAnswer(IDOK, wideFromPath(folder / "more" / "note.txt")));
  EXPECT_TRUE(form->AttachFile());
  prompt_script::pushAnswer(IDCANCEL);
  EXPECT_FALSE(form->AttachFile());

  EXPECT_EQ(text(*form, "EditEmailAttach"), u"report.pdf (2 KB); note.txt (1 Byte)");
  ASSERT_EQ(form->Attachments().Count(), 2);
  const TTemplateAttachmentItem& report = form->Attachments().GetItem(0);
  EXPECT_EQ(report.AttachmentType_, atTempAttachment);
  EXPECT_EQ(report.FileName, wideFromPath(folder / "report.pdf"));
  EXPECT_EQ(report.DisplayName, u"report.pdf");
  EXPECT_EQ(report.FileSize, 2048);
  EXPECT_FALSE(report.Deleted);

  const auto prompts = prompt_script::recorded();
  ASSERT_EQ(prompts.size(), 3u);
  EXPECT_EQ(prompts[0].kind, PromptKind::OpenFile);
  EXPECT_EQ(prompts[0].caption, u"Insert File");
  EXPECT_EQ(prompts[0].acceptLabel, u"Insert File");
  EXPECT_EQ(prompts[0].initialFolder, GetSystemPathW(u"PersonalData"));
  EXPECT_EQ(prompts[1].initialFolder, wideFromPath(folder));
  EXPECT_EQ(prompts[2].initialFolder, wideFromPath(folder / "more"));
  // Excel workbooks are "*.xls".
  EXPECT_NE(prompts[0].filter.find(u"Microsoft Excel Worksheet (*.xls;*.xlw)|*.xls;*.xlw"),
            std::u16string::npos);
  EXPECT_EQ(prompts[0].filter.find(u"xsl"), std::u16string::npos);

  form->ITM_ATTACH_CLEARALLClick();
  EXPECT_EQ(text(*form, "EditEmailAttach"), u"");
  EXPECT_EQ(form->Attachments().Count(), 0);
}

TEST_F(MailMergeEmail, TheEntryAtTheCaretIsRemovedWithItsAttachment) {
  struct Case {
    int caret;
    const char16_t* after;
    std::vector<std::u16string> left;
  };
  // A template's file shows without its size; a disk file shares the library file's name.
  const std::u16string all =
      u"terms.pdf; QDX:Discounts.csv (32 Bytes); report.pdf (2 KB); Discounts.csv (32 Bytes)";
  const Case cases[] = {
      {3,
       u"QDX:Discounts.csv (32 Bytes); report.pdf (2 KB); Discounts.csv (32 Bytes)",
       {u"QDX:Discounts.csv (32 Bytes)", u"report.pdf (2 KB)", u"Discounts.csv (32 Bytes)"}},
      {15,
       u"terms.pdf; report.pdf (2 KB); Discounts.csv (32 Bytes)",
       {u"terms.pdf (500 Bytes)", u"report.pdf (2 KB)", u"Discounts.csv (32 Bytes)"}},
      {static_cast<int>(all.size()),
       u"terms.pdf; QDX:Discounts.csv (32 Bytes); report.pdf (2 KB)",
       {u"terms.pdf (500 Bytes)", u"QDX:Discounts.csv (32 Bytes)", u"report.pdf (2 KB)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caret);
    auto form = emailPage(1);
    auto add = [&](AttachmentType type, const char16_t* file, const char16_t* display, int size) {
      TTemplateAttachmentItem& item = form->Attachments().Add();
      item.AttachmentType_ = type;
      item.FileName = file;
      item.DisplayName = display;
      item.FileSize = size;
    };
    add(atRegularAttachment, u"terms.pdf", u"", 500);
    add(atLibraryAttachment, u"Discounts.csv", u"Discounts.csv", 32);
    add(atTempAttachment, u"/home/u/report.pdf", u"report.pdf", 2048);
    add(atTempAttachment, u"/home/u/Discounts.csv", u"Discounts.csv", 32);
    TButtonEdit* attach = edit(*form, "EditEmailAttach");
    attach->setText(QString::fromStdU16String(all));
    attach->setCursorPosition(c.caret);
    QTest::keyClick(attach, Qt::Key_Delete);
    EXPECT_EQ(text(*form, "EditEmailAttach"), c.after);
    EXPECT_EQ(attachmentNames(*form), c.left);
  }
}

TEST(MailMergeEmailRules, TheEntryAroundTheCaretRunsToTheNextSemicolon) {
  struct Case {
    const char16_t* text;
    int caret;
    std::pair<int, int> entry;
  };
  const Case cases[] = {
      {u"a; b; c", 0, {0, 2}}, {u"a; b; c", 4, {2, 3}}, {u"a; b; c", 7, {5, 2}},
      {u"a; b", 2, {2, 2}},    {u"", 0, {0, 0}},        {u"abc", 99, {0, 3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EntryAroundCaret(c.text, c.caret), c.entry) << utf16ToUtf8(c.text) << c.caret;
}

TEST_F(MailMergeEmail, LibraryFilesAreAttachedWithThePrefixAndTheirFolder) {
  const auto library = test::makeTempDir("library");
  crmdb::createSampleLibrary(library);
  auto form = emailPage(1);
  connect(*form, test::Transport::Native);
  form->LibraryPath = wideFromPath(library);
  edit(*form, "EditEmailAttach")->setText("report.pdf (2 KB)");

  PromptAnswer answer;
  answer.workForm = [](QWidget& f) {
    auto* tree = f.findChild<QTreeWidget*>("TreeViewLibraryDirs");
    EXPECT_TRUE(test::serveMessagesUntil([&] { return tree->topLevelItemCount() > 0; }));
    QTreeWidgetItem* root = tree->topLevelItem(0);
    root->setExpanded(true);
    for (int i = 0; i < root->childCount(); ++i)
      if (root->child(i)->text(0) == QStringLiteral("Price Lists"))
        tree->setCurrentItem(root->child(i));
    auto* view = f.findChild<QTreeView*>("ListViewLibraryFilesDetails");
    for (int r = 0; r < view->model()->rowCount(); ++r)
      if (view->model()->index(r, lcFileName).data().toString() == QStringLiteral("Discounts.csv"))
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f.findChild<QPushButton*>("BTN_INSERT")->click();
    return static_cast<QDialog&>(f).result();
  };
  prompt_script::pushAnswer(answer);
  form->ITEM_ATTACH_LIBRARY_FILEClick();

  EXPECT_EQ(text(*form, "EditEmailAttach"), u"report.pdf (2 KB); QDX:Discounts.csv (32 Bytes)");
  ASSERT_EQ(form->Attachments().Count(), 1);
  const TTemplateAttachmentItem& item = form->Attachments().GetItem(0);
  EXPECT_EQ(item.AttachmentType_, atLibraryAttachment);
  EXPECT_EQ(item.FileName, u"Discounts.csv");
  EXPECT_EQ(item.FileSize, 32);
  EXPECT_FALSE(item.FileID.empty());
  EXPECT_EQ(item.FullPath, u"Price Lists/");
  // The button now repeats the library command; cancelling it adds nothing.
  EXPECT_EQ(edit(*form, "EditEmailAttach")->ButtonGlyphType(), gtOpenQDX);
  prompt_script::pushAnswer(IDCANCEL);
  form->EditEmailAttachButtonClick();
  EXPECT_EQ(form->Attachments().Count(), 1);
  EXPECT_TRUE(boxes().empty());
}

}  // namespace
}  // namespace qdx
