// Draws a field's chip: the object character the mirror puts in place of a
// field, shown as its result on a shaded, rounded ground, as one unit.
// One thread (the GUI thread).
#pragma once

#include <QObject>
#include <QTextObjectInterface>

namespace qdx::word::view {

class ChipObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)

 public:
  explicit ChipObject(QObject* parent) : QObject(parent) {}
  QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
  void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                  const QTextFormat& format) override;
};

}  // namespace qdx::word::view
