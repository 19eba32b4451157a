// What a scripted run does in a window beyond pressing buttons (gui_session.h): a
// choice the user would make in it, made once the window is shown and before the
// scripted presses, which run on the event loop's next turns. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QWidget;

namespace qdx::host {

// While it lives, the first showing of the top-level window named objectName runs
// action on the event loop's next turn (the window has loaded its data by then).
class WhenWindowShown : public QObject {
 public:
  WhenWindowShown(QString objectName, std::function<void(QWidget&)> action);
  ~WhenWindowShown() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString m_objectName;
  std::function<void(QWidget&)> m_action;
  bool m_done = false;
};

}  // namespace qdx::host
