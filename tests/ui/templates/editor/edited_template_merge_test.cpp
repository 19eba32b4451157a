// A template edited in the editor as a user edits one, saved to the sample database as
// the template manager saves it, then merged to e-mail by the registered engine: the
// message that reaches a local SMTP sink carries the subject typed in the header, the
// text typed into the document with the field picked from the menu merged, and the
// sales-library file attached in the library window.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "platform/base/unicode.h"
#include "platform/com/connection.h"
#include "platform/com/event_connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "shared/params_util.h"
#include "tests/engine/data_request_host.h"
#include "tests/platform/mail/mail_fixture.h"
#include "tests/platform/mail/smtp_sink.h"
#include "tests/ui/templates/templates_fixture.h"
#include "ui/templates/editor/template_editor.h"
#include "ui/templates/fields/field_menu.h"
#include "ui/templates/fields/xml_menus.h"
#include "ui/templates/library/sales_library.h"
#include "ui/templates/library/sales_library_data.h"
#include "ui/templates/manager/form_templates.h"

namespace qdx {
namespace {

namespace fs = std::filesystem;

class EditedTemplateMerge : public test::TemplatesData {
 protected:
  void SetUp() override {
    // The merge loads the user-interface library, which joins the thread that loads
    // it to COM until it unloads, and MAPI, once a process: the case runs in its own.
    if (qdx::test::ranInFreshProcess()) return;
    TemplatesData::SetUp();
    ASSERT_TRUE(SUCCEEDED(apartment.result()));  // S_FALSE: a library loaded earlier holds it
    for (const char* library : {"qdxword.so", "QDXFramer.so", "QDXDocW.so", "QDXMMGUIW.so",
                                "QDXMMEngineW.so", "qdxmail.so"}) {
      std::string out;
      ASSERT_EQ(test::registerServer(test::libDir() / library, &out), 0) << out;
    }
    TMMDataMgr().SetbConnectionLost(false);
  }

  // The template manager, as it is set up to edit templates of the database.
  std::unique_ptr<TFormTemplates> newManager() {
    auto form = std::make_unique<TFormTemplates>();
    form->TransportType = ttNative;
    form->ConnectionString = crmdb::connectionStringFor(*s_file);
    form->UserID = u"ADMIN";
    form->UserName = u"Administrator";
    form->LibraryPath = wideFromPath(*s_library);
    form->ConfigureManagers();
    return form;
  }

  // Picks one file of the library's Brochures folder in the library window.
  static PromptAnswer pickLibraryFile(const QString& fileName) {
    PromptAnswer answer;
    answer.workForm = [fileName](QWidget& form) {
      auto& browser = dynamic_cast<TFormSalesLibrary&>(form);
      auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("TreeViewLibraryDirs"));
      QTreeWidgetItem* root = tree->topLevelItem(0);
      root->setExpanded(true);
      for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == QStringLiteral("Brochures"))
          tree->setCurrentItem(root->child(i));
      auto* view = form.findChild<QTreeView*>(QStringLiteral("ListViewLibraryFilesDetails"));
      for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, lcFileName).data().toString() == fileName)
          view->selectionModel()->select(view->model()->index(r, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
      browser.InsertExecute();
      return browser.result();
    };
    return answer;
  }

  // Merges the template for one contact to e-mail through the engine, set up and
  // answered as the CRM client does; the engine's error texts when it fails.
  std::string mergeToEmail(const std::u16string& pluginID, const std::u16string& contactID,
                           const fs::path& out) {
    const LateBound engine(
        createInstanceByName(u"QDXMMEngineW.MailMergeEngine").query<IDispatch>());
    const std::u16string user = utf8ToUtf16(crmdb::kSampleUserId);
    engine.put(u"MergeSilently", Variant(true));
    engine.put(u"ConnectionString", Variant(crmdb::connectionStringFor(*s_file)));
    engine.put(u"TransportType", Variant(1));
    engine.put(u"UserID", Variant(user));
    engine.put(u"SiteCode", Variant(u"SAMPLE"));
    engine.put(u"LibraryPath", Variant(wideFromPath(*s_library)));
    engine.put(u"AttachmentPath", Variant(wideFromPath(out / "attachments")));
    fs::create_directories(out / "attachments");

    // Data requests are answered from the sample database, every other question
    // with success.
    ComPtr<EventSink> sink = makeObject<EventSink>(
        enginew::DIID_IMailMergeEngineEvents, [](const DispatchEvent& event) -> HRESULT {
          if (event.args.empty() || event.args.back().vt != VT_DISPATCH) return S_OK;
          ComPtr<enginew::IParams> bag = uParamsUtil::ParamsFromVariant(event.args.back());
          if (event.id == enginew::kOnRequestData)
            return engine::test::AnswerDataRequest(event.args, bag.get());
          uParamsUtil::SetParamValue(event.args.back(), u"Success", Variant(true), false);
          return S_OK;
        });
    EventConnection events;
    EXPECT_EQ(events.advise(engine.dispatch(), enginew::DIID_IMailMergeEngineEvents,
                            static_cast<IDispatch*>(sink.get())),
              S_OK);

    const LateBound document(createInstanceByName(u"QDXDocW.QDXDocument").query<IDispatch>());
    EXPECT_TRUE(document.call(u"CreateNew", {Variant(wideFromPath(out / "job.qmd"))}).toBool());
    const LateBound info(document.get(u"MailMergeInformation"));
    info.put(u"BaseTable", Variant(u"CONTACT"));
    info.put(u"UserID", Variant(user));
    info.put(u"MergeWith", Variant(5));  // the contacts given
    info.put(u"ContactIDs", Variant(contactID));
    info.put(u"OutputTo", Variant(2));
    info.put(u"FileDirectory", Variant(wideFromPath(out)));
    info.put(u"TemplatePluginID", Variant(pluginID));
    info.put(u"TemplatePluginName", Variant(u"Contact E-mail"));
    info.put(u"DoHistory", Variant(false));
    info.put(u"DoAttachments", Variant(false));
    info.put(u"EmailClient", Variant(2));
    // The message's subject, sender and format are the template's own.
    info.put(u"UseTemplateDocProperties", Variant(true));

    const bool ok = engine.call(u"Merge", {Variant(document.dispatch())}).toBool();
    events.disconnect();
    std::string errors;
    const LateBound list(engine.get(u"Errors"));
    for (int i = 0; i < list.get(u"Count").toInt32(); ++i)
      errors +=
          utf16ToUtf8(LateBound(list.call(u"GetItem", {Variant(i)})).get(u"Message").toString()) +
          "\n";
    return ok ? errors : "the merge failed: " + errors;
  }

  ComApartment apartment;
  fs::path dir = test::makeTempDir("edited");
};

TEST_F(EditedTemplateMerge, TheMessageCarriesWhatTheUserEdited) {
  if (qdx::test::ranInFreshProcess()) return;
  const std::u16string contact = scalar(u"SELECT MIN(CONTACTID) FROM CONTACT");
  {
    auto connection = ado::Connection::create();
    connection->Open(crmdb::connectionStringFor(*s_file));
    connection->Execute(
        u"UPDATE CONTACT SET FIRSTNAME = 'Anna', LASTNAME = 'Jørgensen', EMAIL = "
        u"'anna@example.com', DONOTEMAIL = 'F', DONOTMAIL = 'F' WHERE CONTACTID = '" +
        contact + u"'");
  }
  const std::u16string pluginID =
      scalar(u"SELECT MIN(PLUGINID) FROM PLUGIN WHERE TYPE = 25 AND NAME = 'Contact E-mail'");

  // The template manager fetches the template selected in its tree and its
  // attachments, and hands them over.
  auto manager = newManager();
  manager->BuildTemplateTree();
  QTreeWidgetItem* node = nullptr;
  for (QTreeWidgetItemIterator it(manager->Tree()); *it && !node; ++it)
    if (const TTemplateItem* t = TFormTemplates::TemplateOfNode(*it); t && t->PluginID == pluginID)
      node = *it;
  ASSERT_NE(node, nullptr);
  manager->Tree()->setCurrentItem(node);
  ASSERT_NE(manager->SelectedTemplate(), nullptr);
  TTemplateItem& item = *manager->SelectedTemplate();
  item.CacheFileName = manager->GetTemplateCacheFile(pluginID);
  manager->LoadAttachments(pluginID, item.Attachments);
  auto editor = std::make_unique<TTemplateEditor>();
  editor->TransportType = ttNative;
  editor->ConnectionString = crmdb::connectionStringFor(*s_file);
  editor->UserID = u"ADMIN";
  editor->LibraryPath = wideFromPath(*s_library);
  editor->DocumentFileName = item.CacheFileName;
  editor->Attachments = &item.Attachments;
  editor->SetOutputType(cEMail);
  editor->SetMainTable(u"CONTACT");
  int saves = 0;
  editor->OnSave = [&] {
    ++saves;
    manager->SaveTemplate(item);
  };
  editor->OpenTemplate();
  editor->show();
  ASSERT_TRUE(editor->Document());

  // Typed at the end of the text, then the last name from the insert-field menu.
  auto* view = editor->findChild<QAbstractScrollArea*>(QStringLiteral("WordDocumentView"));
  ASSERT_NE(view, nullptr);
  view->setFocus();
  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(view, QStringLiteral(" See you soon, Ms "));
  QAction* lastName = nullptr;
  for (QAction* action : editor->FieldMenus()->Menu()->actions())
    if (action->text() == QStringLiteral("Last Name")) lastName = action;
  ASSERT_NE(lastName, nullptr);
  lastName->trigger();
  auto* subject = editor->findChild<QLineEdit*>(QStringLiteral("edSubject"));
  subject->setFocus();
  subject->selectAll();
  QTest::keyClicks(subject, QStringLiteral("Our meeting on Friday"));
  prompt_script::pushAnswer(pickLibraryFile(QStringLiteral("Welcome Letter.txt")));
  editor->findChild<QToolButton*>(QStringLiteral("cmdAddQDXAttachment"))->click();
  editor->findChild<QToolButton*>(QStringLiteral("cmdSave"))->click();
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(boxes().empty()) << utf16ToUtf8(boxes().front());
  editor.reset();

  mail::test::SmtpSink sink;
  test::ScopedEnv relay{"QDX_SMTP_RELAY", sink.url().c_str()};
  EXPECT_EQ(mergeToEmail(pluginID, contact, dir / "out"), "");
  const std::vector<mail::test::ReceivedMail> got = sink.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].recipients, std::vector<std::string>{"<anna@example.com>"});
  const std::string view_ = mail::test::pythonView(got[0].data);
  EXPECT_NE(view_.find("SUBJECT Our meeting on Friday\n"), std::string::npos) << view_;
  EXPECT_NE(view_.find("Dear Anna,"), std::string::npos) << view_;
  EXPECT_NE(view_.find("See you soon, Ms J\xC3\xB8rgensen"), std::string::npos) << view_;
  const std::string library = test::readFile(*s_library / "Brochures" / "Welcome Letter.txt");
  EXPECT_NE(view_.find("|Welcome Letter.txt||attachment|len " + std::to_string(library.size()) +
                       "|" + mail::test::md5Hex(library)),
            std::string::npos)
      << view_;
  // The template's own stored file still goes with it.
  EXPECT_NE(view_.find("|Meeting agenda.txt||attachment|"), std::string::npos) << view_;
}

}  // namespace
}  // namespace qdx
