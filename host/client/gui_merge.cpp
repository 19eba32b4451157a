#include "host/client/gui_merge.h"

#include <cstdio>

#include "platform/com/com_error.h"
#include "platform/com/runtime.h"
#include "platform/win/window.h"

namespace qdx::host {
namespace {

// The engine's events that reach the windows.
constexpr DISPID kOnShowProgress = 1;
constexpr DISPID kOnHideProgress = 3;
// The progress window's event interface and its one event.
constexpr IID kProgressDlgEvents = makeGuid("{C5CE3EF9-9E78-497B-AC12-8F2406DD566F}");
constexpr DISPID kOnCancel = 1;

LateBound create(const char16_t* progId) {
  return LateBound(createInstanceByName(progId).query<IDispatch>());
}

}  // namespace

GuiMergeWindows::GuiMergeWindows(GuiSession& session, std::u16string connection,
                                 std::u16string user)
    : m_session(session), m_connection(std::move(connection)), m_user(std::move(user)) {}

GuiMergeWindows::~GuiMergeWindows() {
  if (m_progressPoint) m_progressPoint->Unadvise(m_progressCookie);
}

std::optional<BagAnswers> GuiMergeWindows::answer(const DispatchEvent& event) {
  switch (event.id) {
    case kOnShowProgress:
      showProgress(event.args);
      return BagAnswers{};
    case kOnHideProgress:
      if (m_progress) m_progress->call(u"Hide");
      return BagAnswers{};
    default:
      return answerQuestion(event, m_connection, m_user);
  }
}

void GuiMergeWindows::showProgress(const std::vector<Variant>& args) {
  if (args.size() < 9) throw std::runtime_error("OnShowProgress without its arguments");
  const bool first = !m_progress;
  if (first) {
    m_progress.emplace(create(u"QDXMMGUIW.ProgressDlg"));
    // The user's Cancel is reported here; the engine itself hears of it by message.
    m_progressSink = makeObject<EventSink>(kProgressDlgEvents, [](const DispatchEvent& e) {
      if (e.id == kOnCancel) std::printf("progress: Cancel pressed\n");
      return S_OK;
    });
    ComPtr<IConnectionPointContainer> container;
    throwIfFailed(m_progress->dispatch()->QueryInterface(IConnectionPointContainer::iid,
                                                         container.putVoid()));
    throwIfFailed(container->FindConnectionPoint(kProgressDlgEvents, m_progressPoint.put()));
    throwIfFailed(
        m_progressPoint->Advise(static_cast<IDispatch*>(m_progressSink.get()), &m_progressCookie));
  }
  const LateBound& progress = *m_progress;
  progress.put(u"ProgressHandlerWnd", args[3]);
  progress.put(u"Message1", args[0]);
  progress.put(u"Message2", args[1]);
  progress.put(u"Message3", args[2]);
  progress.put(u"ProgressMax", args[4]);
  progress.put(u"ProgressPosition", args[5]);
  progress.put(u"ProgressTotalPosition", args[6]);
  progress.put(u"EnableCancel", args[7]);
  progress.put(u"ShowProgress", args[8]);
  progress.call(u"Show");
  if (QWidget* form = qtWindowWidget(FindWindowW(u"TFormProgress", nullptr)))
    m_session.pressScripted(*form);
}

}  // namespace qdx::host
