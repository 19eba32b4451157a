// The template tree of the sample database as the administrator and as a user sees
// it, every family opened.
#include <QCoreApplication>
#include <QString>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "host/crmdb/crm_database.h"
#include "ui/templates/manager/form_templates.h"

bool shootTemplateTree(const std::filesystem::path& scratch,
                       const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  bool ok = true;
  const std::pair<const char16_t*, const char*> users[] = {
      {u"ADMIN", "TFormTemplates_Tree_ADMIN"}, {u"UQDX10000001", "TFormTemplates_Tree_User"}};
  for (const auto& [user, name] : users) {
    TFormTemplates form;
    form.TransportType = ttNative;
    form.ConnectionString = crmdb::connectionStringFor(scratch / "crm.db");
    form.UserID = user;
    // The window loads its templates when it is first shown.
    form.show();
    QCoreApplication::processEvents();
    form.Tree()->expandAll();
    form.Tree()->setCurrentItem(form.Tree()->topLevelItem(0)->child(3));
    form.resize(460, 560);
    form.move(20, 20);
    ok &= shoot(form, QString::fromLatin1(name));
  }
  return ok;
}
