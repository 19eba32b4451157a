// The EditMergedDocs object and its window: the members a host sees, the window rule,
// which objects it keeps as its edit infos, the list built from them at every show,
// its sort, and Open, which edits the document of the row chosen even when one
// recipient has several.
#include "ui/dialogs/edit_merged_docs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <optional>

#include "engine/host/edit_infos.h"
#include "platform/com/bstr.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/com/typeinfo.h"
#include "platform/win/message_box.h"
#include "tests/common/test_support.h"
#include "tests/ui/frontend/in_process_object.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/com_serv_ex.h"
#include "ui/templates/manager/form_templates.h"

namespace qdx {
namespace {

using engine::EditInfoRecipient;

std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

class EditMergedDocs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "ui_frontend_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    declareModuleTypeLib(guiw::typeLibrary(), utf16ToUtf8(QuendrelComServer().GetServerFileName()));
    RegisterEditMergedDocsFactory();
  }
  void SetUp() override {
    prompt_script::clear();
    prompt_script::force(true);
    m_host.emplace(create(&m_object));
  }
  void TearDown() override {
    m_host.reset();
    prompt_script::force(false);
  }

  static LateBound create(TEditMergedDocs** object) {
    return test::createInProcess(guiw::CLSID_EditMergedDocs, object);
  }
  static ComPtr<engine::TEditInfos> infos(const std::vector<EditInfoRecipient>& recipients) {
    auto list = makeObject<engine::TEditInfos>();
    for (const EditInfoRecipient& r : recipients) {
      auto info = makeObject<engine::TEditInfo>(r);
      list->Append(ComPtr<enginew::IEditInfo>(info.get()));
    }
    return list;
  }
  QTreeWidget& docs() const { return *m_object->Form().findChild<QTreeWidget*>("lvDocs"); }
  // The first names of the rows, top to bottom.
  std::vector<QString> column(int c) const {
    std::vector<QString> texts;
    for (int i = 0; i < docs().topLevelItemCount(); ++i)
      texts.push_back(docs().topLevelItem(i)->text(c));
    return texts;
  }

  ComApartment m_apartment;
  TEditMergedDocs* m_object = nullptr;
  std::optional<LateBound> m_host;
};

TEST_F(EditMergedDocs, MembersAreServedInTheirSlotsAndNeedTheWindowButOwnerWnd) {
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(m_host->dispatch()->GetTypeInfo(0, 0, info.put()), S_OK);
  struct Member {
    const char16_t* name;
    DISPID id;
  };
  const Member methods[] = {
      {u"CreateWindow", 3}, {u"DestroyWindow", 7}, {u"Show", 1}, {u"ShowModal", 2}};
  const Member properties[] = {
      {u"AttachmentPath", 35},    {u"ConnectionString", 36}, {u"LibraryPath", 11},
      {u"Password", 13},          {u"TransportType", 14},    {u"UserID", 15},
      {u"UserName", 16},          {u"Remote", 24},           {u"SiteCode", 25},
      {u"BaseKeyCode", 26},       {u"EmailSystem", 32},      {u"EditInfos", 5},
      {u"OutputType", 6},         {u"OwnerWnd", 4},          {u"OutputTo", 8},
      {u"OleVariantEditInfos", 9}};
  std::vector<std::pair<Member, INVOKEKIND>> expected;
  for (const Member& m : methods) expected.push_back({m, INVOKE_FUNC});
  for (const Member& m : properties) {
    expected.push_back({m, INVOKE_PROPERTYGET});
    expected.push_back({m, INVOKE_PROPERTYPUT});
  }
  expected.push_back({{u"AddCookie", 201}, INVOKE_FUNC});
  expected.push_back({{u"ClearCookies", 202}, INVOKE_FUNC});
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  ASSERT_EQ(attr->cFuncs, expected.size());
  info->ReleaseTypeAttr(attr);
  for (UINT i = 0; i < expected.size(); ++i) {
    FUNCDESC* func = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &func), S_OK);
    Bstr name;
    UINT names = 0;
    ASSERT_EQ(info->GetNames(func->memid, name.put(), 1, &names), S_OK);
    EXPECT_EQ(name.str(), expected[i].first.name);
    EXPECT_EQ(func->memid, expected[i].first.id) << utf16ToUtf8(expected[i].first.name);
    EXPECT_EQ(func->invkind, expected[i].second) << utf16ToUtf8(expected[i].first.name);
    EXPECT_EQ(func->oVft, static_cast<SHORT>((7 + i) * sizeof(void*)));
    info->ReleaseFuncDesc(func);
  }

  // Before CreateWindow every member but OwnerWnd fails with the object's text.
  for (const Member& m : methods) {
    if (std::u16string(m.name) == u"CreateWindow") continue;
    if (std::u16string(m.name) == u"DestroyWindow") continue;
    EXPECT_NE(failure([&] { m_host->call(m.name); }).find(edit_merged_docs_msg::kNotCreated),
              std::string::npos)
        << utf16ToUtf8(m.name);
  }
  for (const Member& m : properties) {
    const std::u16string name = m.name;
    if (name == u"OwnerWnd") continue;
    const bool numeric = name == u"TransportType" || name == u"EmailSystem" ||
                         name == u"OutputType" || name == u"OutputTo";
    const Variant value = name == u"EditInfos" ? Variant(static_cast<IDispatch*>(infos({}).get()))
                          : numeric            ? Variant(1)
                                               : Variant(u"x");
    EXPECT_NE(failure([&] { m_host->get(name); }).find(edit_merged_docs_msg::kNotCreated),
              std::string::npos)
        << utf16ToUtf8(name);
    EXPECT_NE(failure([&] { m_host->put(name, value); }).find(edit_merged_docs_msg::kNotCreated),
              std::string::npos)
        << utf16ToUtf8(name) << " put";
  }
  EXPECT_NE(failure([&] {
              m_host->call(u"AddCookie", {Variant(u"a"), Variant(u"b")});
            }).find(edit_merged_docs_msg::kNotCreated),
            std::string::npos);
  m_host->put(u"OwnerWnd", Variant(0));
  EXPECT_EQ(m_host->get(u"OwnerWnd").toInt32(), 0);
}

TEST_F(EditMergedDocs, OnlyEditInfoListsAreKeptAndNoObjectFails) {
  m_host->call(u"CreateWindow");
  m_host->call(u"CreateWindow");  // one window
  // An edit info is no list of them: the put succeeds and keeps nothing.
  auto single = makeObject<engine::TEditInfo>(EditInfoRecipient{u"A", u"C1", u"f", u"Ann", u"B"});
  m_host->put(u"EditInfos", Variant(static_cast<IDispatch*>(single.get())));
  EXPECT_FALSE(m_object->Form().EditInfos);
  m_host->put(u"OleVariantEditInfos", Variant(static_cast<IDispatch*>(single.get())));
  m_host->put(u"OleVariantEditInfos", Variant(u"not an object"));
  EXPECT_FALSE(m_object->Form().EditInfos);

  auto list = infos({{u"Acme", u"C1", u"a.docx", u"Ann", u"Archer"}});
  m_host->put(u"OleVariantEditInfos", Variant(static_cast<IDispatch*>(list.get())));
  EXPECT_EQ(static_cast<void*>(m_object->Form().EditInfos.get()),
            static_cast<void*>(static_cast<enginew::IEditInfos*>(list.get())));
  // No object at all fails and keeps the list.
  EXPECT_NE(failure([&] { m_host->put(u"EditInfos", Variant(static_cast<IDispatch*>(nullptr))); }),
            "(no failure)");
  EXPECT_NE(failure([&] {
              m_host->put(u"OleVariantEditInfos", Variant(static_cast<IDispatch*>(nullptr)));
            }),
            "(no failure)");
  const Variant kept = m_host->get(u"EditInfos");
  ASSERT_EQ(kept.vt, VT_DISPATCH);
  EXPECT_EQ(LateBound(kept).get(u"Count").toInt32(), 1);
}

TEST_F(EditMergedDocs, EveryShowListsTheCurrentEditInfos) {
  m_host->call(u"CreateWindow");
  auto list = infos({{u"Acme", u"C1", u"/m/a.docx", u"Ann", u"Archer"},
                     {u"Bolt", u"C2", u"/m/b.docx", u"Bob", u"Baker"}});
  m_host->put(u"EditInfos", Variant(static_cast<IDispatch*>(list.get())));
  m_host->call(u"Show");
  EXPECT_EQ(column(0), (std::vector<QString>{"Ann", "Bob"}));
  QTreeWidgetItem* first = docs().topLevelItem(0);
  EXPECT_EQ(first->text(1), "Archer");
  EXPECT_EQ(first->text(2), "Acme");
  EXPECT_EQ(first->data(0, TFEditMergedDocs::FileNameRole).toString(), "/m/a.docx");
  EXPECT_EQ(first->data(0, TFEditMergedDocs::EntityIDRole).toString(), "C1");
  EXPECT_TRUE(first->isSelected());
  m_object->Form().hide();

  list->Append(ComPtr<enginew::IEditInfo>(
      makeObject<engine::TEditInfo>(EditInfoRecipient{u"Core", u"C3", u"/m/c.docx", u"Al", u"Cole"})
          .get()));
  m_host->call(u"Show");
  EXPECT_EQ(column(0), (std::vector<QString>{"Al", "Ann", "Bob"}));
  m_object->Form().hide();
}

TEST_F(EditMergedDocs, HeaderClicksToggleTheSort) {
  m_host->call(u"CreateWindow");
  auto list = infos({{u"Bolt", u"C1", u"1", u"Bob", u"Cole"},
                     {u"Core", u"C2", u"2", u"Al", u"Baker"},
                     {u"Acme", u"C3", u"3", u"Cy", u"Adams"}});
  m_host->put(u"EditInfos", Variant(static_cast<IDispatch*>(list.get())));
  struct Case {
    std::vector<int> clicks;
    std::vector<QString> firstNames;
  };
  const Case cases[] = {
      {{}, {"Al", "Bob", "Cy"}},         // ascending by first name at first
      {{0}, {"Cy", "Bob", "Al"}},        // a first click always descends
      {{1}, {"Bob", "Al", "Cy"}},        // by last name, descending
      {{2}, {"Al", "Bob", "Cy"}},        // by account, descending
      {{2, 2}, {"Cy", "Bob", "Al"}},     // then ascending
      {{0, 0, 0}, {"Cy", "Bob", "Al"}},  // three clicks: descending again
  };
  for (const Case& c : cases) {
    // A new window starts from the first sort.
    m_host->call(u"DestroyWindow");
    m_host->call(u"CreateWindow");
    m_host->put(u"EditInfos", Variant(static_cast<IDispatch*>(list.get())));
    m_host->call(u"Show");
    for (int click : c.clicks) m_object->Form().lvDocsColumnClick(click);
    EXPECT_EQ(column(0), c.firstNames) << c.clicks.size();
    m_object->Form().hide();
  }
}

TEST_F(EditMergedDocs, OutputToRewordsTheInstructions) {
  m_host->call(u"CreateWindow");
  auto* label = m_object->Form().findChild<QLabel*>("lbInstructions");
  EXPECT_TRUE(label->text().endsWith("to complete the merge."));
  m_host->put(u"OutputTo", Variant(static_cast<LONG>(guiw::otPrint)));
  EXPECT_TRUE(label->text().endsWith("and the merged documents will be processed."));
  m_host->put(u"OutputTo", Variant(static_cast<LONG>(guiw::otFax)));
  EXPECT_EQ(m_host->get(u"OutputTo").toInt32(), guiw::otFax);
}

TEST_F(EditMergedDocs, EachRowOpensItsOwnEditInfoAndDoneOrCancelEndTheWindow) {
  m_host->call(u"CreateWindow");
  m_host->put(u"ConnectionString", Variant(u"Provider=x"));
  m_host->put(u"UserID", Variant(u"ADMIN"));
  m_host->put(u"TransportType", Variant(1));
  m_host->put(u"EmailSystem", Variant(2));
  m_host->put(u"OutputType", Variant(static_cast<LONG>(guiw::cFAX)));
  m_host->call(u"AddCookie", {Variant(u"session"), Variant(u"42")});
  // Two documents for one recipient, as a contact with two addresses gets.
  auto list = infos({{u"Acme", u"C1", u"/m/first.docx", u"Ann", u"Archer"},
                     {u"Acme", u"C1", u"/m/second.docx", u"Ann", u"Archer (home)"},
                     {u"Bolt", u"C2", u"/m/bob.docx", u"Bob", u"Baker"}});
  m_host->put(u"EditInfos", Variant(static_cast<IDispatch*>(list.get())));

  std::vector<std::u16string> opened;
  TFEditMergedDocs& form = m_object->Form();
  form.EditDocumentHook = [&](TFormTemplates& manager, enginew::IEditInfo* info, int outputType) {
    EXPECT_EQ(manager.ConnectionString, u"Provider=x");
    EXPECT_EQ(manager.UserID, u"ADMIN");
    EXPECT_EQ(manager.TransportType, ttNative);
    EXPECT_EQ(manager.EmailSystem, 2);
    EXPECT_EQ(manager.Cookies.Count(), 1u);
    EXPECT_EQ(outputType, guiw::cFAX);
    Bstr file;
    EXPECT_EQ(info->get_FileName(file.put()), S_OK);
    opened.push_back(file.str());
  };
  // Each row's document, whichever of the two rows of the recipient is chosen.
  struct Row {
    const char* lastName;
    std::u16string file;
  };
  const Row rows[] = {{"Archer (home)", u"/m/second.docx"},
                      {"Archer", u"/m/first.docx"},
                      {"Baker", u"/m/bob.docx"}};
  for (const Row& row : rows) {
    m_host->call(u"Show");
    const auto found = docs().findItems(QString::fromUtf8(row.lastName), Qt::MatchExactly, 1);
    ASSERT_EQ(found.size(), 1);
    docs().setCurrentItem(found[0]);
    opened.clear();
    form.cmdOpenClick();
    EXPECT_EQ(opened, std::vector<std::u16string>{row.file}) << row.lastName;
    form.hide();
  }

  struct End {
    const char* button;
    guiw::ModalResult result;
  };
  for (const End& end : {End{"cmdDone", guiw::resOk}, End{"cmdCancel", guiw::resCancel}}) {
    PromptAnswer answer;
    answer.workForm = [&](QWidget& shown) {
      shown.findChild<QPushButton*>(end.button)->click();
      return static_cast<QDialog&>(shown).result();
    };
    prompt_script::pushAnswer(answer);
    EXPECT_EQ(m_host->call(u"ShowModal").toInt32(), end.result) << end.button;
  }
}

}  // namespace
}  // namespace qdx
