#include "shared/form_translator.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/convert.h"
#include "platform/base/exception.h"
#include "platform/base/ini_file.h"
#include "platform/base/unicode.h"
#include "shared/translator.h"

namespace qdx {

namespace {

// Remembers a property's original text on the object, so translating again starts
// from the English text rather than from an earlier translation.
QString translated(QObject* object, const QByteArray& key, const QString& current) {
  const QByteArray name = "qdxSource_" + key;
  QVariant original = object->property(name.constData());
  if (!original.isValid()) {
    object->setProperty(name.constData(), current);
    original = current;
  }
  const QString text = original.toString();
  if (text.isEmpty()) return text;
  return QString::fromStdU16String(TranslateWide(text.toStdU16String()));
}

void translateListViewColumns(QObject* component) {
  if (auto* tree = qobject_cast<QTreeWidget*>(component)) {
    QTreeWidgetItem* header = tree->headerItem();
    for (int i = 0; header && i < header->columnCount(); ++i)
      header->setText(i, translated(tree, "column" + QByteArray::number(i), header->text(i)));
  } else if (auto* table = qobject_cast<QTableWidget*>(component)) {
    for (int i = 0; i < table->columnCount(); ++i)
      if (QTableWidgetItem* item = table->horizontalHeaderItem(i))
        item->setText(translated(table, "column" + QByteArray::number(i), item->text()));
  }
}

// The icon text an action shows when none was set: its text without "..." and without
// the single "&" of its mnemonic.
QString derivedIconText(const QString& text) {
  QString stripped = text;
  stripped.remove(QStringLiteral("..."));
  for (qsizetype i = 0; i < stripped.size(); ++i)
    if (stripped.at(i) == u'&') stripped.remove(i, 1);
  return stripped.trimmed();
}

void translateTexts(QObject* component) {
  // A tool bar's button shows its action's texts, translated with the action.
  if (auto* tool = qobject_cast<QToolButton*>(component); tool && tool->defaultAction()) return;
  if (auto* widget = qobject_cast<QWidget*>(component)) {
    // A tool bar's title names it where the bars are listed.
    if ((widget->isWindow() || qobject_cast<QToolBar*>(widget)) && !widget->windowTitle().isEmpty())
      widget->setWindowTitle(translated(widget, "windowTitle", widget->windowTitle()));
    if (!widget->toolTip().isEmpty())
      widget->setToolTip(translated(widget, "toolTip", widget->toolTip()));
  }
  if (auto* label = qobject_cast<QLabel*>(component)) {
    label->setText(translated(label, "text", label->text()));
  } else if (auto* button = qobject_cast<QAbstractButton*>(component)) {
    button->setText(translated(button, "text", button->text()));
  } else if (auto* group = qobject_cast<QGroupBox*>(component)) {
    group->setTitle(translated(group, "title", group->title()));
  } else if (auto* edit = qobject_cast<QLineEdit*>(component)) {
    if (!edit->placeholderText().isEmpty())
      edit->setPlaceholderText(translated(edit, "placeholderText", edit->placeholderText()));
  } else if (auto* tabs = qobject_cast<QTabWidget*>(component)) {
    for (int i = 0; i < tabs->count(); ++i)
      tabs->setTabText(i, translated(tabs, "tab" + QByteArray::number(i), tabs->tabText(i)));
  } else if (auto* bar = qobject_cast<QTabBar*>(component)) {
    // A tab widget's own bar is translated through the tab widget.
    if (!qobject_cast<QTabWidget*>(bar->parent()))
      for (int i = 0; i < bar->count(); ++i)
        bar->setTabText(i, translated(bar, "tab" + QByteArray::number(i), bar->tabText(i)));
  } else if (auto* menu = qobject_cast<QMenu*>(component)) {
    menu->setTitle(translated(menu, "title", menu->title()));
  } else if (auto* action = qobject_cast<QAction*>(component)) {
    // A menu's own action shows the menu's title, translated with the menu.
    if (auto* menu = qobject_cast<QMenu*>(action->parent()); menu && menu->menuAction() == action)
      return;
    // An icon text set apart from the text (a tool button's caption) is a caption of its
    // own; one derived from the text follows it.
    const bool ownIconText = action->iconText() != derivedIconText(action->text());
    action->setText(translated(action, "text", action->text()));
    if (ownIconText) action->setIconText(translated(action, "iconText", action->iconText()));
    if (!action->toolTip().isEmpty() && action->toolTip() != action->text())
      action->setToolTip(translated(action, "toolTip", action->toolTip()));
    if (!action->statusTip().isEmpty())
      action->setStatusTip(translated(action, "statusTip", action->statusTip()));
  }
}

// The first `count` comma-separated numbers of a layout value.
std::vector<int> layoutNumbers(const std::string& value, std::size_t count) {
  std::vector<int> numbers;
  std::size_t pos = 0;
  // At most five fields count; more are ignored.
  while (numbers.size() < std::min<std::size_t>(count, 5)) {
    const auto comma = value.find(',', pos);
    const std::string field =
        value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    numbers.push_back(StrToInt(field));  // EConvertError for anything else
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  if (numbers.size() < count)
    throw EConvertError("'" + value + "' has too few numbers for a control layout");
  return numbers;
}

}  // namespace

TQDXTranslatorBase::TQDXTranslatorBase(QWidget* owner) : m_owner(owner) {}

TQDXTranslatorBase::~TQDXTranslatorBase() = default;

QWidget* TQDXTranslatorBase::ownerForm() const {
  return m_owner ? m_owner->window() : nullptr;
}

void TQDXTranslatorBase::TranslateForm() {
  QWidget* form = ownerForm();
  if (!form) return;
  TranslateComponent(form);
  for (QObject* child : form->findChildren<QObject*>()) TranslateComponent(child);
}

void TQDXTranslatorBase::TranslateComponent(QObject* component) {
  if (!component) return;
  TranslatorStartup();  // the layout file is found at start-up
  if (!FormLayoutFile().empty()) {
    if (!m_layoutLoaded) {
      const QWidget* form = ownerForm();
      LoadFormLayout(AnsiUpperCase(form ? form->metaObject()->className() : ""));
      m_layoutLoaded = true;
    }
    ApplyFormLayout(component);
  }
  if (qobject_cast<QTreeWidget*>(component) || qobject_cast<QTableWidget*>(component)) {
    translateListViewColumns(component);
    return;
  }
  translateTexts(component);
}

void TQDXTranslatorBase::LoadFormLayout(const std::string& classKey) {
  m_layout.reset();
  TIniFile ini(wideToAnsi(FormLayoutFile()));
  const std::string module = wideToAnsi(wideFromPath(TranslatorModuleFile().filename()));
  const std::string librarySection = ini.ReadString("EXEs", module, "");
  if (librarySection.empty()) return;
  std::string key = classKey;
  if (!ini.ValueExists(librarySection, key)) {
    key.clear();
    const QWidget* form = ownerForm();
    // The ancestry up to the widget base class, starting with the parent class.
    for (const QMetaObject* meta = form ? form->metaObject()->superClass() : nullptr;
         meta && meta != &QObject::staticMetaObject; meta = meta->superClass()) {
      if (ini.ValueExists(librarySection, meta->className())) {
        key = meta->className();
        break;
      }
      if (meta == &QWidget::staticMetaObject) break;
    }
    if (key.empty()) return;
  }
  const std::string layoutSection = ini.ReadString(librarySection, key, "");
  TStringList lines;
  ini.ReadSectionValues(layoutSection, lines);
  auto layout = std::make_unique<std::map<std::string, std::string>>();
  for (const auto& line : lines) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    layout->emplace(AnsiUpperCase(line.substr(0, eq)), line.substr(eq + 1));
  }
  m_layout = std::move(layout);
}

void TQDXTranslatorBase::ApplyFormLayout(QObject* component) {
  auto* widget = qobject_cast<QWidget*>(component);
  if (!m_layout || !widget || widget->objectName().isEmpty()) return;
  const std::string name = AnsiUpperCase(wideToAnsi(widget->objectName().toStdU16String()));
  if (widget == ownerForm()) {
    auto it = m_layout->find("T" + name);
    if (it == m_layout->end()) return;
    const auto n = layoutNumbers(it->second, 2);
    widget->resize(n[1], n[0]);  // ClientHeight, ClientWidth
    return;
  }
  auto it = m_layout->find(name);
  if (it == m_layout->end()) return;
  const auto n = layoutNumbers(it->second, 4);
  widget->setGeometry(n[0], n[2], n[3], n[1]);  // stored as Left, Height, Top, Width
}

}  // namespace qdx
