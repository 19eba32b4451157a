// What the tests of the window objects share: the members of each object's interface
// in slot order, the checks of served type information and of the window rule, and a
// fixture with the sample database, the registered libraries and scripted prompts.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/crmdb/crm_database.h"
#include "host/crmdb/sample_library.h"
#include "platform/base/unicode.h"
#include "platform/com/bstr.h"
#include "platform/com/connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/com/typeinfo.h"
#include "platform/win/message_box.h"
#include "shared/transfer.h"
#include "tests/common/test_support.h"
#include "tests/ui/frontend/in_process_object.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/com_serv_ex.h"

namespace qdx::test {

inline constexpr INVOKEKIND kMethod = INVOKE_FUNC, kGet = INVOKE_PROPERTYGET,
                            kPut = INVOKE_PROPERTYPUT;
struct Member {
  const char16_t* name;
  DISPID dispid;
  INVOKEKIND kind;
};

// Methods, then get/put pairs of the properties, as the interfaces lay them out.
inline std::vector<Member> layout(std::vector<std::pair<const char16_t*, DISPID>> methods,
                                  std::vector<std::pair<const char16_t*, DISPID>> properties) {
  std::vector<Member> members;
  for (auto [name, id] : methods) members.push_back({name, id, kMethod});
  for (auto [name, id] : properties) {
    members.push_back({name, id, kGet});
    members.push_back({name, id, kPut});
  }
  return members;
}

inline const std::vector<Member>& salesLibraryMembers() {
  static const std::vector<Member> members = layout({{u"AddCookie", 10},
                                                     {u"ClearCookies", 11},
                                                     {u"CreateWindow", 1},
                                                     {u"DestroyWindow", 13},
                                                     {u"DownloadFilesFromWeb", 12},
                                                     {u"Show", 2},
                                                     {u"ShowModal", 3}},
                                                    {{u"ConnectionString", 4},
                                                     {u"LibraryPath", 5},
                                                     {u"OwnerWnd", 6},
                                                     {u"Password", 7},
                                                     {u"TransportType", 8},
                                                     {u"UserID", 9}});
  return members;
}

inline const std::vector<Member>& addressLabelsMembers() {
  static const std::vector<Member> members = layout({{u"AddCookie", 8},
                                                     {u"ClearCookies", 9},
                                                     {u"CreateWindow", 10},
                                                     {u"DestroyWindow", 1},
                                                     {u"Show", 11},
                                                     {u"ShowModal", 12}},
                                                    {{u"ConnectionString", 13},
                                                     {u"CurrentEntityID", 14},
                                                     {u"CurrentEntityName", 15},
                                                     {u"CurrentGroupID", 16},
                                                     {u"CurrentGroupName", 17},
                                                     {u"OwnerWnd", 18},
                                                     {u"Password", 19},
                                                     {u"TransportType", 20},
                                                     {u"UserID", 21},
                                                     {u"UserName", 22},
                                                     {u"ShowMergeWith", 2},
                                                     {u"CurrentEntityType", 201},
                                                     {u"CurrentGroupType", 202}});
  return members;
}

// In slot order: methods and properties interleave here.
inline const std::vector<Member>& templateEditorMembers() {
  static const std::vector<Member> members = [] {
    std::vector<Member> m;
    auto property = [&m](const char16_t* name, DISPID id) {
      m.push_back({name, id, kGet});
      m.push_back({name, id, kPut});
    };
    auto method = [&m](const char16_t* name, DISPID id) { m.push_back({name, id, kMethod}); };
    auto get = [&m](const char16_t* name, DISPID id) { m.push_back({name, id, kGet}); };
    property(u"OwnerWnd", 12);
    method(u"CreateWindow", 1);
    method(u"DestroyWindow", 6);
    method(u"Show", 2);
    method(u"ShowModal", 3);
    method(u"AddCookie", 4);
    method(u"ClearCookies", 5);
    property(u"AttachmentPath", 7);
    property(u"ConnectionString", 8);
    property(u"LibraryPath", 11);
    property(u"Password", 13);
    property(u"TransportType", 14);
    property(u"UserID", 15);
    property(u"UserName", 16);
    property(u"Remote", 24);
    property(u"SiteCode", 25);
    property(u"BaseKeyCode", 26);
    property(u"EmailSystem", 32);
    get(u"OutputType", 33);
    get(u"SelectedTemplatePluginID", 19);
    get(u"SelectedTemplateName", 20);
    get(u"SelectedTemplateOwner", 21);
    get(u"SelectedTemplateIsPublic", 22);
    get(u"SelectedTemplateFamily", 23);
    method(u"EditDocumentByFileName", 17);
    method(u"EditDocumentByEditInfo", 34);
    method(u"CreateNewDocument", 18);
    property(u"ShowPreviewButton", 27);
    property(u"ShowMailMergePreviewButton", 28);
    property(u"BaseEMailPluginID", 29);
    property(u"BaseFAXPluginID", 30);
    property(u"BaseLetterPluginID", 31);
    property(u"CurrentEntityID", 9);
    property(u"CurrentEntityName", 10);
    property(u"AllowSelectOnly", 35);
    method(u"DisplayPreview", 36);
    property(u"ShowQDXMergeButton", 37);
    method(u"EditDocumentByPluginID", 38);
    property(u"Manage", 39);
    get(u"SelectedCacheFileName", 201);
    property(u"CurrentEntityType", 202);
    get(u"SelectedTemplateMainTable", 203);
    property(u"ShowAllTemplates", 204);
    return m;
  }();
  return members;
}

inline UINT functionCount(ITypeInfo& info) {
  TYPEATTR* attr = nullptr;
  EXPECT_EQ(info.GetTypeAttr(&attr), S_OK);
  const UINT count = attr ? attr->cFuncs : 0;
  if (attr) info.ReleaseTypeAttr(attr);
  return count;
}

// Names, dispids, kinds and, for a dual interface, the virtual-table slots.
inline void expectMembers(ITypeInfo& info, const std::vector<Member>& expected, bool withSlots) {
  const UINT count = functionCount(info);
  ASSERT_EQ(count, expected.size());
  for (UINT i = 0; i < count; ++i) {
    FUNCDESC* func = nullptr;
    ASSERT_EQ(info.GetFuncDesc(i, &func), S_OK);
    Bstr name;
    UINT names = 0;
    ASSERT_EQ(info.GetNames(func->memid, name.put(), 1, &names), S_OK);
    SCOPED_TRACE(utf16ToUtf8(expected[i].name));
    EXPECT_EQ(name.str(), expected[i].name);
    EXPECT_EQ(func->memid, expected[i].dispid);
    EXPECT_EQ(func->invkind, expected[i].kind);
    if (withSlots) {
      EXPECT_EQ(func->oVft, static_cast<SHORT>((7 + i) * sizeof(void*)));
    }
    info.ReleaseFuncDesc(func);
  }
}

inline std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

// The arguments of a method called without a window; none unless given.
using ArgsFor = std::function<std::vector<Variant>(const std::u16string& method)>;

// Every member but the free ones, called without a window, fails with the text.
inline void expectWindowRule(const LateBound& object, const std::vector<Member>& members,
                             const std::set<std::u16string>& free, const char* notCreated,
                             const ArgsFor& argsFor = {}) {
  for (const Member& m : members) {
    if (free.count(m.name)) continue;
    SCOPED_TRACE(utf16ToUtf8(m.name) + (m.kind == kPut ? " put" : ""));
    const std::u16string name = m.name;
    std::function<void()> call;
    const bool flag = name.starts_with(u"Show") || name == u"AllowSelectOnly" || name == u"Manage";
    if (m.kind == kPut)
      call = [&] {
        object.put(name, name == u"TransportType" || name == u"EmailSystem" ? Variant(1)
                         : flag                                             ? Variant(false)
                                                                            : Variant(u"x"));
      };
    else if (m.kind == kGet)
      call = [&] { object.get(name); };
    else if (name == u"AddCookie")
      call = [&] { object.call(name, {Variant(u"a"), Variant(u"b")}); };
    else
      call = [&] { object.call(name, argsFor ? argsFor(name) : std::vector<Variant>{}); };
    EXPECT_NE(failure(call).find(notCreated), std::string::npos) << failure(call);
  }
}

class WindowObjectsBase : public ::testing::Test {
 protected:
  // The application, the type library and the sample database; each suite registers
  // the factories of its objects after this.
  static void SetUpSuite() {
    static int argc = 1;
    static char name[] = "ui_frontend_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    declareModuleTypeLib(guiw::typeLibrary(), utf16ToUtf8(QuendrelComServer().GetServerFileName()));
    RegisterTransferClasses();
    s_folder = new std::filesystem::path(test::makeTempDir("crm"));
    crmdb::createSampleDatabase(*s_folder / "crm.db");
    crmdb::createSampleLibrary(*s_folder / "Library");
  }
  void SetUp() override {
    prompt_script::clear();
    prompt_script::force(true);
    // The request bags come from the engine library, as the host's do.
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMEngineW.so"), S_OK);
    ASSERT_EQ(test::registerServerInProcess(test::libDir() / "QDXMMGUIW.so"), S_OK);
  }
  void TearDown() override {
    prompt_script::force(false);
    test::removeClassRegistrations();
  }

  static std::u16string connection() { return crmdb::connectionStringFor(*s_folder / "crm.db"); }
  // The object from this process's own factory, so that its window can be reached.
  template <class Object>
  static LateBound create(const CLSID& clsid, Object** object = nullptr) {
    return createInProcess(clsid, object);
  }
  // Connects each sink in turn; the cookies, for Unadvise.
  static std::vector<DWORD> advise(const LateBound& object, const IID& events,
                                   const std::vector<ComPtr<EventSink>>& sinks,
                                   ComPtr<IConnectionPoint>& point) {
    ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(
        object.dispatch()->QueryInterface(IConnectionPointContainer::iid, container.putVoid()),
        S_OK);
    EXPECT_EQ(container->FindConnectionPoint(events, point.put()), S_OK);
    std::vector<DWORD> cookies;
    for (const ComPtr<EventSink>& sink : sinks) {
      DWORD cookie = 0;
      EXPECT_EQ(point->Advise(static_cast<IDispatch*>(sink.get()), &cookie), S_OK);
      cookies.push_back(cookie);
    }
    return cookies;
  }
  // The next modal showing is worked by work, whose result ends it.
  static void work(std::function<int(QDialog&)> f) {
    PromptAnswer answer;
    answer.workForm = [f = std::move(f)](QWidget& form) { return f(static_cast<QDialog&>(form)); };
    prompt_script::pushAnswer(answer);
  }
  static std::vector<std::u16string> boxes() {
    std::vector<std::u16string> texts;
    for (const Prompt& p : prompt_script::recorded())
      if (p.kind == PromptKind::MessageBox) texts.push_back(p.text);
    return texts;
  }

  ComApartment m_apartment;
  static inline std::filesystem::path* s_folder = nullptr;
};

}  // namespace qdx::test
