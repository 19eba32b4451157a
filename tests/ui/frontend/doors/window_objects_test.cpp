// The SalesLibrary, AddressLabels and TemplateEditor objects as a host reaches them:
// their members, events and slots in the served type information, the window rule of
// every member, and their windows shown modally on the sample database with the
// events reaching every connected sink in connection order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QTreeWidget>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/crmdb/crm_database.h"
#include "host/crmdb/sample_groups.h"
#include "host/crmdb/sample_library.h"
#include "platform/ado/connection.h"
#include "platform/com/bstr.h"
#include "platform/com/connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/win/message_box.h"
#include "shared/host_request.h"
#include "shared/params_util.h"
#include "shared/transfer.h"
#include "tests/common/test_support.h"
#include "tests/ui/frontend/window_objects_fixture.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/com_serv_ex.h"
#include "ui/frontend/doors/address_labels_object.h"
#include "ui/frontend/doors/sales_library_object.h"
#include "ui/frontend/doors/template_editor_object.h"

namespace qdx {
namespace {

using namespace test;

class WindowObjects : public WindowObjectsBase {
 protected:
  static void SetUpTestSuite() {
    SetUpSuite();
    RegisterSalesLibraryFactory();
    RegisterAddressLabelsFactory();
    RegisterTemplateEditorFactory();
  }
};

TEST_F(WindowObjects, MembersEventsAndSlotsAreServedAsDescribed) {
  struct Case {
    const char16_t* progID;
    const std::vector<Member>& members;
    IID events;
    std::vector<Member> eventMembers;
  };
  const Case cases[] = {
      {guiw::kSalesLibraryProgId,
       salesLibraryMembers(),
       guiw::DIID_ISalesLibraryEvents,
       {{u"OnCancel", 1, kMethod},
        {u"OnInsert", 3, kMethod},
        {u"OnWebDownloadStatus", 4, kMethod},
        {u"OnWebDownloadComplete", 5, kMethod},
        {u"OnWebDownloadFailed", 6, kMethod}}},
      {guiw::kAddressLabelsProgId,
       addressLabelsMembers(),
       guiw::DIID_IAddressLabelsEvents,
       {{u"OnPrint", 4, kMethod},
        {u"OnRequestGroupInfoEx", 18, kMethod},
        {u"OnRequestCrystalReport", 5, kMethod},
        {u"OnRequestGroups", 7, kMethod}}},
      {guiw::kTemplateEditorProgId,
       templateEditorMembers(),
       guiw::DIID_ITemplateEditorEvents,
       {{u"OnTemplateSelected", 5, kMethod},
        {u"OnShowPreview", 7, kMethod},
        {u"OnRequestLeaders", 9, kMethod},
        {u"OnRequestRebuildSchema", 10, kMethod}}},
  };
  ASSERT_EQ(templateEditorMembers().size(), 67u);
  for (const Case& c : cases) {
    SCOPED_TRACE(utf16ToUtf8(c.progID));
    // By ProgID through the registered library, as a host creates it.
    const LateBound object(createInstanceByName(c.progID).query<IDispatch>());
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(object.dispatch()->GetTypeInfo(0, 0, info.put()), S_OK);
    expectMembers(*info, c.members, true);
    ComPtr<ITypeLib> library;
    UINT index = 0;
    ASSERT_EQ(info->GetContainingTypeLib(library.put(), &index), S_OK);
    ComPtr<ITypeInfo> events;
    ASSERT_EQ(library->GetTypeInfoOfGuid(c.events, events.put()), S_OK);
    expectMembers(*events, c.eventMembers, false);
    // The object answers for its events and for page-script safety.
    ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(
        object.dispatch()->QueryInterface(IConnectionPointContainer::iid, container.putVoid()),
        S_OK);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(c.events, point.put()), S_OK);
    ComPtr<IObjectSafety> safety;
    ASSERT_EQ(object.dispatch()->QueryInterface(IObjectSafety::iid, safety.putVoid()), S_OK);
    DWORD supported = 0, enabled = 0;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(IDispatch::iid, &supported, &enabled), S_OK);
    EXPECT_EQ(enabled, supported);
  }
}

TEST_F(WindowObjects, WithoutAWindowEveryMemberButTheWindowsOwnFails) {
  {
    SCOPED_TRACE("SalesLibrary");
    const LateBound library = create<TSalesLibrary>(guiw::CLSID_SalesLibrary);
    expectWindowRule(library, salesLibraryMembers(),
                     {u"CreateWindow", u"DestroyWindow", u"DownloadFilesFromWeb", u"OwnerWnd"},
                     sales_library_object_msg::kNotCreated);
    library.put(u"OwnerWnd", Variant(0));
    EXPECT_EQ(library.get(u"OwnerWnd").toInt32(), 0);
    library.call(u"DestroyWindow");
    library.call(u"DestroyWindow");
    // Never done, with a window or without.
    const auto download = [&] {
      library.call(u"DownloadFilesFromWeb", {Variant(static_cast<IDispatch*>(nullptr))});
    };
    EXPECT_NE(failure(download).find(sales_library_object_msg::kNoWebDownload), std::string::npos);
    library.call(u"CreateWindow");
    EXPECT_NE(failure(download).find(sales_library_object_msg::kNoWebDownload), std::string::npos);
    // A new window starts from nothing.
    library.put(u"UserID", Variant(u"ADMIN"));
    library.put(u"LibraryPath", Variant(u"/srv/library"));
    library.call(u"CreateWindow");  // keeps the window it has
    EXPECT_EQ(library.get(u"UserID").toString(), u"ADMIN");
    library.call(u"DestroyWindow");
    library.call(u"CreateWindow");
    EXPECT_EQ(library.get(u"UserID").toString(), u"");
    EXPECT_EQ(library.get(u"LibraryPath").toString(), u"");
    library.call(u"DestroyWindow");
  }
  {
    SCOPED_TRACE("AddressLabels");
    const LateBound labels = create<TAddressLabels>(guiw::CLSID_AddressLabels);
    expectWindowRule(labels, addressLabelsMembers(),
                     {u"CreateWindow", u"DestroyWindow", u"OwnerWnd"},
                     address_labels_object_msg::kNotCreated);
    labels.put(u"OwnerWnd", Variant(0));
    EXPECT_EQ(labels.get(u"OwnerWnd").toInt32(), 0);
    labels.call(u"DestroyWindow");
    labels.call(u"DestroyWindow");
    labels.call(u"CreateWindow");
    EXPECT_TRUE(labels.get(u"ShowMergeWith").toBool());  // true at creation
    labels.put(u"ShowMergeWith", Variant(false));
    labels.put(u"CurrentGroupID", Variant(u"G1"));
    labels.put(u"UserName", Variant(u"Zoë Ångström"));
    EXPECT_EQ(labels.get(u"UserName").toString(), u"Zoë Ångström");
    labels.call(u"DestroyWindow");
    labels.call(u"CreateWindow");
    EXPECT_TRUE(labels.get(u"ShowMergeWith").toBool());
    EXPECT_EQ(labels.get(u"CurrentGroupID").toString(), u"");
    EXPECT_EQ(labels.get(u"UserName").toString(), u"");
    labels.call(u"DestroyWindow");
  }
}

TEST_F(WindowObjects, ATransportTypeWrittenLaterIsStoredButDoesNotRebind) {
  TSalesLibrary* library = nullptr;
  const LateBound sales = create(guiw::CLSID_SalesLibrary, &library);
  TAddressLabels* labels = nullptr;
  const LateBound address = create(guiw::CLSID_AddressLabels, &labels);
  for (const LateBound* object : {&sales, &address}) {
    object->call(u"CreateWindow");
    object->put(u"TransportType", Variant(static_cast<int>(guiw::transNative)));
    object->put(u"ConnectionString", Variant(connection()));
    object->put(u"TransportType", Variant(static_cast<int>(guiw::transHTTP)));
    EXPECT_EQ(object->get(u"TransportType").toInt32(), guiw::transHTTP);
    EXPECT_EQ(object->get(u"ConnectionString").toString(), connection());
  }
  EXPECT_FALSE(library->Form().Binding().BoundToHTTP());
  EXPECT_EQ(library->Form().Binding().Binder().DataTransport(),
            &library->Form().Binding().NativeTransport());
  EXPECT_EQ(labels->Form().Binding().Binder().DataTransport(),
            &labels->Form().Binding().NativeTransport());
  EXPECT_TRUE(boxes().empty());
  sales.call(u"DestroyWindow");
  address.call(u"DestroyWindow");
}

TEST_F(WindowObjects, InsertTellsEverySinkInOrderThenOkAndCancelTellsNobody) {
  std::vector<std::string> heard;
  auto sinkNamed = [&](std::string name) {
    return makeObject<EventSink>(guiw::DIID_ISalesLibraryEvents, [&heard,
                                                                  name](const DispatchEvent& e) {
      EXPECT_EQ(e.id, guiw::kOnInsert);
      const LateBound files(e.args[0]);
      const int count = files.get(u"Count").toInt32();
      std::string paths;
      for (int i = 0; i < count; ++i)
        paths += " " + utf16ToUtf8(
                           LateBound(files.get(u"Item", {Variant(i)})).get(u"FileName").toString());
      heard.push_back(name + ":" + paths);
      return S_OK;
    });
  };
  const LateBound library = create<TSalesLibrary>(guiw::CLSID_SalesLibrary);
  library.call(u"CreateWindow");
  library.put(u"TransportType", Variant(static_cast<int>(guiw::transNative)));
  library.put(u"ConnectionString", Variant(connection()));
  library.put(u"UserID", Variant(utf8ToUtf16(crmdb::kSampleUserId)));
  library.put(u"LibraryPath", Variant(utf8ToUtf16((*s_folder / "Library").string())));
  ComPtr<IConnectionPoint> point;
  const std::vector<DWORD> cookies = advise(library, guiw::DIID_ISalesLibraryEvents,
                                            {sinkNamed("first"), sinkNamed("second")}, point);

  work([](QDialog& f) {
    auto* tree = f.findChild<QTreeWidget*>("TreeViewLibraryDirs");
    QTreeWidgetItem* root = tree->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
      if (root->child(i)->text(0) == "Brochures") tree->setCurrentItem(root->child(i));
    auto* view = f.findChild<QTreeView*>("ListViewLibraryFilesDetails");
    for (int r = 0; r < view->model()->rowCount(); ++r)
      if (view->model()->index(r, 0).data().toString() == "Welcome Letter.txt")
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f.findChild<QPushButton*>("BTN_INSERT")->click();
    return f.result();
  });
  EXPECT_EQ(library.call(u"ShowModal").toInt32(), guiw::resOk);
  EXPECT_EQ(heard,
            (std::vector<std::string>{"first: Welcome Letter.txt", "second: Welcome Letter.txt"}));

  heard.clear();
  work([](QDialog& f) {
    f.findChild<QPushButton*>("BTN_CANCEL")->click();
    return f.result();
  });
  EXPECT_EQ(library.call(u"ShowModal").toInt32(), guiw::resCancel);
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(boxes().empty());
  for (DWORD cookie : cookies) point->Unadvise(cookie);
  library.call(u"DestroyWindow");
}

class AddressLabelsObject : public WindowObjects {
 protected:
  // No printer scheduler answers: the web client's labels print through the host.
  AddressLabelsObject() : m_noScheduler("CUPS_SERVER", "127.0.0.1:1") {}

  // The labels object set up as a host sets it up, its sinks connected.
  LateBound created(TAddressLabels** object) {
    const LateBound labels = create(guiw::CLSID_AddressLabels, object);
    labels.call(u"CreateWindow");
    labels.put(u"TransportType", Variant(static_cast<int>(guiw::transNative)));
    labels.put(u"ConnectionString", Variant(connection()));
    labels.put(u"UserID", Variant(utf8ToUtf16(crmdb::kSampleUserId)));
    return labels;
  }
  // A host sink named name: answers group requests from the stored groups and prints.
  ComPtr<EventSink> sink(std::string name) {
    return makeObject<EventSink>(
        guiw::DIID_IAddressLabelsEvents, [this, name](const DispatchEvent& e) {
          heard.push_back(name + (e.id == guiw::kOnPrint ? ": print" : ": group"));
          const Variant& bag = e.args[e.id == guiw::kOnPrint ? 4 : 2];
          auto set = [&bag](const char16_t* value, const Variant& v) {
            uParamsUtil::SetParamValue(bag, value, v, true);
          };
          if (e.id == guiw::kOnPrint) {
            reports.push_back(e.args[0].toString());
          } else if (const auto parts = crmdb::readGroupQueryParts(*m_db, e.args[0].toString())) {
            set(u"Family", Variant(parts->Family));
            set(u"FromSQL", Variant(parts->FromSQL));
            set(u"SelectSQL", Variant(parts->SelectSQL));
            set(u"WhereSQL", Variant(parts->WhereSQL));
            set(u"OrderBySQL", Variant(parts->OrderBySQL));
            set(u"Parameters", Variant(parts->Parameters));
          }
          set(u"Success", Variant(true));
          return S_OK;
        });
  }
  void SetUp() override {
    WindowObjects::SetUp();
    m_db = ado::Connection::create();
    m_db->Open(connection());
  }

  test::ScopedEnv m_noScheduler;
  ado::ConnectionPtr m_db;
  std::vector<std::string> heard;
  std::vector<std::u16string> reports;
};

TEST_F(AddressLabelsObject, PrintingTellsEverySinkInOrderAndEndsWithCancel) {
  TAddressLabels* object = nullptr;
  const LateBound labels = created(&object);
  ComPtr<IConnectionPoint> point;
  const std::vector<DWORD> cookies =
      advise(labels, guiw::DIID_IAddressLabelsEvents, {sink("first"), sink("second")}, point);
  std::u16string layout;
  work([&](QDialog& f) {
    auto* groups = f.findChild<QComboBox*>("ComboBoxSpecificGroup");
    const int group = groups->findText("Contact: Texas Contacts");
    EXPECT_GE(group, 0);
    f.findChild<QRadioButton*>("RadioButtonSpecificGroup")->click();
    groups->setCurrentIndex(group);
    emit groups->activated(group);
    auto* layouts = f.findChild<QComboBox*>("ComboBoxLabels");
    layouts->setCurrentIndex(1);
    emit layouts->activated(1);
    layout = object->Form().GetSelectedLabelPluginID();
    f.findChild<QPushButton*>("BTN_PRINT")->click();
    return f.result();
  });
  EXPECT_EQ(labels.call(u"ShowModal").toInt32(), guiw::resCancel);
  EXPECT_TRUE(boxes().empty()) << utf16ToUtf8(boxes().empty() ? u"" : boxes()[0]);
  // Each request goes to both sinks, the first connected first.
  ASSERT_GE(heard.size(), 4u);
  for (std::size_t i = 0; i + 1 < heard.size(); i += 2) {
    EXPECT_EQ(heard[i].substr(0, 6), "first:");
    EXPECT_EQ(heard[i + 1].substr(6), heard[i].substr(5)) << heard[i + 1];
  }
  EXPECT_EQ(heard[heard.size() - 2], "first: print");
  EXPECT_EQ(heard.back(), "second: print");
  EXPECT_EQ(reports, (std::vector<std::u16string>{layout, layout}));
  for (DWORD cookie : cookies) point->Unadvise(cookie);
  labels.call(u"DestroyWindow");
}

TEST_F(AddressLabelsObject, ShowMergeWithActsOnlyOnAChangedVariant) {
  TAddressLabels* object = nullptr;
  const LateBound labels = created(&object);
  QWidget* panel = object->Form().findChild<QWidget*>("PanelMergeWith");
  ASSERT_NE(panel, nullptr);
  labels.put(u"ShowMergeWith", Variant(false));
  EXPECT_TRUE(panel->isHidden());
  // Shown again behind the object's back: an equal value leaves it so.
  panel->show();
  labels.put(u"ShowMergeWith", Variant(false));
  EXPECT_FALSE(panel->isHidden());
  // 0 compares equal to false: nothing changes.
  labels.put(u"ShowMergeWith", Variant(0));
  EXPECT_FALSE(panel->isHidden());
  labels.put(u"ShowMergeWith", Variant(true));
  EXPECT_FALSE(panel->isHidden());
  EXPECT_EQ(labels.get(u"ShowMergeWith").vt, VT_BOOL);
  labels.call(u"DestroyWindow");
}

TEST(VariantComparison, ComparesAsTheHostsScriptWould) {
  struct Case {
    const char* what;
    Variant a, b;
    bool same;
  };
  const Case cases[] = {
      {"false and false", Variant(false), Variant(false), true},
      {"false and 0", Variant(false), Variant(0), true},
      {"true and -1", Variant(true), Variant(-1), true},
      {"true and 1", Variant(true), Variant(1), false},
      {"texts by their characters", Variant(u"Yes"), Variant(u"yes"), false},
      {"a number and its text", Variant(2), Variant(u"2"), true},
      {"empty and empty", Variant(), Variant(), true},
      {"empty and false", Variant(), Variant(false), false},
      {"null and empty", Variant::null(), Variant(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameVariant(c.a, c.b), c.same) << c.what;
}

}  // namespace
}  // namespace qdx
