#include "ui/templates/form_templates.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/framework/wide_string_ui.h"

namespace qdx {

TFormTemplates::TFormTemplates(QWidget* parent)
    : QDialog(parent),
      m_mainMgr(std::make_shared<TMMDataMgr>()),
      m_lookupMgr(std::make_shared<TMMDataMgr>()),
      m_pickListMgr(std::make_shared<TMMDataMgr>()),
      m_singleRowMgr(std::make_shared<TMMDataMgr>()),
      m_attachmentsMgr(std::make_shared<TMMDataMgr>()) {
  // A new window starts with the connection up, for every manager of the library.
  m_mainMgr->SetbConnectionLost(false);
  setObjectName(QStringLiteral("FormTemplates"));
  setWindowTitle(QStringLiteral("Select a Template"));
  m_tree = new QTreeWidget(this);
  m_tree->setObjectName(QStringLiteral("tvTemplates"));
  m_tree->setHeaderHidden(true);
  m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QdxWideSetBestFonts({m_tree});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tree);
  resize(618, 260);
  connectTreeIcons();
}

TFormTemplates::~TFormTemplates() = default;

TTemplateItem* TFormTemplates::TemplateOfNode(const QTreeWidgetItem* node) {
  if (!node) return nullptr;
  return reinterpret_cast<TTemplateItem*>(node->data(0, Qt::UserRole).value<quintptr>());
}

TTemplateItem* TFormTemplates::SelectedTemplate() const {
  return TemplateOfNode(m_tree->currentItem());
}

}  // namespace qdx
