// The library of the Word stand-in's window (kWordViewLibrary, beside the platform
// library): the document view with its painting, on Qt Widgets and Qt Gui. The
// automation server loads it the first time a document is shown, so that a job
// that never shows one (a merge to files) never maps Qt's GUI libraries.
// GUI thread only.
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace qdx::word {

class WordDocument;

inline constexpr char kWordViewLibrary[] = "libqdxwordview.so";

// What a new view shows and the application's settings it follows (see
// WordDocumentView's setBrowseTarget and setScreenUpdating).
struct WordViewSpec {
  std::shared_ptr<WordDocument> document;
  std::function<int()> browseTarget;
  std::function<bool()> screenUpdating;
};

// The library's entry point, with C linkage so that it is found by name: a view of
// spec's document as a child of parent, which owns it.
using CreateWordViewFn = QWidget* (*)(const WordViewSpec* spec, QWidget* parent);
inline constexpr char kCreateWordViewEntry[] = "QdxCreateWordView";

}  // namespace qdx::word
