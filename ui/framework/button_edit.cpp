#include "ui/framework/button_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>

static void initGlyphResources() {
  Q_INIT_RESOURCE(glyphs);
}

namespace qdx {
namespace {

constexpr int kButtonWidth = 23;
constexpr int kDropDownWidth = 12;

const char* const kGlyphFiles[] = {"calendar", "clock",   nullptr,   "earth", "elipses",
                                   "email",    "fax",     "lookup",  "open",  "openqdx",
                                   "pencil",   "printer", "qdxlogo", "tools", "wab"};

// The glyph button's layout, glyph bottom: the caption above, the glyph centred under it,
// the two centred together in the button. Qt's own tool-button styles put a caption
// beside or below the icon, never above it.
class TGlyphBottomButton : public QToolButton {
 public:
  using QToolButton::QToolButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    if (option.text.isEmpty() || option.icon.isNull()) {
      painter.drawComplexControl(QStyle::CC_ToolButton, option);
      return;
    }
    QStyleOptionToolButton panel = option;
    panel.text.clear();
    panel.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, panel);
    constexpr int kSpacing = 4;
    const QRect area = rect().adjusted(2, 2, -2, -2);
    const QPixmap glyph =
        option.icon.pixmap(option.iconSize, isEnabled() ? QIcon::Normal : QIcon::Disabled,
                           isDown() || isChecked() ? QIcon::On : QIcon::Off);
    const QSize glyphSize = glyph.deviceIndependentSize().toSize();
    const int textHeight = fontMetrics().height();
    const int top = area.top() + (area.height() - textHeight - kSpacing - glyphSize.height()) / 2;
    const QRect textRect(area.left(), top, area.width(), textHeight);
    const QRect glyphRect(area.left() + (area.width() - glyphSize.width()) / 2,
                          textRect.bottom() + 1 + kSpacing, glyphSize.width(), glyphSize.height());
    style()->drawItemText(&painter, textRect, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
                          isEnabled(), option.text, QPalette::ButtonText);
    painter.drawPixmap(glyphRect, glyph);
  }
};

}  // namespace

QString GlyphResource(TGlyphType type) {
  if (type < gtCalendar || type > gtWab || !kGlyphFiles[type]) return {};
  return QStringLiteral(":/glyphs/%1.xpm").arg(QLatin1String(kGlyphFiles[type]));
}

TButtonEdit::TButtonEdit(QWidget* owner)
    : QLineEdit(owner),
      m_button(new TGlyphBottomButton(this)),
      m_dropDownButton(new QToolButton(this)) {
  initGlyphResources();
  resize(150, 21);
  m_dropDownButton->setIcon(QPixmap(QStringLiteral(":/glyphs/smalldownarrow.xpm")));
  m_dropDownButton->setFixedWidth(0);
  m_dropDownButton->setVisible(false);
  m_dropDownButton->setCursor(Qt::ArrowCursor);
  m_dropDownButton->setFocusPolicy(Qt::NoFocus);
  connect(m_dropDownButton, &QToolButton::clicked, this, [this] { DropDownClick(); });
  m_button->setFixedWidth(kButtonWidth);
  m_button->setCursor(Qt::ArrowCursor);
  m_button->setFocusPolicy(Qt::NoFocus);
  m_button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);  // shows caption and glyph
  m_button->installEventFilter(this);
  connect(m_button, &QToolButton::clicked, this, [this] {
    if (OnButtonClick) OnButtonClick(this);
  });
  // The buttons are named after the edit ("EditTemplateButton"), so that scripts and
  // tests find them as they find every other control.
  connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
    m_button->setObjectName(name + QStringLiteral("Button"));
    m_dropDownButton->setObjectName(name + QStringLiteral("DropDownButton"));
  });
  TakeNormalLook();
  m_normalFontStyle = font();
  UpdateEditRect();
}

QString TButtonEdit::ButtonCaption() const {
  return m_button->text();
}

void TButtonEdit::SetButtonCaption(const QString& caption) {
  if (caption != m_button->text()) m_button->setText(caption);
}

void TButtonEdit::SetButtonGlyph(const QPixmap& glyph) {
  m_button->setIcon(glyph);
  m_glyphType = gtCustom;
}

void TButtonEdit::SetButtonGlyphType(TGlyphType type) {
  if (type == m_glyphType) return;
  m_glyphType = type;
  if (type == gtCustom) return;
  // A picture missing from the resources leaves the button without a glyph.
  m_button->setIcon(QPixmap(GlyphResource(type)));
}

int TButtonEdit::ButtonWidth() const {
  return m_button->width();
}

void TButtonEdit::SetButtonWidth(int width) {
  m_button->setFixedWidth(width);
  UpdateEditRect();
}

void TButtonEdit::SetShowDropDownButton(bool show) {
  m_showDropDown = show;
  m_dropDownButton->setVisible(show);
  m_dropDownButton->setFixedWidth(show ? kDropDownWidth : 0);
  UpdateEditRect();
}

void TButtonEdit::UpdateEditRect() {
  int right = m_button->width();
  if (m_showDropDown) right += m_dropDownButton->width();
  setTextMargins(0, 0, right, 0);
  ArrangeButtons();
}

void TButtonEdit::ArrangeButtons() {
  const QRect area = contentsRect();
  m_button->setGeometry(area.right() + 1 - m_button->width(), area.top(), m_button->width(),
                        area.height());
  m_dropDownButton->setGeometry(m_button->x() - m_dropDownButton->width(), area.top(),
                                m_dropDownButton->width(), area.height());
}

void TButtonEdit::DropDownClick() {
  if (m_dropDownMenu) {
    const QPoint at = m_dropDownButton->mapToGlobal(QPoint(0, m_dropDownButton->height()));
    m_dropDownMenu->popup(at);
  }
  m_dropDownButton->setDown(false);
}

void TButtonEdit::TakeNormalLook() {
  m_normalFontColor = palette().color(QPalette::Text);
  m_normalCursor = cursor();
}

void TButtonEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F2 && OnButtonClick) {
    event->accept();
    OnButtonClick(this);
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void TButtonEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton && m_rmbSelect)
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
  QLineEdit::mousePressEvent(event);
}

void TButtonEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  if (m_editMode == emHyperlink && event->button() == Qt::LeftButton) {
    event->accept();  // a link is followed by its click, not selected by a double-click
    return;
  }
  QLineEdit::mouseDoubleClickEvent(event);
}

void TButtonEdit::enterEvent(QEnterEvent* event) {
  QLineEdit::enterEvent(event);
  if (m_editMode != emHyperlink) return;
  m_hovering = true;
  QFont hot = font();
  if (m_underlineHot) hot.setUnderline(true);
  setFont(hot);
  QPalette colors = palette();
  colors.setColor(QPalette::Text, m_hoverColor);
  setPalette(colors);
  setCursor(Qt::PointingHandCursor);
}

void TButtonEdit::leaveEvent(QEvent* event) {
  QLineEdit::leaveEvent(event);
  if (m_editMode != emHyperlink) return;
  QPalette colors = palette();
  colors.setColor(QPalette::Text, m_normalFontColor);
  setPalette(colors);
  QFont normal = font();
  normal.setBold(m_normalFontStyle.bold());
  normal.setItalic(m_normalFontStyle.italic());
  normal.setUnderline(m_normalFontStyle.underline());
  normal.setStrikeOut(m_normalFontStyle.strikeOut());
  setFont(normal);
  setCursor(m_normalCursor);
  m_hovering = false;
}

void TButtonEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  UpdateEditRect();
}

void TButtonEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  // Font and cursor changes outside hyperlink hovering become the normal look.
  if ((event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) &&
      !m_hovering)
    TakeNormalLook();
}

bool TButtonEdit::event(QEvent* event) {
  const bool handled = QLineEdit::event(event);
  // A cursor set outside hyperlink hovering is the one the mouse gets back on leaving.
  if (event->type() == QEvent::CursorChange && !m_hovering) m_normalCursor = cursor();
  return handled;
}

bool TButtonEdit::eventFilter(QObject* watched, QEvent* event) {
  // While the glyph button is held both buttons look pressed.
  if (watched == m_button) {
    if (event->type() == QEvent::MouseButtonPress) m_dropDownButton->setDown(true);
    if (event->type() == QEvent::MouseButtonRelease) m_dropDownButton->setDown(false);
  }
  return QLineEdit::eventFilter(watched, event);
}

}  // namespace qdx
