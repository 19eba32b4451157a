#include "platform/word/view/chip_object.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>

#include "platform/word/view/mirror.h"

namespace qdx::word::view {

namespace {
constexpr double kPadding = 2;
}

QSizeF ChipObject::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
  const QTextCharFormat chars = format.toCharFormat();
  const QFontMetricsF metrics(chars.font());
  const QString text = format.property(kChipTextProperty).toString();
  return QSizeF(metrics.horizontalAdvance(text) + 2 * kPadding, metrics.height());
}

void ChipObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                            const QTextFormat& format) {
  const QTextCharFormat chars = format.toCharFormat();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QColor(0xa8, 0xb4, 0xc8));
  painter->setBrush(QColor(0xe3, 0xe9, 0xf2));
  painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  painter->setFont(chars.font());
  painter->setPen(chars.foreground().color());
  painter->drawText(rect.adjusted(kPadding, 0, -kPadding, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    format.property(kChipTextProperty).toString());
  painter->restore();
}

}  // namespace qdx::word::view
