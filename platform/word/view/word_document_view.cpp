#include "platform/word/view/word_document_view.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextFrame>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/word/engine/content.h"
#include "platform/word/engine/document.h"
#include "platform/word/engine/story.h"
#include "platform/word/engine/xml_util.h"

namespace qdx::word::view {

namespace {

constexpr int kGap = 16;           // around and between pages
constexpr double kFlowMargin = 8;  // around flowing text
constexpr int kRulerHeight = 20;
constexpr int kBrowseField = 6;  // wdBrowseField
const QColor kDesk(0x9a, 0xa0, 0xa8);

// A plain ruler over the text: inch marks at the page's scale.
class Ruler : public QWidget {
 public:
  explicit Ruler(WordDocumentView* view) : QWidget(view), m_view(view) {
    setObjectName(QStringLiteral("Ruler"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xf2, 0xf2, 0xf2));
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawLine(0, height() - 1, width(), height() - 1);
    const double zoom = m_view->zoom();
    const double origin = kGap - m_view->horizontalScrollBar()->value();
    const double inch = 96 * zoom;
    for (int i = 0; origin + i * inch / 8 < width(); ++i) {
      const double x = origin + i * inch / 8;
      const int tick = i % 8 == 0 ? 10 : i % 4 == 0 ? 6 : 3;
      p.drawLine(QPointF(x, height() - 1), QPointF(x, height() - 1 - tick));
      if (i % 8 == 0 && i > 0) p.drawText(QPointF(x + 2, 10), QString::number(i / 8));
    }
  }

 private:
  WordDocumentView* m_view;
};

}  // namespace

WordDocumentView::WordDocumentView(std::shared_ptr<WordDocument> doc, QWidget* parent)
    : QAbstractScrollArea(parent), m_doc(std::move(doc)), m_chips(nullptr) {
  setObjectName(QStringLiteral("WordDocumentView"));
  m_text.setUndoRedoEnabled(false);  // the view's history is of story edits, not of the mirror
  m_text.documentLayout()->registerHandler(kChipObjectType, &m_chips);
  QTextOption option = m_text.defaultTextOption();
  option.setTabStopDistance(48);  // half an inch, the default tab stop
  m_text.setDefaultTextOption(option);
  viewport()->setAutoFillBackground(false);
  viewport()->setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  m_ruler = new Ruler(this);
  m_listener = m_doc->addListener([this](DocumentChange change) { documentChanged(change); });
  applyLayout();
}

// One step of the history: where in the tree the edit happened (a run of sibling
// nodes in the body or in one cell), how many nodes stand there now, and copies
// of the nodes to put back in their place, with the tree state and selection
// that go with them. Undoing swaps the two; so does redoing.
struct WordDocumentView::UndoStep {
  std::vector<std::size_t> path;  // child indices from the body down to the container
  std::size_t first = 0, count = 0;
  std::unique_ptr<pugi::xml_document> other = std::make_unique<pugi::xml_document>();
  std::uint64_t otherState = 0;
  std::size_t otherStart = 0, otherEnd = 0;
};

namespace {

std::size_t indexOf(pugi::xml_node n) {
  std::size_t i = 0;
  for (pugi::xml_node c = n.parent().first_child(); c != n; c = c.next_sibling()) ++i;
  return i;
}

std::size_t childCount(pugi::xml_node parent) {
  std::size_t n = 0;
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) ++n;
  return n;
}

pugi::xml_node nthChild(pugi::xml_node parent, std::size_t index) {
  pugi::xml_node c = parent.first_child();
  while (c && index--) c = c.next_sibling();
  return c;
}

pugi::xml_node nextElement(pugi::xml_node n) {
  n = n.next_sibling();
  while (n && n.type() != pugi::node_element) n = n.next_sibling();
  return n;
}

}  // namespace

template <typename Edit>
void WordDocumentView::recorded(std::size_t start, std::size_t end, Edit&& edit) {
  refresh();
  std::vector<pugi::xml_node> paras = m_doc->story().paragraphsIn(start, end);
  if (end > start) {
    // A last paragraph mark taken brings the next paragraph in.
    const MirrorParagraph* last = m_mirror.paragraphAt(end - 1);
    if (last && last->storyEnd == end - 1 && isElement(nextElement(last->node), "w:p"))
      paras.push_back(nextElement(last->node));
  }
  const std::uint64_t before = m_doc->treeState();
  const std::size_t selectionStart = m_doc->selection()->start;
  const std::size_t selectionEnd = m_doc->selection()->end;
  auto step = std::make_unique<UndoStep>();
  pugi::xml_node body = m_doc->mainXml().document_element().child("w:body");
  pugi::xml_node parent;
  std::size_t siblings = 0;
  if (!paras.empty()) {
    parent = paras.front().parent();
    for (pugi::xml_node n = parent; n != body && n; n = n.parent())
      step->path.insert(step->path.begin(), indexOf(n));
    step->first = indexOf(paras.front());
    step->count = indexOf(paras.back()) - step->first + 1;
    pugi::xml_node n = paras.front();
    for (std::size_t i = 0; i < step->count; ++i, n = n.next_sibling()) step->other->append_copy(n);
    siblings = childCount(parent);
  }
  m_ownEdit = true;
  try {
    edit();
  } catch (...) {
    m_ownEdit = false;
    throw;
  }
  m_ownEdit = false;
  if (!parent || m_doc->treeState() == before) return;
  // One paragraph changed in place: only it is laid out again.
  if (paras.size() == 1 && childCount(parent) == siblings && !m_mirror.paragraphs().empty() &&
      m_mirror.layOutAgain(*m_doc, m_text, paras.front()))
    m_stale = false;
  step->count = step->count + childCount(parent) - siblings;
  step->otherState = before;
  step->otherStart = selectionStart;
  step->otherEnd = selectionEnd;
  m_undo.push_back(std::move(step));
  m_redo.clear();
}

void WordDocumentView::undo(bool redo) {
  auto& from = redo ? m_redo : m_undo;
  auto& to = redo ? m_undo : m_redo;
  if (from.empty()) return;
  if (!editable()) return;
  std::unique_ptr<UndoStep> step = std::move(from.back());
  from.pop_back();
  pugi::xml_node parent = m_doc->mainXml().document_element().child("w:body");
  for (std::size_t i : step->path) parent = nthChild(parent, i);
  auto replaced = std::make_unique<pugi::xml_document>();
  pugi::xml_node n = nthChild(parent, step->first);
  for (std::size_t i = 0; i < step->count && n; ++i) {
    pugi::xml_node next = n.next_sibling();
    replaced->append_copy(n);
    parent.remove_child(n);
    n = next;
  }
  std::size_t inserted = 0;
  for (pugi::xml_node c : step->other->children()) {
    n ? parent.insert_copy_before(c, n) : parent.append_copy(c);
    ++inserted;
  }
  const std::uint64_t state = m_doc->treeState();
  const std::size_t start = m_doc->selection()->start, end = m_doc->selection()->end;
  m_ownEdit = true;
  m_doc->changed();
  m_ownEdit = false;
  m_doc->restoreTreeState(step->otherState);
  RangeEnds& selection = *m_doc->selection();
  selection.clearMarks();
  selection.start = std::min(step->otherStart, m_doc->storyLength() - 1);
  selection.end = std::clamp(step->otherEnd, selection.start, m_doc->storyLength() - 1);
  step->other = std::move(replaced);
  step->count = inserted;
  step->otherState = state;
  step->otherStart = start;
  step->otherEnd = end;
  to.push_back(std::move(step));
  ensureCaretVisible();
}

WordDocumentView::~WordDocumentView() {
  m_doc->removeListener(m_listener);
}

void WordDocumentView::documentChanged(DocumentChange change) {
  switch (change) {
    case DocumentChange::Window:
      if (!m_applying) applyLayout();
      return;
    case DocumentChange::Selection:
      caret();  // the user's anchor follows the selection automation made
      ensureCaretVisible();
      return;
    case DocumentChange::Screen:
      // Off, the viewport keeps its last picture; back on, it is drawn afresh.
      m_heldFrame = QPixmap();
      if (m_screenUpdating && !m_screenUpdating()) m_heldFrame = viewport()->grab();
      viewport()->update();
      return;
    case DocumentChange::Text:
      break;
  }
  // The mirror is built again when next needed, not in the middle of an edit; the
  // view's own edits lay out only what they touched.
  m_stale = true;
  viewport()->update();
  if (m_ownEdit) return;
  m_undo.clear();
  m_redo.clear();
  QTimer::singleShot(0, this, [this] { updateScrollBars(); });
}

void WordDocumentView::refresh() {
  if (m_stale) {
    m_stale = false;
    m_mirror = Mirror::build(*m_doc, m_text);
    m_laidOutAs = 0;
  }
  // Setting the page again lays the whole mirror out again: only when it changed.
  if (m_laidOutAs == m_doc->window().viewType) return;
  m_laidOutAs = m_doc->window().viewType;
  const PageSetup& page = m_mirror.page();
  QTextFrameFormat root = m_text.rootFrame()->frameFormat();
  QSizeF size;
  if (showsPages()) {
    size = page.size;
    root.setLeftMargin(page.margins.left());
    root.setRightMargin(page.margins.right());
    root.setTopMargin(page.margins.top());
    root.setBottomMargin(page.margins.bottom());
  } else {
    size = QSizeF(page.size.width() - page.margins.left() - page.margins.right() + 2 * kFlowMargin,
                  -1);
    root.setMargin(kFlowMargin);
  }
  m_text.setPageSize(size);
  m_text.rootFrame()->setFrameFormat(root);
}

const Mirror& WordDocumentView::mirror() {
  refresh();
  return m_mirror;
}

QTextDocument& WordDocumentView::textDocument() {
  refresh();
  return m_text;
}

bool WordDocumentView::showsPages() const {
  return m_doc->window().viewType == 3;
}

int WordDocumentView::pageCount() {
  refresh();
  return showsPages() ? m_text.pageCount() : 1;
}

double WordDocumentView::zoom() {
  refresh();
  if (m_doc->window().pageFit != 2) return 1.0;
  const double width = m_text.pageSize().width();
  const double room = viewport()->width() - 2 * kGap;
  return width > 0 && room > 0 ? room / width : 1.0;
}

QSizeF WordDocumentView::contentSize() {
  refresh();
  const double z = zoom();
  const QSizeF page = m_text.pageSize();
  if (showsPages())
    return QSizeF(page.width() * z + 2 * kGap, pageCount() * (page.height() * z + kGap) + kGap);
  return QSizeF(page.width() * z + 2 * kGap, m_text.size().height() * z + 2 * kGap);
}

// Window settings to the widget: the view type picks the layout, the page fit the
// zoom, the rulers their strip, the percentages the scroll bars.
void WordDocumentView::applyLayout() {
  const WindowSettings& settings = m_doc->window();
  m_ruler->setVisible(settings.displayRulers);
  setViewportMargins(0, settings.displayRulers ? kRulerHeight : 0, 0, 0);
  m_ruler->setGeometry(0, 0, width(), kRulerHeight);
  updateScrollBars();
  m_applying = true;
  auto place = [](QScrollBar* bar, int percent) {
    bar->setValue(
        static_cast<int>(std::lround(bar->maximum() * std::clamp(percent, 0, 100) / 100.0)));
  };
  place(verticalScrollBar(), settings.verticalPercentScrolled);
  place(horizontalScrollBar(), settings.horizontalPercentScrolled);
  m_applying = false;
  viewport()->update();
  m_ruler->update();
}

void WordDocumentView::updateScrollBars() {
  const QSizeF content = contentSize();
  const QSize room = viewport()->size();
  verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(content.height()) - room.height()));
  verticalScrollBar()->setPageStep(room.height());
  verticalScrollBar()->setSingleStep(20);
  horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(content.width()) - room.width()));
  horizontalScrollBar()->setPageStep(room.width());
  horizontalScrollBar()->setSingleStep(20);
}

void WordDocumentView::storeScrollPosition() {
  if (m_applying) return;
  auto percent = [](QScrollBar* bar) {
    return bar->maximum() > 0 ? static_cast<int>(std::lround(100.0 * bar->value() / bar->maximum()))
                              : 0;
  };
  WindowSettings settings = m_doc->window();
  settings.verticalPercentScrolled = percent(verticalScrollBar());
  settings.horizontalPercentScrolled = percent(horizontalScrollBar());
  m_applying = true;
  m_doc->setWindow(settings);
  m_applying = false;
}

void WordDocumentView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  m_ruler->setGeometry(0, 0, width(), kRulerHeight);
  updateScrollBars();
}

void WordDocumentView::scrollContentsBy(int, int) {
  storeScrollPosition();
  viewport()->update();
  m_ruler->update();
}

void WordDocumentView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  if (!m_heldFrame.isNull()) {
    painter.fillRect(event->rect(), kDesk);
    painter.drawPixmap(0, 0, m_heldFrame);
    return;
  }
  refresh();
  painter.fillRect(event->rect(), kDesk);
  const double z = zoom();
  const QSizeF page = m_text.pageSize();
  const QPointF origin(kGap - horizontalScrollBar()->value(), kGap - verticalScrollBar()->value());
  QAbstractTextDocumentLayout* layout = m_text.documentLayout();
  QAbstractTextDocumentLayout::PaintContext context;
  context.cursorPosition = hasFocus() ? m_mirror.toView(caret()) : -1;
  if (selectionEnd() > selectionStart()) {
    QTextCursor selected(&m_text);
    selected.setPosition(m_mirror.toView(selectionStart()));
    selected.setPosition(m_mirror.toView(selectionEnd()), QTextCursor::KeepAnchor);
    QTextCharFormat look;
    look.setBackground(palette().highlight());
    look.setForeground(palette().highlightedText());
    context.selections.append({selected, look});
  }
  if (!showsPages()) {
    const QRectF sheet(origin, QSizeF(page.width() * z, m_text.size().height() * z));
    painter.fillRect(sheet, Qt::white);
    painter.translate(origin);
    painter.scale(z, z);
    context.clip = QRectF(QPointF(0, 0), m_text.size());
    layout->draw(&painter, context);
    return;
  }
  const double pageHeight = page.height() * z;
  for (int i = 0; i < pageCount(); ++i) {
    const QRectF sheet(origin.x(), origin.y() + i * (pageHeight + kGap), page.width() * z,
                       pageHeight);
    if (!sheet.intersects(event->rect())) continue;
    painter.fillRect(sheet.translated(3, 3), QColor(0x60, 0x60, 0x60));
    painter.fillRect(sheet, Qt::white);
    painter.save();
    painter.translate(sheet.topLeft());
    painter.scale(z, z);
    painter.translate(0, -i * page.height());
    context.clip = QRectF(0, i * page.height(), page.width(), page.height());
    painter.setClipRect(context.clip);
    layout->draw(&painter, context);
    painter.restore();
  }
}

QPointF WordDocumentView::toDocument(QPointF at) {
  const double z = zoom();
  const QPointF origin(kGap - horizontalScrollBar()->value(), kGap - verticalScrollBar()->value());
  const QPointF local = at - origin;
  if (!showsPages()) return local / z;
  const double pageHeight = m_text.pageSize().height();
  const int pageIndex = std::clamp(static_cast<int>(local.y() / (pageHeight * z + kGap)), 0,
                                   std::max(0, pageCount() - 1));
  const double y = local.y() - pageIndex * (pageHeight * z + kGap);
  return QPointF(local.x() / z, pageIndex * pageHeight + std::clamp(y / z, 0.0, pageHeight));
}

// ---- the selection ------------------------------------------------------------------

// The document's Selection is the one the user sees; when automation moved it, the
// user's anchor follows.
std::size_t WordDocumentView::caret() {
  const RangeEnds& selection = *m_doc->selection();
  if (std::min(m_anchor, m_caret) != selection.start ||
      std::max(m_anchor, m_caret) != selection.end) {
    m_anchor = selection.start;
    m_caret = selection.end;
  }
  return m_caret;
}

std::size_t WordDocumentView::selectionStart() {
  return m_doc->selection()->start;
}

std::size_t WordDocumentView::selectionEnd() {
  return m_doc->selection()->end;
}

void WordDocumentView::moveCaret(std::size_t to, bool extend) {
  caret();
  to = std::min(to, m_doc->storyLength() - 1);
  m_caret = to;
  if (!extend) m_anchor = to;
  refresh();
  const auto [start, end] =
      m_mirror.coverChips(std::min(m_anchor, m_caret), std::max(m_anchor, m_caret));
  RangeEnds& selection = *m_doc->selection();
  selection.clearMarks();
  selection.start = start;
  selection.end = end;
  if (m_anchor <= m_caret)
    m_anchor = start, m_caret = end;
  else
    m_anchor = end, m_caret = start;
  viewport()->update();
}

// Moves as the mirror's layout does (a chip is one character there), then back to
// the story; the blocks that hold no story (before a table) are passed over.
void WordDocumentView::moveVisually(int operation, bool extend) {
  refresh();
  QTextCursor cursor(&m_text);
  cursor.setPosition(m_mirror.toView(caret()));
  const auto op = static_cast<QTextCursor::MoveOperation>(operation);
  for (int tries = 0; tries < 4; ++tries) {
    if (!cursor.movePosition(op)) return;
    const long story = m_mirror.toStory(cursor.position());
    if (story >= 0) return moveCaret(static_cast<std::size_t>(story), extend);
  }
}

// Selects the next field after the selection, or the one before it.
void WordDocumentView::browseField(bool forward) {
  refresh();
  const std::size_t from = forward ? selectionEnd() : selectionStart();
  std::optional<std::pair<std::size_t, std::size_t>> found;
  for (const MirrorParagraph& p : m_mirror.paragraphs())
    for (const MirrorParagraph::Piece& piece : p.pieces) {
      if (piece.kind != MirrorParagraph::Kind::Chip) continue;
      const std::size_t a = p.storyStart + piece.storyOffset, b = a + piece.storyLength;
      if (forward && a >= from && !found) found = {a, b};
      if (!forward && b <= from && a < from) found = {a, b};
    }
  if (!found) return;
  RangeEnds& selection = *m_doc->selection();
  selection.clearMarks();
  selection.start = m_anchor = found->first;
  selection.end = m_caret = found->second;
  ensureCaretVisible();
}

// ---- editing ------------------------------------------------------------------------

// Documents opened read-only and protected ones (comments, forms, read only) refuse
// edits with a beep.
bool WordDocumentView::editable() {
  const int protection = m_doc->protectionType();
  if (m_doc->readOnly() || (protection >= 1 && protection <= 3)) {
    QApplication::beep();
    return false;
  }
  return true;
}

// An edit stays among the paragraphs of one container: the body, or one table cell.
bool WordDocumentView::oneContainer(std::size_t start, std::size_t end) {
  const std::vector<pugi::xml_node> paras = m_doc->story().paragraphsIn(start, end);
  for (pugi::xml_node p : paras)
    if (p.parent() != paras.front().parent()) return false;
  // A table between two body paragraphs is not the user's to join into one.
  for (std::size_t i = 1; i < paras.size(); ++i)
    if (nextElement(paras[i - 1]) != paras[i]) return false;
  // A last paragraph mark taken joins the paragraph after it, which must be there.
  if (end > start) {
    const MirrorParagraph* last = m_mirror.paragraphAt(end - 1);
    if (last && last->storyEnd == end - 1 && !isElement(nextElement(last->node), "w:p"))
      return false;
  }
  return true;
}

void WordDocumentView::replace(std::size_t start, std::size_t end, std::u16string_view text) {
  if (!editable()) return;
  refresh();
  std::tie(start, end) = m_mirror.coverChips(start, end);
  // Erasing the story's last paragraph mark is not possible; the range stops before it.
  const std::size_t last = m_doc->storyLength() - 1;
  end = std::min(end, last);
  start = std::min(start, end);
  if (!oneContainer(start, end)) {
    QApplication::beep();
    return;
  }
  RangeEnds& selection = *m_doc->selection();
  selection.clearMarks();
  selection.start = start;
  selection.end = end;
  recorded(start, end, [&] { m_doc->setText(selection, text); });
  selection.start = selection.end;
  m_anchor = m_caret = selection.end;
  ensureCaretVisible();
}

void WordDocumentView::eraseBack(bool forward) {
  const std::size_t start = selectionStart(), end = selectionEnd();
  if (end > start) return replace(start, end, u"");
  refresh();
  if (forward) {
    if (start + 1 >= m_doc->storyLength()) return;
    const auto [a, b] = m_mirror.coverChips(start, start + 1);
    return replace(a, b, u"");
  }
  if (start == 0) return;
  const auto [a, b] = m_mirror.coverChips(start - 1, start);
  replace(a, b, u"");
}

// Ctrl+B, I, U: set when any of the selection's text lacks it, else clear; fields keep theirs.
void WordDocumentView::toggleFont(int which) {
  if (!editable()) return;
  refresh();
  const auto toggle = static_cast<FontToggle>(which);
  std::size_t start = selectionStart(), end = selectionEnd();
  bool on = false;
  for (std::size_t pos = start; pos < std::max(end, start + 1) && !on; ++pos) {
    QTextCursor at(&m_text);
    at.setPosition(m_mirror.toView(pos) + 1);
    const QTextCharFormat f = at.charFormat();
    on = toggle == FontToggle::Bold     ? f.fontWeight() < QFont::Bold
         : toggle == FontToggle::Italic ? !f.fontItalic()
                                        : !f.fontUnderline();
  }
  if (end == start) return;  // no text to format; typing takes the run's look
  recorded(start, end, [&] {
    for (const auto& [a, b] : m_mirror.outsideChips(start, end)) {
      auto part = m_doc->newRange(a, b);
      setRangeFont(*m_doc, *part, toggle, on);
    }
  });
  viewport()->update();
}

// Ctrl+L, E, R, J: the alignment of the paragraphs the selection touches.
void WordDocumentView::align(int alignment) {
  if (!editable()) return;
  recorded(selectionStart(), selectionEnd(),
           [&] { setParagraphAlignment(*m_doc, *m_doc->selection(), alignment); });
  viewport()->update();
}

// Plain text out: paragraph marks and line breaks as new lines, fields as their results.
void WordDocumentView::copy(bool cut) {
  const std::size_t start = selectionStart(), end = selectionEnd();
  if (end <= start) return;
  QString text = QString::fromStdU16String(m_doc->story().textOf(start, end));
  text.replace(QChar(u'\r'), QChar(u'\n')).replace(QChar(u'\v'), QChar(u'\n'));
  QApplication::clipboard()->setText(text);
  if (cut) replace(start, end, u"");
}

void WordDocumentView::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool control = event->modifiers() & Qt::ControlModifier;
  if (event == QKeySequence::Undo) return undo(false);
  if (event == QKeySequence::Redo) return undo(true);
  if (event == QKeySequence::Copy) return copy(false);
  if (event == QKeySequence::Cut) return copy(true);
  if (event == QKeySequence::Paste) {
    const std::u16string text = QApplication::clipboard()->text().toStdU16String();
    if (!text.empty()) replace(selectionStart(), selectionEnd(), text);
    return;
  }
  if (control && !event->modifiers().testFlag(Qt::AltModifier)) {
    switch (event->key()) {
      case Qt::Key_B:
        return toggleFont(static_cast<int>(FontToggle::Bold));
      case Qt::Key_I:
        return toggleFont(static_cast<int>(FontToggle::Italic));
      case Qt::Key_U:
        return toggleFont(static_cast<int>(FontToggle::Underline));
      case Qt::Key_L:
        return align(0);
      case Qt::Key_E:
        return align(1);
      case Qt::Key_R:
        return align(2);
      case Qt::Key_J:
        return align(3);
      case Qt::Key_PageDown:
      case Qt::Key_PageUp:
        if (m_browseTarget && m_browseTarget() == kBrowseField)
          return browseField(event->key() == Qt::Key_PageDown);
        break;
      case Qt::Key_Home:
        return moveCaret(0, shift);
      case Qt::Key_End:
        return moveCaret(m_doc->storyLength() - 1, shift);
      default:
        break;
    }
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return replace(selectionStart(), selectionEnd(), shift ? u"\v" : u"\r");
    case Qt::Key_Tab:
      return replace(selectionStart(), selectionEnd(), u"\t");
    case Qt::Key_Backspace:
      return eraseBack(false);
    case Qt::Key_Delete:
      return eraseBack(true);
    case Qt::Key_Left:
      return moveVisually(QTextCursor::Left, shift);
    case Qt::Key_Right:
      return moveVisually(QTextCursor::Right, shift);
    case Qt::Key_Up:
      return moveVisually(QTextCursor::Up, shift);
    case Qt::Key_Down:
      return moveVisually(QTextCursor::Down, shift);
    case Qt::Key_Home:
      return moveVisually(QTextCursor::StartOfLine, shift);
    case Qt::Key_End:
      return moveVisually(QTextCursor::EndOfLine, shift);
    default:
      break;
  }
  const QString text = event->text();
  if (!control && !text.isEmpty() && text.at(0).isPrint())
    return replace(selectionStart(), selectionEnd(), text.toStdU16String());
  QAbstractScrollArea::keyPressEvent(event);
}

void WordDocumentView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  refresh();
  const int at = m_text.documentLayout()->hitTest(toDocument(event->position()), Qt::FuzzyHit);
  const long story = at < 0 ? -1 : m_mirror.toStory(at);
  if (story >= 0)
    moveCaret(static_cast<std::size_t>(story), event->modifiers() & Qt::ShiftModifier);
}

void WordDocumentView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  refresh();
  const int at = m_text.documentLayout()->hitTest(toDocument(event->position()), Qt::FuzzyHit);
  const long story = at < 0 ? -1 : m_mirror.toStory(at);
  if (story >= 0) moveCaret(static_cast<std::size_t>(story), true);
}

void WordDocumentView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void WordDocumentView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void WordDocumentView::ensureCaretVisible() {
  refresh();
  const QTextBlock block = m_text.findBlock(m_mirror.toView(m_caret));
  const QRectF rect = m_text.documentLayout()->blockBoundingRect(block);
  const double z = zoom();
  double y = rect.top() * z;
  if (showsPages() && m_text.pageSize().height() > 0)
    y += std::floor(rect.top() / m_text.pageSize().height()) * kGap;
  QScrollBar* bar = verticalScrollBar();
  updateScrollBars();
  if (y < bar->value())
    bar->setValue(static_cast<int>(y));
  else if (y + rect.height() * z + 2 * kGap > bar->value() + viewport()->height())
    bar->setValue(static_cast<int>(y + rect.height() * z + 2 * kGap - viewport()->height()));
  viewport()->update();
}

}  // namespace qdx::word::view
