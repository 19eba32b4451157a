// TFormProgress: the progress window of a running merge job. The engine finds it as
// the top-level window of class "TFormProgress" and talks to it directly: 0x8005 when
// it shows progress, 0x8006 from its long-progress thread (both handled on the form's
// thread); Cancel posts 0x8004 back to the engine's progress-handler window. The
// window is parented to the library-wide owner window. GUI thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/win/window.h"
#include "ui/framework/owner_window.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace qdx {

class TFormProgress : public TQdxDialog {
 public:
  // The dispatch object through which an event reaches every host sink.
  using TEventSinkProvider = std::function<ComPtr<IDispatch>(std::u16string_view eventName)>;

  TFormProgress();
  ~TFormProgress() override;

  const std::u16string& Message1() const { return m_message[0]; }
  const std::u16string& Message2() const { return m_message[1]; }
  const std::u16string& Message3() const { return m_message[2]; }
  void SetMessage1(const std::u16string& text) { SetMessage(0, text); }
  void SetMessage2(const std::u16string& text) { SetMessage(1, text); }
  void SetMessage3(const std::u16string& text) { SetMessage(2, text); }
  int ProgressMax() const { return m_progressMax; }
  void SetProgressMax(int value);
  int ProgressPosition() const { return m_progressPosition; }
  void SetProgressPosition(int value);
  int ProgressTotalPosition() const { return m_progressTotalPosition; }
  void SetProgressTotalPosition(int value);
  bool ShowProgress() const { return m_showProgress; }
  void SetShowProgress(bool value);
  bool EnableCancel() const { return m_enableCancel; }
  // Always applied, also when unchanged.
  void SetEnableCancel(bool value);
  HWND ProgressHandlerWnd() const { return m_progressHandlerWnd; }
  void SetProgressHandlerWnd(HWND window) { m_progressHandlerWnd = window; }
  void SetEventSinkProvider(TEventSinkProvider provider) {
    m_eventSinkProvider = std::move(provider);
  }

  HWND Handle() const { return m_handle; }

  // Cancel, Esc, Enter and the window's close command: OnCancel to the host sinks,
  // then 0x8004 to the engine, whatever the sinks answered.
  void BTN_CANCELClick();
  void reject() override { BTN_CANCELClick(); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void SetMessage(int index, const std::u16string& text);
  LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void ShowProgressMessage();
  void LongProgressMessage();

  QLabel* m_label[3];
  QProgressBar* m_progressBarMain;
  QLabel* m_labelTotal;
  QProgressBar* m_progressBarTotal;
  QPushButton* m_cancel;
  HWND m_handle = nullptr;

  std::u16string m_message[3];
  int m_progressMax = 0;
  int m_progressPosition = 0;
  int m_progressTotalPosition = 0;
  bool m_showProgress = true;
  bool m_enableCancel = true;
  HWND m_progressHandlerWnd = nullptr;
  TEventSinkProvider m_eventSinkProvider;
  bool m_canceling = false;
};

}  // namespace qdx
