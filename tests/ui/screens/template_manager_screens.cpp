// The template manager as the sample user picks an e-mail template with its preview
// pane open, and as he manages his templates, over the Word and framer stand-ins.
#include <QApplication>
#include <QString>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "host/crmdb/crm_database.h"
#include "platform/com/runtime.h"
#include "tests/common/test_support.h"
#include "ui/templates/manager/form_templates.h"

namespace {

QTreeWidgetItem* findNode(QTreeWidget& tree, const QString& text) {
  const auto found = tree.findItems(text, Qt::MatchStartsWith | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

}  // namespace

bool shootTemplateManager(const std::filesystem::path& scratch,
                          const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  ComApartment apartment;
  for (const char* library : {"qdxword.so", "QDXFramer.so"})
    if (FAILED(test::registerServerInProcess(test::libDir() / library))) return false;
  bool ok = true;
  const auto newForm = [&](TFormTemplates& form) {
    form.TransportType = ttNative;
    form.ConnectionString = crmdb::connectionStringFor(scratch / "crm.db");
    form.UserID = u"UQDX10000001";
    form.SetShowMailMergePreviewButton(true);
    form.show();
    QApplication::processEvents();
    form.Tree()->expandAll();
  };
  {
    TFormTemplates form;
    newForm(form);
    if (QTreeWidgetItem* node = findNode(*form.Tree(), QStringLiteral("Monthly Newsletter")))
      form.Tree()->setCurrentItem(node);
    form.ShowPreviewPane();
    QApplication::processEvents();
    ok &= shoot(form, QStringLiteral("TFormTemplates_Select_Preview"));
  }
  {
    TFormTemplates form;
    form.SetManage(true);
    newForm(form);
    if (QTreeWidgetItem* node = findNode(*form.Tree(), QStringLiteral("My Thank You")))
      form.Tree()->setCurrentItem(node);
    QApplication::processEvents();
    ok &= shoot(form, QStringLiteral("TFormTemplates_Manage"));
  }
  return ok;
}
