#include "ui/templates/manager/merge_preview.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <filesystem>
#include <string>

#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/late_bound.h"
#include "platform/com/ole_error.h"
#include "ui/framework/data_dialog.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/framer_control.h"
#include "ui/framework/show_modal_fix.h"

namespace qdx {
namespace {

constexpr int kClientWidth = 765, kClientHeight = 540;
constexpr int kFileCommands = 8;  // the framer's commands 0 to 7: none is offered here
constexpr int kPrintView = 3;     // wdPrintView
constexpr int kBestFit = 2;       // wdPageFitBestFit

WideString openingError(const std::u16string& fileName) {
  return WideFormat(u"There was an error opening \"%s\". ", {fileName});
}

}  // namespace

TFormMergePreview::TFormMergePreview() {
  setObjectName(QStringLiteral("FormMergePreview"));
  setWindowTitle(QStringLiteral("Document Preview"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_panel = NewNamed<QWidget>("pnlMain", this);
  auto* panelLayout = new QVBoxLayout(m_panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_panel);
  resize(kClientWidth, kClientHeight);
  if (const QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // The preview only shows: no key reaches the document while the window exists.
  qApp->installEventFilter(this);
}

TFormMergePreview::~TFormMergePreview() {
  qApp->removeEventFilter(this);
  if (!m_framer) return;
  try {
    m_framer->CloseDocument();
  } catch (const std::exception&) {
    // Going away: a document the framer could not close goes with its Word.
  }
}

bool TFormMergePreview::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
    if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window() == this)
      return true;
  return TQdxDialog::eventFilter(watched, event);
}

void TFormMergePreview::createFramer() {
  if (m_framer) return;
  auto framer = std::make_unique<TFramerControl>();
  QWidget* widget = framer->Widget(m_panel);
  m_panel->layout()->addWidget(widget);
  m_framer = std::move(framer);
}

void TFormMergePreview::OpenDocument(const std::u16string& fileName) {
  m_fileName = fileName;
  if (fileName.empty()) {
    ShowErrorMessage(u"The file name was not defined.");
    return;
  }
  if (!std::filesystem::exists(utf16ToUtf8(fileName))) {
    ShowErrorMessage(WideFormat(u"The file \"%s\" could not be found.", {fileName}));
    return;
  }
  try {
    createFramer();
    m_framer->SetBorderStyle(0);
    m_framer->SetTitlebar(false);
    for (int command = 0; command < kFileCommands; ++command) m_framer->EnableCommand(command, 0);
    m_framer->OpenDocumentAs(Variant(fileName), Variant(true), Variant(u"Word.Document"));
    const LateBound view(
        LateBound(m_framer->ActiveDocument()).object(u"ActiveWindow").get(u"View"));
    view.put(u"Type", Variant(kPrintView));
    view.object(u"Zoom").put(u"PageFit", Variant(kBestFit));
  } catch (const EOleSysError& E) {
    ShowErrorMessage(openingError(fileName) + ExceptionMessageText(E) + u" (" +
                     utf8ToUtf16(std::to_string(E.ErrorCode())) + u")");
  } catch (const ComError& E) {
    // The late-bound calls' failed HRESULTs are OLE system errors too.
    ShowErrorMessage(openingError(fileName) + E.description() + u" (" +
                     utf8ToUtf16(std::to_string(E.hr())) + u")");
  } catch (const std::exception& E) {
    ShowErrorMessage(openingError(fileName) + ExceptionMessageText(E));
  }
}

void ShowMergePreview(const std::u16string& fileName) {
  TFormMergePreview form;
  form.OpenDocument(fileName);
  ShowModalFix(form);
}

}  // namespace qdx
