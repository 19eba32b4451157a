// libqdxwordview.so: the Word stand-in's document view (view_library.h).
#include "platform/word/view/view_library.h"
#include "platform/word/view/word_document_view.h"

extern "C" __attribute__((visibility("default"))) QWidget* QdxCreateWordView(
    const qdx::word::WordViewSpec* spec, QWidget* parent) {
  auto* view = new qdx::word::view::WordDocumentView(spec->document, parent);
  view->setBrowseTarget(spec->browseTarget);
  view->setScreenUpdating(spec->screenUpdating);
  return view;
}
