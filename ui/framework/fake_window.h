// cFakeWindow: TFakeWindow, a please-wait child window drawn like a small tool window
// (a caption bar over a message panel) that a form shows over its client area while a
// longer step runs. Hidden until shown; the hourglass cursor. GUI thread only.
#pragma once

#include <QFrame>

#include "platform/base/exception.h"

class QLabel;

namespace qdx {

class EFakeWindowError : public Exception {
 public:
  using Exception::Exception;
};

class TFakeWindow : public QFrame {
 public:
  explicit TFakeWindow(QWidget* owner);

  QString Caption() const;
  void SetCaption(const QString& caption);
  QString MessageText() const { return m_messageText; }
  void SetMessageText(const QString& text);
  QLabel* Panel() const { return m_panel; }

  // Centres the window in its owner, pixelsUp above the middle, and raises it above
  // the owner's other controls.
  void Center(int pixelsUp);

 protected:
  bool event(QEvent* event) override;

 private:
  QLabel* m_captionBar;
  QLabel* m_panel;
  QString m_messageText;
};

}  // namespace qdx
