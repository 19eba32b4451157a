// Names in any script as the windows show them: the name picker listing contacts of the
// shared table of scripts, the main dialog's current record and group captions, the
// template owner chooser listing users and the share window naming a template.
#include <QApplication>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>

#include "host/crmdb/crm_database.h"
#include "platform/win/message_box.h"
#include "tests/common/script_names.h"
#include "ui/dialogs/contact_items.h"
#include "ui/dialogs/select_name.h"
#include "ui/framework/leaders_store.h"
#include "ui/frontend/dialog/form_mail_merge.h"
#include "ui/templates/manager/select_user.h"
#include "ui/templates/sharing/web_release_plugin.h"

bool shootScriptNames(const std::filesystem::path& scratch,
                      const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  bool ok = true;
  {
    TContactItems contacts;
    int id = 0;
    for (const auto& c : test::kScriptNames) {
      TContactItem& contact = contacts.Add();
      contact.ContactID = u"CSCRIPT0000" + std::u16string(1, static_cast<char16_t>(u'0' + ++id));
      contact.FirstName = std::u16string(c.name);
      contact.LastName = u"王";
      contact.AccountID = u"ASCRIPT00001";
      contact.AccountName = u"Петрова и партнёры";
    }
    TMMSelectName picker(nullptr);
    for (std::size_t i = 0; i < contacts.Count(); ++i) picker.AddContactInfo(contacts.Item(i));
    picker.move(30, 30);
    picker.show();
    QApplication::processEvents();
    ok &= shoot(picker, QStringLiteral("TMMSelectName_scripts"));
  }
  {
    TFormMailMerge form;
    // The sample database's user, as a host gives them: a dialog without them stops its
    // show on an error box nobody here answers.
    form.SetTransportType(ttNative);
    form.SetConnectionString(crmdb::connectionStringFor(scratch / "crm.db"));
    form.UserID = u"ADMIN";
    form.SetCurrentEntityType(u"Contact");
    form.SetCurrentEntityName(u"Łucja Петрова 王小明 😀");
    form.SetCurrentGroupType(u"Contact");
    form.SetCurrentGroupName(u"שרה כהן · Ελένη");
    form.move(30, 30);
    form.show();
    QApplication::processEvents();
    ok &= shoot(form, QStringLiteral("TFormMailMerge_scripts"));
  }
  {
    TLeaders leaders;
    int id = 0;
    for (const auto& c : test::kScriptNames) {
      TLeader& leader = leaders.Add();
      leader.ID = u"USCRIPT0000" + std::u16string(1, static_cast<char16_t>(u'0' + ++id));
      leader.Name = std::u16string(c.name);
      leader.Title = u"Менеджер 经理";
    }
    TFormSelectUser chooser;
    chooser.LoadLeaders(leaders);
    chooser.move(30, 30);
    chooser.show();
    QApplication::processEvents();
    ok &= shoot(chooser, QStringLiteral("TFormSelectUser_scripts"));
  }
  {
    TdlgWebReleasePlugin share;
    share.SetTemplateName(u"Łucja Петрова 王小明 😀 שרה");
    share.move(30, 30);
    // No server here: the boxes that say so are answered, the window is what is shot.
    prompt_script::force(true);
    share.show();
    QApplication::processEvents();
    ok &= shoot(share, QStringLiteral("TdlgWebReleasePlugin_scripts"));
    prompt_script::force(false);
    prompt_script::clear();
  }
  return ok;
}
