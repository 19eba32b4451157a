// cProgressWindow: TProgressWindow, a borderless panel with a caption bar and a
// one-line message that a window shows over itself while it waits. Its own texts are
// English: the window that holds it translates them with its other captions. GUI
// thread only.
#pragma once

#include <QFrame>

class QLabel;

namespace qdx {

class TProgressWindow : public QFrame {
 public:
  explicit TProgressWindow(QWidget* owner = nullptr);

  QString Caption() const;
  void SetCaption(const QString& caption);
  QString ProgressMessage() const;
  void SetProgressMessage(const QString& message);
  QColor CaptionColor() const;
  void SetCaptionColor(const QColor& color);
  QFont CaptionFont() const;
  void SetCaptionFont(const QFont& font);
  int CaptionHeight() const;
  // The message line moves at the next resize.
  void SetCaptionHeight(int height);

  // Its default size, for layouts that place it.
  QSize sizeHint() const override { return QSize(250, 80); }

  QLabel* CaptionBar() const { return m_captionBar; }
  QLabel* MessageLine() const { return m_messageLine; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void PlaceMessageLine();

  QLabel* m_captionBar;
  QLabel* m_messageLine;
};

}  // namespace qdx
