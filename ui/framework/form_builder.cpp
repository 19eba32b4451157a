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
#include <algorithm>

namespace qdx {

QLabel* NewLabel(const char* objectName, const QString& caption, QWidget* parent) {
  auto* label = NewNamed<QLabel>(objectName, parent);
  label->setText(caption);
  return label;
}

namespace {

// The edit's typed limit, kept beside Qt's own maxLength, which follows the text down
// to it as the user shortens a longer one.
constexpr char kTypedLimit[] = "qdxTypedLimit";

}  // namespace

QLineEdit* NewEdit(const char* objectName, int maxLength, QWidget* parent) {
  auto* edit = NewNamed<QLineEdit>(objectName, parent);
  if (maxLength > 0) LimitTypedText(edit, maxLength);
  return edit;
}

void LimitTypedText(QLineEdit* edit, int limit) {
  const bool first = !edit->property(kTypedLimit).isValid();
  edit->setProperty(kTypedLimit, limit);
  edit->setMaxLength(std::max(limit, static_cast<int>(edit->text().size())));
  if (!first) return;
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
    edit->setMaxLength(
        std::max(edit->property(kTypedLimit).toInt(), static_cast<int>(text.size())));
  });
}

void SetEditText(QLineEdit* edit, const QString& text) {
  // Qt cuts a text set into an edit at its maxLength; the typed limit is no bound here.
  if (text.size() > edit->maxLength()) edit->setMaxLength(static_cast<int>(text.size()));
  edit->setText(text);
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
