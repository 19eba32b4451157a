#include "ui/frontend/dialog/template_window_choice.h"

#include "typelibs/qdxmmguiw.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/frontend/dialog/mail_merge_events.h"
#include "ui/frontend/dialog/mail_merge_session.h"
#include "ui/templates/manager/form_templates.h"

namespace qdx {
namespace {

// The result of a template window left through its editor's merge command.
constexpr int kMergeFromEditor = 3;

}  // namespace

TTemplateWindowSettings TemplateWindowSettingsOf(const TMailMergeSession& session) {
  TTemplateWindowSettings settings;
  settings.Cookies = session.Cookies;
  settings.AttachmentPath = session.AttachmentPath;
  settings.LibraryPath = session.LibraryPath;
  settings.TransportType = session.TransportType();
  settings.ConnectionString = session.ConnectionString();
  settings.Password = session.Password;
  settings.UserID = session.UserID;
  settings.UserName = session.UserName;
  settings.SiteCode = session.SiteCode;
  settings.BaseKeyCode = session.BaseKeyCode;
  settings.Remote = session.Remote.toBool();
  settings.BaseEMailPluginID = session.BaseEMailPluginID;
  settings.BaseFAXPluginID = session.BaseFAXPluginID;
  settings.BaseLetterPluginID = session.BaseLetterPluginID;
  const TEventSinkProvider* sinks = &session.EventSinkProvider;
  settings.OnRequestLeaders = [sinks](WideStringView userID, IDispatch* leaders,
                                      IDispatch* params) {
    // The template window reads the answers from the bag itself.
    if (*sinks)
      FireMailMergeEvent(*sinks, u"OnRequestLeaders", guiw::kOnRequestLeaders,
                         {Variant(WideString(userID)), Variant(leaders), Variant(params)});
  };
  settings.OnRequestRebuildSchema = [sinks](Variant& error, Variant& success) {
    error = Variant(u"");
    success = Variant(false);
    if (*sinks) RequestTemplateSchemaRebuild(*sinks, error, success);
  };
  return settings;
}

std::optional<TTemplateWindowChoice> ChooseTemplate(QWidget* owner,
                                                    const TTemplateWindowSettings& settings) {
  TFormTemplates templates(owner);
  templates.Cookies = settings.Cookies;
  templates.AttachmentPath = settings.AttachmentPath;
  templates.LibraryPath = settings.LibraryPath;
  templates.TransportType = settings.TransportType;
  templates.ConnectionString = settings.ConnectionString;
  templates.SetCurrentEntityID(settings.CurrentEntityID);
  templates.CurrentEntityName = settings.CurrentEntityName;
  templates.CurrentEntityType = settings.CurrentEntityType;
  templates.Password = settings.Password;
  templates.UserID = settings.UserID;
  templates.UserName = settings.UserName;
  templates.SiteCode = settings.SiteCode;
  templates.BaseKeyCode = settings.BaseKeyCode;
  templates.Remote = settings.Remote;
  templates.EmailSystem = settings.EmailSystem;
  templates.BaseEMailPluginID = settings.BaseEMailPluginID;
  templates.BaseFAXPluginID = settings.BaseFAXPluginID;
  templates.BaseLetterPluginID = settings.BaseLetterPluginID;
  if (settings.OnPreview)
    templates.OnPreview = [&](const WideString& templateFile, Variant& mergedFileName, bool& show,
                              WideString& text) {
      settings.OnPreview(templates.CurrentEntityID(), templateFile, mergedFileName, show, text);
    };
  templates.SetShowMailMergePreviewButton(true);
  templates.OnRequestLeaders = settings.OnRequestLeaders;
  templates.ShowQDXMergeButton = true;
  templates.OnRequestRebuildSchema = settings.OnRequestRebuildSchema;
  if (settings.OnCreated) settings.OnCreated(templates);

  const int result = ShowModalFix(templates);
  if (result != mrOk && result != kMergeFromEditor) return std::nullopt;
  const TTemplateItem* item = templates.SelectedTemplate();
  if (!item) return std::nullopt;
  TTemplateWindowChoice choice;
  choice.Name = templates.SelectedTemplateName();
  choice.PluginID = templates.SelectedTemplatePluginID();
  choice.MainTable = templates.SelectedTemplateMainTable();
  if (choice.MainTable.empty()) choice.MainTable = u"CONTACT";
  choice.OutputType = templates.OutputType();
  // Read before the window goes: its local copies go with it.
  templates.ReadTemplateEmailProperties(templates.SelectedCacheFileName(), choice.EmailFormat,
                                        choice.From, choice.Subject);
  choice.Attachments = item->Attachments;
  return choice;
}

}  // namespace qdx
