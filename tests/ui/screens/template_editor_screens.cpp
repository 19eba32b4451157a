// The template editor over the Word stand-in: the E-mail Editor of the sample letter
// with its sender, subject and two attachments, and the Letter Editor.
#include <QLineEdit>
#include <QString>
#include <filesystem>
#include <fstream>
#include <functional>

#include "host/crmdb/sample_templates.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "tests/common/test_support.h"
#include "ui/templates/editor/template_editor.h"
#include "ui/templates/storage/template_items.h"

bool shootTemplateEditor(const std::filesystem::path& scratch,
                         const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  ComApartment apartment;
  for (const char* library : {"qdxword.so", "QDXFramer.so"})
    if (FAILED(test::registerServerInProcess(test::libDir() / library))) return false;
  const std::filesystem::path letter = scratch / "Editor Letter.dot";
  for (const crmdb::SampleTemplate& t : crmdb::sampleTemplates())
    if (t.name == "Contact Letter") std::ofstream(letter, std::ios::binary) << t.bytes;
  const std::filesystem::path brochure = scratch / "Spring Brochure.pdf";
  std::ofstream(brochure, std::ios::binary) << std::string(182000, 'b');

  bool ok = true;
  {
    TTemplateAttachments attachments;
    TTemplateAttachmentItem& stored = attachments.Add();
    stored.FileName = utf8ToUtf16(brochure.string());
    stored.FileSize = 182000;
    TTemplateAttachmentItem& library = attachments.Add();
    library.AttachmentType_ = atLibraryAttachment;
    library.FileName = u"Product Overview.pdf";
    library.FileSize = 48213;
    TTemplateEditor editor;
    editor.resize(900, 620);
    editor.DocumentFileName = utf8ToUtf16(letter.string());
    editor.Attachments = &attachments;
    editor.OnPreview = [](TTemplateEditor&) {};
    editor.OnMerge = [] {};
    editor.SetOutputType(cEMail);
    editor.SetEmailSystem(2);  // Outlook: the From row may be shown
    editor.findChild<QAction*>(QStringLiteral("mniFrom"))->setChecked(true);
    editor.OpenTemplate();
    editor.findChild<QLineEdit*>(QStringLiteral("edFrom"))
        ->setText(QStringLiteral("Sales Team <sales@example.com>"));
    editor.findChild<QLineEdit*>(QStringLiteral("edSubject"))
        ->setText(QStringLiteral("Our spring offer for you"));
    ok &= shoot(editor, QStringLiteral("TTemplateEditor_Email"));
  }
  {
    TTemplateEditor editor;
    editor.resize(900, 620);
    editor.DocumentFileName = utf8ToUtf16(letter.string());
    editor.OnPreview = [](TTemplateEditor&) {};
    editor.OnMerge = [] {};
    editor.SetOutputType(cLetter);
    editor.OpenTemplate();
    ok &= shoot(editor, QStringLiteral("TTemplateEditor_Letter"));
  }
  return ok;
}
