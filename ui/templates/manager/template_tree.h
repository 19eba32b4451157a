// The template manager's tree: "Public Templates" and "Private Templates", a node per
// family under each, and the templates of each family under those, built from the
// template rows the window may list. A node holds its template item; the items are the
// window's. GUI thread only.
#pragma once

#include "platform/base/types.h"

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace qdx {

class TFormTemplates;
struct TTemplateItem;

class TTemplateTree {
 public:
  // Makes the tree control ("tvTemplates") in the parent.
  TTemplateTree(TFormTemplates& form, QWidget* parent);
  TTemplateTree(const TTemplateTree&) = delete;
  TTemplateTree& operator=(const TTemplateTree&) = delete;

  QTreeWidget* Widget() const { return m_tree; }
  // Replaces the nodes and the window's items by the rows as they are now.
  void Build();
  // The node of the template; none when it is not listed.
  QTreeWidgetItem* NodeOf(WideStringView pluginID) const;
  // The template of a node; null for the roots and family nodes.
  static TTemplateItem* TemplateOf(const QTreeWidgetItem* node);
  // A template node's image follows its item's output type.
  static void UpdateNodeImage(QTreeWidgetItem* node);
  // HKEY_CURRENT_USER's switch; true unless an integer value turns it off.
  static bool HideDuplicatePublicTemplates();

 private:
  void addTemplateNode(TTemplateItem& item, QTreeWidgetItem* familyNode);

  TFormTemplates& m_form;
  QTreeWidget* m_tree;
};

}  // namespace qdx
