// WordDocumentView: the Word stand-in's window onto one document. It shows the
// document's main story through a mirror (see mirror.h) as pages of the last
// section's size (print layout) or as flowing text, and follows the document's
// window settings (view type, page fit, rulers, scroll position), writing the
// scroll position back. The user's edits are edits of the story at the
// document's Selection, so that what the view does not show it never changes:
// a field goes whole or not at all, and an edit stays inside one table cell.
// One thread (the GUI thread).
#pragma once

#include <QAbstractScrollArea>
#include <QPixmap>
#include <QTextDocument>
#include <functional>
#include <memory>
#include <vector>

#include "platform/word/view/chip_object.h"
#include "platform/word/view/mirror.h"

namespace qdx::word {
class WordDocument;
enum class DocumentChange;
}  // namespace qdx::word

namespace qdx::word::view {

class WordDocumentView : public QAbstractScrollArea {
 public:
  WordDocumentView(std::shared_ptr<WordDocument> doc, QWidget* parent);
  ~WordDocumentView() override;

  WordDocument& document() { return *m_doc; }
  // The mirror and its text document, brought up to date with the story.
  const Mirror& mirror();
  QTextDocument& textDocument();
  int pageCount();
  // Document pixels to screen pixels: 1, or what fits the page width (page fit 2).
  double zoom();
  bool showsPages() const;
  QWidget* ruler() const { return m_ruler; }
  // What the application's browser steps through (Word's Browser.Target); with 6,
  // fields, Ctrl+PageDown and Ctrl+PageUp go from field to field.
  void setBrowseTarget(std::function<int()> target) { m_browseTarget = std::move(target); }
  // Whether the application updates the screen (Word's ScreenUpdating): while it does
  // not, the view keeps showing what it showed when it was turned off.
  void setScreenUpdating(std::function<bool()> updating) { m_screenUpdating = std::move(updating); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // Editing.
  struct UndoStep;
  template <typename Edit>
  void recorded(std::size_t start, std::size_t end, Edit&& edit);
  void undo(bool redo);
  bool editable();
  bool oneContainer(std::size_t start, std::size_t end);
  void replace(std::size_t start, std::size_t end, std::u16string_view text);
  void eraseBack(bool forward);
  void toggleFont(int toggle);
  void align(int alignment);
  void copy(bool cut);
  void moveCaret(std::size_t caret, bool extend);
  void moveVisually(int operation, bool extend);
  void browseField(bool forward);
  std::size_t caret();
  std::size_t selectionStart();
  std::size_t selectionEnd();
  // Geometry.
  QPointF toDocument(QPointF viewportPoint);
  void ensureCaretVisible();

  void documentChanged(DocumentChange change);
  void refresh();
  void applyLayout();
  void updateScrollBars();
  void storeScrollPosition();
  QSizeF contentSize();

  std::shared_ptr<WordDocument> m_doc;
  int m_listener = 0;
  QTextDocument m_text;
  ChipObject m_chips;
  Mirror m_mirror;
  bool m_stale = true;
  int m_laidOutAs = 0;                    // the view type the mirror's pages are set for
  bool m_applying = false;                // scroll bars being set from the settings
  std::size_t m_anchor = 0, m_caret = 0;  // the selection's ends as the user made it
  // The view's own edits, undone and redone by putting back the XML they replaced;
  // an edit from elsewhere ends the history.
  std::vector<std::unique_ptr<UndoStep>> m_undo, m_redo;
  bool m_ownEdit = false;
  std::function<int()> m_browseTarget;
  std::function<bool()> m_screenUpdating;
  QPixmap m_heldFrame;  // what the viewport showed when screen updating went off
  QWidget* m_ruler = nullptr;
};

}  // namespace qdx::word::view
