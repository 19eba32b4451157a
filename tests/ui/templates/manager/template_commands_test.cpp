// The template manager's commands over the sample database and the Word stand-in:
// who may edit a public template, the Word each command needs, the host's user list,
// new and copied templates handed to another owner after the editor, the properties
// command's change rules and who may share.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <filesystem>

#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "shared/mail_merge_const.h"
#include "shared/params_util.h"
#include "shared/translator.h"
#include "tests/ui/templates/templates_fixture.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/leaders_store.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/editor/template_editor.h"
#include "ui/templates/manager/form_templates.h"
#include "ui/templates/manager/plugin_properties.h"
#include "ui/templates/manager/select_user.h"
#include "ui/templates/storage/template_storage.h"

namespace qdx {
namespace {

using test::kLee;
using test::Transport;
constexpr char16_t kPat[] = u"UQDX10000002";
constexpr char16_t kWord2010[] =
    u"A 32-bit version of Microsoft Word 2010 or later is required to edit document templates. "
    u"Please install a compatible version of Microsoft Word to continue";
constexpr char16_t kWord2000[] =
    u"MS Word 2000 or XP must be installed in order to Edit document templates.  \r\n"
    u"Please install MS Word and try again.";
constexpr char16_t kUnrelated[] =
    u"This template contains merge fields that do not relate to the main table you have "
    u"selected.  The main table property will not be changed.  Please remove these fields before "
    u"changing this property.";

// --- Who may edit a public template in place -----------------------------------

TEST(TemplateCommandRules, OnlyAdminEditsTheNineBaseTemplatesInPlace) {
  const char16_t* bases[] = {u"BASEBLANKTEM", u"BASEEMAILTEM", u"BASEFAXTEMPL",
                             u"BASEOPPTEMPL", u"BASELETTERTE", u"BASELLETTERT",
                             u"BASELBLANKTE", u"BASELEMAILTE", u"BASELFAXTEMP"};
  for (const char16_t* base : bases)
    for (const char16_t* admin : {u"ADMIN", u"admin", u"  Admin ", u"ADMIN\t"}) {
      SCOPED_TRACE(utf16ToUtf8(std::u16string(base) + u"/" + admin));
      EXPECT_TRUE(TFormTemplates::CanEditPublicTemplate(base, admin));
    }
  struct Case {
    const char16_t* pluginID;
    const char16_t* userID;
  };
  const Case refused[] = {
      {u"basefaxtempl", u"ADMIN"},   // the id is compared exactly
      {u"BASEFAXTEMPL ", u"ADMIN"},  // and not trimmed
      {u"PQDX00000001", u"ADMIN"},   // any other public template
      {u"BASEFAXTEMPL", kLee},       // any other user
      {u"BASEFAXTEMPL", u"ADMINISTRATOR"},
      {u"BASEFAXTEMPL", u""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(utf16ToUtf8(std::u16string(c.pluginID) + u"/" + c.userID));
    EXPECT_FALSE(TFormTemplates::CanEditPublicTemplate(c.pluginID, c.userID));
  }
}

// --- The window over the sample database ----------------------------------------

class TemplateCommands : public test::TemplatesData {
 protected:
  void SetUp() override {
    // The user-interface library starts once a process and joins the thread that
    // loads it to COM until it unloads: each case runs in a process of its own.
    if (qdx::test::ranInFreshProcess()) return;
    TemplatesData::SetUp();
    ASSERT_TRUE(SUCCEEDED(apartment.result()));  // S_FALSE: a library loaded earlier holds it
    // The user list's bag and table are the engine's and the library's classes.
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"), S_OK);
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMGUIW.so"), S_OK);
  }
  void TearDown() override {
    if (qdx::test::ranInFreshProcess()) return;
    form.reset();
    TemplatesData::TearDown();
  }

  // Registers the Word stand-in and its framer; majorVersion 0 leaves Word missing.
  static void installWord(int majorVersion = 16) {
    if (majorVersion == 0) return;
    for (const char* library : {"qdxword.so", "QDXFramer.so"}) {
      std::string out;
      ASSERT_EQ(test::registerServer(test::libDir() / library, &out), 0) << out;
    }
    RegKey::createOrThrow(HKEY_CLASSES_ROOT, u"Word.Application\\CurVer")
        .writeString(u"", u"Word.Application." + utf8ToUtf16(std::to_string(majorVersion)));
  }

  // The window as the host shows it to Lee, its tree and main tables read.
  void openForm(test::Transport transport = test::Transport::Native) {
    TMMDataMgr().SetbConnectionLost(false);
    // A window made while another is open is owned by it: the old one goes first.
    form.reset();
    form = std::make_unique<TFormTemplates>();
    form->TransportType = transport == test::Transport::Native ? ttNative : ttHTTP;
    form->ConnectionString = transport == test::Transport::Native
                                 ? crmdb::connectionStringFor(*s_file)
                                 : s_server->url();
    form->Cookies = sessionCookies();
    form->UserID = kLee;
    form->UserName = u"Lee";
    form->OnRequestLeaders = [](WideStringView, IDispatch* leaders, IDispatch* params) {
      fillLeaders(leaders, {{u"Lee Hughes", u"Account Manager", kLee},
                            {u"Pat Moreno", u"Sales Representative", u" UQDX10000002 "}});
      uParamsUtil::SetParamValue(Variant(params), u"Success", Variant(true), true);
    };
    form->show();
    QApplication::processEvents();
    ASSERT_FALSE(form->MainTables.empty());
  }

  static void fillLeaders(IDispatch* leaders, std::vector<std::vector<std::u16string>> rows) {
    ComPtr<guiw::IMultidimensionalArray> table;
    ASSERT_EQ(leaders->QueryInterface(guiw::IMultidimensionalArray::iid, table.putVoid()), S_OK);
    ASSERT_EQ(table->Resize(static_cast<LONG>(rows.size()), 3), S_OK);
    for (LONG r = 0; r < static_cast<LONG>(rows.size()); ++r)
      for (LONG c = 0; c < 3; ++c) ASSERT_EQ(table->SetValue(r, c, Variant(rows[r][c])), S_OK);
  }

  // A private template of Lee's from a sample template, listed in a fresh tree.
  std::u16string storeTemplate(const std::u16string& name, const std::u16string& from,
                               const std::u16string& mainTable = u"CONTACT") {
    TTemplatePlugInData r;
    r.PluginID = form->NewRecordKey(idPlugIn);
    r.Name = name;
    r.Family = u"Letter";
    r.UserID = kLee;
    r.CreateDate = r.ModifyDate = 45300;
    r.Version = 1;
    r.OutputType = cLetter;
    r.DataCode = mainTable;
    EXPECT_TRUE(form->StoreTemplateFromBase(idOf(from), r));
    form->LoadTemplates();
    return r.PluginID;
  }
  static std::u16string idOf(const std::u16string& name) {
    return scalar(u"SELECT MIN(PLUGINID) FROM PLUGIN WHERE TYPE = 25 AND NAME = " +
                  test::sqlText(name));
  }
  TTemplateItem* select(const std::u16string& pluginID, bool listed = true) {
    for (QTreeWidgetItemIterator it(form->Tree()); *it; ++it)
      if (TTemplateItem* item = TFormTemplates::TemplateOfNode(*it);
          item && item->PluginID == pluginID) {
        form->Tree()->setCurrentItem(*it);
        return item;
      }
    if (listed) ADD_FAILURE() << "no node for " << utf16ToUtf8(pluginID);
    return nullptr;
  }
  static std::u16string value(const std::u16string& column, const std::u16string& id) {
    return scalar(u"SELECT " + column + u" FROM PLUGIN WHERE PLUGINID = " + test::sqlText(id));
  }
  static std::u16string countNamed(const std::u16string& name) {
    return scalar(u"SELECT COUNT(*) FROM PLUGIN WHERE NAME = " + test::sqlText(name));
  }

  static void work(std::function<int(QWidget&)> f) {
    PromptAnswer answer;
    answer.workForm = std::move(f);
    prompt_script::pushAnswer(answer);
  }
  template <class T>
  static T* child(QWidget& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // Picks the owner in the user chooser the dialog opens, as a user would.
  static void chooseOwner(TFormPluginProperties& dialog, const std::u16string& id) {
    work([id](QWidget& shown) {
      auto& chooser = dynamic_cast<TFormSelectUser&>(shown);
      chooser.SetSelectedUserID(id);
      chooser.BTN_OKClick();
      return chooser.result();
    });
    dialog.beOwnerButtonClick();
  }
  static void pickMainTable(QWidget& dialog, const QString& entity) {
    auto* box = child<QComboBox>(dialog, "ComboBoxMainTable");
    const int index = box->findText(entity);
    ASSERT_GE(index, 0);
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // The recorded prompts: message boxes by their text, forms as "form" (a recorded
  // form is gone once its prompt returned).
  static std::vector<std::string> prompts() {
    std::vector<std::string> kinds;
    for (const Prompt& p : prompt_script::recorded()) {
      if (p.kind == PromptKind::MessageBox)
        kinds.push_back(utf16ToUtf8(p.text));
      else if (p.kind == PromptKind::ModalForm)
        kinds.push_back("form");
    }
    return kinds;
  }
  // The class of the next form shown, which is cancelled.
  static void recordForm(std::string& kind) {
    work([&kind](QWidget& shown) {
      kind = dynamic_cast<TFormPluginProperties*>(&shown) ? "properties"
             : dynamic_cast<TTemplateEditor*>(&shown)     ? "editor"
                                                          : "other";
      return static_cast<int>(QDialog::Rejected);
    });
  }

  ComApartment apartment;
  std::unique_ptr<TFormTemplates> form;
};

// --- The Word each command needs --------------------------------------------------

struct WordCase {
  const char* name;
  int majorVersion;  // 0: not installed
  bool newRuns, copyRuns, editRuns;
};

const WordCase kWordCases[] = {
    {"Word16RunsAll", 16, true, true, true},
    {"Word12RefusesOnlyNew", 12, false, true, true},
    {"Word8RefusesAll", 8, false, false, false},
    {"NoWordRefusesAll", 0, false, false, false},
};

void PrintTo(const WordCase& c, std::ostream* os) {
  *os << c.name;
}

class WordChecks : public TemplateCommands, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordChecks, EachCommandRunsOnlyWithTheWordItNeeds) {
  if (qdx::test::ranInFreshProcess()) return;
  const WordCase& c = GetParam();
  installWord(c.majorVersion);
  openForm();
  select(storeTemplate(u"Word check", u"Contact Letter"));
  // Unscripted, the properties dialog and the editor are cancelled.
  const struct {
    void (TFormTemplates::*command)();
    bool runs;
    const char16_t* refusal;
    const char* firstForm;
  } commands[] = {{&TFormTemplates::actNewExecute, c.newRuns, kWord2010, "properties"},
                  {&TFormTemplates::actCopyExecute, c.copyRuns, kWord2000, "properties"},
                  {&TFormTemplates::actEditExecute, c.editRuns, kWord2010, "editor"}};
  for (const auto& command : commands) {
    prompt_script::clear();
    std::string form;
    recordForm(form);
    (this->form.get()->*command.command)();
    const std::vector<std::string> shown = prompts();
    ASSERT_FALSE(shown.empty());
    if (command.runs) {
      EXPECT_EQ(form, command.firstForm);
    } else {
      EXPECT_EQ(shown[0], utf16ToUtf8(command.refusal));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, WordChecks, ::testing::ValuesIn(kWordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The host's user list -----------------------------------------------------------

TEST_F(TemplateCommands, TheUserListComesFromTheHostOrEndsInABox) {
  if (qdx::test::ranInFreshProcess()) return;
  installWord();
  openForm();
  using Hook = std::function<void(WideStringView, IDispatch*, IDispatch*)>;
  struct Case {
    const char* name;
    Hook hook;  // empty: neither hook nor sink
    bool goesOn;
    std::vector<std::u16string> boxes;
    std::vector<TLeader> leaders;
  };
  const auto answer = [](const char16_t* name, Variant v) {
    return [name, v](WideStringView, IDispatch*, IDispatch* params) {
      uParamsUtil::SetParamValue(Variant(params), name, v, true);
    };
  };
  const Case cases[] = {
      {"NoHostToAsk", {}, true, {u"Unable to get the user list."}, {}},
      {"HostsOwnError",
       answer(u"Error", Variant(u"Directory offline")),
       true,
       {u"Directory offline"},
       {}},
      {"NoSuccessWithoutError",
       answer(u"Success", Variant(false)),
       true,
       {u"Unable to get the user list."},
       {}},
      // A table the host left as made holds one cell, not the three columns.
      {"EmptyList",
       answer(u"Success", Variant(true)),
       false,
       {u"An error occurred while reading the user list data: Invalid index."},
       {}},
      {"RequestFails",
       [](WideStringView, IDispatch*, IDispatch*) { throw std::runtime_error("host gone"); },
       false,
       {u"An error occurred while retrieving the list of users: host gone"},
       {}},
      {"UsersTrimmed",
       [](WideStringView userID, IDispatch* leaders, IDispatch* params) {
         EXPECT_EQ(userID, kLee);
         fillLeaders(leaders, {{u"Pat Moreno", u"Sales Representative", u" UQDX10000002 "}});
         uParamsUtil::SetParamValue(Variant(params), u"Success", Variant(true), true);
       },
       true,
       {},
       {{kPat, u"Pat Moreno", u"Sales Representative"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompt_script::clear();
    form->OnRequestLeaders = c.hook;
    TLeadersStore store;
    store.Leaders().Add().ID = u"left over";
    EXPECT_EQ(form->RequestLeaders(store), c.goesOn);
    EXPECT_EQ(boxes(), c.boxes);
    ASSERT_EQ(store.Leaders().Count(), c.leaders.size());
    for (std::size_t i = 0; i < c.leaders.size(); ++i)
      EXPECT_EQ(store.Leaders().GetItem(i), c.leaders[i]);
  }
}

// --- New and Copy for another owner -------------------------------------------------

TEST_F(TemplateCommands, NewForAnotherOwnerIsEditedByTheUserThenHandedOver) {
  if (qdx::test::ranInFreshProcess()) return;
  installWord();
  openForm();
  std::u16string ownerWhileEdited;
  work([&](QWidget& shown) {
    auto& dialog = dynamic_cast<TFormPluginProperties&>(shown);
    EXPECT_EQ(child<QLineEdit>(dialog, "txtName")->text(), QStringLiteral("New Word Template"));
    EXPECT_EQ(child<QComboBox>(dialog, "ComboBoxMainTable")->currentText(),
              QStringLiteral("Contact"));
    child<QAbstractButton>(dialog, "rgTemplateType_2")->click();
    child<QLineEdit>(dialog, "txtName")->setText(QStringLiteral("Price list"));
    chooseOwner(dialog, kPat);
    // Answers are taken in order: the editor's after the chooser's.
    work([&](QWidget& editor) {
      ownerWhileEdited = scalar(u"SELECT USERID FROM PLUGIN WHERE NAME = 'Price list'");
      return dynamic_cast<TTemplateEditor&>(editor).result();
    });
    dialog.btnOKClick();
    return dialog.result();
  });
  form->actNewExecute();
  EXPECT_EQ(prompts(), (std::vector<std::string>{"form", "form", "form"}));
  EXPECT_EQ(ownerWhileEdited, kLee);
  EXPECT_EQ(countNamed(u"Price list"), u"1");
  EXPECT_EQ(scalar(u"SELECT USERID || '/' || TEMPLATE || '/' || DATACODE FROM PLUGIN WHERE NAME "
                   u"= 'Price list'"),
            u"UQDX10000002/LETTER/CONTACT");
  EXPECT_TRUE(form->SchemaCheckNeeded);
}

TEST_F(TemplateCommands, CopyProposesItsNameAndMainTableAndUpdatesTheHandedOverRow) {
  if (qdx::test::ranInFreshProcess()) return;
  installWord();
  openForm();
  const std::u16string offer = storeTemplate(u"Offer", u"Contact Letter", u"LEAD");
  select(offer);
  work([&](QWidget& shown) {
    auto& dialog = dynamic_cast<TFormPluginProperties&>(shown);
    EXPECT_EQ(child<QLineEdit>(dialog, "txtName")->text(), QStringLiteral("Offer - Copy"));
    EXPECT_EQ(child<QComboBox>(dialog, "ComboBoxMainTable")->currentText(), QStringLiteral("Lead"));
    EXPECT_EQ(child<TButtonEdit>(dialog, "beOwner")->text(), QStringLiteral("Lee Hughes"));
    child<QAbstractButton>(dialog, "rgTemplateType_0")->click();
    chooseOwner(dialog, kPat);
    dialog.btnOKClick();
    return dialog.result();
  });
  form->actCopyExecute();
  EXPECT_EQ(prompts(), (std::vector<std::string>{"form", "form", "form"}));
  // One row, changed in place for its new owner: nothing was inserted twice.
  EXPECT_EQ(countNamed(u"Offer - Copy"), u"1");
  EXPECT_EQ(scalar(u"SELECT USERID || '/' || TEMPLATE || '/' || DATACODE FROM PLUGIN WHERE NAME "
                   u"= 'Offer - Copy'"),
            u"UQDX10000002/EMAIL/LEAD");
  EXPECT_EQ(value(u"NAME", offer), u"Offer");
}

// Names that would change an SQL text or a format if either were built from them are
// stored and listed as they are; the window then renames them (to a name it accepts,
// still full of format marks and outside the code page) and copies them, over both
// transports. The rows hold the names as typed, so a look-up by a name finds it, and
// the column's 64 characters are characters.
TEST_F(TemplateCommands, HostileNamesAreStoredRenamedAndCopiedAsTyped) {
  if (qdx::test::ranInFreshProcess()) return;
  installWord();
  const std::u16string names[] = {
      u"O'Brien's \"offer\"; DROP TABLE PLUGIN; --",
      u"100% %s %d %n {0}",
      std::u16string(60, u'\u0416') + u"'",
  };
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(transport == Transport::Native ? "native" : "HTTP");
    openForm(transport);
    int round = 0;
    for (const std::u16string& typed : names) {
      const std::u16string name = (transport == Transport::Native ? u"N " : u"H ") + typed;
      SCOPED_TRACE(utf16ToUtf8(name));
      prompt_script::clear();
      const std::u16string id = storeTemplate(name, u"Contact Letter");
      EXPECT_EQ(value(u"NAME", id), name);
      ASSERT_NE(select(id), nullptr);
      EXPECT_EQ(form->SelectedTemplate()->Name, name);

      const std::u16string renamed = (transport == Transport::Native ? u"N " : u"H ") +
                                     utf8ToUtf16(std::to_string(++round)) +
                                     u" %s%d%n {0} \u0416\u4E2D\U0001F600";
      work([&renamed](QWidget& shown) {
        auto& dialog = dynamic_cast<TFormPluginProperties&>(shown);
        child<QLineEdit>(dialog, "txtName")->setText(qs(renamed));
        dialog.btnOKClick();
        return dialog.result();
      });
      form->actPropertiesExecute();
      EXPECT_EQ(boxes(), std::vector<std::u16string>{});
      EXPECT_EQ(value(u"NAME", id), renamed);

      ASSERT_NE(select(id), nullptr);
      work([](QWidget& shown) {
        auto& dialog = dynamic_cast<TFormPluginProperties&>(shown);
        dialog.btnOKClick();
        return dialog.result();
      });
      form->actCopyExecute();
      EXPECT_EQ(boxes(), std::vector<std::u16string>{});
      EXPECT_EQ(countNamed(renamed + u" - Copy"), u"1");
      EXPECT_EQ(countNamed(renamed), u"1");
    }
    form.reset();
  }
  EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM PLUGIN WHERE TYPE = 25 AND NAME = 'Contact Letter'"),
            u"1");
}

// Where the database ends a text at a NUL the name would be stored cut short: the
// rename and the copy, run as the toolbar runs them, refuse it with the store's
// message and write nothing.
TEST_F(TemplateCommands, ANameWithANulIsRefusedWithItsMessageAndNothingIsWritten) {
  if (qdx::test::ranInFreshProcess()) return;
  installWord();
  const std::u16string refusal = TranslateToWide(template_storage_msg::kNulInText);
  for (Transport transport : test::kBothTransports) {
    SCOPED_TRACE(transport == Transport::Native ? "native" : "HTTP");
    openForm(transport);
    const std::u16string name = transport == Transport::Native ? u"N nul" : u"H nul";
    const std::u16string id = storeTemplate(name, u"Contact Letter");
    const std::u16string withNul = name + std::u16string(u"\0 after", 7);
    const std::pair<const char*, std::function<void()> TFormTemplates::*> commands[] = {
        {"rename", &TFormTemplates::PropertiesCommand}, {"copy", &TFormTemplates::CopyCommand}};
    for (const auto& [label, command] : commands) {
      SCOPED_TRACE(label);
      prompt_script::clear();
      ASSERT_NE(select(id), nullptr);
      work([&withNul](QWidget& shown) {
        auto& dialog = dynamic_cast<TFormPluginProperties&>(shown);
        child<QLineEdit>(dialog, "txtName")->setText(qs(withNul));
        dialog.btnOKClick();
        return dialog.result();
      });
      (form.get()->*command)();
      EXPECT_EQ(boxes(), std::vector<std::u16string>{refusal});
      EXPECT_EQ(value(u"NAME", id), name);
      EXPECT_EQ(
          scalar(u"SELECT COUNT(*) FROM PLUGIN WHERE NAME LIKE " + test::sqlText(name + u"%")),
          u"1");
    }
    form.reset();
  }
}

// --- Properties ---------------------------------------------------------------------

TEST_F(TemplateCommands, PropertiesWriteOnlyRealChangesAndRefuseAnUnrelatedMainTable) {
  if (qdx::test::ranInFreshProcess()) return;
  installWord();
  openForm();
  const std::u16string id = storeTemplate(u"Offer", u"Contact Letter");
  const std::u16string stored = value(u"MODIFYDATE || '/' || NAME", id);

  // A change of letter case alone writes nothing.
  select(id);
  work([](QWidget& shown) {
    auto& dialog = dynamic_cast<TFormPluginProperties&>(shown);
    child<QLineEdit>(dialog, "txtName")->setText(QStringLiteral("OFFER"));
    dialog.btnOKClick();
    return dialog.result();
  });
  form->actPropertiesExecute();
  EXPECT_EQ(value(u"MODIFYDATE || '/' || NAME", id), stored);

  // The letter's fields are the contact's and its address's: a lead main table is
  // refused, the new name is written.
  prompt_script::clear();
  select(id);
  work([](QWidget& shown) {
    auto& dialog = dynamic_cast<TFormPluginProperties&>(shown);
    child<QLineEdit>(dialog, "txtName")->setText(QStringLiteral("Lead offer"));
    pickMainTable(dialog, QStringLiteral("Lead"));
    dialog.btnOKClick();
    return dialog.result();
  });
  form->actPropertiesExecute();
  EXPECT_EQ(boxes(), std::vector<std::u16string>{kUnrelated});
  EXPECT_EQ(value(u"NAME || '/' || DATACODE", id), u"Lead offer/CONTACT");
  // The tree was rebuilt and the template is selected again.
  ASSERT_NE(form->SelectedTemplate(), nullptr);
  EXPECT_EQ(form->SelectedTemplate()->Name, u"Lead offer");
}

// The main table is written back through the document in Word, as the window does it:
// the letter's fields all relate to contacts, so a lead letter may become a contact one,
// and its stored file then says so.
TEST_F(TemplateCommands, PropertiesWriteARelatedMainTableIntoTheDocument) {
  if (qdx::test::ranInFreshProcess()) return;
  installWord();
  openForm();
  const std::u16string id = storeTemplate(u"Offer", u"Contact Letter", u"LEAD");
  select(id);
  work([](QWidget& shown) {
    auto& dialog = dynamic_cast<TFormPluginProperties&>(shown);
    pickMainTable(dialog, QStringLiteral("Contact"));
    dialog.btnOKClick();
    return dialog.result();
  });
  form->actPropertiesExecute();
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(value(u"DATACODE", id), u"CONTACT");
  // The stored file carries the new main table.
  const std::filesystem::path file = test::makeTempDir("offer") / "offer.dot";
  {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    const ado::RecordsetPtr rs =
        connection->Execute(u"SELECT DATA FROM PLUGIN WHERE PLUGINID = " + test::sqlText(id));
    SaveBlobFieldToFile(rs->field(0L), wideFromPath(file));
  }
  const LateBound word(createInstanceByName(u"Word.Application").query<IDispatch>());
  const LateBound document(word.object(u"Documents").call(u"Open", {Variant(wideFromPath(file))}));
  EXPECT_EQ(document.object(u"CustomDocumentProperties")
                .object(u"Item", {Variant(u"QDXMainTable")})
                .get(u"Value")
                .toString(),
            u"CONTACT");
  document.call(u"Close", {Variant(false)});
  word.call(u"Quit");
}

// --- Template Type -------------------------------------------------------------------

// The Template Type items change only a private template that is not released, and
// only to another type; the node's picture follows the type.
TEST_F(TemplateCommands, TemplateTypeChangesOnlyAnOwnUnreleasedTemplate) {
  if (qdx::test::ranInFreshProcess()) return;
  installWord();
  openForm();
  const auto pictureOf = [this](const std::u16string& name) {
    for (QTreeWidgetItemIterator it(form->Tree()); *it; ++it)
      if (const TTemplateItem* item = TFormTemplates::TemplateOfNode(*it);
          item && item->Name == name)
        return (*it)->icon(0).pixmap(16, 16).toImage();
    ADD_FAILURE() << "no node for " << utf16ToUtf8(name);
    return QImage();
  };
  const QImage faxPicture = pictureOf(u"Price Quote");
  const QImage letterPicture = pictureOf(u"Welcome Letter");
  ASSERT_NE(faxPicture, letterPicture);

  const std::u16string id = storeTemplate(u"Offer", u"Contact Letter");
  const std::u16string stored = value(u"MODIFYDATE || '/' || TEMPLATE", id);
  // The type it has already: nothing happens.
  select(id);
  form->TemplateTypeCommand(cLetter);
  EXPECT_EQ(value(u"MODIFYDATE || '/' || TEMPLATE", id), stored);
  EXPECT_TRUE(boxes().empty());

  form->TemplateTypeCommand(cFAX);
  EXPECT_EQ(value(u"TEMPLATE", id), u"FAX");
  EXPECT_EQ(form->SelectedTemplate()->OutputType, cFAX);
  EXPECT_EQ(form->Tree()->currentItem()->icon(0).pixmap(16, 16).toImage(), faxPicture);
  EXPECT_TRUE(boxes().empty());

  // A public template and a released one are refused, each with its box.
  const std::u16string publicID = idOf(u"Welcome Letter");
  select(publicID);
  form->TemplateTypeCommand(cEMail);
  execute(u"UPDATE PLUGIN SET RELEASED = 'T' WHERE PLUGINID = " + test::sqlText(id));
  form->LoadTemplates();
  select(id);
  form->TemplateTypeCommand(cLetter);
  EXPECT_EQ(boxes(), (std::vector<std::u16string>{
                         u"Public templates cannot be modified except by the Administrator.",
                         u"You cannot change this template. It is shared and has been released "
                         u"to other users. Please contact your Ombrex CRM Administrator to "
                         u"change it."}));
  EXPECT_EQ(value(u"TEMPLATE", publicID), u"LETTER");
  EXPECT_EQ(value(u"TEMPLATE", id), u"FAX");
  EXPECT_EQ(form->Tree()->currentItem()->icon(0).pixmap(16, 16).toImage(), faxPicture);
}

// --- Delete --------------------------------------------------------------------------

// A confirmed delete removes the row and the node and shows nothing more, over either
// transport and also when the template's id holds characters outside the code page; a
// row someone else deleted first is reported, not passed over.
TEST_F(TemplateCommands, ADeleteAsksOnceAndReportsOnlyARowThatWasGone) {
  if (qdx::test::ranInFreshProcess()) return;
  installWord();
  const auto exec = [](const std::u16string& sql) {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    connection->Execute(sql);
  };
  for (test::Transport transport : test::kBothTransports) {
    SCOPED_TRACE(test::nameOf(transport));
    openForm(transport);
    const std::u16string kept = storeTemplate(u"Kept", u"Contact Letter");
    for (const bool goneBefore : {false, true}) {
      SCOPED_TRACE(goneBefore ? "GoneBefore" : "Present");
      const std::u16string name = goneBefore ? u"Gone \u0416" : u"Doomed \u4e2d";
      const std::u16string id = storeTemplate(name, u"Contact Letter");
      // The id itself in any script: the row is found by it, not by a lossy copy.
      const std::u16string wideID = u"P\u0416\u4e2d" + id.substr(1);
      exec(u"UPDATE PLUGIN SET PLUGINID = " + test::sqlText(wideID) + u" WHERE PLUGINID = " +
           test::sqlText(id));
      form->LoadTemplates();
      ASSERT_NE(select(wideID), nullptr);
      if (goneBefore) exec(u"DELETE FROM PLUGIN WHERE PLUGINID = " + test::sqlText(wideID));
      prompt_script::clear();
      prompt_script::pushAnswer(IDYES);
      form->DeleteCommand();
      QApplication::processEvents();
      const std::vector<std::string> shown = prompts();
      if (goneBefore) {
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_NE(shown[1].find(template_storage_msg::kTemplateNotFound), std::string::npos)
            << shown[1];
      } else {
        ASSERT_EQ(shown.size(), 1u) << shown.back();
        EXPECT_EQ(countNamed(name), u"0");
        EXPECT_EQ(select(wideID, false), nullptr);
      }
      EXPECT_EQ(scalar(u"SELECT COUNT(*) FROM PLUGIN WHERE PLUGINID LIKE 'P\u0416%'"), u"0");
      EXPECT_EQ(value(u"NAME", kept), u"Kept");
    }
    exec(u"DELETE FROM PLUGIN WHERE PLUGINID = " + test::sqlText(kept));
  }
}

// The selection fetches the template's file and attachments while messages are
// processed: a Delete pressed meanwhile does not run on the half-loaded template (it
// deleted the row and the fetch then reported the template it had just removed), and
// runs once the selection is in.
TEST_F(TemplateCommands, ACommandPressedWhileTheSelectionLoadsWaitsForIt) {
  if (qdx::test::ranInFreshProcess()) return;
  installWord();
  for (test::Transport transport : test::kBothTransports) {
    SCOPED_TRACE(test::nameOf(transport));
    openForm(transport);
    const std::u16string before = u"Loaded " + utf8ToUtf16(test::nameOf(transport));
    const std::u16string name = u"Loading " + utf8ToUtf16(test::nameOf(transport));
    const std::u16string loaded = storeTemplate(before, u"Contact Letter");
    const std::u16string id = storeTemplate(name, u"Contact Letter");
    // A private template chosen and loaded first: Delete is on.
    ASSERT_NE(select(loaded), nullptr);
    auto* remove = child<QAction>(*form, "actDelete");
    ASSERT_TRUE(remove->isEnabled());
    prompt_script::clear();
    prompt_script::pushAnswer(IDYES);
    bool pressed = false;
    QTimer::singleShot(0, form.get(), [&] {
      pressed = true;
      remove->trigger();
    });
    ASSERT_NE(select(id), nullptr);
    EXPECT_TRUE(pressed);
    EXPECT_EQ(prompts(), std::vector<std::string>{});
    EXPECT_EQ(countNamed(name), u"1");
    // Once the selection is in, the same press deletes it and says nothing more.
    ASSERT_TRUE(remove->isEnabled());
    remove->trigger();
    QApplication::processEvents();
    EXPECT_EQ(prompts().size(), 1u);
    EXPECT_EQ(countNamed(name), u"0");
    EXPECT_EQ(countNamed(before), u"1");
  }
}

// --- Who may share -------------------------------------------------------------------

TEST_F(TemplateCommands, OnlyTheOwnerSharesAStoredTemplateNotMadeFromABase) {
  if (qdx::test::ranInFreshProcess()) return;
  openForm();
  struct Case {
    const char* name;
    const char16_t* userID;
    const char16_t* pluginID;
    const char16_t* basedOn;
    bool shares;
  };
  const Case cases[] = {
      {"Own", kLee, u"P1", u"", true},
      {"OwnerInOtherCase", u"uqdx10000001", u"P1", u"", true},
      {"BasedOnX", kLee, u"P1", u"x", true},
      {"MadeFromABase", kLee, u"P1", u"PQDX00000001", false},
      {"SomeoneElses", kPat, u"P1", u"", false},
      {"NotStored", kLee, u"", u"", false},
  };
  EXPECT_FALSE(form->CanShareTemplate(nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTemplateItem item;
    item.UserID = c.userID;
    item.PluginID = c.pluginID;
    item.BasedOn = c.basedOn;
    EXPECT_EQ(form->CanShareTemplate(&item), c.shares);
  }
}

}  // namespace
}  // namespace qdx
