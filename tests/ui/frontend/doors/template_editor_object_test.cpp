// The TemplateEditor object as a host reaches it: the window rule of its members, the
// settings a new window starts from, the template manager shown modally on the sample
// database with its choice reaching every connected sink, the leaders request answered
// by every sink, and the editing methods' bag.
#include "ui/frontend/doors/template_editor_object.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "engine/host/edit_infos.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/com/bstr.h"
#include "shared/host_request.h"
#include "shared/params_util.h"
#include "shared/word_install.h"
#include "tests/ui/frontend/window_objects_fixture.h"
#include "ui/dialogs/edit_merged_docs.h"
#include "ui/framework/dispatch_call.h"
#include "ui/templates/editor/template_editor.h"
#include "ui/templates/manager/form_templates.h"

namespace qdx {
namespace {

using namespace test;

class TemplateEditorObject : public WindowObjectsBase {
 protected:
  static void SetUpTestSuite() {
    SetUpSuite();
    RegisterTemplateEditorFactory();
  }
  void SetUp() override {
    WindowObjectsBase::SetUp();
    // The editor and the preview show documents in Word's stand-in.
    for (const char* library : {"qdxword.so", "QDXFramer.so"}) {
      std::string out;
      ASSERT_EQ(test::registerServer(test::libDir() / library, &out), 0) << out;
    }
  }

  // A host's request bag holding the named values, each an empty text.
  static Variant bag(std::initializer_list<const char16_t*> names) {
    ComPtr<enginew::IParams> params = CoParamsCreate();
    for (const char16_t* name : names) {
      ComPtr<enginew::IParam> param;
      throwIfFailed(params->Add(param.put()));
      const LateBound p(Variant(static_cast<IDispatch*>(param.get())));
      p.put(u"Name", Variant(name));
      p.put(u"Value", Variant(u""));
    }
    return Variant(static_cast<IDispatch*>(params.get()));
  }
  static Variant valueIn(const Variant& bag, const char16_t* name) {
    return uParamsUtil::GetParamValue(uParamsUtil::ParamsFromVariant(bag).get(), name);
  }

  // The object set up as a host sets it up, for the sample user.
  LateBound created(TTemplateEditorObject** object = nullptr) {
    const LateBound editor = create(guiw::CLSID_TemplateEditor, object);
    editor.call(u"CreateWindow");
    editor.put(u"TransportType", Variant(static_cast<int>(guiw::transNative)));
    editor.put(u"ConnectionString", Variant(connection()));
    editor.put(u"UserID", Variant(utf8ToUtf16(crmdb::kSampleUserId)));
    return editor;
  }
  // A sink that notes each event's arguments under its name.
  ComPtr<EventSink> sink(std::string name) {
    return makeObject<EventSink>(
        guiw::DIID_ITemplateEditorEvents, [this, name](const DispatchEvent& e) {
          std::string note = name + ":" + std::to_string(e.id);
          if (e.id == guiw::template_editor_events::kOnTemplateSelected)
            note += " " + utf8(e.args[0]) + " " + utf8(e.args[1]);
          if (e.id == guiw::template_editor_events::kOnRequestLeaders) {
            // Each host adds one user to the table the one before it filled.
            const LateBound leaders(e.args[1]);
            const int rows = leaderRows++;
            leaders.call(u"Resize", {Variant(rows + 1), Variant(3)});
            leaders.call(u"SetValue", {Variant(rows), Variant(0), Variant(utf8ToUtf16(name))});
            uParamsUtil::SetParamValue(e.args[2], u"Success", Variant(true), true);
          }
          heard.push_back(note);
          return S_OK;
        });
  }
  static std::string utf8(const Variant& v) { return utf16ToUtf8(v.toString()); }
  // Selects the template node named name in the shown window.
  static bool selectTemplate(QDialog& f, const QString& name) {
    auto* tree = f.findChild<QTreeWidget*>("tvTemplates");
    const QList<QTreeWidgetItem*> found =
        tree->findItems(name, Qt::MatchStartsWith | Qt::MatchRecursive);
    if (found.isEmpty()) return false;
    tree->setCurrentItem(found.front());
    return true;
  }

  std::vector<std::string> heard;
  int leaderRows = 0;
};

TEST_F(TemplateEditorObject, WithoutAWindowOnlyTheOwnerAndThePreviewWork) {
  const LateBound editor = create<TTemplateEditorObject>(guiw::CLSID_TemplateEditor);
  const Variant params = bag({u"Error", u"Success"});
  expectWindowRule(editor, templateEditorMembers(),
                   {u"CreateWindow", u"DestroyWindow", u"OwnerWnd", u"DisplayPreview"},
                   template_editor_object_msg::kNotCreated,
                   [&](const std::u16string& method) -> std::vector<Variant> {
                     if (method == u"EditDocumentByFileName")
                       return {Variant(u"letter.docx"), Variant(0), Variant(0), params};
                     if (method == u"EditDocumentByEditInfo")
                       return {Variant(), Variant(0), Variant(0), params};
                     if (method == u"EditDocumentByPluginID")
                       return {Variant(u"P1"), Variant(0), params};
                     if (method == u"CreateNewDocument")
                       return {Variant(u"a"), Variant(u"b"), Variant(u"c")};
                     return {};
                   });
  editor.put(u"OwnerWnd", Variant(0));
  EXPECT_EQ(editor.get(u"OwnerWnd").toInt32(), 0);
  editor.call(u"DisplayPreview", {Variant(u"/nonexistent/letter.docx")});
  // The preview window said why it stays empty and was shown modally all the same.
  int modal = 0;
  for (const Prompt& p : prompt_script::recorded()) modal += p.kind == PromptKind::ModalForm;
  EXPECT_EQ(modal, 1);
  editor.call(u"DestroyWindow");
  editor.call(u"DestroyWindow");

  // A new window starts from the initial settings.
  editor.call(u"CreateWindow");
  editor.put(u"UserName", Variant(u"Zoë Ångström"));
  editor.put(u"Remote", Variant(u"-1"));
  editor.put(u"ShowAllTemplates", Variant(false));
  EXPECT_EQ(editor.get(u"UserName").toString(), u"Zoë Ångström");
  EXPECT_EQ(editor.get(u"Remote").toString(), u"-1");             // as the host gave it
  EXPECT_EQ(editor.get(u"OutputType").toInt32(), guiw::cLetter);  // nothing selected
  editor.call(u"DestroyWindow");
  editor.call(u"CreateWindow");
  EXPECT_EQ(editor.get(u"UserName").toString(), u"");
  EXPECT_EQ(editor.get(u"Remote").vt, VT_EMPTY);
  EXPECT_TRUE(editor.get(u"ShowAllTemplates").toBool());
  editor.call(u"DestroyWindow");
}

TEST_F(TemplateEditorObject, OkTellsEverySinkBeforeResOkAndCancelTellsNobody) {
  TTemplateEditorObject* object = nullptr;
  const LateBound editor = created(&object);
  ComPtr<IConnectionPoint> point;
  const std::vector<DWORD> cookies =
      advise(editor, guiw::DIID_ITemplateEditorEvents, {sink("first"), sink("second")}, point);
  // The window's requests reach the host only once it is shown through the object.
  EXPECT_FALSE(object->Form().EventSinkProvider);

  std::vector<std::string> heardByOk;
  work([&](QDialog& f) {
    EXPECT_TRUE(selectTemplate(f, "Lead Introduction"));
    QTimer::singleShot(0, &f, [&] {
      f.findChild<QPushButton*>("btnOK")->click();
      heardByOk = heard;
    });
    return f.exec();
  });
  EXPECT_EQ(editor.call(u"ShowModal").toInt32(), guiw::resOk);
  const std::string id = utf8(editor.get(u"SelectedTemplatePluginID"));
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(utf8(editor.get(u"SelectedTemplateName")), "Lead Introduction");
  EXPECT_TRUE(editor.get(u"SelectedTemplateIsPublic").toBool());
  EXPECT_EQ(heardByOk, (std::vector<std::string>{"first:5 Lead Introduction " + id,
                                                 "second:5 Lead Introduction " + id}));
  EXPECT_EQ(heard, heardByOk);

  heard.clear();
  work([](QDialog& f) {
    f.findChild<QPushButton*>("btnCancel")->click();
    return f.result();
  });
  EXPECT_EQ(editor.call(u"ShowModal").toInt32(), guiw::resCancel);
  EXPECT_TRUE(heard.empty());
  for (DWORD cookie : cookies) point->Unadvise(cookie);
  editor.call(u"DestroyWindow");
}

// The editor's merge button: the template is chosen as by OK, and the host learns of
// the merge by resAbort.
TEST_F(TemplateEditorObject, AMergeFromTheEditorEndsShowModalWithResAbort) {
  // Word's installation and version are read once a process: where an earlier case
  // read them missing or old, the editor opens in a process of its own.
  if ((GetWordMajorVersion() < 9 || !IsWordInstalled()) && test::ranInFreshProcess()) return;
  TTemplateEditorObject* object = nullptr;
  const LateBound editor = created(&object);
  editor.put(u"ShowQDXMergeButton", Variant(true));
  ComPtr<IConnectionPoint> point;
  const std::vector<DWORD> cookies =
      advise(editor, guiw::DIID_ITemplateEditorEvents, {sink("host")}, point);
  int editorResult = -1;
  work([&](QDialog& f) {
    EXPECT_TRUE(selectTemplate(f, "My Thank You"));
    QTimer::singleShot(0, &f, [&f] {
      f.findChild<QAction*>("actEdit")->trigger();
      // The editor's merge ended the window; should no editor have opened, the case
      // fails on the result instead of waiting for ever.
      if (f.isVisible()) f.reject();
    });
    return f.exec();
  });
  work([&](QDialog& shown) {
    auto& templateEditor = dynamic_cast<TTemplateEditor&>(shown);
    auto* merge = templateEditor.findChild<QAbstractButton*>("cmdQDXMailMerge");
    EXPECT_TRUE(merge && merge->isEnabled());
    if (merge) merge->click();
    editorResult = templateEditor.result();
    return editorResult;
  });
  EXPECT_EQ(editor.call(u"ShowModal").toInt32(), guiw::resAbort);
  EXPECT_EQ(editorResult, guiw::resAbort);
  const std::string id = utf8(editor.get(u"SelectedTemplatePluginID"));
  ASSERT_FALSE(id.empty());
  EXPECT_NE(std::find(heard.begin(), heard.end(), "host:5 My Thank You " + id), heard.end());
  for (DWORD cookie : cookies) point->Unadvise(cookie);
  editor.call(u"DestroyWindow");
}

TEST_F(TemplateEditorObject, EveryConnectedSinkAnswersTheLeadersRequestInOrder) {
  TTemplateEditorObject* object = nullptr;
  const LateBound editor = created(&object);
  ComPtr<IConnectionPoint> point;
  const std::vector<DWORD> cookies =
      advise(editor, guiw::DIID_ITemplateEditorEvents, {sink("first"), sink("second")}, point);
  editor.call(u"Show");
  ASSERT_TRUE(object->Form().EventSinkProvider);
  const LateBound leaders(
      createInstanceByName(guiw::kMultidimensionalArrayProgId).query<IDispatch>());
  const EventAnswers answers = ExchangeParams(
      [&](DISPID id, std::vector<Variant> args) {
        ComPtr<IDispatch> events = object->Form().EventSinkProvider(u"OnRequestLeaders");
        std::vector<DispArg> dispArgs;
        for (Variant& arg : args) dispArgs.push_back(DispArg::variant(std::move(arg)));
        DispatchInvoke(events.get(), DISPATCH_METHOD, id, dispArgs);
      },
      guiw::template_editor_events::kOnRequestLeaders,
      {Variant(utf8ToUtf16(crmdb::kSampleUserId)), Variant(leaders.dispatch())}, WithOutcome({}));
  EXPECT_TRUE(answers.Succeeded());
  EXPECT_EQ(heard, (std::vector<std::string>{"first:9", "second:9"}));
  ASSERT_EQ(leaders.get(u"RowCount").toInt32(), 2);
  EXPECT_EQ(leaders.call(u"GetValue", {Variant(1), Variant(0)}).toString(), u"second");
  for (DWORD cookie : cookies) point->Unadvise(cookie);
  editor.call(u"DestroyWindow");
}

TEST_F(TemplateEditorObject, EditingMethodsReportTheirOutcomeInTheHostsBag) {
  const LateBound editor = created();
  // No edit info: nothing is edited and nothing went wrong.
  const Variant noInfo = bag({u"Error", u"Success"});
  EXPECT_FALSE(
      editor.call(u"EditDocumentByEditInfo", {Variant(), Variant(0), Variant(0), noInfo}).toBool());
  EXPECT_FALSE(valueIn(noInfo, u"Success").toBool());
  EXPECT_EQ(valueIn(noInfo, u"Error").toString(), u"");

  // A missing file is not an edit: the host learns which file it was.
  const std::u16string missing = u"/nonexistent/Zoë letter.docx";
  const Variant noFile = bag({u"Error", u"Success"});
  EXPECT_FALSE(
      editor.call(u"EditDocumentByFileName", {Variant(missing), Variant(0), Variant(2), noFile})
          .toBool());
  EXPECT_FALSE(valueIn(noFile, u"Success").toBool());
  EXPECT_NE(valueIn(noFile, u"Error").toString().find(missing), std::u16string::npos);
  EXPECT_TRUE(boxes().empty());

  // A bag the outcome cannot be written into fails the call itself.
  const std::vector<std::pair<const char16_t*, std::vector<Variant>>> calls{
      {u"EditDocumentByFileName", {Variant(missing), Variant(0), Variant(0)}},
      {u"EditDocumentByEditInfo", {Variant(), Variant(0), Variant(0)}},
      {u"EditDocumentByPluginID", {Variant(u"P1"), Variant(0)}},
  };
  for (const auto& [method, arguments] : calls) {
    SCOPED_TRACE(utf16ToUtf8(method));
    std::vector<Variant> args = arguments;
    args.push_back(bag({u"Success"}));
    EXPECT_NE(failure([&] { editor.call(method, args); }), "(no failure)");
  }

  // A new row for the host: its id comes back.
  const std::u16string id =
      editor
          .call(u"CreateNewDocument", {Variant(u"Welcome mail"), Variant(u"Contact"),
                                       Variant(utf8ToUtf16(crmdb::kSampleUserId))})
          .toString();
  EXPECT_FALSE(id.empty());
  editor.call(u"DestroyWindow");
}

// The merged-documents window opens a merged document in the editor through the
// template manager it makes (its own hook, not a stand-in): a template's stored file
// among the document's attachments is fetched with the window's settings, which the
// manager's data managers have the moment they are set.
TEST_F(TemplateEditorObject, TheMergedDocumentsWindowFetchesAStoredAttachmentWithItsSettings) {
  const std::filesystem::path letter = test::makeTempDir("merged-docs") / "letter.docx";
  {
    TFormTemplates source;
    source.TransportType = ttNative;
    source.ConnectionString = connection();
    source.UserID = utf8ToUtf16(crmdb::kSampleUserId);
    const auto db = ado::Connection::create();
    db->Open(connection());
    const std::u16string contactLetter =
        db->Execute(u"SELECT MIN(PLUGINID) FROM PLUGIN WHERE NAME = 'Contact Letter'")
            ->field(0L)
            .Value()
            .toString();
    std::filesystem::copy_file(pathFromWide(source.GetTemplateCacheFile(contactLetter)), letter);
  }
  const auto db = ado::Connection::create();
  db->Open(connection());
  const std::u16string agendaID =
      db->Execute(
            u"SELECT PLUGINATTACHID FROM PLUGINATTACHMENT WHERE FILENAME = "
            u"'Meeting agenda.txt'")
          ->field(0L)
          .Value()
          .toString();
  auto info = makeObject<engine::TEditInfo>(
      engine::EditInfoRecipient{u"Acme", u"C1", wideFromPath(letter), u"Ann", u"Archer"});
  {
    ComPtr<enginew::IAttachments> attachments;
    ASSERT_EQ(info->get_Attachments(attachments.put()), S_OK);
    ComPtr<enginew::IAttachment> stored;
    ASSERT_EQ(attachments->Add(stored.put()), S_OK);
    stored->put_AttachmentType(enginew::atRegularAttachment);
    stored->put_PluginAttachID(Bstr(agendaID).get());
    stored->put_FileName(Bstr(u"Meeting agenda.txt").get());
  }
  auto infos = makeObject<engine::TEditInfos>();
  infos->Append(ComPtr<enginew::IEditInfo>(info.get()));

  TFEditMergedDocs window;
  window.TransportType = ttNative;
  window.ConnectionString = connection();
  window.UserID = utf8ToUtf16(crmdb::kSampleUserId);
  window.EditInfos = ComPtr<enginew::IEditInfos>(infos.get());
  window.show();
  QApplication::processEvents();
  auto* list = window.findChild<QTreeWidget*>(QStringLiteral("lvDocs"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->topLevelItemCount(), 1);
  list->setCurrentItem(list->topLevelItem(0));
  WideString local;
  work([&](QDialog& shown) {
    auto& editor = dynamic_cast<TTemplateEditor&>(shown);
    if (editor.Attachments && editor.Attachments->Count() == 1 &&
        editor.OnRequestAttachmentFileName)
      local = editor.OnRequestAttachmentFileName(editor.Attachments->GetItem(0));
    return static_cast<int>(QDialog::Rejected);
  });
  window.cmdOpenClick();
  EXPECT_TRUE(boxes().empty()) << utf16ToUtf8(boxes().empty() ? u"" : boxes()[0]);
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(test::readFile(pathFromWide(local)),
            "Agenda\r\n1. Welcome\r\n2. Our offer\r\n3. Next steps\r\n");
  window.hide();
}

// A connection string set after the window's managers were configured reaches every
// one of them, not only those the tree reloads.
TEST_F(TemplateEditorObject, ASettingChangedAfterTheShowReachesEveryManager) {
  TFormTemplates form;
  form.TransportType = ttNative;
  form.ConnectionString = connection();
  form.UserID = utf8ToUtf16(crmdb::kSampleUserId);
  form.ConfigureManagers();
  form.ConnectionString = u"Provider=elsewhere";
  form.UserID = u"UQDX10000002";
  for (TMMDataMgr* m : {&form.MainMgr(), &form.LookupMgr(), &form.PickListMgr(),
                        &form.SingleRowMgr(), &form.AttachmentsMgr()}) {
    EXPECT_EQ(m->ConnectionStr(), u"Provider=elsewhere");
    EXPECT_EQ(m->UserID(), u"UQDX10000002");
  }
}

}  // namespace
}  // namespace qdx
