#include "platform/word/view/word_document_view.h"

#include <QAbstractTextDocumentLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextFrame>
#include <algorithm>
#include <cmath>

#include "platform/word/engine/document.h"

namespace qdx::word::view {

namespace {

constexpr int kGap = 16;           // around and between pages
constexpr double kFlowMargin = 8;  // around flowing text
constexpr int kRulerHeight = 20;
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
  m_ruler = new Ruler(this);
  m_listener = m_doc->addListener(
      [this](DocumentChange change) { documentChanged(change == DocumentChange::Text); });
  applyLayout();
}

WordDocumentView::~WordDocumentView() {
  m_doc->removeListener(m_listener);
}

void WordDocumentView::documentChanged(bool text) {
  if (text) m_stale = true;
  if (!m_applying) applyLayout();
}

void WordDocumentView::refresh() {
  if (m_stale) {
    m_stale = false;
    m_mirror = Mirror::build(*m_doc, m_text);
  }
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
  if (m_text.pageSize() != size) m_text.setPageSize(size);
  if (m_text.rootFrame()->frameFormat() != root) m_text.rootFrame()->setFrameFormat(root);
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
  refresh();
  QPainter painter(viewport());
  painter.fillRect(event->rect(), kDesk);
  const double z = zoom();
  const QSizeF page = m_text.pageSize();
  const QPointF origin(kGap - horizontalScrollBar()->value(), kGap - verticalScrollBar()->value());
  QAbstractTextDocumentLayout* layout = m_text.documentLayout();
  if (!showsPages()) {
    const QRectF sheet(origin, QSizeF(page.width() * z, m_text.size().height() * z));
    painter.fillRect(sheet, Qt::white);
    painter.translate(origin);
    painter.scale(z, z);
    QAbstractTextDocumentLayout::PaintContext context;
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
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, i * page.height(), page.width(), page.height());
    painter.setClipRect(context.clip);
    layout->draw(&painter, context);
    painter.restore();
  }
}

}  // namespace qdx::word::view
