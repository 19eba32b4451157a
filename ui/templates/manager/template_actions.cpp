#include "ui/templates/manager/template_actions.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "ui/framework/form_builder.h"
#include "ui/templates/manager/form_templates.h"
#include "ui/templates/manager/template_tree.h"

namespace qdx {

TTemplateActions::TTemplateActions(TFormTemplates& form) : m_form(form) {
  const auto action = [&form](const char* name, const char* caption, const char* hint,
                              std::function<void()> TFormTemplates::*command) {
    QAction* act = NewAction(&form, name, QString::fromUtf8(caption));
    act->setToolTip(QString(hint));
    act->setStatusTip(QString(hint));
    QObject::connect(act, &QAction::triggered, &form, [&form, command] {
      if (form.*command) (form.*command)();
    });
    return act;
  };
  m_actNew = action("actNew", "&New...", "Create A New Template", &TFormTemplates::NewCommand);
  m_actEdit = action("actEdit", "&Edit...", "Edit Template", &TFormTemplates::EditCommand);
  m_actProperties = action("actProperties", "&Properties...", "Edit Properties",
                           &TFormTemplates::PropertiesCommand);
  m_actCopy = action("actCopy", "&Copy...", "Copy Template", &TFormTemplates::CopyCommand);
  m_actDelete = action("actDelete", "&Delete", "Delete Template", &TFormTemplates::DeleteCommand);
  m_actShare = action("actShare", "&Share", "Share Template", &TFormTemplates::ShareCommand);
  m_typeGroup = new QActionGroup(&form);
  m_typeGroup->setExclusive(true);
  const char* typeNames[] = {"actTypeEmail", "actTypeFax", "actTypeLetter"};
  const char* typeCaptions[] = {"&E-mail", "&FAX", "&Letter"};
  for (int type = cEMail; type <= cLetter; ++type) {
    QAction* act = NewAction(m_typeGroup, typeNames[type], QString(typeCaptions[type]));
    act->setCheckable(true);
    QObject::connect(act, &QAction::triggered, &form, [&form, type] {
      if (form.TemplateTypeCommand) form.TemplateTypeCommand(type);
    });
    m_actType[type] = act;
  }

  m_toolBar = NewNamed<QToolBar>("tbTemplates", &form);
  m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Tool buttons show an action's icon text, which drops "..." unless set; the Copy
  // button's caption differs from its action's.
  for (QAction* act : {m_actNew, m_actEdit, m_actProperties, m_actDelete, m_actShare})
    act->setIconText(act->text());
  m_actCopy->setIconText(QStringLiteral("Cop&y..."));
  for (QAction* act : {m_actNew, m_actEdit, m_actProperties, m_actCopy, m_actDelete, m_actShare}) {
    m_toolBar->addAction(act);
    if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(act))) {
      button->setAutoRaise(true);
      button->setObjectName(QStringLiteral("tb") + act->objectName().mid(3));
    }
  }

  m_menu = NewNamed<QMenu>("pmTemplates", &form);
  QAction* collapse = NewMenuItem(m_menu, "miCollapseAll", QStringLiteral("C&ollapse All"));
  QObject::connect(collapse, &QAction::triggered, &form, [&form] { form.Tree()->collapseAll(); });
  QAction* expand = NewMenuItem(m_menu, "miExpandAll", QStringLiteral("E&xpand All"));
  QObject::connect(expand, &QAction::triggered, &form, [&form] { form.Tree()->expandAll(); });
  m_menu->addSeparator();
  // The menu's items are enabled by rules of their own, so each is an item of its
  // own that runs the action.
  const auto item = [this](QAction* act, const char* name) {
    QAction* mi = NewMenuItem(m_menu, name, act->text());
    QObject::connect(mi, &QAction::triggered, act, &QAction::trigger);
    return mi;
  };
  m_miNew = item(m_actNew, "miNew");
  m_miEdit = item(m_actEdit, "miEdit");
  m_miProperties = item(m_actProperties, "miProperties");
  m_miCopy = item(m_actCopy, "miCopy");
  m_miDelete = item(m_actDelete, "miDelete");
  m_miShare = item(m_actShare, "miShare");
  m_menu->addSeparator();
  m_miTemplateType = NewNamed<QMenu>("miTemplateType", m_menu);
  m_miTemplateType->setTitle(QStringLiteral("&Template Type"));
  m_menu->addMenu(m_miTemplateType);
  for (QAction* act : m_actType) m_miTemplateType->addAction(act);
}

int TTemplateActions::ToolBarShortfall() const {
  if (!m_toolBar->isVisible()) return 0;
  int buttonsWidth = 0;
  for (QAction* act : m_toolBar->actions())
    if (QWidget* w = m_toolBar->widgetForAction(act)) buttonsWidth += w->sizeHint().width();
  return buttonsWidth - m_toolBar->width();
}

std::vector<bool> TTemplateActions::DisableForSelection() {
  std::vector<bool> typesWere;
  for (QAction* act : m_actType) typesWere.push_back(act->isEnabled());
  for (QAction* act : {m_actEdit, m_actCopy, m_actDelete, m_actShare, m_actProperties})
    act->setEnabled(false);
  for (QAction* act : m_actType) act->setEnabled(false);
  return typesWere;
}

void TTemplateActions::EnableFor(const TTemplateItem& item, bool word,
                                 const std::vector<bool>& typesWere) {
  m_actCopy->setEnabled(word);
  m_actEdit->setEnabled(word);
  m_actNew->setEnabled(word);
  m_actProperties->setEnabled(true);
  if (item.Public_) {
    m_actProperties->setEnabled(false);
    m_actDelete->setEnabled(false);
    m_actShare->setEnabled(false);
    for (std::size_t i = 0; i < typesWere.size(); ++i) m_actType[i]->setEnabled(typesWere[i]);
  } else {
    m_actDelete->setEnabled(true);
    m_actShare->setEnabled(m_form.CanShareTemplate(&item));
    m_actEdit->setEnabled(word);
    for (QAction* act : m_actType) act->setEnabled(true);
  }
}

void TTemplateActions::PreparePopup(const QTreeWidgetItem* node) {
  const TTemplateItem* item = TTemplateTree::TemplateOf(node);
  if (!item) {
    for (QAction* act : {m_actEdit, m_actCopy, m_actDelete, m_actShare, m_actProperties})
      act->setEnabled(false);
    for (QAction* act : m_actType) act->setEnabled(false);
    for (QAction* mi : {m_miNew, m_miEdit, m_miProperties, m_miCopy, m_miDelete})
      mi->setEnabled(false);
    m_miTemplateType->setEnabled(false);
    m_miShare->setEnabled(false);
    return;
  }
  if (item->Public_) {
    for (QAction* act : {m_actDelete, m_actProperties, m_actShare, m_miDelete, m_miProperties})
      act->setEnabled(false);
  } else {
    for (QAction* act : {m_actDelete, m_actProperties, m_miDelete, m_miProperties})
      act->setEnabled(true);
    m_actShare->setEnabled(m_form.CanShareTemplate(item));
  }
  m_miShare->setEnabled(m_actShare->isEnabled());
  for (QAction* act : {m_actEdit, m_actCopy, m_miNew, m_miEdit, m_miCopy}) act->setEnabled(true);
  for (QAction* act : m_actType) act->setEnabled(true);
  const bool typeChangeable =
      !item->Public_ && node->childCount() == 0 && !item->Name.empty() && !item->Released;
  m_miTemplateType->setEnabled(typeChangeable);
  if (typeChangeable && item->OutputType >= cEMail && item->OutputType <= cLetter)
    m_actType[item->OutputType]->setChecked(true);
}

}  // namespace qdx
