// The main mail-merge dialog in single-document mode on the sample database: the host
// names the template, the record and the output through CreateDocument, and applying
// a template brings its subject, sender, format, attachments and output. Names and ids
// that carry apostrophes reach the database as values, never as SQL.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <functional>

#include "host/crmdb/sample_groups.h"
#include "platform/base/unicode.h"
#include "platform/com/connection.h"
#include "platform/com/event_connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/zip/archive.h"
#include "shared/params_util.h"
#include "shared/wide_string_util.h"
#include "tests/common/cups_fixture.h"
#include "tests/ui/dialogs/dialogs_fixture.h"
#include "tests/ui/frontend/host_answers_fixture.h"
#include "tests/ui/frontend/in_process_object.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/com_serv_ex.h"
#include "ui/frontend/doors/mail_merge.h"

namespace qdx {
namespace {

// What the dialog shows once CreateDocument has shown it.
struct Shown {
  std::u16string templateName;
  int output = -1;
  bool currentRecord = false;
  std::u16string currentRecordCaption;
  bool specificGroup = false;
  std::u16string group;
  bool specific = false;
  std::u16string extEntity;
  std::u16string regarding;
  bool historyRecord = false;
  std::vector<std::u16string> boxes;
};

// A package holding only custom properties: all the template reader looks at.
std::string customPropertiesPackage(const std::vector<std::pair<std::string, std::string>>& props) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "custom-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">";
  int pid = 2;
  for (const auto& [name, value] : props)
    xml += "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"" +
           std::to_string(pid++) + "\" name=\"" + name + "\"><vt:lpwstr>" + value +
           "</vt:lpwstr></property>";
  xml += "</Properties>";
  zip::MemoryArchive archive;
  archive.add("docProps/custom.xml", std::vector<std::uint8_t>(xml.begin(), xml.end()));
  const std::vector<std::uint8_t> bytes = archive.save();
  return std::string(bytes.begin(), bytes.end());
}

class MailMergeSingle : public test::DataDialogs {
 protected:
  void SetUp() override {
    DataDialogs::SetUp();
    declareModuleTypeLib(guiw::typeLibrary(), utf16ToUtf8(QuendrelComServer().GetServerFileName()));
    RegisterMailMergeFactory();
    for (const char* library : {"QDXMMEngineW.so", "QDXMMGUIW.so", "QDXFaxW.so"})
      ASSERT_EQ(test::registerServerInProcess(test::libDir() / library), S_OK) << library;
    m_db = ado::Connection::create();
    m_db->Open(crmdb::connectionStringFor(*s_file));
    m_sink = makeObject<EventSink>(guiw::DIID_IMailMergeEvents, [this](const DispatchEvent& e) {
      return test::answerLeadersAndGroups(*m_db, e);
    });
  }
  void TearDown() override {
    test::removeClassRegistrations();
    DataDialogs::TearDown();
  }

  static std::u16string scalar(const std::u16string& sql) {
    const auto rs = query(sql);
    return rs->atEOF() ? std::u16string() : rs->field(0L).Value().toString();
  }
  static std::u16string templateID(const char16_t* name) {
    return scalar(u"SELECT PLUGINID FROM PLUGIN WHERE TYPE = 25 AND NAME = '" +
                  std::u16string(name) + u"'");
  }
  template <class T>
  static T* child(const QWidget& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static std::u16string textOf(const QWidget& form, const char* name) {
    return child<QLineEdit>(form, name)->text().toStdU16String();
  }

  // CreateDocument on a MailMerge object set up as the CRM client sets it up (its host
  // answers the leaders and group requests); the
  // dialog's state is read while it runs, then it closes with closeWith.
  Shown createDocument(const std::u16string& type, const std::u16string& entityID,
                       const std::u16string& entityType, const std::u16string& templateName,
                       int emailSystem = 0, int closeWith = IDCANCEL, bool* result = nullptr) {
    const LateBound mm = test::createInProcess(guiw::CLSID_MailMerge);
    mm.call(u"CreateWindow");
    mm.put(u"TransportType", Variant(1));
    mm.put(u"ConnectionString", Variant(crmdb::connectionStringFor(*s_file)));
    mm.put(u"UserID", Variant(u"ADMIN"));
    mm.put(u"EmailSystem", Variant(emailSystem));
    EventConnection events;
    EXPECT_EQ(events.advise(mm.dispatch(), guiw::DIID_IMailMergeEvents,
                            static_cast<IDispatch*>(m_sink.get())),
              S_OK);

    Shown shown;
    PromptAnswer answer;
    answer.workForm = [&](QWidget& form) {
      shown.templateName = textOf(form, "EditTemplate");
      shown.output = child<QComboBox>(form, "ComboBoxOutputTo")->currentIndex();
      auto* current = child<QRadioButton>(form, "RadioButtonCurrentContact");
      shown.currentRecord = current->isChecked();
      shown.currentRecordCaption = current->text().toStdU16String();
      shown.specificGroup = child<QRadioButton>(form, "RadioButtonSpecificGroup")->isChecked();
      shown.group = child<QComboBox>(form, "ComboBoxSpecificGroup")->currentText().toStdU16String();
      shown.specific = child<QRadioButton>(form, "RadioButtonSpecific")->isChecked();
      shown.extEntity = textOf(form, "EditExtEntity");
      shown.regarding = textOf(form, "EditHistoryRegarding");
      shown.historyRecord = child<QCheckBox>(form, "CheckBoxHistoryRecord")->isChecked();
      shown.boxes = boxes();
      return closeWith;
    };
    prompt_script::pushAnswer(answer);
    const bool created =
        mm.call(u"CreateDocument", {Variant(type), Variant(entityID), Variant(entityType),
                                    Variant(templateName), Variant(u"Our meeting"), Variant(false)})
            .toBool();
    if (result) *result = created;
    events.disconnect();
    mm.call(u"DestroyWindow");
    return shown;
  }

  ComApartment m_sta;
  ado::ConnectionPtr m_db;
  ComPtr<EventSink> m_sink;
};

TEST_F(MailMergeSingle, CreateDocumentAppliesTheTemplateRecordGroupAndOutputTheHostNames) {
  test::PrivateCups cups(test::makeTempDir("cups"), "Office_Laser");
  ASSERT_TRUE(cups.ready()) << cups.error();
  const std::u16string contact = scalar(u"SELECT MIN(CONTACTID) FROM CONTACT");
  const std::u16string contactName = scalar(
      u"SELECT FIRSTNAME || ' ' || LASTNAME FROM CONTACT WHERE CONTACTID = '" + contact + u"'");
  const std::u16string groupFamily =
      scalar(u"SELECT FAMILY FROM PLUGIN WHERE TYPE = 8 AND NAME = 'Texas Contacts'");
  const std::u16string opportunity = scalar(u"SELECT MIN(OPPORTUNITYID) FROM OPPORTUNITY");
  const std::u16string description =
      scalar(u"SELECT DESCRIPTION FROM OPPORTUNITY WHERE OPPORTUNITYID = '" + opportunity + u"'");
  // A template whose name holds apostrophes, as a user may name one.
  query(
      u"INSERT INTO PLUGIN (PLUGINID, NAME, FAMILY, TYPE, TEMPLATE, DATACODE, DATA) "
      u"SELECT 'QSINGLE00001', 'O''Brien''s Letter', FAMILY, TYPE, TEMPLATE, DATACODE, DATA "
      u"FROM PLUGIN WHERE PLUGINID = '" +
      templateID(u"Contact Letter") + u"'");
  // Names in other scripts, found by name whatever the case they are given in.
  const std::pair<const char16_t*, const char16_t*> scriptNames[] = {
      {u"QSINGLE00002", u"Café"}, {u"QSINGLE00003", u"Письмо"}, {u"QSINGLE00004", u"Żółć"}};
  for (const auto& [id, name] : scriptNames)
    query(u"INSERT INTO PLUGIN (PLUGINID, NAME, FAMILY, TYPE, TEMPLATE, DATACODE, DATA) SELECT '" +
          std::u16string(id) + u"', '" + name +
          u"', FAMILY, TYPE, TEMPLATE, DATACODE, DATA FROM PLUGIN WHERE PLUGINID = '" +
          templateID(u"Contact Letter") + u"'");

  struct Case {
    const char* what;
    std::u16string type, entityID, entityType, templateName;
    int emailSystem;
    std::u16string expectedTemplate;
    int output;
    bool currentRecord, specificGroup, specific;
    std::u16string box = {};  // what the user is told; empty: nothing
  };
  using F = TFormMailMerge;
  const Case cases[] = {
      {"a contact and the printer in lower case", u"printer", contact, u"CONTACT",
       u"Contact:Contact Letter", 0, u"Contact Letter", F::outPrinter, true, false, false},
      {"an output text it does not know keeps the template's", u"SCREEN", u"", u"",
       u"Contact:Contact E-mail", 3, u"Contact E-mail", F::outEmail, false, false, false},
      {"the named output wins over the template's", u"Printer", u"", u"", u"Contact:Contact E-mail",
       3, u"Contact E-mail", F::outPrinter, false, false, false},
      {"an e-mail template without an e-mail system goes to a file", u"", u"", u"",
       u"Contact:Contact E-mail", 0, u"Contact E-mail", F::outFile, false, false, false},
      {"a template by its id", u"", u"", u"", templateID(u"Contact Letter"), 0, u"Contact Letter",
       F::outPrinter, false, false, false},
      {"a group by family and name", u"", groupFamily + u":Texas Contacts", u"group",
       u"Contact:Contact Letter", 0, u"Contact Letter", F::outPrinter, false, true, false},
      {"an opportunity", u"", opportunity, u"OPPORTUNITY", u"Contact:Contact Letter", 0,
       u"Contact Letter", F::outPrinter, false, false, true},
      {"apostrophes are values: the name is found, the id matches no record", u"", u"x' OR '1'='1",
       u"CONTACT", u"Contact:O'Brien's Letter", 0, u"O'Brien's Letter", F::outPrinter, false, false,
       false,
       u"The contact \"x' OR '1'='1\" could not be found. Please choose whom to merge with."},
      {"an accented Latin name as written", u"", u"", u"", u"Contact:Café", 0, u"Café",
       F::outPrinter, false, false, false},
      {"a Cyrillic name in upper case", u"", u"", u"", u"contact:ПИСЬМО", 0, u"Письмо",
       F::outPrinter, false, false, false},
      {"a Polish name in lower case", u"", u"", u"", u"CONTACT:żółć", 0, u"Żółć", F::outPrinter,
       false, false, false},
      {"an unknown group is named, the list's first stays ticked", u"", u"PNOSUCHGROUP", u"GROUP",
       u"Contact:Contact Letter", 0, u"Contact Letter", F::outPrinter, false, true, false,
       u"The group \"PNOSUCHGROUP\" could not be found. Please choose whom to merge with."},
      {"an unknown opportunity is named", u"", u"ONOSUCH", u"OPPORTUNITY",
       u"Contact:Contact Letter", 0, u"Contact Letter", F::outPrinter, false, true, false,
       u"The opportunity \"ONOSUCH\" could not be found. Please choose whom to merge with."},
      {"an unknown template leaves the dialog as the show set it", u"", contact, u"CONTACT",
       u"Contact:No Such Letter", 0, u"", F::outFile, false, false, false,
       u"The template \"Contact:No Such Letter\" could not be found. Please choose a template."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompt_script::clear();
    const Shown shown =
        createDocument(c.type, c.entityID, c.entityType, c.templateName, c.emailSystem);
    EXPECT_EQ(shown.templateName, c.expectedTemplate);
    EXPECT_EQ(shown.output, c.output);
    EXPECT_EQ(shown.currentRecord, c.currentRecord);
    if (c.currentRecord) {
      EXPECT_NE(shown.currentRecordCaption.find(contactName), std::u16string::npos);
    }
    // Without a record of its own the show ticks the first group of the list.
    if (c.specificGroup) {
      EXPECT_TRUE(shown.specificGroup);
      if (c.box.empty()) {
        EXPECT_NE(shown.group.find(u"Texas Contacts"), std::u16string::npos);
      }
    }
    EXPECT_EQ(shown.specific, c.specific);
    if (c.specific) {
      EXPECT_EQ(shown.extEntity, description);
    }
    EXPECT_EQ(shown.regarding, u"Our meeting");
    EXPECT_FALSE(shown.historyRecord);
    if (c.box.empty()) {
      EXPECT_TRUE(shown.boxes.empty()) << utf16ToUtf8(shown.boxes.empty() ? u"" : shown.boxes[0]);
    } else {
      EXPECT_EQ(shown.boxes, std::vector<std::u16string>{c.box});
    }
  }

  // The result is true exactly when the dialog ends with OK.
  bool created = false;
  createDocument(u"", u"", u"", u"Contact:Contact Letter", 0, IDOK, &created);
  EXPECT_TRUE(created);
  createDocument(u"", u"", u"", u"Contact:Contact Letter", 0, IDCANCEL, &created);
  EXPECT_FALSE(created);
}

TEST_F(MailMergeSingle, ATemplatesDefaultsComeFromItsRowAndItsAttachmentsNeverFromAStaleFile) {
  const std::u16string id = templateID(u"Account E-mail");
  const std::u16string library = scalar(
      u"SELECT D.FILENAME FROM PLUGINATTACHMENT A JOIN LIBRARYDOCS D ON D.FILEID = A.FILEID "
      u"WHERE A.TYPE = 1 AND A.PLUGINID = '" +
      id + u"'");
  ASSERT_FALSE(library.empty());
  const std::u16string copy = WideGetTempPath() + id + u".dot";
  WideDeleteFile(copy);

  TFormMailMerge form;
  connect(form, test::Transport::Native);
  form.UserID = u"ADMIN";
  form.SetEmailSystem(3);
  form.InitializeWindow();
  form.show();
  auto* format = child<QComboBox>(form, "ComboBoxEmailFormat");

  // The row's own file's e-mail header gives the subject and no format (HTML) or
  // sender; no copy is left behind.
  form.TemplatePluginID = id;
  form.ApplyTemplate();
  EXPECT_TRUE(form.TemplateChosen());
  EXPECT_EQ(form.OutputIndex(), TFormMailMerge::outEmail);
  EXPECT_EQ(textOf(form, "EditEmailSubject"), u"Our meeting next week");
  EXPECT_EQ(textOf(form, "EditEmailAttach"), u"QDX:" + library + u"; Meeting agenda.txt");
  EXPECT_TRUE(child<QLineEdit>(form, "EditEmailAttach")->isModified());
  ASSERT_EQ(form.Attachments().Count(), 2);
  EXPECT_EQ(form.Attachments().GetItem(0).AttachmentType_, atLibraryAttachment);
  EXPECT_FALSE(form.Attachments().GetItem(0).FileID.empty());
  EXPECT_EQ(form.Attachments().GetItem(1).AttachmentType_, atRegularAttachment);
  EXPECT_EQ(form.Attachments().GetItem(1).FileSize, 49);
  EXPECT_FALSE(WideFileExists(copy));

  // A file left under the id's name in the temporary folder is nobody's copy: it is
  // neither read nor removed, the row's file decides.
  test::writeFile(pathFromWide(copy), customPropertiesPackage({{"QDXSubject", "Our offer"},
                                                               {"QDXFrom", "Sales"},
                                                               {"QDXEmailFormat", "Plain Text"}}));
  format->clear();
  format->addItems({QStringLiteral("HTML"), QStringLiteral("Plain Text")});
  format->setCurrentIndex(1);
  form.ApplyTemplate();
  EXPECT_EQ(textOf(form, "EditEmailSubject"), u"Our meeting next week");
  EXPECT_EQ(textOf(form, "EditFaxSubject"), u"Our meeting next week");
  EXPECT_EQ(textOf(form, "EditEmailFrom"), u"");
  EXPECT_EQ(format->currentIndex(), 0);
  EXPECT_TRUE(WideFileExists(copy));
  WideDeleteFile(copy);
  EXPECT_TRUE(boxes().empty());
}

}  // namespace
}  // namespace qdx
