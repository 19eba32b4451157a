// The main mail-merge dialog on the sample database, for a contact and the group
// "Texas Contacts": as it opens, and with the contact's main table applied (as a
// template of contacts applies it) and a group of the list chosen; and in
// single-document mode, as CreateDocument opens it for one contact; its History tab
// with a follow-up phone call filled in; and the template window its template button
// opens, the contact letter chosen there.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QString>
#include <QTabWidget>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "host/crmdb/crm_database.h"
#include "host/crmdb/sample_groups.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/win/message_box.h"
#include "shared/params_util.h"
#include "tests/common/cups_fixture.h"
#include "tests/common/test_support.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/forms_util.h"
#include "ui/frontend/dialog/form_mail_merge.h"

bool shootMailMerge(const std::filesystem::path& scratch,
                    const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  ComApartment apartment;
  for (const char* library : {"QDXMMEngineW.so", "QDXMMGUIW.so", "QDXFaxW.so"})
    if (FAILED(test::registerServerInProcess(test::libDir() / library))) return false;
  // The contact letter opens the printer page: with no printer the dialog would stop on
  // its "No printer has been installed." box, which nobody here answers.
  test::PrivateCups cups(scratch / "mail-merge-cups", "Office_Laser");
  if (!cups.ready()) {
    std::printf("no private CUPS scheduler: %s\n", cups.error().c_str());
    return false;
  }
  const std::u16string connection = crmdb::connectionStringFor(scratch / "crm.db");
  auto db = ado::Connection::create();
  db->Open(connection);
  auto first = [&](const char16_t* sql) {
    const auto rs = db->Execute(sql);
    return rs->atEOF() ? std::u16string() : rs->field(0L).Value().toString();
  };
  // The host's answers: the users as leaders, a group's stored query.
  auto sink = makeObject<EventSink>(guiw::DIID_IMailMergeEvents, [&](const DispatchEvent& e) {
    const Variant& bag = e.args[2];
    auto set = [&bag](const char16_t* name, const Variant& value) {
      uParamsUtil::SetParamValue(bag, name, value, true);
    };
    if (e.id == guiw::kOnRequestLeaders) {
      const LateBound table(e.args[1]);
      table.call(u"Resize", {Variant(1), Variant(3)});
      const char16_t* cells[] = {u"Administrator", u"CRM administrator", u"ADMIN"};
      for (int c = 0; c < 3; ++c)
        table.call(u"SetValue", {Variant(0), Variant(c), Variant(cells[c])});
      set(u"Success", Variant(true));
    } else if (e.id == guiw::kOnRequestAlarmLeadInfo) {
      set(u"Alarm", Variant(true));
      set(u"Lead", Variant(1));
      set(u"Duration", Variant(2));
      set(u"Success", Variant(true));
    } else if (e.id == guiw::kOnRequestGroupInfoEx) {
      if (const auto parts = crmdb::readGroupQueryParts(*db, e.args[0].toString())) {
        set(u"FromSQL", Variant(parts->FromSQL));
        set(u"SelectSQL", Variant(parts->SelectSQL));
        set(u"WhereSQL", Variant(parts->WhereSQL));
        set(u"Success", Variant(true));
      }
    }
    return S_OK;
  });

  TFormMailMerge form;
  form.SetTransportType(ttNative);
  form.SetConnectionString(connection);
  form.UserID = u"ADMIN";
  form.UserName = u"Administrator";
  form.UserNameLF = u"Administrator";
  form.EventSinkProvider = [&](std::u16string_view) {
    return ComPtr<IDispatch>(static_cast<IDispatch*>(sink.get()));
  };
  const std::u16string contact = first(u"SELECT MIN(CONTACTID) FROM CONTACT");
  form.SetCurrentEntityType(u"Contact");
  form.SetCurrentEntityID(contact);
  form.SetCurrentEntityName(first(
      (u"SELECT FIRSTNAME || ' ' || LASTNAME FROM CONTACT WHERE CONTACTID = '" + contact + u"'")
          .c_str()));
  form.CurrentGroupID = first(u"SELECT MIN(PLUGINID) FROM PLUGIN WHERE NAME = 'Texas Contacts'");
  form.SetCurrentGroupType(u"Contact");
  form.SetCurrentGroupName(u"Texas Contacts");
  form.InitializeWindow();
  form.move(30, 30);
  bool ok = shoot(form, QStringLiteral("TFormMailMerge"));

  // As the live dialog shows it: the choices open once a template is chosen.
  form.show();
  form.SelectTemplateByName(u"Contact:Contact Letter");
  form.findChild<QRadioButton*>(QStringLiteral("RadioButtonSpecificGroup"))->click();
  auto* groups = form.findChild<QComboBox*>(QStringLiteral("ComboBoxSpecificGroup"));
  groups->setCurrentIndex(
      std::max(0, groups->findText(QStringLiteral("Texas Contacts"), Qt::MatchContains)));
  ok &= shoot(form, QStringLiteral("TFormMailMerge_MainTableApplied"));
  form.hide();

  PromptAnswer pick;
  pick.workForm = [&](QWidget& window) {
    auto* tree = window.findChild<QTreeWidget*>();
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      if ((*it)->text(0).startsWith(QStringLiteral("Contact Letter")) && !(*it)->childCount()) {
        tree->setCurrentItem(*it);
        break;
      }
    window.move(40, 40);
    ok &= shoot(window, QStringLiteral("TFormMailMerge_TemplateWindow"));
    return static_cast<int>(mrOk);
  };
  prompt_script::pushAnswer(pick);
  // Shown first: a show starts the choices over.
  form.show();
  form.EditTemplateButtonClick();
  ok &= shoot(form, QStringLiteral("TFormMailMerge_TemplateChosen"));
  form.hide();

  // A follow-up phone call, confirmed (the beep, then the box) on the shown dialog.
  form.show();
  prompt_script::pushAnswer(IDOK);
  prompt_script::pushAnswer(IDOK);
  form.findChild<QTabWidget*>(QStringLiteral("PageControlMain"))->setCurrentIndex(1);
  form.findChild<QComboBox*>(QStringLiteral("ComboBoxFollowUpType"))->setCurrentIndex(1);
  form.findChild<QCheckBox*>(QStringLiteral("CheckBoxFollowUp"))->click();
  form.findChild<QCheckBox*>(QStringLiteral("CheckBoxActivityTimeless"))->click();
  form.findChild<QLineEdit*>(QStringLiteral("EditHistoryRegarding"))->setText("Spring offer");
  form.findChild<QPlainTextEdit*>(QStringLiteral("MemoHistoryNotes"))
      ->setPlainText("Letter with the spring price list.");
  form.findChild<QLineEdit*>(QStringLiteral("EditFollowUpRegarding"))->setText("Pricing");
  form.findChild<QLineEdit*>(QStringLiteral("EditPriority"))->setText("High");
  ok &= shoot(form, QStringLiteral("TFormMailMerge_History"));
  form.hide();

  // Single-document mode: the host names the contact, the contact letter and the
  // printer through CreateDocument; the show applies them.
  TFormMailMerge single;
  single.SetTransportType(ttNative);
  single.SetConnectionString(connection);
  single.UserID = u"ADMIN";
  single.UserName = u"Administrator";
  single.EventSinkProvider = form.EventSinkProvider;
  single.SingleDocumentMode = true;
  single.SingleEntityID = contact;
  single.SingleEntityIDType = u"CONTACT";
  single.SingleTemplate = u"Contact:Contact Letter";
  single.SingleType = u"PRINTER";
  single.SingleRegarding = u"Our meeting";
  single.SingleRecordHistory = true;
  single.InitializeWindow();
  single.move(30, 30);
  ok &= shoot(single, QStringLiteral("TFormMailMerge_Single"));
  return ok;
}
