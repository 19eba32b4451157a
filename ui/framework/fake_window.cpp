#include "ui/framework/fake_window.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace qdx {

TFakeWindow::TFakeWindow(QWidget* owner)
    : QFrame(owner), m_captionBar(new QLabel(this)), m_panel(new QLabel(this)) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(2);
  setAutoFillBackground(true);
  m_captionBar->setAutoFillBackground(true);
  QPalette caption = m_captionBar->palette();
  caption.setColor(QPalette::Window, palette().color(QPalette::Highlight));
  caption.setColor(QPalette::WindowText, palette().color(QPalette::HighlightedText));
  m_captionBar->setPalette(caption);
  QFont bold = m_captionBar->font();
  bold.setBold(true);
  m_captionBar->setFont(bold);
  m_captionBar->setContentsMargins(3, 1, 3, 1);
  m_panel->setAlignment(Qt::AlignCenter);
  m_panel->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(0);
  layout->addWidget(m_captionBar);
  layout->addWidget(m_panel, 1);
  resize(300, 100);
  setCursor(Qt::WaitCursor);
  hide();
}

QString TFakeWindow::Caption() const {
  return m_captionBar->text();
}

void TFakeWindow::SetCaption(const QString& caption) {
  m_captionBar->setText(caption);
  setWindowTitle(caption);
}

void TFakeWindow::SetMessageText(const QString& text) {
  m_messageText = text;
  m_panel->setText(text);
}

void TFakeWindow::Center(int pixelsUp) {
  QWidget* owner = parentWidget();
  if (!owner)
    throw EFakeWindowError(
        "The Center method of TFakeWindow failed. TFakeWindow's Owner has not been assigned.");
  // Integer division truncating towards zero, as the owner's size may be odd.
  move(owner->width() / 2 - width() / 2, owner->height() / 2 - height() / 2 - pixelsUp);
  raise();  // above the owner's controls, which it stands in front of while a step runs
}

bool TFakeWindow::event(QEvent* event) {
  const bool handled = QFrame::event(event);
  if (event->type() == QEvent::CursorChange) m_panel->setCursor(cursor());
  return handled;
}

}  // namespace qdx
