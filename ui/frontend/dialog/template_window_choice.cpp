#include "ui/frontend/dialog/template_window_choice.h"

#include "ui/framework/forms_util.h"
#include "ui/framework/show_modal_fix.h"
#include "ui/templates/manager/form_templates.h"

namespace qdx {
namespace {

// The result of a template window left through its editor's merge command.
constexpr int kMergeFromEditor = 3;

}  // namespace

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
