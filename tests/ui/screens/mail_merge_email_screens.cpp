// The main mail-merge dialog's e-mail page on the sample database, with its merge
// controls open as a chosen template leaves them: a sender, a copy, a subject, a disk
// file and a file of the sample library attached.
#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTreeView>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "host/crmdb/crm_database.h"
#include "host/crmdb/sample_library.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "platform/win/message_box.h"
#include "tests/common/test_support.h"
#include "ui/framework/button_edit.h"
#include "ui/frontend/dialog/form_mail_merge.h"
#include "ui/templates/library/sales_library_data.h"

bool shootMailMergeEmail(const std::filesystem::path& scratch,
                         const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  ComApartment apartment;
  const auto library = scratch / "EmailLibrary";
  crmdb::createSampleLibrary(library);
  const auto report = scratch / "report.pdf";
  test::writeFile(report, std::string(2048, '%'));

  TFormMailMerge form;
  form.SetTransportType(ttNative);
  form.SetConnectionString(crmdb::connectionStringFor(scratch / "crm.db"));
  form.UserID = u"ADMIN";
  form.UserName = u"Administrator";
  form.LibraryPath = wideFromPath(library);
  form.SetEmailSystem(1);
  form.SetCurrentEntityType(u"Contact");
  form.InitializeWindow();
  form.move(30, 30);
  form.show();
  // The controls open as a chosen template opens them, as in the live dialog.
  if (!form.SelectTemplateByName(u"Contact:Contact E-mail")) return false;
  form.findChild<QComboBox*>(QStringLiteral("ComboBoxOutputTo"))->setCurrentIndex(0);
  form.ComboBoxOutputToChange();
  form.findChild<TButtonEdit*>(QStringLiteral("EditEmailCC"))
      ->setText(QStringLiteral("Lee Hughes <LHughes@example.com>"));
  form.findChild<QLineEdit*>(QStringLiteral("EditEmailSubject"))
      ->setText(QStringLiteral("Our prices for the spring"));

  // The template may bring attachments of its own: the two added here come on top.
  const int before = form.Attachments().Count();
  prompt_script::pushAnswer(PromptAnswer(IDOK, wideFromPath(report)));
  form.ITM_ATTACH_FILEClick();
  PromptAnswer pick;
  pick.workForm = [](QWidget& f) {
    auto* tree = f.findChild<QTreeWidget*>(QStringLiteral("TreeViewLibraryDirs"));
    test::serveMessagesUntil([&] { return tree->topLevelItemCount() > 0; });
    QTreeWidgetItem* root = tree->topLevelItem(0);
    root->setExpanded(true);
    for (int i = 0; i < root->childCount(); ++i)
      if (root->child(i)->text(0) == QStringLiteral("Price Lists"))
        tree->setCurrentItem(root->child(i));
    auto* view = f.findChild<QTreeView*>(QStringLiteral("ListViewLibraryFilesDetails"));
    for (int r = 0; r < view->model()->rowCount(); ++r)
      if (view->model()->index(r, lcFileName).data().toString() == QStringLiteral("Discounts.csv"))
        view->selectionModel()->select(view->model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    f.findChild<QPushButton*>(QStringLiteral("BTN_INSERT"))->click();
    return static_cast<QDialog&>(f).result();
  };
  prompt_script::pushAnswer(pick);
  form.ITEM_ATTACH_LIBRARY_FILEClick();
  const bool attached = form.Attachments().Count() == before + 2;
  const bool ok = shoot(form, QStringLiteral("TFormMailMerge_Email"));
  form.hide();
  return ok && attached;
}
