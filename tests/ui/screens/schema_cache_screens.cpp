// The progress window a template manager shows while its host rebuilds the schema,
// shot over the manager's own window while the host is being asked.
#include <QApplication>
#include <QString>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "host/crmdb/crm_database.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "tests/common/test_support.h"
#include "ui/templates/fields/schema_cache.h"
#include "ui/templates/manager/form_templates.h"

bool shootSchemaCache(const std::filesystem::path& scratch,
                      const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  ComApartment apartment;
  for (const char* library : {"qdxword.so", "QDXFramer.so"})
    if (FAILED(test::registerServerInProcess(test::libDir() / library))) return false;
  const std::filesystem::path db = scratch / "schema.db";
  std::filesystem::remove(db);
  crmdb::createSampleDatabase(db, crmdb::SampleOptions{3});
  auto manager = std::make_shared<TMMDataMgr>();
  manager->SetTransportType(ttNative);
  manager->SetConnectionStr(crmdb::connectionStringFor(db));
  // The window the rebuild runs in: the user's templates, as Edit leaves them.
  TFormTemplates window;
  window.SetManage(true);
  window.TransportType = ttNative;
  window.ConnectionString = crmdb::connectionStringFor(db);
  window.UserID = u"UQDX10000001";
  window.move(20, 20);
  window.show();
  QApplication::processEvents();
  window.Tree()->expandAll();
  TSchemaCacheEnv env;
  env.Manager = manager.get();
  env.UserID = u"USCREENS";
  env.Window = &window;
  bool ok = false;
  env.OnRequestRebuildSchema = [&](Variant&, Variant& success) {
    ok = shoot(window, QStringLiteral("SchemaRebuildProgress"));
    success = Variant(true);
  };
  return RebuildSchema(env) && ok;
}
