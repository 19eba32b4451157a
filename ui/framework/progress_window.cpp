#include "ui/framework/progress_window.h"

#include <QEvent>
#include <QLabel>

namespace qdx {
namespace {

constexpr int kMargin = 4;
constexpr int kCaptionHeight = 16;
constexpr int kMessageHeight = 21;

}  // namespace

TProgressWindow::TProgressWindow(QWidget* owner)
    : QFrame(owner), m_captionBar(new QLabel(this)), m_messageLine(new QLabel(this)) {
  // The raised edge around the client area.
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setAutoFillBackground(true);
  resize(250, 80);
  m_captionBar->setGeometry(kMargin, kMargin, width() - 2 * kMargin, kCaptionHeight);
  m_captionBar->setText(QStringLiteral(" Progress"));
  m_captionBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_captionBar->setAutoFillBackground(true);
  QPalette caption = m_captionBar->palette();
  caption.setColor(QPalette::Window, palette().color(QPalette::Inactive, QPalette::Highlight));
  caption.setColor(QPalette::WindowText,
                   palette().color(QPalette::Inactive, QPalette::HighlightedText));
  m_captionBar->setPalette(caption);
  QFont bold = m_captionBar->font();
  bold.setBold(true);
  m_captionBar->setFont(bold);
  m_messageLine->setText(QStringLiteral("Please wait..."));
  m_messageLine->resize(width() - 2 * kMargin, kMessageHeight);
  PlaceMessageLine();
  setCursor(Qt::WaitCursor);
}

QString TProgressWindow::Caption() const {
  return m_captionBar->text();
}

void TProgressWindow::SetCaption(const QString& caption) {
  if (caption != m_captionBar->text()) m_captionBar->setText(caption);
}

QString TProgressWindow::ProgressMessage() const {
  return m_messageLine->text();
}

void TProgressWindow::SetProgressMessage(const QString& message) {
  if (message != m_messageLine->text()) m_messageLine->setText(message);
}

QColor TProgressWindow::CaptionColor() const {
  return m_captionBar->palette().color(QPalette::Window);
}

void TProgressWindow::SetCaptionColor(const QColor& color) {
  QPalette colors = m_captionBar->palette();
  colors.setColor(QPalette::Window, color);
  m_captionBar->setPalette(colors);
}

QFont TProgressWindow::CaptionFont() const {
  return m_captionBar->font();
}

void TProgressWindow::SetCaptionFont(const QFont& font) {
  m_captionBar->setFont(font);
}

int TProgressWindow::CaptionHeight() const {
  return m_captionBar->height();
}

void TProgressWindow::SetCaptionHeight(int height) {
  m_captionBar->resize(m_captionBar->width(), height);
}

void TProgressWindow::PlaceMessageLine() {
  // Centred in the space below the caption bar; C++ division truncates towards zero.
  const int below = m_captionBar->height() + kMargin;
  const int top = below + (height() - below) / 2 - m_messageLine->height() / 2 - 3;
  m_messageLine->move(kMargin, top);
}

void TProgressWindow::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  m_captionBar->resize(width() - 2 * kMargin, m_captionBar->height());
  m_messageLine->resize(width() - 2 * kMargin, m_messageLine->height());
  PlaceMessageLine();
}

bool TProgressWindow::event(QEvent* event) {
  const bool handled = QFrame::event(event);
  if (event->type() == QEvent::CursorChange) {
    m_captionBar->setCursor(cursor());
    m_messageLine->setCursor(cursor());
  }
  return handled;
}

}  // namespace qdx
