// The template manager, sales-library and address-labels windows as their COM objects
// show them to a host: created by ProgID from the registered library, set up through
// properties and shown without modality, on the sample database (a template picked),
// its library and the group "Texas Contacts"; and the merged-documents window over
// three edit infos.
#include <QApplication>
#include <QString>
#include <QTreeWidget>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "engine/host/edit_infos.h"
#include "host/crmdb/crm_database.h"
#include "host/crmdb/sample_library.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "tests/common/test_support.h"
#include "typelibs/qdxmmguiw.h"

namespace {

QWidget* shownWindow(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
  return nullptr;
}

}  // namespace

bool shootWindowObjects(const std::filesystem::path& scratch,
                        const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  ComApartment apartment;
  for (const char* library : {"QDXMMEngineW.so", "QDXMMGUIW.so"})
    if (FAILED(test::registerServerInProcess(test::libDir() / library))) return false;
  const std::u16string connection = crmdb::connectionStringFor(scratch / "crm.db");
  const std::filesystem::path libraryFolder = scratch / "Library";
  crmdb::createSampleLibrary(libraryFolder);
  bool ok = true;

  const LateBound editor(createInstanceByName(guiw::kTemplateEditorProgId).query<IDispatch>());
  editor.call(u"CreateWindow");
  editor.put(u"TransportType", Variant(static_cast<int>(guiw::transNative)));
  editor.put(u"ConnectionString", Variant(connection));
  editor.put(u"UserID", Variant(u"ADMIN"));
  editor.call(u"Show");
  if (QWidget* window = shownWindow("FormTemplates")) {
    window->move(30, 30);
    if (auto* tree = window->findChild<QTreeWidget*>(QStringLiteral("tvTemplates"))) {
      tree->expandAll();
      const auto found = tree->findItems(QStringLiteral("Contact Letter"),
                                         Qt::MatchStartsWith | Qt::MatchRecursive);
      if (!found.isEmpty()) tree->setCurrentItem(found.first());
    }
    QApplication::processEvents();
    ok &= shoot(*window, QStringLiteral("TemplateEditor_Object"));
  } else {
    ok = false;
  }
  editor.call(u"DestroyWindow");

  const LateBound sales(createInstanceByName(guiw::kSalesLibraryProgId).query<IDispatch>());
  sales.call(u"CreateWindow");
  sales.put(u"TransportType", Variant(static_cast<int>(guiw::transNative)));
  sales.put(u"ConnectionString", Variant(connection));
  sales.put(u"UserID", Variant(u"ADMIN"));
  sales.put(u"LibraryPath", Variant(utf8ToUtf16(libraryFolder.string())));
  sales.call(u"Show");
  if (QWidget* window = shownWindow("TFormSalesLibrary")) {
    window->move(30, 30);
    ok &= shoot(*window, QStringLiteral("SalesLibrary_Object"));
  } else {
    ok = false;
  }
  sales.call(u"DestroyWindow");

  auto db = ado::Connection::create();
  db->Open(connection);
  const std::u16string texas =
      db->Execute(u"SELECT MIN(PLUGINID) FROM PLUGIN WHERE NAME = 'Texas Contacts'")
          ->field(0L)
          .Value()
          .toString();
  const LateBound labels(createInstanceByName(guiw::kAddressLabelsProgId).query<IDispatch>());
  labels.call(u"CreateWindow");
  labels.put(u"TransportType", Variant(static_cast<int>(guiw::transNative)));
  labels.put(u"ConnectionString", Variant(connection));
  labels.put(u"UserID", Variant(u"ADMIN"));
  labels.put(u"CurrentGroupType", Variant(u"Contact"));
  labels.put(u"CurrentGroupID", Variant(texas));
  labels.put(u"CurrentGroupName", Variant(u"Texas Contacts"));
  labels.call(u"Show");
  if (QWidget* window = shownWindow("TFormAddressLabels")) {
    window->move(30, 30);
    ok &= shoot(*window, QStringLiteral("AddressLabels_Object"));
  } else {
    ok = false;
  }
  labels.call(u"DestroyWindow");

  auto infos = makeObject<engine::TEditInfos>();
  for (const engine::EditInfoRecipient& r :
       {engine::EditInfoRecipient{u"Lone Star Supply", u"C1", u"/m/1.docx", u"Ann", u"Archer"},
        engine::EditInfoRecipient{u"Lone Star Supply", u"C1", u"/m/2.docx", u"Ann", u"Archer"},
        engine::EditInfoRecipient{u"Gulf Freight", u"C2", u"/m/3.docx", u"Bob", u"Baker"}})
    infos->Append(ComPtr<enginew::IEditInfo>(makeObject<engine::TEditInfo>(r).get()));
  const LateBound docs(createInstanceByName(guiw::kEditMergedDocsProgId).query<IDispatch>());
  docs.call(u"CreateWindow");
  docs.put(u"EditInfos", Variant(static_cast<IDispatch*>(infos.get())));
  docs.put(u"OutputTo", Variant(static_cast<int>(guiw::otFile)));
  docs.call(u"Show");
  if (QWidget* window = shownWindow("TFEditMergedDocs")) {
    window->move(30, 30);
    ok &= shoot(*window, QStringLiteral("EditMergedDocs_Object"));
  } else {
    ok = false;
  }
  docs.call(u"DestroyWindow");
  return ok;
}
