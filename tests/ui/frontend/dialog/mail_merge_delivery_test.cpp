// The main mail-merge dialog's fax, file and printer pages on the sample database: the
// fax provider a user option names (the two stand-ins and a scripted double), its cover
// pages, message and delivery options; the output folder; the printers of a private
// CUPS scheduler, the address-labels choice and its layout kept in the user's options.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStackedWidget>
#include <functional>

#include "fax/common/fax_objects.h"
#include "platform/com/runtime.h"
#include "platform/com/server/class_factory.h"
#include "platform/fax/fax_folders.h"
#include "tests/common/cups_fixture.h"
#include "tests/ui/dialogs/dialogs_fixture.h"
#include "tests/ui/frontend/scripted_fax_provider.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/mail_merge_ui_options.h"
#include "ui/frontend/dialog/form_mail_merge.h"

namespace qdx {
namespace {

using test::page;
using test::ScriptedProvider;
using test::Transport;

constexpr CLSID kScripted = makeGuid("{5B0E4C2A-9D7F-4E61-8A3B-2C1D0E9F8A71}");
constexpr char16_t kScriptedText[] = u"{5B0E4C2A-9D7F-4E61-8A3B-2C1D0E9F8A71}";
constexpr char16_t kNotInstalled[] =
    u"The Fax Provider has not been installed.  Please install the Fax Provider to enable this "
    u"feature.";
constexpr char16_t kNotConfigured[] =
    u"The Fax Provider has not been correctly configured.  Please configure the Fax Provider "
    u"correctly to enable this feature.";
constexpr char16_t kNoPrinter[] =
    u"No printer has been installed.  Please install a printer to enable this feature.";

ScriptedProvider* g_provider = nullptr;
HRESULT createScripted(REFIID riid, void** ppv) {
  return g_provider->QueryInterface(riid, ppv);
}

void work(std::function<int(QWidget&)> f) {
  PromptAnswer answer;
  answer.workForm = std::move(f);
  prompt_script::pushAnswer(answer);
}

class MailMergeDelivery : public test::DataDialogs {
 protected:
  void SetUp() override {
    DataDialogs::SetUp();
    for (const char* library : {"qdxfax.so", "QDXFaxW.so", "QDXWinFaxW.so"}) {
      std::string out;
      ASSERT_EQ(test::registerServer(test::libDir() / library, &out), 0) << out;
    }
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"), S_OK);
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMGUIW.so"), S_OK);
    m_provider = makeObject<ScriptedProvider>();
    m_provider->pages = makeObject<fax::TFaxCoverPageList>(
        std::vector<ComPtr<faxw::IFaxCoverPage>>{}, false, nullptr);
    g_provider = m_provider.get();
    auto factory = makeObject<com::ClassFactory>(&createScripted);
    ASSERT_EQ(CoRegisterClassObject(kScripted, factory.get(), CLSCTX_INPROC_SERVER, 0, &m_cookie),
              S_OK);
    setFaxOption(nullptr);
    forgetUserOptions();
  }
  void TearDown() override {
    CoRevokeClassObject(m_cookie);
    g_provider = nullptr;
    test::removeClassRegistrations();
    forgetUserOptions();
    DataDialogs::TearDown();
  }
  // The dialog keeps the user's choices (labels, printer, folder) under the user's key,
  // which is the process's: each case starts without an earlier one's.
  static void forgetUserOptions() {
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\Quendrel\\MailMerge\\Users\\ADMIN\\Options");
  }

  // ADMIN's FaxProvider option; none for null.
  static void setFaxOption(const char16_t* value) {
    query(u"DELETE FROM USEROPTIONS WHERE USERID = 'ADMIN' AND NAME = 'FaxProvider'");
    if (value)
      query(
          u"INSERT INTO USEROPTIONS (OPTIONID, USERID, NAME, CATEGORY, OPTIONVALUE) VALUES "
          u"('QFAXTEST0001', 'ADMIN', 'FaxProvider', 'General', '" +
          std::u16string(value) + u"')");
  }

  // The dialog shown, then a template's main table applied and the merge controls
  // unlocked, as choosing a contact template does.
  std::unique_ptr<TFormMailMerge> dialog(Transport transport = Transport::Native) {
    auto form = std::make_unique<TFormMailMerge>();
    connect(*form, transport);
    form->UserID = u"ADMIN";
    form->SetCurrentEntityType(u"Contact");
    form->SetCurrentEntityID(
        query(u"SELECT MIN(CONTACTID) FROM CONTACT")->field(0L).Value().toString());
    form->InitializeWindow();
    form->show();
    form->ApplyMainTable(u"CONTACT");
    form->EnableMergeControls();
    return form;
  }
  static void output(TFormMailMerge& form, int index) {
    auto* box = child<QComboBox>(form, "ComboBoxOutputTo");
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  template <class T>
  static T* child(const QWidget& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static QStringList items(const QComboBox& box) {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) texts << box.itemText(i);
    return texts;
  }
  static bool enabled(const QWidget& form, const char* name) {
    return child<QWidget>(form, name)->isEnabled();
  }

  ComApartment m_sta;
  ComPtr<ScriptedProvider> m_provider;
  DWORD m_cookie = 0;
};

TEST_F(MailMergeDelivery, TheUsersOptionNamesTheProviderAndOneThatCannotBeMadeIsNotInstalled) {
  struct Case {
    const char16_t* option;
    GUID classID;
    const char16_t* atFax;  // what turning to the fax output says first; null: none
  };
  const GUID service = makeGuid("{E0CBB0DC-5568-41C8-86E7-392441DAA199}");
  const GUID winFax = makeGuid("{078DD899-3083-435B-9FAE-802431BE52C1}");
  const GUID missing = makeGuid("{0E1D2C3B-4A59-4867-9584-A3B2C1D0E9F8}");
  const Case cases[] = {
      {nullptr, service, nullptr},
      {u"{E8CDDCD2-0D8D-4C25-A743-16CAF3431C5B}", winFax, nullptr},
      {u"{DAF9FB11-C42F-419A-B910-A9CC1AEFEC9C}", service, nullptr},
      // A stored text that is no class id, which the engine would refuse at the
      // merge's start: said when the user turns to the fax output.
      {u"abc", GUID_NULL, u"Invalid Fax Provider."},
      {u"", GUID_NULL, u"Invalid Fax Provider."},
      {u"{XXXXXXXX-0D8D-4C25-A743-16CAF3431C5B}", GUID_NULL, u"Invalid Fax Provider."},
      {u"{0E1D2C3B-4A59-4867-9584-A3B2C1D0E9F8}", missing, u"Unable to create Fax Provider"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option ? utf16ToUtf8(c.option) : "(none)");
    prompt_script::clear();
    setFaxOption(c.option);
    auto form = dialog();
    EXPECT_EQ(form->FaxProviderClassID(), c.classID);
    // Opening the dialog says nothing: a user whose stored provider cannot be made
    // still merges to the other outputs.
    EXPECT_TRUE(boxes().empty());
    if (!c.atFax) {
      EXPECT_NE(form->GetFaxProvider(), nullptr);
      continue;
    }
    // Turning to the fax output says why, then that the page is not installed; the
    // creation error is not repeated.
    output(*form, TFormMailMerge::outFax);
    const std::vector<std::u16string> shown = boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].starts_with(c.atFax)) << utf16ToUtf8(shown[0]);
    EXPECT_EQ(shown[1], kNotInstalled);
    prompt_script::clear();
    EXPECT_EQ(form->GetFaxProvider(), nullptr);
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(enabled(*form, "ComboBoxFaxCoverPage"));
    EXPECT_FALSE(enabled(*form, "BTN_FAX_SCHEDULE"));
    EXPECT_FALSE(enabled(*form, "BTN_MERGE"));
  }
}

// A provider that cannot be made is tried once: the dialog's quiet looks at it and the
// user's turns to the fax output all take that one answer, said once.
TEST_F(MailMergeDelivery, AProviderThatCannotBeMadeIsTriedOnce) {
  static int attempts = 0;
  attempts = 0;
  constexpr CLSID kFailing = makeGuid("{7A1C3E5B-2D4F-4A6B-8C9D-0E1F2A3B4C5D}");
  auto factory = makeObject<com::ClassFactory>([](REFIID, void** ppv) -> HRESULT {
    ++attempts;
    *ppv = nullptr;
    return E_OUTOFMEMORY;
  });
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kFailing, factory.get(), CLSCTX_INPROC_SERVER, 0, &cookie), S_OK);
  setFaxOption(u"{7A1C3E5B-2D4F-4A6B-8C9D-0E1F2A3B4C5D}");
  auto form = dialog();
  EXPECT_TRUE(boxes().empty());
  for (int turn = 0; turn < 2; ++turn) {
    output(*form, TFormMailMerge::outFile);
    output(*form, TFormMailMerge::outFax);
  }
  const std::vector<std::u16string> shown = boxes();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_TRUE(shown[0].starts_with(u"Unable to create Fax Provider")) << utf16ToUtf8(shown[0]);
  EXPECT_EQ(shown[1], kNotInstalled);
  EXPECT_EQ(shown[2], kNotInstalled);
  EXPECT_EQ(attempts, 1);
  CoRevokeClassObject(cookie);
}

TEST_F(MailMergeDelivery, CoverPagesComeTopFirstThenInTitleOrderAndWorkThroughTheProvider) {
  const auto quick = page(u"Quick Cover Page", u"0", false);
  m_provider->pages = makeObject<fax::TFaxCoverPageList>(
      std::vector<ComPtr<faxw::IFaxCoverPage>>{
          page(u"Zeta", u"1", true), page(u"alpha", u"2", false), page(u"Memo", u"3", true)},
      true, quick);
  setFaxOption(kScriptedText);
  auto form = dialog();
  output(*form, TFormMailMerge::outFax);
  EXPECT_TRUE(boxes().empty());
  auto* list = child<QComboBox>(*form, "ComboBoxFaxCoverPage");
  EXPECT_EQ(items(*list), (QStringList{u"No Cover Page"_qs, u"Quick Cover Page"_qs, u"alpha"_qs,
                                       u"Memo"_qs, u"Zeta"_qs}));
  EXPECT_TRUE(list->isEnabled());
  EXPECT_TRUE(enabled(*form, "BTN_MERGE"));
  EXPECT_TRUE(enabled(*form, "BTN_FAX_SCHEDULE"));
  EXPECT_FALSE(enabled(*form, "BTN_FAX_MESSAGE"));
  EXPECT_FALSE(enabled(*form, "MemoFaxCoverPageText"));
  EXPECT_EQ(form->GetSelectedCoverPageID(), u"");

  // Open: only an editable page is opened; another says so.
  auto* open = form->findChild<QAction*>(u"ITM_OPEN_COVER_PAGE"_qs);
  list->setCurrentIndex(2);
  emit list->customContextMenuRequested(QPoint(1, 1));
  EXPECT_FALSE(open->isEnabled());
  open->setEnabled(true);  // as its shortcut would reach it
  open->trigger();
  EXPECT_EQ(boxes(), std::vector<std::u16string>{u"The selected cover page cannot be edited."});
  list->setCurrentIndex(3);
  emit list->customContextMenuRequested(QPoint(1, 1));
  EXPECT_TRUE(open->isEnabled());
  open->trigger();
  EXPECT_EQ(m_provider->ui->edited, std::vector<std::u16string>{u"/covers/3.cvp"});
  EXPECT_EQ(form->GetSelectedCoverPageID(), u"3");

  // The message through its editor; the job options kept between showings.
  EXPECT_TRUE(enabled(*form, "BTN_FAX_MESSAGE"));
  child<QPlainTextEdit>(*form, "MemoFaxCoverPageText")->setPlainText(u"Dear Ann,"_qs);
  work([](QWidget& editor) {
    auto* memo = editor.findChild<QPlainTextEdit*>(u"MemoMessage"_qs);
    EXPECT_EQ(memo->toPlainText(), u"Dear Ann,"_qs);
    memo->setPlainText(u"Dear Ann,\nyour order ships today."_qs);
    editor.findChild<QPushButton*>(u"BTN_OK"_qs)->click();
    return static_cast<QDialog&>(editor).result();
  });
  child<QPushButton>(*form, "BTN_FAX_MESSAGE")->click();
  EXPECT_EQ(child<QPlainTextEdit>(*form, "MemoFaxCoverPageText")->toPlainText(),
            u"Dear Ann,\nyour order ships today."_qs);
  child<QPushButton>(*form, "BTN_FAX_SCHEDULE")->click();
  child<QPushButton>(*form, "BTN_FAX_SCHEDULE")->click();
  EXPECT_EQ(form->FaxJobOptions(), u"<Options/><Options/>");
  EXPECT_EQ(m_provider->ui->jobOptionCalls, 2);
}

TEST_F(MailMergeDelivery, WhatTheProviderLacksStaysClosed) {
  // No cover pages and no job options: only "No Cover Page", and the page stays usable.
  m_provider->supported = {};
  m_provider->pages = makeObject<fax::TFaxCoverPageList>(
      std::vector<ComPtr<faxw::IFaxCoverPage>>{page(u"Unused", u"1", true)}, false, nullptr);
  setFaxOption(kScriptedText);
  auto form = dialog();
  output(*form, TFormMailMerge::outFax);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(items(*child<QComboBox>(*form, "ComboBoxFaxCoverPage")),
            QStringList{u"No Cover Page"_qs});
  for (const char* name :
       {"ComboBoxFaxCoverPage", "BTN_FAX_MESSAGE", "MemoFaxCoverPageText", "BTN_FAX_SCHEDULE"})
    EXPECT_FALSE(enabled(*form, name)) << name;
  EXPECT_TRUE(enabled(*form, "BTN_MERGE"));

  // Installed but not configured: the page closes with its own warning.
  m_provider->configured = false;
  auto unconfigured = dialog();
  prompt_script::clear();
  output(*unconfigured, TFormMailMerge::outFax);
  EXPECT_EQ(boxes(), std::vector<std::u16string>{kNotConfigured});
  EXPECT_FALSE(enabled(*unconfigured, "BTN_MERGE"));
}

TEST_F(MailMergeDelivery, WinFaxStandInGivesItsCoverPagesWithItsQuickPageFirst) {
  for (const char* name : {"Urgent", "Classic"})
    test::writeFile(winFaxCoverPageDir(CreateFolder::IfMissing) / (std::string(name) + ".cvp"),
                    "cover");
  setFaxOption(u"{078DD899-3083-435B-9FAE-802431BE52C1}");
  auto form = dialog();
  output(*form, TFormMailMerge::outFax);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(
      items(*child<QComboBox>(*form, "ComboBoxFaxCoverPage")),
      (QStringList{u"No Cover Page"_qs, u"Quick Cover Page"_qs, u"Classic"_qs, u"Urgent"_qs}));
}

TEST_F(MailMergeDelivery, TheFilePageShowsTheSavedFolderAndTakesTheChosenOne) {
  const std::filesystem::path saved = test::makeTempDir("letters");
  const std::filesystem::path chosen = test::makeTempDir("chosen");
  TMailMergeUIOptions(u"ADMIN").SetFileDirectory(utf8ToUtf16(saved.string()));
  auto form = dialog();
  output(*form, TFormMailMerge::outFile);
  auto* edit = child<QLineEdit>(*form, "EditFileDirectory");
  EXPECT_EQ(edit->text().toStdString(), saved.string());
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_TRUE(enabled(*form, "BTN_MERGE"));

  prompt_script::clear();
  prompt_script::pushAnswer(PromptAnswer(IDOK, utf8ToUtf16(chosen.string())));
  static_cast<TButtonEdit*>(edit)->OnButtonClick(static_cast<TButtonEdit*>(edit));
  EXPECT_EQ(edit->text().toStdString(), chosen.string());
  // Cancelled: the folder stays; the last choice is offered again.
  static_cast<TButtonEdit*>(edit)->OnButtonClick(static_cast<TButtonEdit*>(edit));
  EXPECT_EQ(edit->text().toStdString(), chosen.string());
  const std::vector<Prompt> prompts = prompt_script::recorded();
  ASSERT_EQ(prompts.size(), 2u);
  for (const Prompt& p : prompts) EXPECT_EQ(p.kind, PromptKind::SelectFolder);
  EXPECT_EQ(prompts[0].caption, u"Browse For Folder");
  EXPECT_EQ(prompts[0].text, u"Select an output directory:");
  EXPECT_EQ(prompts[1].initialFolder, utf8ToUtf16(chosen.string()));
}

TEST_F(MailMergeDelivery, WithoutPrintersOnlyTheListStaysAndSaysSo) {
  test::ScopedEnv unreachable("CUPS_SERVER", "127.0.0.1:1");
  auto form = dialog();
  prompt_script::clear();
  output(*form, TFormMailMerge::outPrinter);
  EXPECT_EQ(boxes(), std::vector<std::u16string>{kNoPrinter});
  auto* list = child<QComboBox>(*form, "ComboBoxPrinters");
  EXPECT_EQ(items(*list), QStringList{u"<<No_Printers_Available>>"_qs});
  EXPECT_TRUE(list->isEnabled());
  for (const char* name :
       {"BTN_PRINTER_PROPERTIES", "CheckBoxAddressLabels", "BTN_CONFIGURE_LABELS", "BTN_MERGE"})
    EXPECT_FALSE(enabled(*form, name)) << name;
  EXPECT_FALSE(form->PrintersAvailable());
}

TEST_F(MailMergeDelivery, PrintersComeFromTheSchedulerAndLabelsFollowTheirSwitch) {
  test::PrivateCups cups(test::makeTempDir("cups"), "Office_Laser");
  ASSERT_TRUE(cups.ready()) << cups.error();
  // A saved printer that is gone leaves the current one chosen; the saved
  // labels choice is taken only where labels are offered.
  TMailMergeUIOptions options(u"ADMIN");
  options.SetPrinter(u"Gone_Printer");
  options.SetCreateAddressLabels(true);
  for (bool labelsEnabled : {true, false}) {
    SCOPED_TRACE(labelsEnabled);
    auto form = dialog();
    form->AddressLabelsEnabled = labelsEnabled;
    prompt_script::clear();
    output(*form, TFormMailMerge::outPrinter);
    EXPECT_TRUE(boxes().empty());
    auto* list = child<QComboBox>(*form, "ComboBoxPrinters");
    EXPECT_EQ(items(*list), QStringList{u"Office_Laser"_qs});
    EXPECT_EQ(list->currentText(), u"Office_Laser"_qs);
    EXPECT_TRUE(enabled(*form, "BTN_MERGE"));
    auto* labels = child<QCheckBox>(*form, "CheckBoxAddressLabels");
    EXPECT_EQ(labels->isChecked(), labelsEnabled);
    EXPECT_EQ(labels->isEnabled(), labelsEnabled);
    EXPECT_EQ(enabled(*form, "BTN_CONFIGURE_LABELS"), labelsEnabled);
  }

  // The properties are the chosen queue's.
  auto form = dialog();
  output(*form, TFormMailMerge::outPrinter);
  QString shownFor;
  work([&](QWidget& properties) {
    shownFor = static_cast<QPageSetupDialog&>(properties).printer()->printerName();
    return static_cast<int>(QDialog::Rejected);
  });
  child<QPushButton>(*form, "BTN_PRINTER_PROPERTIES")->click();
  EXPECT_EQ(shownFor, u"Office_Laser"_qs);
}

TEST_F(MailMergeDelivery, ConfiguredLabelsAreKeptAndSavedForTheUser) {
  test::PrivateCups cups(test::makeTempDir("cups"), "Office_Laser");
  ASSERT_TRUE(cups.ready()) << cups.error();
  const std::u16string layout =
      query(u"SELECT PLUGINID FROM PLUGIN WHERE NAME = 'Large Address Labels (2 x 7)'")
          ->field(0L)
          .Value()
          .toString();
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(transport == Transport::Native ? "native" : "HTTP");
    auto form = dialog(transport);
    output(*form, TFormMailMerge::outPrinter);
    auto* labels = child<QCheckBox>(*form, "CheckBoxAddressLabels");
    EXPECT_FALSE(enabled(*form, "BTN_CONFIGURE_LABELS"));
    labels->click();
    ASSERT_TRUE(enabled(*form, "BTN_CONFIGURE_LABELS"));
    bool mergeWithHidden = false;
    QString okCaption;
    work([&](QWidget& window) {
      mergeWithHidden = window.findChild<QWidget*>(u"PanelMergeWith"_qs)->isHidden();
      okCaption = window.findChild<QPushButton*>(u"BTN_PRINT"_qs)->text();
      auto* layouts = window.findChild<QComboBox*>(u"ComboBoxLabels"_qs);
      const int index = layouts->findText(u"Large Address Labels (2 x 7)"_qs, Qt::MatchContains);
      EXPECT_GT(index, 0);
      layouts->setCurrentIndex(index);
      emit layouts->activated(index);
      window.findChild<QPushButton*>(u"BTN_PRINT"_qs)->click();
      return static_cast<QDialog&>(window).result();
    });
    child<QPushButton>(*form, "BTN_CONFIGURE_LABELS")->click();
    EXPECT_TRUE(mergeWithHidden);
    EXPECT_EQ(okCaption, u"&OK"_qs);
    EXPECT_EQ(form->LabelPluginID(), layout);
    EXPECT_EQ(form->LabelPrinter(), u"Office_Laser");
    EXPECT_TRUE(boxes().empty());

    std::string out;
    test::runProgram("qdxreg",
                     "query 'HKCU\\Software\\Quendrel\\MailMerge\\Users\\ADMIN\\Options' /v "
                     "LabelPluginID",
                     &out);
    EXPECT_NE(out.find("LabelPluginID    REG_SZ    " + utf16ToUtf8(layout)), std::string::npos)
        << out;

    // The next session's dialog starts with that choice: a printer merge with labels
    // goes through without sending the user back to the configuration.
    auto next = dialog(transport);
    EXPECT_EQ(next->LabelPluginID(), layout);
    EXPECT_EQ(next->LabelPrinter(), u"Office_Laser");
  }
}

}  // namespace
}  // namespace qdx
