// How the host answers the editing and preview requests of a merge: the dialog's
// preview request runs the engine's MergePreview on the host's login, the engine's
// request to edit the merged documents shows the library's "Edit Merged Documents"
// window over its edit infos, and its request to edit one document opens that
// document in the library's template editor. Main thread, with the libraries
// registered and a QApplication (or scripted prompts).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/client/engine_login.h"
#include "host/client/gui_questions.h"
#include "platform/com/event_connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/late_bound.h"
#include "platform/com/variant.h"

namespace qdx::host {

// A MailMergeEngine signed in with login whose events go to onEvent while it lives.
class EngineOnLogin {
 public:
  EngineOnLogin(const EngineLogin& login, std::function<HRESULT(const DispatchEvent&)> onEvent);
  EngineOnLogin(const EngineOnLogin&) = delete;
  EngineOnLogin& operator=(const EngineOnLogin&) = delete;

  const LateBound& engine() const { return m_engine; }

 private:
  LateBound m_engine;
  ComPtr<EventSink> m_sink;
  EventConnection m_events;
};

// The dialog's OnMergePreview (template file, entity id, show, bag): the engine's
// MergePreview over the same bag, which it fills with "MergedFileName", "Success" and
// "Error". onEngineEvent answers what the engine asks meanwhile.
void AnswerMergePreview(const EngineLogin& login, const DispatchEvent& event,
                        std::function<HRESULT(const DispatchEvent&)> onEngineEvent);

// The engine's OnRequestEditAfter (edit infos by reference, mode, output, main table,
// bag) answered through "Edit Merged Documents": Done gives "Success", Cancel
// "Canceled"; and its OnRequestEditDocument (edit info by reference, mode, edit type,
// main table, bag) through the template editor, whose outcome the answer carries.
// Nothing for any other event.
std::optional<BagAnswers> answerEditRequest(const EngineLogin& login, const DispatchEvent& event);

}  // namespace qdx::host
