#include "ui/framework/form_builder.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qdx {

QLabel* NewLabel(const char* objectName, const QString& caption, QWidget* parent) {
  auto* label = NewNamed<QLabel>(objectName, parent);
  label->setText(caption);
  return label;
}

QLineEdit* NewEdit(const char* objectName, int maxLength, QWidget* parent) {
  auto* edit = NewNamed<QLineEdit>(objectName, parent);
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}

QCheckBox* NewCheckBox(const char* objectName, const QString& caption) {
  auto* box = NewNamed<QCheckBox>(objectName);
  box->setText(caption);
  return box;
}

QRadioButton* NewRadioButton(const char* objectName, const QString& caption) {
  auto* button = NewNamed<QRadioButton>(objectName);
  button->setText(caption);
  return button;
}

TButtonEdit* NewButtonEdit(const char* objectName, TGlyphType glyph) {
  auto* edit = NewNamed<TButtonEdit>(objectName);
  edit->SetButtonGlyphType(glyph);
  return edit;
}

QPushButton* NewNamedButton(const QString& caption, const QString& objectName) {
  auto* button = new QPushButton(caption);
  button->setObjectName(objectName);
  return button;
}

QToolButton* NewToolButton(QToolBar* bar, const char* objectName, const QString& caption,
                           const char* hint) {
  auto* button = NewNamed<QToolButton>(objectName, bar);
  button->setText(caption);
  if (hint) button->setToolTip(QString::fromUtf8(hint));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->addWidget(button);
  return button;
}

QAction* NewAction(QObject* owner, const char* objectName, const QString& caption) {
  auto* action = new QAction(caption, owner);
  action->setObjectName(QLatin1String(objectName));
  return action;
}

QAction* NewMenuItem(QMenu* menu, const char* objectName, const QString& caption) {
  QAction* item = menu->addAction(caption);
  item->setObjectName(QLatin1String(objectName));
  return item;
}

QFormLayout* NewFormRows() {
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setLabelAlignment(Qt::AlignLeft);
  return form;
}

QGroupBox* NewGroup(const char* objectName, const QString& title, QLayout* body) {
  auto* group = NewNamed<QGroupBox>(objectName);
  group->setTitle(title);
  group->setLayout(body);
  return group;
}

QWidget* NewPage(const char* objectName, const char* title, QLayout* body) {
  auto* page = NewNamed<QWidget>(objectName);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  if (title) {
    auto* heading = new QLabel(QString::fromUtf8(title));
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
  }
  layout->addLayout(body);
  layout->addStretch();
  return page;
}

QHBoxLayout* NewButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* button : buttons) row->addWidget(button);
  return row;
}

QStatusBar* NewStatusBar() {
  auto* status = new QStatusBar;
  status->setObjectName(QStringLiteral("StatusBarMain"));
  status->setSizeGripEnabled(false);
  return status;
}

}  // namespace qdx
