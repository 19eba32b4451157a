// What a window shows, as text: one line per visible widget that shows something (its
// class, object name, text, checked and enabled state), and the rows of its lists and
// trees with their selection. Written beside each --screenshot picture, so that a
// window can be compared by what it shows, not only by how it looks. GUI thread only.
#pragma once

#include <QString>

class QWidget;

namespace qdx::host {

// The window's visible widgets in the order they were made, each line ending in '\n'.
QString windowText(QWidget& window);

// The file the text of the picture file goes to: its name with ".txt" in place of
// ".png" (or added).
QString windowTextFile(const QString& pictureFile);

}  // namespace qdx::host
