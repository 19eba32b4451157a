// The template manager's hand-off to the template editor: a stored template, a
// template by its id, a document file or a merged document's edit info opened in the
// editor with the window's settings, the handlers the editor calls back, and new
// template rows for the host. GUI thread only.
#pragma once

#include "platform/base/types.h"

namespace qdx {

class TFormTemplates;
class TTemplateEditor;
class TTemplateTree;
struct TTemplateItem;
namespace enginew {
struct IEditInfo;
}

class TTemplateHandoff {
 public:
  TTemplateHandoff(TFormTemplates& form, TTemplateTree& tree) : m_form(form), m_tree(tree) {}
  TTemplateHandoff(const TTemplateHandoff&) = delete;
  TTemplateHandoff& operator=(const TTemplateHandoff&) = delete;

  bool EditTemplate(TTemplateItem& item, bool* canceled = nullptr);
  bool EditTemplateByPluginID(WideStringView pluginID, int mode, WideString& errorText);
  bool EditDocumentByFileName(WideStringView fileName, int editMode, int outputType);
  bool EditDocumentByStream(enginew::IEditInfo* editInfo, int editMode, int outputType);
  WideString CreateNewDocument(WideStringView name, WideStringView family, WideStringView ownerID);
  void SaveSelectedTemplate();
  void RequestMerge();
  void ShowEditorMergedPreview();
  // While an edit info's document is edited its attachments belong to the edit info.
  bool MergedDocument() const { return m_mergedDocument; }

 private:
  // The settings every editor gets.
  void prepareEditor(TTemplateEditor& editor) const;

  TFormTemplates& m_form;
  TTemplateTree& m_tree;
  bool m_mergedDocument = false;
};

}  // namespace qdx
