// Shows the library's shared controls in a test window and its dialogs on a sample
// CRM database, on a real X display (Xvfb under ./build.sh screens), and saves a
// screenshot of each window, named after its form's class, for a person to look at:
// qdx_ui_screens OUTPUT_FOLDER. Everything the program writes besides the pictures
// goes into a private QDX_ROOT that it removes at the end.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include "host/crmdb/crm_database.h"
#include "host/crmdb/sample_library.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/browser/script_bridge.h"
#include "platform/com/bstr.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/com/server/class_factory.h"
#include "platform/com/server_registration.h"
#include "platform/com/typeinfo.h"
#include "platform/win/address_book_dialog.h"
#include "platform/win/message_box.h"
#include "platform/win/window.h"
#include "shared/group_info.h"
#include "shared/host_request.h"
#include "tests/ui/frontend/scripted_fax_provider.h"
#include "typelibs/qdxdocw.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/dialogs/address_labels.h"
#include "ui/dialogs/count.h"
#include "ui/dialogs/date_picker.h"
#include "ui/dialogs/edit_message.h"
#include "ui/dialogs/edit_notes.h"
#include "ui/dialogs/form_progress.h"
#include "ui/dialogs/lookup.h"
#include "ui/dialogs/lookup_info.h"
#include "ui/dialogs/pick_list.h"
#include "ui/dialogs/select_address_type.h"
#include "ui/dialogs/select_name.h"
#include "ui/dialogs/select_names.h"
#include "ui/dialogs/select_printer.h"
#include "ui/framework/button_edit.h"
#include "ui/framework/com_serv_ex.h"
#include "ui/framework/data_mgr.h"
#include "ui/framework/fake_window.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/mail_merge_ui_options.h"
#include "ui/framework/progress_window.h"
#include "ui/framework/word_outlook_checks.h"
#include "ui/frontend/browser/web_dialog.h"
#include "ui/frontend/fax/fax_delivery_options.h"
#include "ui/frontend/fax/fax_options.h"
#include "ui/frontend/scripting/mail_merge_gui.h"
#include "ui/frontend/scripting/mru_data.h"
#include "ui/frontend/scripting/write_menu.h"
#include "ui/templates/library/sales_library.h"

// Windows shot by other files of this program: each saves its pictures through shoot.
using Shooter = std::function<bool(QWidget&, const QString&)>;
bool shootWordViews(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootFramerWindows(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootSchemaCache(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootLabelsCount(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootBrowser(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootMailMerge(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootMailMergeEmail(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootMailMergeDelivery(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootFieldPickers(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootTemplateTree(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootTemplateManager(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootMergeFieldList(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootTemplateEditor(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootEmailOptions(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootFieldEditor(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootColumnEditors(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootWindowObjects(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootShareDialogs(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootPluginProperties(const std::filesystem::path& scratch, const Shooter& shoot);
bool shootScriptNames(const std::filesystem::path& scratch, const Shooter& shoot);

namespace {

void pause(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Shows the window, lets it paint and saves it as FOLDER/NAME.png.
bool shoot(QWidget& window, const QString& folder, const QString& name) {
  if (!window.isVisible()) window.show();
  window.raise();
  pause(700);
  const QPixmap shot = window.screen()->grabWindow(window.winId());
  const QString file = folder + "/" + name + ".png";
  const bool saved = shot.save(file);
  std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
  window.hide();
  return saved;
}

std::u16string first(const std::filesystem::path& db, const std::u16string& sql, long column = 0) {
  auto connection = qdx::ado::Connection::create();
  connection->Open(qdx::crmdb::connectionStringFor(db));
  return connection->Execute(sql)->field(column).Value().toString();
}

// The windows of a merge job: progress mid-job, the address-type, printer and name
// questions, filled as their hosts fill them.
bool shootMergeWindows(const QString& folder, const std::filesystem::path& db) {
  using namespace qdx;
  bool ok = true;
  TFormProgress progress;
  progress.SetMessage1(u"Merging the template \"Contact Letter\"");
  progress.SetMessage2(u"Creating the document for Zoë Ångström (12 of 40)");
  progress.SetMessage3(u"Press Cancel to stop the merge.");
  progress.SetProgressPosition(45);
  progress.SetProgressTotalPosition(30);
  ok &= shoot(progress, folder, "TFormProgress");

  TmmSelectAddressType addressType(nullptr);
  addressType.move(30, 30);
  ok &= shoot(addressType, folder, "TmmSelectAddressType");

  TFormSelectPrinter printer;
  printer.move(30, 30);
  ok &= shoot(printer, folder, "TFormSelectPrinter");

  // Contacts of the sample database.
  auto connection = ado::Connection::create();
  connection->Open(crmdb::connectionStringFor(db));
  TContactItems contacts;
  for (auto rs = connection->Execute(u"SELECT CONTACTID, FIRSTNAME, LASTNAME, ACCOUNTID, ACCOUNT "
                                     u"FROM CONTACT ORDER BY CONTACTID LIMIT 8");
       !rs->atEOF(); rs->MoveNext()) {
    TContactItem& c = contacts.Add();
    c.ContactID = rs->field(0L).Value().toString();
    c.FirstName = rs->field(1L).Value().toString();
    c.LastName = rs->field(2L).Value().toString();
    c.AccountID = rs->field(3L).Value().toString();
    c.AccountName = rs->field(4L).Value().toString();
  }
  TMMSelectName name(nullptr);
  for (std::size_t i = 0; i < contacts.Count() && i < 5; ++i) name.AddContactInfo(contacts.Item(i));
  name.move(30, 30);
  ok &= shoot(name, folder, "TMMSelectName");

  TSelectNamesDlg names(nullptr);
  QListWidget* targets[] = {names.lbTo(), names.lbTo(), names.lbCC(), names.lbBCC()};
  for (std::size_t i = 0; i < contacts.Count(); ++i)
    TSelectNamesDlg::AddEntry(i < 4 ? targets[i] : names.lbRecipients(), &contacts.Item(i));
  names.SetStatusText("Choose the recipients of the message.");
  names.move(30, 30);
  ok &= shoot(names, folder, "TSelectNamesDlg");
  return ok;
}

// The address book as the main dialog's copies button shows it: the sample users and
// contacts with an address, the CC and BCC wells pre-filled, a search typed.
bool shootAddressBook(const QString& folder, const std::filesystem::path& db) {
  qdx::Prompt prompt;
  prompt.kind = qdx::PromptKind::AddressBook;
  prompt.caption = u"Address Book";
  prompt.text = u"&Message recipients";
  auto connection = qdx::ado::Connection::create();
  connection->Open(qdx::crmdb::connectionStringFor(db));
  for (const char16_t* sql :
       {u"SELECT FIRSTNAME, LASTNAME, EMAIL FROM USERINFO ORDER BY LASTNAME",
        u"SELECT FIRSTNAME, LASTNAME, EMAIL FROM CONTACT WHERE EMAIL <> '' ORDER BY LASTNAME"}) {
    auto rows = connection->Execute(sql);
    for (; !rows->atEOF(); rows->MoveNext())
      prompt.addressEntries.push_back(
          {rows->field(0L).Value().toString() + u" " + rows->field(1L).Value().toString(),
           rows->field(2L).Value().toString()});
  }
  prompt.wells = {{u"CC", 2, {prompt.addressEntries.at(1)}},
                  {u"BCC", 3, {{u"J\u00f6rg Auditor", u"audit@example.com"}}}};
  qdx::AddressBookDialog dialog(prompt, nullptr);
  dialog.findChild<QLineEdit*>("EDIT_SEARCH")->setText("mo");
  dialog.move(30, 30);
  return shoot(dialog, folder, "AddressBook");
}

// The warning that asks the user to quit Word, as EnsureWordIsFree shows it over a
// visible Word window; it is cancelled once shot.
bool shootWordWarning(const QString& folder) {
  qdx::MessageWindow word(u"OpusApp", u"Document1 - Word", {});
  ShowWindow(word.handle(), SW_SHOW);
  bool saved = false;
  QTimer::singleShot(700, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      saved = shoot(*box, folder, "WordWarning");
      box->reject();
    }
  });
  qdx::EnsureWordIsFree();
  return saved;
}

// A question that offers Help beside Yes and No, as copying a public template asks it;
// answered No once shot.
bool shootHelpQuestion(const QString& folder) {
  using namespace qdx;
  bool saved = false;
  QTimer::singleShot(700, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      saved = box->button(QMessageBox::Help) && shoot(*box, folder, "QuestionWithHelp");
      box->button(QMessageBox::No)->click();
    }
  });
  const int answer = WideMessageDlgPos(
      u"You have selected a public template.  Public templates cannot be edited. Would you like "
      u"to make a copy?",
      mtWarning, {mbYes, mbNo, mbHelp}, 832, -1, -1);
  return saved && answer == mrNo;
}

// The scripting object's confirmation box, as page script asks it with no caption of
// its own; answered Yes once shot.
bool shootConfirmMessage(const QString& folder) {
  using namespace qdx;
  declareModuleTypeLib(guiw::typeLibrary(), utf16ToUtf8(QuendrelComServer().GetServerFileName()));
  RegisterMailMergeGUIFactory();
  ComPtr<IClassFactory> factory;
  ComPtr<guiw::IMailMergeGUI> gui;
  if (FAILED(QuendrelDllGetClassObject(guiw::CLSID_MailMergeGUI, IClassFactory::iid,
                                       factory.putVoid())) ||
      FAILED(factory->CreateInstance(nullptr, guiw::IMailMergeGUI::iid, gui.putVoid())))
    return false;
  bool saved = false;
  QTimer::singleShot(700, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      saved = shoot(*box, folder, "MailMergeGUI_ConfirmMessage");
      box->button(QMessageBox::Yes)->click();
    }
  });
  guiw::ModalResult answer = guiw::resNone;
  gui->ConfirmMessage(Bstr(u"").get(), Bstr(u"Proceed?").get(), &answer);
  return saved && answer == guiw::resYes;
}

// The box that tells the user a recently-used template is gone, as MRUPluginExists
// shows it through the scripting object's information box; it is closed once shot.
bool shootTemplateGone(const QString& folder, const std::filesystem::path& db) {
  using namespace qdx;
  ComApartment sta;
  const std::filesystem::path engine =
      std::filesystem::path(QApplication::applicationDirPath().toStdString()) / ".." / "lib" /
      "QDXMMEngineW.so";
  if (registerServerLibrary(engine, false).outcome != ServerRegistration::Outcome::Done)
    return false;
  ComPtr<enginew::IParams> bag = CoParamsCreate();
  for (const char16_t* name : {u"Error", u"Success"}) {
    ComPtr<enginew::IParam> added;
    bag->AddNameValuePair(Bstr(name).get(), Variant(), added.put());
  }
  const Variant params(static_cast<IDispatch*>(bag.get()));
  write_menu::WriteMRU(u"", u"ADMIN", u"Quarterly letter", u"CONTACT", u"GONE00000001", mmLetter,
                       params);
  auto manager = std::make_shared<TMMDataMgr>();
  manager->SetTransportType(ttNative);
  manager->SetConnectionStr(crmdb::connectionStringFor(db));
  bool saved = false;
  QTimer::singleShot(700, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      saved = shoot(*box, folder, "TemplateNotAvailable");
      box->accept();
    }
  });
  write_menu::MRUPluginExists(*manager, u"", u"ADMIN", u"GONE00000001", mmLetter, params,
                              [](const WideString& caption, const WideString& message) {
                                MessageBeep(MB_ICONINFORMATION);
                                MessageBoxW(nullptr, message.c_str(), caption.c_str(),
                                            MB_ICONINFORMATION | MB_OK);
                              });
  return saved;
}

// The dialogs on the sample database, as their callers set them up.
bool shootDialogs(const QString& folder, const std::filesystem::path& db) {
  using namespace qdx;
  const std::u16string connection = crmdb::connectionStringFor(db);
  bool ok = true;

  TFormLookup lookup;
  lookup.SetTransportType(ttNative);
  lookup.SetConnectionString(connection);
  const TLookupInfo account(
      first(db, u"SELECT DATA FROM MM_MAINTABLE_REL WHERE TABLENAME = 'ACCOUNT'"));
  lookup.SetLookupInfo(account);
  lookup.findChild<QLineEdit*>("EditLookup")->setText("A");
  lookup.RunSearch();
  lookup.move(30, 30);
  ok &= shoot(lookup, folder, "TFormLookup");

  TMainTableInfo contacts;
  contacts.EntityNamePlural = u"Contacts";
  contacts.MainTableName = u"CONTACT";
  contacts.MainTableBindField = u"CONTACTID";
  contacts.EmailField = u"EMAIL";
  contacts.FaxField = u"FAX";
  contacts.DoNotEmailField = u"DONOTEMAIL";
  contacts.DoNotFaxField = u"DONOTFAX";
  contacts.DoNotMailField = u"DONOTMAIL";
  contacts.DoNotSolicitField = u"DONOTSOLICIT";
  const std::u16string texas =
      u"FROM PLUGIN A1 INNER JOIN QDX_GROUPDEF A2 ON A1.PLUGINID = A2.PLUGINID WHERE A1.NAME = "
      u"'Texas Contacts'";
  TGroupInfo group;
  group.SelectSQL = first(db, u"SELECT A2.SELECTSQL " + texas);
  group.FromSQL = first(db, u"SELECT A2.FROMSQL " + texas);
  group.WhereSQL = first(db, u"SELECT A2.WHERESQL " + texas);
  group.UseOJSyntax = false;
  TFormCount count;
  count.SetGroupSQL(group.GetContactsSQL());
  count.SetGroupInfo(group);
  count.SetTotalCount(std::stol(
      qdx::utf16ToUtf8(first(db, u"SELECT COUNT(*) FROM (" + group.GetContactsSQL() + u") AS G"))));
  count.SetMainTable(contacts);
  count.SetTransportType(ttNative);
  count.SetConnectionString(connection);
  count.SetExcludeDoNotSolicit(true);
  count.SetMergeWith(docw::withSpecificGroup);
  count.SetDeliveryKind(dkEmail);
  count.move(30, 30);
  ok &= shoot(count, folder, "TFormCount");

  TFormPickList pickList;
  pickList.setWindowTitle("Meeting Regarding");
  pickList.SetTransportType(ttNative);
  pickList.SetConnectionString(connection);
  pickList.LoadPickList(u"Meeting Regarding", utf8ToUtf16(crmdb::kSampleUserId), 2);
  pickList.move(30, 30);
  ok &= shoot(pickList, folder, "TFormPickList");

  QWidget host;
  host.setWindowTitle("Follow-up");
  host.resize(320, 120);
  host.move(30, 30);
  auto* hostLayout = new QVBoxLayout(&host);
  hostLayout->addWidget(new QLabel("Start date:"));
  auto* start = new TButtonEdit;
  start->setText("3/14/2025 2:30:00 PM");
  hostLayout->addWidget(start);
  hostLayout->addStretch(1);
  host.show();
  pause(300);
  TFormDatePicker picker(start);
  ok &= shoot(picker, folder, "TFormDatePicker");
  host.hide();

  TFormEditNotes notes;
  notes.Memo()->setPlainText(
      "Called about the renewal of the service contract.\nSend the revised quote by Friday "
      "and ask for the purchasing contact's e-mail address.");
  notes.move(30, 30);
  ok &= shoot(notes, folder, "TFormEditNotes");

  TFormEditMessage message;
  message.Memo()->setPlainText("Please find our quarterly newsletter attached.");
  message.move(30, 30);
  ok &= shoot(message, folder, "TFormEditMessage");
  ok &= shootMergeWindows(folder, db);

  // The sample library, in Details and in Large Icons, with its brochures open.
  const std::filesystem::path library = db.parent_path() / "Library";
  crmdb::createSampleLibrary(library);
  TFormSalesLibrary sales;
  sales.SetTransportType(ttNative);
  sales.SetConnectionString(connection);
  sales.LibraryPath = wideFromPath(library);
  sales.move(30, 30);
  sales.show();
  pause(300);
  auto* tree = sales.findChild<QTreeWidget*>("TreeViewLibraryDirs");
  QTreeWidgetItem* root = tree->topLevelItem(0);
  for (int i = 0; root && i < root->childCount(); ++i)
    if (root->child(i)->text(0) == "Brochures") {
      root->child(i)->setExpanded(true);
      tree->setCurrentItem(root->child(i));
    }
  ok &= shoot(sales, folder, "TFormSalesLibrary");
  sales.findChild<QAction*>("ActionLargeIcons")->trigger();
  ok &= shoot(sales, folder, "TFormSalesLibrary_LargeIcons");
  return ok;
}

// ---- The fax windows ---------------------------------------------------------------

qdx::test::ScriptedProvider* g_faxProvider = nullptr;
HRESULT createFaxProvider(REFIID riid, void** ppv) {
  return g_faxProvider->QueryInterface(riid, ppv);
}

// The fax options window over a provider with WinFax-like cover pages, a page chosen
// and a message written; the delivery-options window delivering at a date and time.
bool shootFaxWindows(const QString& folder) {
  using namespace qdx;
  constexpr CLSID kProvider = makeGuid("{6C3B9E51-2F0A-4C1D-9E77-0B5A7D1E2F10}");
  ComApartment apartment;
  auto provider = makeObject<test::ScriptedProvider>();
  const auto quick = test::page(u"Quick Cover Page", u"0", false);
  provider->pages = makeObject<fax::TFaxCoverPageList>(
      std::vector<ComPtr<faxw::IFaxCoverPage>>{quick, test::page(u"Urgent", u"1", true),
                                               test::page(u"Contemporary", u"2", true),
                                               test::page(u"Classic", u"3", true)},
      true, quick);
  g_faxProvider = provider.get();
  DWORD cookie = 0;
  CoRegisterClassObject(kProvider, makeObject<com::ClassFactory>(&createFaxProvider).get(),
                        CLSCTX_INPROC_SERVER, 0, &cookie);
  bool ok = true;
  {
    TFormFaxOptions options;
    options.FaxProviderClassID = kProvider;
    options.EditFaxSubject()->setText(QStringLiteral("Your order of 12 March"));
    options.move(30, 30);
    options.show();  // loads the cover pages
    options.SetCoverPageText(QStringLiteral("Contemporary"));
    options.MemoFaxCoverPageText()->setPlainText(
        QStringLiteral("Dear Zoë,\nthe signed contract follows this page."));
    ok &= shoot(options, folder, "TFormFaxOptions");
  }
  CoRevokeClassObject(cookie);
  g_faxProvider = nullptr;

  TFormFaxDeliveryOptions delivery(nullptr);
  delivery.findChild<QComboBox*>(QStringLiteral("ComboBoxDeliver"))->setCurrentIndex(1);
  delivery.move(30, 30);
  ok &= shoot(delivery, folder, "TFormFaxDeliveryOptions");
  return ok;
}

// The Outlook stand-in's compose window on a draft addressed as page script's
// WriteEmail addresses one, with an HTML body.
bool shootComposeWindow(const QString& folder) {
  qdx::ComApartment apartment;
  if (qdx::registerServerLibrary(QDX_MAIL_SERVER, false).outcome !=
      qdx::ServerRegistration::Outcome::Done)
    return false;
  qdx::LateBound outlook(qdx::createInstanceByName(u"Outlook.Application").query<IDispatch>());
  qdx::LateBound item = outlook.object(u"GetNamespace", {qdx::Variant(u"MAPI")})
                            .object(u"GetDefaultFolder", {qdx::Variant(16)})
                            .object(u"Items")
                            .object(u"Add", {qdx::Variant(u"IPM.Note")});
  qdx::LateBound recipients = item.object(u"Recipients");
  recipients.call(u"Add", {qdx::Variant(u"J\u00f6rg Lee <joerg.lee@example.com>")});
  recipients.object(u"Add", {qdx::Variant(u"Ann Moss <ann.moss@example.com>")})
      .put(u"Type", qdx::Variant(2));
  item.put(u"Subject", qdx::Variant(u"Hello"));
  item.put(u"HTMLBody", qdx::Variant(u"<html><body><p>Dear friend,</p><p>Kind regards,<br>"
                                     u"<b>Sam</b></p></body></html>"));
  item.call(u"Display", {qdx::Variant(false)});
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() != "MailComposeWindow" || !window->isVisible()) continue;
    window->move(30, 30);
    const bool saved = shoot(*window, folder, "MailComposeWindow");
    delete window;
    return saved;
  }
  return false;
}

// The address-labels window: for the sample user with the groups list open (families
// and owners), with the layouts open ("No Labels" first), and in the main dialog's
// configuration mode with the panel collapsed and the saved layout chosen. The open
// lists are windows of their own, so the screen around the window is grabbed.
bool shootAddressLabels(const QString& folder, const std::filesystem::path& db) {
  using namespace qdx;
  bool ok = true;
  const std::u16string connection = crmdb::connectionStringFor(db);
  // With the list named open, or closed for none.
  auto withOpenList = [&](QWidget& window, const char* list, const QString& name) {
    QRect area = window.frameGeometry();
    auto* box = list ? window.findChild<QComboBox*>(list) : nullptr;
    if (box) {
      box->showPopup();
      pause(500);
      area = area.united(box->view()->window()->frameGeometry());
    }
    area.adjust(-4, -4, 4, 4);
    const QPixmap shot =
        window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (box) box->hidePopup();
    const QString file = folder + "/" + name + ".png";
    const bool saved = shot.save(file);
    std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
    return saved;
  };

  TFormAddressLabels labels;
  labels.SetTransportType(ttNative);
  labels.SetConnectionString(connection);
  labels.UserID = utf8ToUtf16(crmdb::kSampleUserId);
  labels.SetCurrentEntityType(u"CONTACT");
  labels.SetCurrentEntityID(first(db, u"SELECT MIN(CONTACTID) FROM CONTACT"));
  labels.SetCurrentEntityName(first(db,
                                    u"SELECT FIRSTNAME || ' ' || LASTNAME FROM CONTACT "
                                    u"WHERE CONTACTID = (SELECT MIN(CONTACTID) FROM CONTACT)"));
  labels.CurrentGroupID =
      first(db, u"SELECT MIN(PLUGINID) FROM PLUGIN WHERE NAME = 'Texas Contacts'");
  labels.SetCurrentGroupType(u"Contact");
  labels.SetCurrentGroupName(u"Texas Contacts");
  labels.LoadUsersAndGroups();
  labels.move(30, 30);
  labels.show();
  pause(300);
  labels.findChild<QRadioButton*>("RadioButtonSpecificGroup")->click();
  auto* groups = labels.findChild<QComboBox*>("ComboBoxSpecificGroup");
  groups->setCurrentIndex(
      std::max(0, groups->findText("Contact: My Accounts' Contacts (Moreno, Pat)")));
  pause(300);
  ok &= withOpenList(labels, nullptr, "TFormAddressLabels");
  ok &= withOpenList(labels, "ComboBoxSpecificGroup", "TFormAddressLabels_Groups");
  ok &= withOpenList(labels, "ComboBoxLabels", "TFormAddressLabels_Layouts");
  labels.hide();

  // The main dialog's use: the layout saved for a merge is chosen again.
  TMailMergeUIOptions(u"ADMIN").SetLabelPluginID(
      first(db, u"SELECT PLUGINID FROM PLUGIN WHERE NAME = 'Large Address Labels (2 x 7)'"));
  TFormAddressLabels configure;
  configure.ConfigureMode = true;
  configure.UseOKButton();
  configure.SetShowMergeWith(false);
  configure.SetTransportType(ttNative);
  configure.SetConnectionString(connection);
  configure.UserID = u"ADMIN";
  configure.move(30, 30);
  ok &= shoot(configure, folder, "TFormAddressLabels_Configure");
  return ok;
}

// The modal web dialog on the demo page, served by qdxwebserver --pages.
bool shootWebDialog(const QString& folder) {
  QProcess server;
  server.start(QCoreApplication::applicationDirPath() + "/qdxwebserver",
               {"--pages", QDX_SOURCE_DIR "/host/webserver/pages"});
  int port = 0;
  while (port == 0 && server.waitForReadyRead(30000)) {
    const QString line = QString::fromUtf8(server.readLine()).trimmed();
    if (line.startsWith("listening on ")) port = line.section(':', -1).toInt();
  }
  if (port == 0) {
    std::printf("could not start qdxwebserver --pages\n");
    return false;
  }
  qdx::TWebDialog form;
  qdx::TCookie& cookie = form.Cookies().Add();
  cookie.Name = u"qdxweb";
  cookie.Value = u"";
  form.SetRequestedSize(600, 400);
  form.SetDialogUrl(QString("http://127.0.0.1:%1/pages/modal-demo.html").arg(port));
  form.CreateBrowser();
  form.show();
  pause(3000);
  const bool saved = shoot(form, folder, "TWebDialog");
  server.kill();
  server.waitForFinished();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  // A private tree for the registry, the settings and the sample database.
  QTemporaryDir root;
  if (!root.isValid()) return 1;
  setenv("QDX_ROOT", root.path().toLocal8Bit().constData(), 1);
  qdx::PrepareBrowserApplication();
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: qdx_ui_screens OUTPUT_FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  const std::filesystem::path db = std::filesystem::path(root.path().toStdString()) / "crm.db";
  qdx::crmdb::createSampleDatabase(db);

  QWidget window;
  window.setWindowTitle("Shared controls");
  window.resize(560, 420);
  window.move(20, 20);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("Template (drop-down and glyph button):"));
  auto* template_ = new qdx::TButtonEdit;
  template_->setText("Quarterly letter");
  template_->SetButtonGlyphType(qdx::gtElipses);
  QMenu menu;
  menu.addAction("New template...");
  menu.addAction("Copy template...");
  template_->SetDropDownMenu(&menu);
  template_->SetShowDropDownButton(true);
  layout->addWidget(template_);
  layout->addWidget(new QLabel("Web page (hyperlink mode, read-only):"));
  auto* link = new qdx::TButtonEdit;
  link->setText("https://crm.example.com/templates");
  link->SetEditMode(qdx::emHyperlink);
  link->SetButtonGlyphType(qdx::gtEarth);
  link->setReadOnly(true);
  layout->addWidget(link);
  auto* email = new qdx::TButtonEdit;
  email->setText("ann@example.com");
  email->SetButtonGlyphType(qdx::gtWab);
  layout->addWidget(email);
  auto* progress = new qdx::TProgressWindow;
  progress->SetProgressMessage("Counting the recipients...");
  layout->addStretch(1);
  layout->addWidget(progress, 0, Qt::AlignLeft);

  auto* wait = new qdx::TFakeWindow(&window);
  wait->SetCaption("Mail Merge");
  wait->SetMessageText("Getting printer information...");
  window.show();
  wait->Center(-20);
  wait->show();
  wait->raise();

  // The hover look of the hyperlink edit, as the mouse would give it.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(link, &enter);

  int status = 1;
  QTimer::singleShot(1500, [&] {
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    const QString file = folder + "/shared_controls.png";
    status = shot.save(file) ? 0 : 1;
    std::printf("%s %s\n", status == 0 ? "saved" : "could not save", qPrintable(file));
    app.quit();
  });
  app.exec();
  window.hide();
  // A step that fails says which, so that a run that ends non-zero can be followed up.
  const auto step = [&status](const char* name, bool done) {
    if (done) return;
    std::fprintf(stderr, "screens: %s failed\n", name);
    status = 1;
  };
  step("dialogs", shootDialogs(folder, db));
  step("address book", shootAddressBook(folder, db));
  step("Word warning", shootWordWarning(folder));
  step("confirm message", shootConfirmMessage(folder));
  step("help question", shootHelpQuestion(folder));
  step("fax windows", shootFaxWindows(folder));
  step("template gone", shootTemplateGone(folder, db));
  step("compose window", shootComposeWindow(folder));
  step("address labels", shootAddressLabels(folder, db));
  step("web dialog", shootWebDialog(folder));
  const Shooter shootInFolder = [&](QWidget& w, const QString& name) {
    return shoot(w, folder, name);
  };
  const std::pair<const char*, bool (*)(const std::filesystem::path&, const Shooter&)> more[] = {
      {"Word views", shootWordViews},
      {"framer windows", shootFramerWindows},
      {"schema cache", shootSchemaCache},
      {"labels count", shootLabelsCount},
      {"browser", shootBrowser},
      {"mail merge", shootMailMerge},
      {"mail merge e-mail", shootMailMergeEmail},
      {"mail merge delivery", shootMailMergeDelivery},
      {"field pickers", shootFieldPickers},
      {"template tree", shootTemplateTree},
      {"template manager", shootTemplateManager},
      {"merge field list", shootMergeFieldList},
      {"template editor", shootTemplateEditor},
      {"e-mail options", shootEmailOptions},
      {"field editor", shootFieldEditor},
      {"column editors", shootColumnEditors},
      {"window objects", shootWindowObjects},
      {"plug-in properties", shootPluginProperties},
      {"share dialogs", shootShareDialogs},
      {"script names", shootScriptNames},
  };
  for (const auto& [name, shootMore] : more) step(name, shootMore(db.parent_path(), shootInFolder));
  return status;
}
