// word_view: a template of many pages (50 by default: paragraphs of text with a
// merge field in each) shown in the Word stand-in's document window on Qt's
// offscreen platform; keys typed into the middle of it, each followed by the
// repaint it causes; prints the time per keystroke.
//
//   word_view --out DIR [--pages N] [--keys K]
#include <QApplication>
#include <QKeyEvent>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common/template_package.h"
#include "platform/word/engine/document.h"
#include "platform/word/engine/word_error.h"
#include "platform/word/view/word_document_view.h"

namespace {

// About twenty paragraphs of two lines each fill a page.
void writeTemplate(const std::filesystem::path& path, int pages) {
  std::string body;
  const std::string text =
      "We thank you for your order and confirm the delivery of the goods listed below to the "
      "address you gave us; should anything be amiss, our service desk answers within a day. ";
  for (int i = 0; i < pages * 22; ++i)
    body += "<w:p><w:r><w:t xml:space=\"preserve\">" + text +
            "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
            "<w:r><w:instrText xml:space=\"preserve\"> MERGEFIELD F" +
            std::to_string(i) +
            " </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
            "<w:r><w:t>\xC2\xAB"
            "F" +
            std::to_string(i) +
            "\xC2\xBB</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
  qdx::bench::writeTemplatePackage(path, body);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path out;
  int pages = 50, keys = 100;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--pages" && i + 1 < argc)
      pages = std::atoi(argv[++i]);
    else if (a == "--keys" && i + 1 < argc)
      keys = std::atoi(argv[++i]);
  }
  if (out.empty() || pages < 1 || keys < 1) {
    std::fprintf(stderr, "usage: word_view --out DIR [--pages N] [--keys K]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  try {
    std::filesystem::create_directories(out);
    writeTemplate(out / "long.dotx", pages);
    auto doc = qdx::word::WordDocument::open(out / "long.dotx");
    qdx::word::view::WordDocumentView view(doc, nullptr);
    view.resize(1000, 800);
    view.show();
    QApplication::processEvents();
    const int shown = view.pageCount();
    // The caret in the middle of the template.
    doc->selection()->start = doc->selection()->end = doc->storyLength() / 2;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < keys; ++k) {
      const QString letter(QChar(u'a' + k % 26));
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A + k % 26, Qt::NoModifier, letter);
      QApplication::sendEvent(&view, &press);
      view.viewport()->repaint();
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count() /
        keys;
    std::printf("word_view: %d pages shown, %d keys typed: %.1f ms per keystroke\n", shown, keys,
                ms);
  } catch (const qdx::com::AutomationError& e) {
    std::fprintf(stderr, "word_view: %s\n", e.what());
    return 1;
  }
  return 0;
}
