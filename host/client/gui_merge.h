// The library windows of qdxhost merge --gui: the engine's progress events drive one
// ProgressDlg, its address-type question is answered from SelectAddressType and its
// printer question from SelectPrinter. The engine's thread, which is the main thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/client/gui_questions.h"
#include "host/client/gui_session.h"
#include "platform/com/connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"

namespace qdx::host {

class GuiMergeWindows {
 public:
  GuiMergeWindows(GuiSession& session, std::u16string connection, std::u16string user);
  ~GuiMergeWindows();
  GuiMergeWindows(const GuiMergeWindows&) = delete;
  GuiMergeWindows& operator=(const GuiMergeWindows&) = delete;

  // The answer of an event the windows handle (an empty list for one without a bag);
  // nothing for any other event.
  std::optional<BagAnswers> answer(const DispatchEvent& event);

 private:
  void showProgress(const std::vector<Variant>& args);

  GuiSession& m_session;
  std::u16string m_connection;
  std::u16string m_user;
  std::optional<LateBound> m_progress;
  ComPtr<EventSink> m_progressSink;
  ComPtr<IConnectionPoint> m_progressPoint;
  DWORD m_progressCookie = 0;
};

}  // namespace qdx::host
