// The template manager's actions, toolbar and context menu: New, Edit, Properties,
// Copy, Delete, Share and the Template Type items, each running the window's command
// of that name, and the rules that enable them for the selected template. GUI thread
// only.
#pragma once

#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QToolBar;
class QTreeWidgetItem;

namespace qdx {

class TFormTemplates;
struct TTemplateItem;

class TTemplateActions {
 public:
  // Makes the actions, the toolbar ("tbTemplates") and the context menu ("pmTemplates")
  // in the window; the menu's Collapse All and Expand All act on the window's tree.
  explicit TTemplateActions(TFormTemplates& form);
  TTemplateActions(const TTemplateActions&) = delete;
  TTemplateActions& operator=(const TTemplateActions&) = delete;

  QToolBar* ToolBar() const { return m_toolBar; }
  QMenu* Menu() const { return m_menu; }
  // How much wider the shown toolbar's buttons are than the bar; 0 or less when they fit
  // or the bar is hidden.
  int ToolBarShortfall() const;
  // While a selection is fetched the template commands are off. The states the type
  // actions had, which a public template keeps.
  std::vector<bool> DisableForSelection();
  // The commands the loaded selection allows; word: a usable Word is installed.
  void EnableFor(const TTemplateItem& item, bool word, const std::vector<bool>& typesWere);
  // The context menu's opening rules for the node.
  void PreparePopup(const QTreeWidgetItem* node);

 private:
  TFormTemplates& m_form;
  QToolBar* m_toolBar = nullptr;
  QAction* m_actNew = nullptr;
  QAction* m_actEdit = nullptr;
  QAction* m_actProperties = nullptr;
  QAction* m_actCopy = nullptr;
  QAction* m_actDelete = nullptr;
  QAction* m_actShare = nullptr;
  QActionGroup* m_typeGroup = nullptr;
  QAction* m_actType[3] = {};
  QMenu* m_menu = nullptr;
  QAction* m_miNew = nullptr;
  QAction* m_miEdit = nullptr;
  QAction* m_miProperties = nullptr;
  QAction* m_miCopy = nullptr;
  QAction* m_miDelete = nullptr;
  QAction* m_miShare = nullptr;
  QMenu* m_miTemplateType = nullptr;
};

}  // namespace qdx
