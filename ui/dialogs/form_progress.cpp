#include "ui/dialogs/form_progress.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/base/unicode.h"
#include "platform/win/message.h"
#include "platform/win/qt_window.h"
#include "shared/progress_messages.h"
#include "shared/translator.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/form_builder.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/text.h"

namespace qdx {
namespace {

constexpr char kCaption[] = "Mail Merge Progress";
constexpr char kCancel[] = "Cancel";
constexpr char kUnableToCancel[] = "Unable to cancel Mail Merge.";
constexpr const char* kMessageLabels[] = {"LabelMessage1", "LabelMessage2", "LabelMessage3"};

}  // namespace

TFormProgress::TFormProgress() {
  setObjectName(QStringLiteral("TFormProgress"));
  setWindowTitle(tx(kCaption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  for (int i = 0; i < 3; ++i) {
    m_label[i] = NewLabel(kMessageLabels[i], QString());
    m_label[i]->setVisible(false);
    layout->addWidget(m_label[i]);
  }
  m_progressBarMain = NewNamed<QProgressBar>("ProgressBarMain");
  m_progressBarMain->setRange(0, 100);
  m_progressBarMain->setValue(0);
  m_progressBarMain->setTextVisible(false);
  layout->addWidget(m_progressBarMain);
  m_labelTotal = NewLabel("LabelTotal", QStringLiteral("Total progress:"));
  layout->addWidget(m_labelTotal);
  m_progressBarTotal = NewNamed<QProgressBar>("ProgressBarTotal");
  m_progressBarTotal->setRange(0, 100);
  m_progressBarTotal->setValue(0);
  m_progressBarTotal->setTextVisible(false);
  layout->addWidget(m_progressBarTotal);
  layout->addStretch(1);
  auto* row = new QHBoxLayout;
  m_cancel = NewNamedButton(tx(kCancel), QStringLiteral("BTN_CANCEL"));
  // The default button too, so that Enter cancels as Esc does.
  m_cancel->setDefault(true);
  m_cancel->setAutoDefault(true);
  row->addStretch(1);
  row->addWidget(m_cancel);
  row->addStretch(1);
  layout->addLayout(row);
  resize(387, 153);
  connect(m_cancel, &QPushButton::clicked, this, [this] { BTN_CANCELClick(); });
  m_handle = registerQtWindow(this, kProgressFormClass,
                              [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
                                return WndProc(window, message, wParam, lParam);
                              });
}

TFormProgress::~TFormProgress() = default;

void TFormProgress::SetMessage(int index, const std::u16string& text) {
  if (text == m_message[index]) return;
  m_message[index] = text;
  // Shown as given: a label holds any character, unlike the narrow controls of old.
  m_label[index]->setText(qs(text));
  m_label[index]->setVisible(true);
  m_label[index]->repaint();
}

void TFormProgress::SetProgressMax(int value) {
  if (value == m_progressMax) return;
  m_progressMax = value;
  m_progressBarMain->setMaximum(value);
  m_progressBarMain->repaint();
}

void TFormProgress::SetProgressPosition(int value) {
  if (value == m_progressPosition) return;
  m_progressPosition = value;
  m_progressBarMain->setValue(value);
  m_progressBarMain->repaint();
}

void TFormProgress::SetProgressTotalPosition(int value) {
  if (value == m_progressTotalPosition) return;
  m_progressTotalPosition = value;
  m_progressBarTotal->setValue(value);
  m_progressBarTotal->repaint();
}

void TFormProgress::SetShowProgress(bool value) {
  if (value == m_showProgress) return;
  m_showProgress = value;
  for (QWidget* control :
       {static_cast<QWidget*>(m_progressBarMain), static_cast<QWidget*>(m_progressBarTotal),
        static_cast<QWidget*>(m_labelTotal)}) {
    control->setVisible(value);
    control->repaint();
  }
}

void TFormProgress::SetEnableCancel(bool value) {
  m_enableCancel = value;
  m_cancel->setEnabled(value);
}

void TFormProgress::BTN_CANCELClick() {
  // A sink that pumps messages may let a second press in; one cancel is enough.
  if (m_canceling) return;
  m_canceling = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{m_canceling};

  std::u16string sinkFailure;
  if (m_eventSinkProvider) {
    try {
      ComPtr<IDispatch> sink = m_eventSinkProvider(u"OnCancel");
      std::vector<DispArg> none;
      if (sink) DispatchInvoke(sink.get(), DISPATCH_METHOD, guiw::kOnCancel, none);
    } catch (const std::exception& e) {
      // The job must stop whatever a host sink answers: report after posting.
      sinkFailure = utf8ToUtf16(e.what());
    }
  }
  if (IsWindow(m_progressHandlerWnd))
    PostMessageW(m_progressHandlerWnd, kMsgCancelMerge, 0, 0);
  else
    ShowErrorMessage(TranslateToWide(kUnableToCancel));
  if (!sinkFailure.empty()) ShowErrorMessage(sinkFailure);
}

void TFormProgress::showEvent(QShowEvent* event) {
  TQdxDialog::showEvent(event);
  // Centred on the screen, never off its top or left edge.
  if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    const int left = std::max(0, area.left() + (area.width() - width()) / 2);
    const int top = std::max(0, area.top() + (area.height() - height()) / 2);
    move(left, top);
  }
}

void TFormProgress::closeEvent(QCloseEvent* event) {
  // The title bar's close button and Alt+F4 cancel the job; the engine hides the
  // window once it has stopped.
  event->ignore();
  BTN_CANCELClick();
}

LRESULT TFormProgress::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kMsgShowProgress) {
    ShowProgressMessage();
    return 0;
  }
  if (message == kMsgLongProgress) {
    LongProgressMessage();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void TFormProgress::ShowProgressMessage() {
  setWindowTitle(tx(kCaption));
  m_cancel->setText(tx(kCancel));
  repaint();
  for (QWidget* control : findChildren<QWidget*>()) control->repaint();
  // The engine keeps this thread busy: this is where the window paints and the Cancel
  // button is pressed.
  processMessages();
}

void TFormProgress::LongProgressMessage() {
  const int position = m_progressBarMain->value();
  if (position < 90) SetProgressPosition(position + 5);
  processMessages();
}

}  // namespace qdx
