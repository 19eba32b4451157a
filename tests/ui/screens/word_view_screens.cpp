// The Word stand-in's document window in print layout: the sample database's
// contact letter and the Word stand-in's test template (a table, a picture).
#include <QString>
#include <filesystem>
#include <fstream>
#include <functional>

#include "host/crmdb/sample_templates.h"
#include "platform/word/engine/document.h"
#include "platform/word/view/word_document_view.h"
#include "tests/platform/word/word_fixture.h"

bool shootWordViews(const std::filesystem::path& scratch,
                    const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  std::filesystem::path letter = scratch / "Contact Letter.dot";
  for (const crmdb::SampleTemplate& t : crmdb::sampleTemplates())
    if (t.name == "Contact Letter") std::ofstream(letter, std::ios::binary) << t.bytes;
  const std::filesystem::path fixture = word::test::writeWordTemplate(scratch);
  bool ok = true;
  for (const auto& [file, name] : {std::pair{letter, "WordDocumentView_letter"},
                                   std::pair{fixture, "WordDocumentView_template"}}) {
    word::view::WordDocumentView view(word::WordDocument::open(file), nullptr);
    view.setWindowTitle(QString::fromStdString(file.filename().string()));
    view.resize(900, 700);
    view.move(20, 20);
    ok &= shoot(view, QString::fromLatin1(name));
  }
  return ok;
}
