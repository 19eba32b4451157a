// cButtonEdit: TButtonEdit, a one-line wide-text edit with a glyph button at its
// right end and an optional drop-down arrow button with a popup menu; it can also
// behave like a hyperlink. The buttons are child tool buttons inside the edit, whose
// text margins keep the text clear of them; the glyph button draws its glyph below its
// caption. GUI thread only.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QLineEdit>
#include <functional>

class QMenu;
class QToolButton;

namespace qdx {

enum TGlyphType {
  gtCalendar = 0,
  gtClock,
  gtCustom,
  gtEarth,
  gtElipses,
  gtEmail,
  gtFax,
  gtLookup,
  gtOpen,
  gtOpenQDX,
  gtPencil,
  gtPrinter,
  gtQDXLogo,
  gtTools,
  gtWab
};
enum TEditMode { emNormal = 0, emHyperlink = 1 };

class TButtonEdit : public QLineEdit {
 public:
  explicit TButtonEdit(QWidget* owner = nullptr);

  QToolButton* Button() const { return m_button; }
  QToolButton* DropDownButton() const { return m_dropDownButton; }

  QString ButtonCaption() const;
  void SetButtonCaption(const QString& caption);
  // Setting a glyph makes the glyph type gtCustom.
  void SetButtonGlyph(const QPixmap& glyph);
  TGlyphType ButtonGlyphType() const { return m_glyphType; }
  void SetButtonGlyphType(TGlyphType type);
  int ButtonWidth() const;
  void SetButtonWidth(int width);
  QMenu* DropDownMenu() const { return m_dropDownMenu; }
  void SetDropDownMenu(QMenu* menu) { m_dropDownMenu = menu; }
  TEditMode EditMode() const { return m_editMode; }
  void SetEditMode(TEditMode mode) { m_editMode = mode; }
  QColor HyperlinkHoverColor() const { return m_hoverColor; }
  void SetHyperlinkHoverColor(const QColor& color) { m_hoverColor = color; }
  bool RMBSelect() const { return m_rmbSelect; }
  void SetRMBSelect(bool on) { m_rmbSelect = on; }
  bool ShowDropDownButton() const { return m_showDropDown; }
  void SetShowDropDownButton(bool show);
  bool UnderlineHot() const { return m_underlineHot; }
  void SetUnderlineHot(bool on) { m_underlineHot = on; }

  // The click event of the glyph button (also F2 while the edit has focus).
  std::function<void(TButtonEdit*)> OnButtonClick;

  // Pops up the drop-down menu below the arrow button.
  void DropDownClick();
  // The text area stops before the visible buttons.
  void UpdateEditRect();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ArrangeButtons();
  void TakeNormalLook();

  QToolButton* m_button;
  QToolButton* m_dropDownButton;
  QMenu* m_dropDownMenu = nullptr;
  TGlyphType m_glyphType = gtCustom;
  TEditMode m_editMode = emNormal;
  QColor m_hoverColor = Qt::blue;
  bool m_rmbSelect = false;
  bool m_showDropDown = false;
  bool m_underlineHot = true;
  bool m_hovering = false;
  // Restored when the mouse leaves in hyperlink mode.
  QColor m_normalFontColor;
  QCursor m_normalCursor;
  QFont m_normalFontStyle;  // the style at creation only
};

// The resource path of a glyph type's picture; empty for gtCustom.
QString GlyphResource(TGlyphType type);

}  // namespace qdx
