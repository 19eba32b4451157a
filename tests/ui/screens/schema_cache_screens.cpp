// The progress window a template manager shows while its host rebuilds the schema,
// shot while the host is being asked.
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>

#include "host/crmdb/crm_database.h"
#include "platform/base/unicode.h"
#include "ui/templates/schema_cache.h"

bool shootSchemaCache(const std::filesystem::path& scratch,
                      const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  const std::filesystem::path db = scratch / "schema.db";
  std::filesystem::remove(db);
  crmdb::createSampleDatabase(db, crmdb::SampleOptions{3});
  auto manager = std::make_shared<TMMDataMgr>();
  manager->SetTransportType(ttNative);
  manager->SetConnectionStr(crmdb::connectionStringFor(db));
  QWidget window;
  window.setWindowTitle(QStringLiteral("Ombrex CRM Mail Merge Templates"));
  window.resize(640, 420);
  window.move(20, 20);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Private Templates\nPublic Templates")));
  window.show();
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
