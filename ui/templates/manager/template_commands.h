// The template manager's commands: New, Copy and Edit (the Word they need, the host's
// user list, the properties dialog of a new template, the store from a base, the
// hand-off to the editor and the owner a new template is handed to afterwards), and
// Properties, Template Type, Delete and Share of the selected template. GUI thread
// only.
#pragma once

#include "platform/base/types.h"
#include "ui/templates/storage/template_storage.h"

namespace qdx {

class TFormPluginProperties;
class TFormTemplates;
class TLeadersStore;
class TTemplatePreviewPane;
class TTemplateTree;
struct TTemplateItem;

class TTemplateCommands {
 public:
  TTemplateCommands(TFormTemplates& form, TTemplateTree& tree, TTemplatePreviewPane& preview)
      : m_form(form), m_tree(tree), m_preview(preview) {}
  TTemplateCommands(const TTemplateCommands&) = delete;
  TTemplateCommands& operator=(const TTemplateCommands&) = delete;

  void actNewExecute();
  void actCopyExecute();
  void actEditExecute();
  // Only ADMIN edits public templates in place, and only the nine base templates.
  static bool CanEditPublicTemplate(WideStringView pluginID, WideStringView userID);
  // The host's users, through the event sink or else the window's hook. False, after
  // its box, when the request raised or its list could not be read.
  bool RequestLeaders(TLeadersStore& leaders);
  // Fills the record of a new template (mode 0) or of a copy of the selected one
  // (mode 1), shows the properties dialog and on OK takes its values.
  int ShowNewTemplateProperties(TTemplatePlugInData& record, int mode);
  bool PluginExistsHook(TFormPluginProperties& sender, WideStringView name, WideStringView family,
                        WideStringView owner);

  void actPropertiesExecute();
  void miTemplateTypeClick(int outputType);
  void actDeleteExecute();
  void actShareExecute();
  int ShowTemplateProperties(TTemplateItem& item);
  bool ApplyMainTableToDocument(TTemplateItem& item, WideStringView mainTable);

 private:
  // The family choices of the properties dialog, from the pick list the tree read.
  void fillFamilies(TFormPluginProperties& dialog);
  // Hands a new template to the owner chosen for it once the editor closed.
  void handOverTemplate(WideStringView pluginID, WideStringView owner);
  // Rebuilds the tree and opens the editor on the template just stored.
  void editStoredTemplate(WideStringView pluginID);

  TFormTemplates& m_form;
  TTemplateTree& m_tree;
  TTemplatePreviewPane& m_preview;
  // What the properties dialog returned, and which of its values changed
  // (TTemplatePropertyChange flags).
  TTemplateProperties m_pendingProperties;
  unsigned m_propertyChanges = 0;
};

}  // namespace qdx
