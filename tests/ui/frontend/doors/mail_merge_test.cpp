// The MailMerge object as a host reaches it (members by name and dispid, the window
// rule, the address-labels flag over the three ways of showing), the leaders the
// dialog asks its host for through every connected sink, and the dialog's small
// rules (the history edits' limit, the fax provider option).
#include "ui/frontend/doors/mail_merge.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "engine/delivery/fax_delivery.h"
#include "platform/com/bstr.h"
#include "platform/com/connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/win/message_box.h"
#include "shared/params_util.h"
#include "tests/common/test_support.h"
#include "tests/ui/frontend/in_process_object.h"
#include "typelibs/qdxmmenginew.h"
#include "ui/framework/com_serv_ex.h"

namespace qdx {
namespace {

class MailMergeObject : public ::testing::Test {
 protected:
  ComApartment m_apartment;

  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_frontend_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    declareModuleTypeLib(guiw::typeLibrary(), utf16ToUtf8(QuendrelComServer().GetServerFileName()));
    RegisterMailMergeFactory();
  }
  void SetUp() override {
    // The user-interface library starts once a process and joins the thread that
    // loads it to COM until it unloads: each case runs in a process of its own.
    if (qdx::test::ranInFreshProcess()) return;
    prompt_script::clear();
    prompt_script::force(true);
    // The bags and the leaders table come from the libraries, as the host's do.
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"), S_OK);
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMGUIW.so"), S_OK);
  }
  void TearDown() override {
    if (qdx::test::ranInFreshProcess()) return;
    prompt_script::force(false);
    test::removeClassRegistrations();
  }

  static LateBound create() { return test::createInProcess(guiw::CLSID_MailMerge); }
  static std::vector<std::u16string> boxes() {
    std::vector<std::u16string> texts;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox) texts.push_back(p.text);
    return texts;
  }
  // Closes the next modal dialog with Cancel once it runs.
  static void cancelNextModal() {
    QTimer::singleShot(0, [] {
      if (auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget())) form->reject();
    });
  }
};

TEST_F(MailMergeObject, MembersAnswerByTheirNamesAndDispids) {
  if (qdx::test::ranInFreshProcess()) return;
  const LateBound mm = create();
  const std::pair<const char16_t*, DISPID> members[] = {{u"Show", 1},
                                                        {u"ShowModal", 2},
                                                        {u"AttachmentPath", 3},
                                                        {u"OwnerWnd", 10},
                                                        {u"CreateWindow", 15},
                                                        {u"DestroyWindow", 16},
                                                        {u"AddCookie", 17},
                                                        {u"ClearCookies", 18},
                                                        {u"EmailSystem", 21},
                                                        {u"CreateDocument", 27},
                                                        {u"BaseLetterPluginID", 30},
                                                        {u"BaseCurrencySymbol", 201},
                                                        {u"AddressLabelsEnabled", 203},
                                                        {u"CurrentOpportunityID", 209}};
  for (const auto& [name, dispid] : members) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID found = DISPID_UNKNOWN;
    EXPECT_EQ(mm.dispatch()->GetIDsOfNames(GUID_NULL, names, 1, 0, &found), S_OK)
        << utf16ToUtf8(name);
    EXPECT_EQ(found, dispid) << utf16ToUtf8(name);
  }
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(mm.dispatch()->GetTypeInfo(0, 0, info.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->cFuncs, 71);
  info->ReleaseTypeAttr(attr);
}

TEST_F(MailMergeObject, WithoutTheWindowMembersFailWithTheFixedTextAndTextsComeBackEmpty) {
  if (qdx::test::ranInFreshProcess()) return;
  const LateBound mm = create();
  try {
    mm.call(u"ShowModal");
    ADD_FAILURE() << "ShowModal without a window";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "The Mail Merge window has not been created, or has been destroyed."),
              std::string::npos);
  }
  ComPtr<guiw::IMailMerge> direct;
  ASSERT_EQ(mm.dispatch()->QueryInterface(guiw::IMailMerge::iid, direct.putVoid()), S_OK);
  const Bstr stale(u"stale");
  BSTR text = stale.get();
  EXPECT_TRUE(FAILED(direct->get_UserID(&text)));
  EXPECT_EQ(text, nullptr);
  // OwnerWnd needs no window.
  mm.put(u"OwnerWnd", Variant(0));
  EXPECT_EQ(mm.get(u"OwnerWnd").toInt32(), 0);
  // CreateWindow twice keeps the first dialog and its state.
  mm.call(u"CreateWindow");
  mm.put(u"UserID", Variant(u"ADMIN"));
  mm.call(u"CreateWindow");
  EXPECT_EQ(mm.get(u"UserID").toString(), u"ADMIN");
  mm.call(u"DestroyWindow");
  EXPECT_THROW(mm.get(u"UserID"), std::exception);
}

TEST_F(MailMergeObject, AddressLabelsAreEnabledByShowsUnlessTheHostWroteTheFlag) {
  if (qdx::test::ranInFreshProcess()) return;
  struct Case {
    const char* show;
    std::optional<bool> written;
    bool expected;
  };
  const Case cases[] = {{"Show", std::nullopt, true},
                        {"ShowModal", std::nullopt, true},
                        {"CreateDocument", std::nullopt, false},
                        {"Show", false, false},
                        {"ShowModal", false, false},
                        {"CreateDocument", true, true}};
  for (const Case& c : cases) {
    const LateBound mm = create();
    mm.call(u"CreateWindow");
    if (c.written) mm.put(u"AddressLabelsEnabled", Variant(*c.written));
    // The dialog's own start: CreateDocument sees what the host left.
    if (!c.written) {
      ComPtr<guiw::IMailMerge> direct;
      ASSERT_EQ(mm.dispatch()->QueryInterface(guiw::IMailMerge::iid, direct.putVoid()), S_OK);
      // Written false through the dialog's own state, not through the object.
      dynamic_cast<TMailMerge*>(direct.get())->Form().AddressLabelsEnabled = false;
    }
    const std::string show = c.show;
    if (show == "Show") {
      mm.call(u"Show");
    } else {
      cancelNextModal();
      if (show == "ShowModal")
        EXPECT_EQ(mm.call(u"ShowModal").toInt32(), guiw::resCancel);
      else
        EXPECT_FALSE(
            mm.call(u"CreateDocument", {Variant(u"Letter"), Variant(u"C1"), Variant(u"CONTACT"),
                                        Variant(u""), Variant(u""), Variant(false)})
                .toBool());
    }
    EXPECT_EQ(mm.get(u"AddressLabelsEnabled").toBool(), c.expected) << c.show;
    mm.call(u"DestroyWindow");
  }
}

TEST_F(MailMergeObject, EveryConnectedSinkIsAskedForLeadersAndTheArrayFillsTheStore) {
  if (qdx::test::ranInFreshProcess()) return;
  const LateBound mm = create();
  mm.call(u"CreateWindow");
  mm.put(u"UserID", Variant(u"ADMIN"));
  int asked = 0;
  auto answer = [&](bool fill) {
    return makeObject<EventSink>(guiw::DIID_IMailMergeEvents, [&, fill](const DispatchEvent& e) {
      if (e.id != guiw::kOnRequestLeaders) return S_OK;
      ++asked;
      EXPECT_EQ(e.args[0].toString(), u"ADMIN");
      if (!fill) return S_OK;
      const LateBound table(e.args[1]);
      table.call(u"Resize", {Variant(2), Variant(3)});
      const char16_t* cells[2][3] = {{u"Abbot, Ann", u"Sales", u"U1"},
                                     {u"Baker, Ben", u"Support", u"U2"}};
      for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
          table.call(u"SetValue", {Variant(r), Variant(c), Variant(cells[r][c])});
      uParamsUtil::SetParamValue(e.args[2], u"Success", Variant(true), true);
      return S_OK;
    });
  };
  auto first = answer(false);
  auto second = answer(true);
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(mm.dispatch()->QueryInterface(IConnectionPointContainer::iid, container.putVoid()),
            S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(guiw::DIID_IMailMergeEvents, point.put()), S_OK);
  DWORD cookies[2] = {};
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(first.get()), &cookies[0]), S_OK);
  ASSERT_EQ(point->Advise(static_cast<IDispatch*>(second.get()), &cookies[1]), S_OK);
  mm.call(u"Show");
  EXPECT_EQ(asked, 2);
  ComPtr<guiw::IMailMerge> direct;
  ASSERT_EQ(mm.dispatch()->QueryInterface(guiw::IMailMerge::iid, direct.putVoid()), S_OK);
  const TLeaders& leaders =
      dynamic_cast<TMailMerge*>(direct.get())->Form().LeadersStore().Leaders();
  ASSERT_EQ(leaders.Count(), 2u);
  EXPECT_EQ(leaders.GetItem(1), (TLeader{u"U2", u"Baker, Ben", u"Support"}));
  EXPECT_EQ(leaders.FindByID(u"u1")->Name, u"Abbot, Ann");
  for (DWORD cookie : cookies) point->Unadvise(cookie);
  mm.call(u"DestroyWindow");
}

TEST_F(MailMergeObject, AHostThatLeavesSuccessFalseGetsTheLeadersMessage) {
  if (qdx::test::ranInFreshProcess()) return;
  TFormMailMerge form;
  auto sink =
      makeObject<EventSink>(guiw::DIID_IMailMergeEvents, [](const DispatchEvent&) { return S_OK; });
  form.EventSinkProvider = [&](std::u16string_view) {
    return ComPtr<IDispatch>(static_cast<IDispatch*>(sink.get()));
  };
  prompt_script::clear();
  form.InitializeWindow();
  const auto texts = boxes();
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Unable to get Leaders information."),
            texts.end());
  EXPECT_EQ(form.LeadersStore().Leaders().Count(), 0u);
}

TEST(MailMergeRules, HistoryEditsAreCutTo64Characters) {
  WideString text(65, u'x');
  EXPECT_TRUE(CutToEditLimit(text));
  EXPECT_EQ(text.size(), 64u);
  EXPECT_FALSE(CutToEditLimit(text));
}

// The dialog takes a stored option exactly when the engine's job does, and names the
// same provider: what the dialog lets through never fails at the merge's start.
TEST(MailMergeRules, TheFaxProviderOptionNamesTheProviderTheEngineUses) {
  const GUID service = makeGuid("{E0CBB0DC-5568-41C8-86E7-392441DAA199}");
  const GUID winFax = makeGuid("{078DD899-3083-435B-9FAE-802431BE52C1}");
  const struct {
    const char16_t* option;
    std::optional<GUID> classID;  // none: refused
  } cases[] = {
      {u"{E8CDDCD2-0D8D-4C25-A743-16CAF3431C5B}", winFax},
      {u"{DAF9FB11-C42F-419A-B910-A9CC1AEFEC9C}", service},
      {u"{078DD899-3083-435B-9FAE-802431BE52C1}", winFax},
      {u"{e0cbb0dc-5568-41c8-86e7-392441daa199}", service},
      {u"abc", std::nullopt},
      {u"", std::nullopt},
      {u"E0CBB0DC-5568-41C8-86E7-392441DAA199", std::nullopt},
      {u" {E0CBB0DC-5568-41C8-86E7-392441DAA199}", std::nullopt},
      {u"{XXXXXXXX-3083-435B-9FAE-802431BE52C1}", std::nullopt},
      {u"{078DD899+3083-435B-9FAE-802431BE52C1}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.option));
    std::optional<GUID> dialog, engine;
    try {
      dialog = FaxProviderClassIDOf(c.option);
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Invalid Fax Provider.");
    }
    try {
      engine = engine::FaxProviderClassIDFromOption(WideString(c.option));
    } catch (const std::exception&) {
    }
    EXPECT_EQ(dialog, c.classID);
    EXPECT_EQ(engine, c.classID);
  }
}

}  // namespace
}  // namespace qdx
