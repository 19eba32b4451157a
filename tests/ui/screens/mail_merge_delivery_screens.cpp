// The main mail-merge dialog's fax, file and printer pages on the sample database, with
// a contact template's main table applied: the fax page over the WinFax stand-in with
// its cover pages, the file page, and the printer page of a private CUPS scheduler
// with "Create Address Labels" ticked.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>

#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/com/runtime.h"
#include "platform/fax/fax_folders.h"
#include "tests/common/cups_fixture.h"
#include "tests/common/test_support.h"
#include "ui/framework/mail_merge_ui_options.h"
#include "ui/frontend/dialog/form_mail_merge.h"

bool shootMailMergeDelivery(const std::filesystem::path& scratch,
                            const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  ComApartment apartment;
  for (const char* library : {"qdxfax.so", "QDXFaxW.so", "QDXWinFaxW.so"})
    if (test::registerServer(test::libDir() / library) != 0) return false;
  for (const char* library : {"QDXMMEngineW.so", "QDXMMGUIW.so"})
    if (FAILED(test::registerServerInProcess(test::libDir() / library))) return false;
  for (const char* name : {"Urgent", "Contemporary", "Classic"})
    test::writeFile(winFaxCoverPageDir(CreateFolder::IfMissing) / (std::string(name) + ".cvp"),
                    "cover");
  test::PrivateCups cups(scratch / "delivery-cups", "Office_Laser");
  if (!cups.ready()) {
    std::printf("no private CUPS scheduler: %s\n", cups.error().c_str());
    return false;
  }
  const std::u16string connection = crmdb::connectionStringFor(scratch / "crm.db");
  auto db = ado::Connection::create();
  db->Open(connection);
  // ADMIN faxes through the WinFax stand-in.
  db->Execute(u"DELETE FROM USEROPTIONS WHERE USERID = 'ADMIN' AND NAME = 'FaxProvider'");
  db->Execute(
      u"INSERT INTO USEROPTIONS (OPTIONID, USERID, NAME, CATEGORY, OPTIONVALUE) VALUES "
      u"('QSCREENFAX01', 'ADMIN', 'FaxProvider', 'General', "
      u"'{078DD899-3083-435B-9FAE-802431BE52C1}')");
  TMailMergeUIOptions(u"ADMIN").SetCreateAddressLabels(true);
  const auto contact =
      db->Execute(u"SELECT CONTACTID, FIRSTNAME, LASTNAME FROM CONTACT ORDER BY CONTACTID LIMIT 1");

  TFormMailMerge form;
  form.SetTransportType(ttNative);
  form.SetConnectionString(connection);
  form.UserID = u"ADMIN";
  form.UserName = u"Administrator";
  form.SetCurrentEntityType(u"Contact");
  form.SetCurrentEntityID(contact->field(0L).Value().toString());
  form.SetCurrentEntityName(contact->field(1L).Value().toString() + u" " +
                            contact->field(2L).Value().toString());
  form.InitializeWindow();
  form.move(30, 30);
  auto* outputs = form.findChild<QComboBox*>(QStringLiteral("ComboBoxOutputTo"));
  // Every show starts the choices over: shown, then a contact template chosen and
  // the output chosen.
  auto prepare = [&](int output) {
    form.show();
    form.SelectTemplateByName(u"Contact:Contact Letter");
    form.findChild<QLineEdit*>(QStringLiteral("EditFaxSubject"))
        ->setText(QStringLiteral("Your order of 12 March"));
    outputs->setCurrentIndex(output);
    form.ComboBoxOutputToChange();
  };

  prepare(TFormMailMerge::outFax);
  auto* covers = form.findChild<QComboBox*>(QStringLiteral("ComboBoxFaxCoverPage"));
  covers->setCurrentIndex(std::max(0, covers->findText(QStringLiteral("Contemporary"))));
  form.findChild<QPlainTextEdit*>(QStringLiteral("MemoFaxCoverPageText"))
      ->setPlainText(QStringLiteral("Dear Zoë,\nthe signed contract follows this page."));
  bool ok = shoot(form, QStringLiteral("TFormMailMerge_Fax"));
  prepare(TFormMailMerge::outFile);
  ok &= shoot(form, QStringLiteral("TFormMailMerge_File"));
  prepare(TFormMailMerge::outPrinter);
  ok &= shoot(form, QStringLiteral("TFormMailMerge_Printer"));
  return ok;
}
