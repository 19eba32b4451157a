#include "ui/framework/forms_util.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVariant>

namespace qdx {

namespace {

void setIfPresent(QWidget* control, const char* name, bool value) {
  if (control->metaObject()->indexOfProperty(name) >= 0) control->setProperty(name, value);
}

// The edit area's colour: the button face (grey) or the window colour.
void setBaseColor(QWidget* control, bool buttonFace) {
  QPalette colors = control->palette();
  const QPalette standard = QApplication::palette(control);
  colors.setColor(QPalette::Base, standard.color(buttonFace ? QPalette::Button : QPalette::Base));
  control->setPalette(colors);
}

}  // namespace

void DisableControlEditing(QWidget* control) {
  if (!control) return;
  setBaseColor(control, true);
  setIfPresent(control, "readOnly", false);
  setIfPresent(control, "enabled", false);
}

void DisableControlsEditing(std::initializer_list<QWidget*> controls) {
  for (QWidget* control : controls) DisableControlEditing(control);
}

void EnableControlEditing(QWidget* control, EditMode mode, ReadOnlyLook look) {
  if (!control) return;
  const bool readOnly = mode == EditMode::ReadOnly;
  setIfPresent(control, "enabled", true);
  setIfPresent(control, "readOnly", readOnly);
  const bool keepsColor = qobject_cast<QCheckBox*>(control) || qobject_cast<QGroupBox*>(control) ||
                          qobject_cast<QLabel*>(control) || qobject_cast<QRadioButton*>(control);
  if (!keepsColor) setBaseColor(control, readOnly && look == ReadOnlyLook::Grayed);
}

void EnableControlsEditing(std::initializer_list<QWidget*> controls, EditMode mode,
                           ReadOnlyLook look) {
  for (QWidget* control : controls) EnableControlEditing(control, mode, look);
}

}  // namespace qdx
