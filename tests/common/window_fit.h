// What a person would see cut off in a shown window: a label, button or date field
// narrower than its text needs, and a label that shows its mnemonic marker ("T&ime:")
// because no control takes its focus. One line per fault, naming the control.
// GUI thread; header-only, for the tests that link Qt Widgets.
#pragma once

#include <QAbstractButton>
#include <QDateTimeEdit>
#include <QLabel>
#include <QWidget>
#include <string>
#include <vector>

namespace qdx::test {

inline std::vector<std::string> unfitTexts(QWidget& window) {
  std::vector<std::string> faults;
  const auto name = [](const QWidget& w) {
    return w.objectName().isEmpty() ? std::string(w.metaObject()->className())
                                    : w.objectName().toStdString();
  };
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window)) continue;
    auto* label = qobject_cast<QLabel*>(w);
    if (label && label->textFormat() != Qt::RichText && !label->text().isEmpty()) {
      if (label->text().contains(u'&') && !label->buddy())
        faults.push_back(name(*w) + " shows its '&': " + label->text().toStdString());
      if (!label->wordWrap() && label->width() < label->sizeHint().width())
        faults.push_back(name(*w) + " is cut: " + label->text().toStdString());
    }
    const bool fitted = qobject_cast<QAbstractButton*>(w) || qobject_cast<QDateTimeEdit*>(w);
    if (fitted && w->width() < w->minimumSizeHint().width())
      faults.push_back(name(*w) + " is narrower than its text");
  }
  return faults;
}

}  // namespace qdx::test
