// The template property set on documents of the Word stand-in: the header reader and
// writer, the e-mail options and the E-mail Options dialog worked as a user works it.
#include "ui/templates/editor/template_properties.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/registry/registry.h"
#include "tests/ui/form_script.h"
#include "tests/ui/framework/fake_mapi_provider.h"
#include "tests/ui/templates/framer_fixture.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/templates/editor/email_options.h"

namespace qdx {
namespace {

using test::child;

// A property as the document holds it: name, Word type and value as text.
using Held = std::tuple<std::u16string, int, std::u16string>;

class TemplateProperties : public test::FramerFixture {
 protected:
  void SetUp() override {
    FramerFixture::SetUp();
    word.emplace(createInstanceByName(u"Word.Application").query<IDispatch>());
    doc.emplace(word->object(u"Documents").call(u"Add"));
  }
  void TearDown() override {
    doc.reset();
    if (word) word->call(u"Quit", {}, {{u"SaveChanges", Variant(false)}});
    word.reset();
    FramerFixture::TearDown();
  }
  IDispatch* document() { return doc->dispatch(); }
  void add(const std::u16string& name, int type, Variant value) {
    doc->object(u"CustomDocumentProperties")
        .call(u"Add", {},
              {{u"Name", Variant(name)},
               {u"LinkToContent", Variant(false)},
               {u"Type", Variant(type)},
               {u"Value", std::move(value)}});
  }
  std::vector<Held> held() {
    std::vector<Held> all;
    const LateBound properties = doc->object(u"CustomDocumentProperties");
    for (int i = 1; i <= properties.get(u"Count").toInt32(); ++i) {
      const LateBound p = properties.object(u"Item", {Variant(i)});
      all.emplace_back(p.get(u"Name").toString(), p.get(u"Type").toInt32(),
                       p.get(u"Value").toString());
    }
    return all;
  }
  // Every option set away from its default, with the address type the engine honours.
  void addEveryOption() {
    add(u"QDXEmailReplyToName", 4, Variant(u"Ann Archer <ann@example.com>"));
    add(u"QDXEmailReplyToType", 1, Variant(2));
    add(u"QDXEmailReplyToAddress", 4, Variant(u"ann@example.com"));
    add(u"QDXEmailImportance", 1, Variant(0));
    add(u"QDXEmailSensitivity", 1, Variant(3));
    add(u"QDXEmailAddressType", 1, Variant(3));
    add(u"QDXEmailAddressSQL1", 4, Variant(u"SELECT EMAIL"));
    add(u"QDXEmailAddressSQL2", 4, Variant(u" FROM CONTACT "));
    add(u"QDXEmailAddressSQL3", 4, Variant(u""));
    add(u"QDXEmailAddressSQL4", 4, Variant(u""));
    add(u"QDXEmailDeliveryReceipt", 2, Variant(true));
    add(u"QDXEmailReadReceipt", 2, Variant(false));
  }
  // Runs the E-mail Options button with the dialog worked by work.
  bool pressEmailOptions(TTemplateEmailOptions& values, int emailSystem,
                         std::function<int(TFormEmailOptions&)> work) {
    PromptAnswer answer;
    answer.workForm = [&](QWidget& form) {
      auto* dialog = dynamic_cast<TFormEmailOptions*>(&form);
      EXPECT_NE(dialog, nullptr);
      return dialog ? work(*dialog) : IDCANCEL;
    };
    prompt_script::pushAnswer(answer);
    return EditEmailOptions(document(), values, 0, emailSystem, nullptr);
  }

  std::optional<LateBound> word, doc;
};

TEST_F(TemplateProperties, AnEmptyDocumentShowsTheDefaultsAndOkAddsAllTwelveTyped) {
  TTemplateEmailOptions values;
  values.Importance = 2;  // the editor's values are re-read from the document
  const bool ok = pressEmailOptions(values, guiw::emailOutlook, [](TFormEmailOptions& form) {
    EXPECT_EQ(child<QLineEdit>(form, "EditEmailReplyTo")->text(), "<<Current User>>");
    EXPECT_EQ(child<QComboBox>(form, "ComboBoxEmailImportance")->currentText(), "Normal");
    EXPECT_EQ(child<QComboBox>(form, "ComboBoxEmailSensitivity")->currentText(), "Normal");
    EXPECT_FALSE(child<QCheckBox>(form, "CheckBoxEmailDeliveryReceipt")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(form, "CheckBoxEmailReadReceipt")->isChecked());
    EXPECT_EQ(form.windowTitle(), "Mail Merge");
    child<QPushButton>(form, "BTN_OK")->click();
    return form.result();
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(held(), (std::vector<Held>{{u"QDXEmailReplyToName", 4, u"<<Current User>>"},
                                       {u"QDXEmailReplyToType", 1, u"0"},
                                       {u"QDXEmailReplyToAddress", 4, u""},
                                       {u"QDXEmailImportance", 1, u"1"},
                                       {u"QDXEmailSensitivity", 1, u"0"},
                                       {u"QDXEmailAddressType", 1, u"0"},
                                       {u"QDXEmailAddressSQL1", 4, u""},
                                       {u"QDXEmailAddressSQL2", 4, u""},
                                       {u"QDXEmailAddressSQL3", 4, u""},
                                       {u"QDXEmailAddressSQL4", 4, u""},
                                       {u"QDXEmailDeliveryReceipt", 2, u"False"},
                                       {u"QDXEmailReadReceipt", 2, u"False"}}));
  EXPECT_EQ(values, TTemplateEmailOptions{});
}

TEST_F(TemplateProperties, CancelWritesNothingThoughTheValuesAreReRead) {
  addEveryOption();
  const std::vector<Held> before = held();
  TTemplateEmailOptions values;
  EXPECT_FALSE(pressEmailOptions(values, guiw::emailOutlook, [](TFormEmailOptions& form) {
    child<QCheckBox>(form, "CheckBoxEmailReadReceipt")->setChecked(true);
    child<QPushButton>(form, "BTN_CANCEL")->click();
    return form.result();
  }));
  EXPECT_EQ(held(), before);
  EXPECT_EQ(values.ReplyToName, u"Ann Archer <ann@example.com>");
  EXPECT_EQ(values.CustomSQL(), u"SELECT EMAIL FROM CONTACT");
}

// The dialog's choices as each mail client allows them; what the dialog does not own
// (address type, SQL, reply-to address) keeps the document's value either way.
TEST_F(TemplateProperties, OkWritesWhatTheMailClientAllowsAndKeepsTheAddressType) {
  struct Case {
    int system;
    bool controlsEnabled;
    std::vector<std::pair<std::u16string, std::u16string>> expected;
  };
  const Case cases[] = {
      {guiw::emailOutlook,
       true,
       {{u"QDXEmailReplyToName", u"<<Account Manager>>"},
        {u"QDXEmailReplyToType", u"1"},
        {u"QDXEmailImportance", u"2"},
        {u"QDXEmailSensitivity", u"1"},
        {u"QDXEmailDeliveryReceipt", u"False"},
        {u"QDXEmailReadReceipt", u"True"}}},
      // The CRM's own client: only importance and read receipt change.
      {guiw::emailQuendrel,
       false,
       {{u"QDXEmailReplyToName", u"Ann Archer <ann@example.com>"},
        {u"QDXEmailReplyToType", u"2"},
        {u"QDXEmailImportance", u"2"},
        {u"QDXEmailSensitivity", u"3"},
        {u"QDXEmailDeliveryReceipt", u"True"},
        {u"QDXEmailReadReceipt", u"True"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    doc.emplace(word->object(u"Documents").call(u"Add"));
    addEveryOption();
    TTemplateEmailOptions values;
    ASSERT_TRUE(pressEmailOptions(values, c.system, [&](TFormEmailOptions& form) {
      auto* replyTo = child<QLineEdit>(form, "EditEmailReplyTo");
      auto* sensitivity = child<QComboBox>(form, "ComboBoxEmailSensitivity");
      auto* delivery = child<QCheckBox>(form, "CheckBoxEmailDeliveryReceipt");
      for (QWidget* w : {static_cast<QWidget*>(replyTo), static_cast<QWidget*>(sensitivity),
                         static_cast<QWidget*>(delivery)})
        EXPECT_EQ(w->isEnabled(), c.controlsEnabled) << w->objectName().toStdString();
      if (c.controlsEnabled) {
        EXPECT_EQ(replyTo->text(), "Ann Archer <ann@example.com>");
        EXPECT_EQ(sensitivity->currentText(), "Confidential");
        EXPECT_TRUE(delivery->isChecked());
        form.findChild<QAction*>("ITM_ACCOUNTMANAGER")->trigger();
        sensitivity->setCurrentIndex(1);
        delivery->setChecked(false);
      } else {
        // Shown as the CRM's client sends, whatever the document holds.
        EXPECT_EQ(replyTo->text(), "<<Current User>>");
        EXPECT_EQ(sensitivity->currentIndex(), 0);
        EXPECT_FALSE(delivery->isChecked());
      }
      child<QComboBox>(form, "ComboBoxEmailImportance")->setCurrentIndex(2);
      child<QCheckBox>(form, "CheckBoxEmailReadReceipt")->setChecked(true);
      child<QPushButton>(form, "BTN_OK")->click();
      return form.result();
    }));
    const std::vector<Held> now = held();
    ASSERT_EQ(now.size(), 12u);  // updated in place, nothing added
    auto value = [&](const std::u16string& name) {
      for (const auto& [n, type, v] : now)
        if (n == name) return v;
      return std::u16string(u"(missing)");
    };
    for (const auto& [name, expected] : c.expected) EXPECT_EQ(value(name), expected) << name.size();
    EXPECT_EQ(value(u"QDXEmailAddressType"), u"3");
    EXPECT_EQ(value(u"QDXEmailReplyToAddress"), u"ann@example.com");
    EXPECT_EQ(value(u"QDXEmailAddressSQL1"), u"SELECT EMAIL");
    EXPECT_EQ(values.AddressType, 3);
  }
}

// Option names are matched ignoring case, the header's exactly.
TEST_F(TemplateProperties, LowerCaseOptionNamesAreFoundButHeaderNamesAreNot) {
  add(u"qdxemailimportance", 1, Variant(2));
  add(u"qdxemailreadreceipt", 2, Variant(true));
  add(u"qdxsubject", 4, Variant(u"lower"));
  add(u"qdxemailformat", 4, Variant(u"Plain Text"));
  add(u"QDXEmailImportance", 1, Variant(0));  // a second of that name is ignored

  const TTemplateEmailOptions read = ReadEmailOptions(document());
  EXPECT_EQ(read.Importance, 2);
  EXPECT_TRUE(read.ReadReceipt);
  const TDocumentHeader header = ReadDocumentHeader(document());
  EXPECT_EQ(header.Subject, u"");
  EXPECT_EQ(header.EmailFormat, u"HTML");

  TTemplateEmailOptions changed = read;
  changed.Importance = 1;
  WriteEmailOptions(document(), changed);
  WriteDocumentHeader(document(), u"Sales", u"Hello", std::u16string(u"HTML"), u"CONTACT");
  const std::vector<Held> now = held();
  ASSERT_EQ(now.size(), 5u + 10u + 4u);
  EXPECT_EQ(now[0], (Held{u"qdxemailimportance", 1, u"1"}));
  EXPECT_EQ(now[4], (Held{u"QDXEmailImportance", 1, u"1"}));  // every one of the name
  EXPECT_EQ(now[2], (Held{u"qdxsubject", 4, u"lower"}));
  EXPECT_EQ(now[3], (Held{u"qdxemailformat", 4, u"Plain Text"}));
  // The header properties were added after the ten missing options, in writing order.
  EXPECT_EQ(std::vector<Held>(now.end() - 4, now.end()),
            (std::vector<Held>{{u"QDXFrom", 4, u"Sales"},
                               {u"QDXSubject", 4, u"Hello"},
                               {u"QDXEmailFormat", 4, u"HTML"},
                               {u"QDXMainTable", 4, u"CONTACT"}}));
  EXPECT_EQ(ReadDocumentHeader(document()).Subject, u"Hello");
}

// The format box and the header: a format the box does not offer is left as the
// document holds it, instead of being saved empty and silently becoming HTML.
TEST_F(TemplateProperties, TheFormatBoxKeepsAFormatItDoesNotOffer) {
  QComboBox box;
  FillEmailFormats(box);
  const std::tuple<std::u16string, std::optional<std::u16string>, std::u16string> cases[] = {
      {u"plain text", u"Plain Text", u"Plain Text"},
      {u"HTML", u"HTML", u"HTML"},
      {u"Rich Text", std::nullopt, u"Rich Text"},
  };
  for (const auto& [stored, selected, saved] : cases) {
    SCOPED_TRACE(QString::fromStdU16String(stored).toStdString());
    doc.emplace(word->object(u"Documents").call(u"Add"));
    add(u"QDXEmailFormat", 4, Variant(stored));
    SelectEmailFormat(box, ReadDocumentHeader(document()).EmailFormat);
    EXPECT_EQ(SelectedEmailFormat(box), selected);
    WriteDocumentHeader(document(), u"", u"", SelectedEmailFormat(box), u"");
    EXPECT_EQ(GetDocumentProperty(document(), u"QDXEmailFormat"), saved);
  }
  // No format stored reads as HTML.
  doc.emplace(word->object(u"Documents").call(u"Add"));
  EXPECT_EQ(ReadDocumentHeader(document()).EmailFormat, u"HTML");
  EXPECT_EQ(ReadDocumentHeader(document()).MainTable, u"");
}

// Reply To and From through the address book, over a scripted MAPI provider.
class AddressBookChoices : public TemplateProperties {
 protected:
  static constexpr ULONG kNameW = 0x3001001F, kTypeW = 0x3002001F, kEmailW = 0x3003001F,
                         kRecipientType = 0x0C150003;
  void SetUp() override {
    TemplateProperties::SetUp();
    RegKey::createOrThrow(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Clients\\Mail\\Microsoft Outlook")
        .writeString(u"DllPathEx", utf8ToUtf16(QDX_FAKE_MAPI_LIBRARY));
    void* library = dlopen(QDX_FAKE_MAPI_LIBRARY, RTLD_NOW);
    ASSERT_NE(library, nullptr);
    fake = reinterpret_cast<test::FakeMapiStateFn>(dlsym(library, "FakeMapiState"))();
    *fake = test::FakeMapi{};
  }
  static test::FakeEntry entry(std::u16string name, std::u16string address, LONG type) {
    return {test::FakeProp{kNameW, std::move(name), {}, 0, {}, {}},
            test::FakeProp{kTypeW, u"SMTP", {}, 0, {}, {}},
            test::FakeProp{kEmailW, std::move(address), {}, 0, {}, {}},
            test::FakeProp{kRecipientType, {}, {}, type, {}, {}}};
  }
  test::FakeMapi* fake = nullptr;
};

TEST_F(AddressBookChoices, SpecificUserIsChosenInTheReplyToBookAndCancelKeepsTheChoice) {
  add(u"QDXEmailReplyToName", 4, Variant(u"Ann Archer <ann@example.com>"));
  add(u"QDXEmailReplyToType", 1, Variant(2));
  fake->answer = {entry(u"Bob Baker", u"bob@example.com", 1),
                  entry(u"Cy Cole", u"cy@example.com", 1)};
  TTemplateEmailOptions values;
  ASSERT_TRUE(pressEmailOptions(values, guiw::emailExchange, [&](TFormEmailOptions& form) {
    form.findChild<QAction*>("ITM_SPECIFICUSER")->trigger();
    // The current specific user fills the one "Reply To" well.
    EXPECT_EQ(fake->wellTitles, std::vector<std::u16string>{u"Reply To"});
    EXPECT_EQ(fake->given.size(), 1u);
    EXPECT_EQ(form.ReplyToName(), u"Bob Baker <bob@example.com>; Cy Cole <cy@example.com>");
    EXPECT_FALSE(form.findChild<QWidget*>("FakeWindow")->isVisible());
    fake->addressResult = static_cast<HRESULT>(0x80040113);  // the user cancels
    form.findChild<QAction*>("ITM_SPECIFICUSER")->trigger();
    EXPECT_EQ(form.ReplyToType(), 2);
    EXPECT_EQ(form.ReplyToName(), u"Bob Baker <bob@example.com>; Cy Cole <cy@example.com>");
    child<QPushButton>(form, "BTN_OK")->click();
    return form.result();
  }));
  EXPECT_EQ(ReadEmailOptions(document()).ReplyToName,
            u"Bob Baker <bob@example.com>; Cy Cole <cy@example.com>");
  EXPECT_EQ(values.ReplyToType, 2);
}

TEST_F(AddressBookChoices, TheSenderIsTheFirstChosenEntry) {
  fake->answer = {entry(u"Sales", u"sales@example.com", 1), entry(u"Ann", u"ann@example.com", 1)};
  WideString from = u"old";
  ASSERT_TRUE(ChooseSender(nullptr, from));
  EXPECT_EQ(from, u"Sales <sales@example.com>");
  EXPECT_EQ(fake->wellTitles, std::vector<std::u16string>{u"From"});
  fake->answer.clear();
  ASSERT_TRUE(ChooseSender(nullptr, from));
  EXPECT_EQ(from, u"");
  from = u"kept";
  fake->addressResult = static_cast<HRESULT>(0x80040113);
  EXPECT_FALSE(ChooseSender(nullptr, from));
  EXPECT_EQ(from, u"kept");
}

}  // namespace
}  // namespace qdx
