// The template window as the main dialog runs it for a choice: the template manager
// made with the dialog's settings and hooks, shown modally, and what the dialog needs
// of the template chosen there, read while the window (and the local copy of the
// template's file) still exists. Kept apart from the dialog's own header, whose
// plug-in records name some enumerators the template manager's units also name.
// GUI thread only.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "platform/base/types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "shared/cookies.h"
#include "ui/framework/data_mgr.h"
#include "ui/templates/storage/template_attachments.h"

namespace qdx {

class TFormTemplates;
class TMailMergeSession;

struct TTemplateWindowSettings {
  TCookies Cookies;
  WideString AttachmentPath;
  WideString LibraryPath;
  TTransportType TransportType = ttUndefined;
  WideString ConnectionString;
  WideString CurrentEntityID;
  WideString CurrentEntityName;
  WideString CurrentEntityType;
  WideString Password;
  WideString UserID;
  WideString UserName;
  WideString SiteCode;
  WideString BaseKeyCode;
  bool Remote = false;
  int EmailSystem = 0;
  WideString BaseEMailPluginID;
  WideString BaseFAXPluginID;
  WideString BaseLetterPluginID;
  // The window's requests; the preview gets the record the window shows.
  std::function<void(const WideString& entityID, const WideString& templateFile,
                     Variant& mergedFileName, bool& show, WideString& text)>
      OnPreview;
  std::function<void(WideStringView userID, IDispatch* leaders, IDispatch* params)>
      OnRequestLeaders;
  std::function<void(Variant& error, Variant& success)> OnRequestRebuildSchema;
  // Called once the window is set up, before it shows.
  std::function<void(TFormTemplates&)> OnCreated;
};

struct TTemplateWindowChoice {
  WideString Name;
  WideString PluginID;
  WideString MainTable;  // "CONTACT" when the template names none
  int OutputType = 2;
  WideString EmailFormat;
  WideString From;
  WideString Subject;
  TTemplateAttachments Attachments;
};

// The window's settings from the session, its leader and schema requests going to the
// host as the MailMerge object's events; the record, the preview and the e-mail
// system are the dialog's to add. The session outlives the window.
TTemplateWindowSettings TemplateWindowSettingsOf(const TMailMergeSession& session);

// The template chosen with OK, or through the editor's merge command; none after
// Cancel.
std::optional<TTemplateWindowChoice> ChooseTemplate(QWidget* owner,
                                                    const TTemplateWindowSettings& settings);

}  // namespace qdx
