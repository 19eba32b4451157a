// The translator: settings, switches, dictionary, missing-translation log and forms.
#include "shared/translator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/base/code_page.h"
#include "platform/base/exception.h"
#include "platform/base/unicode.h"
#include "platform/i18n/dictionary.h"
#include "platform/registry/registry.h"
#include "platform/win/message_box.h"
#include "platform/win/process.h"
#include "shared/form_translator.h"
#include "shared/path_mgr.h"
#include "shared/qd_dic.h"
#include "tests/common/test_support.h"

namespace {

namespace fs = std::filesystem;

QApplication& app() {
  static int argc = 1;
  static char name[] = "qdx_shared_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

class Translator : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = qdx::test::makeTempDir("localisation");
    // The localisation folder of the path table is the product key's "Path".
    qdx::RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"Software\\Quendrel")
        .writeString(u"Path", qdx::utf8ToUtf16(m_folder.string()));
    qdx::FreePathTables();
    qdx::ResetTranslatorForTesting();
    qdx::prompt_script::clear();
    qdx::prompt_script::force(true);
    writeDictionary({{u"Close", u"Schließen"},
                     {u"Mail Merge", u"Serienbrief"},
                     {u"Name", u"Name (de)"},
                     {u"Cancel", u"Abbrechen"}});
  }
  void TearDown() override {
    qdx::ResetTranslatorForTesting();
    qdx::overrideCommandLine({});
    qdx::prompt_script::force(false);
  }

  void hostCommandLine(std::vector<std::u16string> switches) {
    switches.insert(switches.begin(), u"/opt/crm/Quendrel.exe");
    qdx::overrideCommandLine(std::move(switches));
  }
  void writeSettings(const std::string& text) {
    qdx::test::writeFile(m_folder / "QuendrelINTL.ini", text);
  }
  void writeDictionary(std::vector<qdx::DictionaryEntry> entries) {
    qdx::DictionarySource source;
    source.entries = std::move(entries);
    qdx::test::writeFile(m_folder / "Quendrel.mld", qdx::compileDictionary(source));
  }
  std::string moduleName() const { return qdx::TranslatorModuleFile().filename().string(); }

  fs::path m_folder;
};

TEST_F(Translator, TranslatesOnlyListedHostsAndModules) {
  struct Case {
    const char* settings;
    std::vector<std::u16string> switches;
    bool translated;
  };
  const std::string module = moduleName();
  const Case cases[] = {
      {nullptr, {}, false},  // no settings file
      {"[ProgramsToTranslate]\nP1=All\n", {}, true},
      {"[ProgramsToTranslate]\nP1=all\n", {u"-DNL"}, false},
      {"[ProgramsToTranslate]\nP1=All\n", {u"/dnl"}, false},
      {"[ProgramsToTranslate]\nP1=QUENDREL.EXE\n", {}, true},
      {"[ProgramsToTranslate]\nP1=Other.exe\n", {}, false},
      {"[ProgramsToTranslate]\nP1=Other.exe\n[ModulesToTranslate]\nM=Other.so\n", {}, false},
      {nullptr, {}, true},  // placeholder replaced below: the module listed
      {"[ProgramsToTranslate]\nP1=All\n", {u"-CONNECTIONNAME=SERVER"}, true},
  };
  int index = 0;
  for (const auto& c : cases) {
    qdx::ResetTranslatorForTesting();
    std::error_code ec;
    fs::remove(m_folder / "QuendrelINTL.ini", ec);
    if (index == 7)
      writeSettings("[ModulesToTranslate]\nM1=" + module + "\n");
    else if (c.settings)
      writeSettings(c.settings);
    hostCommandLine(c.switches);
    qdx::TranslatorStartup();
    EXPECT_EQ(qdx::Translate("Close"), c.translated ? qdx::wideToAnsi(u"Schließen") : "Close")
        << "case " << index;
    EXPECT_EQ(qdx::TranslationOn(), c.translated) << "case " << index;
    ++index;
  }
}

TEST_F(Translator, UntranslatedAndEmptyTextsComeBackUnchanged) {
  writeSettings("[ProgramsToTranslate]\nP1=All\n");
  hostCommandLine({});
  EXPECT_EQ(qdx::Translate(""), "");
  EXPECT_EQ(qdx::Translate("Not in the dictionary"), "Not in the dictionary");
  EXPECT_EQ(qdx::TranslateToWide("Close"), u"Schließen");
  EXPECT_EQ(qdx::TranslateWide(u"Mail Merge"), u"Serienbrief");
}

TEST_F(Translator, ACorruptDictionaryTurnsTranslationOffQuietly) {
  writeSettings("[ProgramsToTranslate]\nP1=All\n");
  qdx::test::writeFile(m_folder / "Quendrel.mld", "QDXMLD\r\n\x01\x00\x00\x00 garbage");
  hostCommandLine({});
  EXPECT_EQ(qdx::Translate("Close"), "Close");
  EXPECT_FALSE(qdx::TranslationOn());
  EXPECT_TRUE(qdx::prompt_script::recorded().empty());
}

TEST_F(Translator, TestDictionarySwitches) {
  struct Case {
    std::vector<std::u16string> switches;
    const char* expected;
  };
  const Case cases[] = {
      {{u"-TESTDICTIONARY=XX"}, "XXCLOSE WINDOW"},
      {{u"/testdictionary"}, "CLOSE WINDOW"},
      {{u"-TESTDICTIONARY", u"-ALTCASE"}, "ClOsE wInDoW"},
  };
  for (const auto& c : cases) {
    qdx::ResetTranslatorForTesting();
    hostCommandLine(c.switches);  // no settings file needed
    EXPECT_EQ(qdx::Translate("Close window"), c.expected);
  }
}

TEST_F(Translator, MissingTranslationsAreTaggedLoggedAndAccumulateAcrossRuns) {
  writeSettings("[ProgramsToTranslate]\nP1=All\n");
  writeDictionary({{u"Mail Merge", u"Serienbrief"}});
  const fs::path log = m_folder / "missingtranslations.txt";
  for (int run = 0; run < 2; ++run) {
    qdx::ResetTranslatorForTesting();
    hostCommandLine({u"-LOGMISSING"});
    EXPECT_EQ(qdx::Translate("Close"), "@Close@");
    EXPECT_EQ(qdx::Translate("Close"), "@Close@");
    EXPECT_EQ(qdx::Translate("Mail Merge"), "Serienbrief");
    // A text beyond Latin-1 is user data: neither tagged nor logged (through the code page).
    EXPECT_EQ(qdx::TranslateWide(u"Письмо Łucji 王"), u"Письмо Łucji 王");
    if (run == 1) {
      EXPECT_EQ(qdx::Translate("Cancel"), "@Cancel@");
    }
    qdx::prompt_script::pushAnswer(qdx::PromptAnswer{IDOK, qdx::utf8ToUtf16(log.string())});
    qdx::TranslatorShutdown();
  }
  EXPECT_EQ(qdx::test::readFile(log), "Cancel\nClose\n");
  const auto prompts = qdx::prompt_script::recorded();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0].caption, u"Save Missing Translations");
  EXPECT_EQ(prompts[0].fileName, u"missingtranslations.txt");
  EXPECT_EQ(prompts[0].defaultExtension, u"txt");
  EXPECT_EQ(prompts[0].filter, u"Text files (*.txt)|*.txt|All files (*.*)|*.*");

  // Cancelling the prompt saves nothing.
  qdx::ResetTranslatorForTesting();
  hostCommandLine({u"-LOGMISSING"});
  qdx::Translate("Other");
  qdx::TranslatorShutdown();
  EXPECT_EQ(qdx::test::readFile(log), "Cancel\nClose\n");
}

TEST_F(Translator, ChooseLanguageOffersADictionaryButAFoundOneWins) {
  writeSettings("[ProgramsToTranslate]\nP1=All\n");
  hostCommandLine({u"-CHOOSELANGUAGE"});
  qdx::TranslatorStartup();
  const auto prompts = qdx::prompt_script::recorded();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].kind, qdx::PromptKind::OpenFile);
  EXPECT_EQ(prompts[0].caption, u"Open Dictionary");
  EXPECT_EQ(prompts[0].fileName, u"quendrel.mld");
  EXPECT_EQ(prompts[0].initialFolder, u"/opt/crm");
  EXPECT_EQ(qdx::Translate("Close"), qdx::wideToAnsi(u"Schließen"));
}

TEST_F(Translator, ATranslationAskedForFromTheDictionaryDialogDoesNotDeadlock) {
  writeSettings("[ProgramsToTranslate]\nP1=All\n");
  hostCommandLine({u"-CHOOSELANGUAGE"});
  std::string insideDialog, otherThread;
  std::thread other;
  qdx::setPromptHandler([&](const qdx::Prompt&) {
    insideDialog = qdx::Translate("Close");
    // Another thread waits for the dictionary rather than going without it.
    other = std::thread([&] { otherThread = qdx::Translate("Close"); });
    return qdx::PromptAnswer{IDCANCEL, {}};
  });
  auto startup = std::async(std::launch::async, [] { qdx::TranslatorStartup(); });
  if (startup.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    std::fprintf(stderr, "the translator deadlocked inside the dictionary dialog\n");
    std::_Exit(1);
  }
  qdx::setPromptHandler(nullptr);
  ASSERT_TRUE(other.joinable());
  other.join();
  EXPECT_EQ(insideDialog, "Close");  // no dictionary yet
  EXPECT_EQ(otherThread, qdx::wideToAnsi(u"Schließen"));
  EXPECT_EQ(qdx::Translate("Close"), qdx::wideToAnsi(u"Schließen"));
}

// A form as the libraries build them: controls named after the documented controls.
struct Form {
  QDialog dialog;
  QLabel* label;
  QPushButton* button;
  QTreeWidget* list;
  Form() {
    dialog.setObjectName("FormProgress");
    dialog.setWindowTitle("Mail Merge");
    label = new QLabel("Name", &dialog);
    label->setObjectName("LBL_NAME");
    button = new QPushButton("Cancel", &dialog);
    button->setObjectName("BTN_CANCEL");
    list = new QTreeWidget(&dialog);
    list->setObjectName("LV_FILES");
    list->setHeaderLabels({"Name", "Size"});
  }
};

TEST_F(Translator, TranslatesAFormByObjectNamesAndAppliesItsLayout) {
  app();
  writeSettings("[ProgramsToTranslate]\nP1=All\n");
  qdx::test::writeFile(m_folder / "QdxIntForms.qdx",
                       "[EXEs]\n" + moduleName() +
                           "=Engine\n"
                           "[Engine]\nQWIDGET=WidgetLayout\n"
                           "[WidgetLayout]\nTFormProgress=200,300\nBTN_CANCEL=10,20,30,40\n");
  hostCommandLine({});
  Form form;
  qdx::TQDXTranslatorBase translator(&form.dialog);
  translator.TranslateForm();
  EXPECT_EQ(form.dialog.windowTitle(), "Serienbrief");
  EXPECT_EQ(form.label->text(), "Name (de)");
  EXPECT_EQ(form.button->text(), "Abbrechen");
  EXPECT_EQ(form.list->headerItem()->text(0), "Name (de)");
  EXPECT_EQ(form.list->headerItem()->text(1), "Size");
  // QDialog is not listed; its ancestor QWidget is.
  EXPECT_TRUE(translator.LayoutLoaded());
  EXPECT_EQ(form.dialog.size(), QSize(300, 200));
  EXPECT_EQ(form.button->geometry(), QRect(10, 30, 40, 20));

  // Translating again starts from the English texts.
  translator.TranslateForm();
  EXPECT_EQ(form.button->text(), "Abbrechen");
  EXPECT_EQ(form.label->text(), "Name (de)");
}

TEST_F(Translator, ALayoutNumberThatIsNoIntegerRaisesAConversionError) {
  app();
  writeSettings("[ProgramsToTranslate]\nP1=All\n");
  qdx::test::writeFile(m_folder / "QdxIntForms.qdx",
                       "[EXEs]\n" + moduleName() +
                           "=Engine\n"
                           "[Engine]\nQDIALOG=L\n[L]\nBTN_CANCEL=10,2x,30,40\n");
  hostCommandLine({});
  Form form;
  qdx::TQDXTranslatorBase translator(&form.dialog);
  EXPECT_THROW(translator.TranslateForm(), qdx::EConvertError);
}

TEST_F(Translator, WithoutALayoutForTheLibraryTheFormKeepsItsSizes) {
  app();
  writeSettings("[ProgramsToTranslate]\nP1=All\n");
  qdx::test::writeFile(m_folder / "QdxIntForms.qdx",
                       "[EXEs]\nOther.so=Engine\n[Engine]\nQDIALOG=L\n[L]\nBTN_CANCEL=1,2,3,4\n");
  hostCommandLine({});
  Form form;
  form.button->setGeometry(5, 6, 7, 8);
  qdx::TQDXTranslatorBase translator(&form.dialog);
  translator.TranslateForm();
  EXPECT_EQ(form.button->geometry(), QRect(5, 6, 7, 8));
  EXPECT_EQ(form.button->text(), "Abbrechen");
}

}  // namespace
