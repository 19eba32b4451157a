// The document framer in a host window with its menu popped up, and the Document
// Preview of the sample database's contact letter, both over the Word stand-in.
#include <QCoreApplication>
#include <QMenu>
#include <QString>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <functional>

#include "host/crmdb/sample_templates.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "platform/win/message.h"
#include "platform/win/qt_window.h"
#include "platform/win/window.h"
#include "tests/common/test_support.h"
#include "ui/framework/framer_control.h"
#include "ui/templates/manager/merge_preview.h"

bool shootFramerWindows(const std::filesystem::path& scratch,
                        const std::function<bool(QWidget&, const QString&)>& shoot) {
  using namespace qdx;
  ComApartment apartment;
  for (const char* library : {"qdxword.so", "QDXFramer.so"})
    if (FAILED(test::registerServerInProcess(test::libDir() / library))) return false;
  const std::filesystem::path letter = scratch / "Contact Letter.dot";
  for (const crmdb::SampleTemplate& t : crmdb::sampleTemplates())
    if (t.name == "Contact Letter") std::ofstream(letter, std::ios::binary) << t.bytes;
  bool ok = true;
  {
    TFormMergePreview preview;
    preview.OpenDocument(utf8ToUtf16(letter.string()));
    ok &= shoot(preview, QStringLiteral("TFormMergePreview"));
  }
  QWidget host;
  host.setWindowTitle(QStringLiteral("Contact Letter"));
  host.resize(760, 560);
  host.move(20, 20);
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  TFramerControl framer;
  layout->addWidget(framer.Widget(&host));
  framer.SetCaption(u"Contact Letter");
  framer.OpenDocument(Variant(utf8ToUtf16(letter.string())));
  host.show();
  PostMessageW(qtWindowHandle(host.findChild<QWidget*>(QStringLiteral("FramerControl"))), 33071, 0,
               0);
  QCoreApplication::processEvents();
  if (auto* menu = host.findChild<QMenu*>(QStringLiteral("FramerMenu")))
    ok &= shoot(*menu, QStringLiteral("FramerMenu"));
  else
    ok = false;
  ok &= shoot(host, QStringLiteral("FramerControl"));
  framer.CloseDocument();
  return ok;
}
