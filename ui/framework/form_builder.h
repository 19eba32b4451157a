// The one way a window makes its controls and lays out its rows. Each maker gives a
// control its object name (by which tests, the translator and the layout file find it)
// and its English caption; the form's TQDXTranslatorBase translates the captions once
// the whole form is built (ui/README.md). GUI thread only.
#pragma once

#include <QLatin1String>
#include <QString>
#include <initializer_list>

#include "ui/framework/button_edit.h"

class QAction;
class QCheckBox;
class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QObject;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QToolBar;
class QToolButton;
class QWidget;

namespace qdx {

// A control of any widget class with its object name; without a parent, the layout it
// is added to adopts it.
template <typename Control>
Control* NewNamed(const char* objectName, QWidget* parent = nullptr) {
  auto* control = new Control(parent);
  control->setObjectName(QLatin1String(objectName));
  return control;
}

QLabel* NewLabel(const char* objectName, const QString& caption, QWidget* parent = nullptr);
// maxLength 0 keeps the edit's own limit; any other bounds what the user types
// (LimitTypedText).
QLineEdit* NewEdit(const char* objectName, int maxLength = 0, QWidget* parent = nullptr);
// Bounds what the user types into the edit at limit characters, as the platform's edit
// controls do: a text the program puts in with SetEditText is kept whole however long,
// and the user may shorten it but not make it longer.
void LimitTypedText(QLineEdit* edit, int limit);
// Puts the text into the edit whole, past the limit the user types within.
void SetEditText(QLineEdit* edit, const QString& text);
QCheckBox* NewCheckBox(const char* objectName, const QString& caption);
QRadioButton* NewRadioButton(const char* objectName, const QString& caption);
TButtonEdit* NewButtonEdit(const char* objectName, TGlyphType glyph);
// A push button with the object name tests and the translator find it by.
QPushButton* NewNamedButton(const QString& caption, const QString& objectName);
// A tool bar's button, its text beside its icon, added at the bar's end; hint may be
// null.
QToolButton* NewToolButton(QToolBar* bar, const char* objectName, const QString& caption,
                           const char* hint);

// An action owned by owner (a menu, a tool bar, a dialog whose shortcut it carries),
// not yet added anywhere.
QAction* NewAction(QObject* owner, const char* objectName, const QString& caption);
// A menu's item, added at its end.
QAction* NewMenuItem(QMenu* menu, const char* objectName, const QString& caption);

// The rows of a form: captions at the left, fields growing to the right.
QFormLayout* NewFormRows();
// A group box around body.
QGroupBox* NewGroup(const char* objectName, const QString& title, QLayout* body);
// A page of a page stack: a bold title (none when title is null) over body, the rest
// of the height left empty.
QWidget* NewPage(const char* objectName, const char* title, QLayout* body);
// A dialog's button row: the buttons in order at its right end.
QHBoxLayout* NewButtonRow(std::initializer_list<QPushButton*> buttons);
// A form's status line: "StatusBarMain", without a size grip.
QStatusBar* NewStatusBar();

}  // namespace qdx
