#include "host/client/gui_merge.h"

#include <cstdio>
#include <filesystem>

#include "host/client/crm_queries.h"
#include "host/client/engine_answers.h"
#include "host/client/host_command.h"
#include "host/client/placed_files.h"
#include "host/client/sample_groups.h"
#include "host/crmdb/sample_groups.h"
#include "platform/ado/connection.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/runtime.h"
#include "platform/win/qt_window.h"
#include "platform/win/window.h"
#include "shared/params_util.h"
#include "typelibs/qdxmmenginew.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::host {
namespace {

LateBound create(const char16_t* progId) {
  return LateBound(createInstanceByName(progId).query<IDispatch>());
}

std::u16string textOf(const Variant& value) {
  return value.vt == VT_EMPTY || value.vt == VT_NULL ? std::u16string() : value.toString();
}

}  // namespace

bool RunDialogMerge(GuiSession& session, const Variant& document, const EngineLogin& login) {
  // Where the files go is read before the engine closes the document.
  const LateBound info(LateBound(document).get(u"MailMergeInformation"));
  const int outputTo = info.get(u"OutputTo").toInt32();
  const std::u16string folder = textOf(info.get(u"FileDirectory"));

  GuiMergeWindows windows(session, login);
  const EngineOnLogin signedIn(
      login, [&windows](const DispatchEvent& e) { return AnswerEngineEvent(e, false, &windows); });
  const LateBound& engine = signedIn.engine();
  // The letters this job places, not those of other jobs in the same folder.
  PlacedFiles placed;
  const bool ok = engine.call(u"Merge", {document}).toBool();

  const LateBound errors(engine.get(u"Errors"));
  const LONG count = errors.get(u"Count").toInt32();
  for (LONG i = 0; i < count; ++i) {
    const LateBound error(errors.call(u"GetItem", {Variant(static_cast<int>(i))}));
    // The message names recipients, whose names may hold anything.
    std::fprintf(stderr, "merge error: %s\n", printable(textOf(error.get(u"Message"))).c_str());
  }
  if (!ok) {
    std::printf("merge failed\n");
    return false;
  }
  if (outputTo == 1) {
    std::printf("merged documents in %s:\n", printable(folder).c_str());
    const bool whole = placed.forEachName(
        [](const std::string& name) { std::printf("  %s\n", printable(name).c_str()); });
    if (!whole) std::printf("  (not every letter could be listed)\n");
  } else {
    static const char* const kWhere[] = {"sent to the printer", "", "handed to the e-mail system",
                                         "handed to the fax provider"};
    std::printf("merged documents %s\n", outputTo >= 0 && outputTo < 4 ? kWhere[outputTo] : "");
  }
  return true;
}

void RunDialogPreview(GuiSession& session, const DispatchEvent& event, const EngineLogin& login) {
  GuiMergeWindows windows(session, login);
  AnswerMergePreview(login, event, [&windows](const DispatchEvent& e) {
    return AnswerEngineEvent(e, false, &windows);
  });
  const Variant merged = uParamsUtil::GetParamValue(
      uParamsUtil::ParamsFromVariant(event.args.back()).get(), u"MergedFileName");
  std::printf("preview: %s\n", printable(textOf(merged)).c_str());
}

GuiMergeWindows::GuiMergeWindows(GuiSession& session, EngineLogin login)
    : m_session(session), m_login(std::move(login)) {}

std::optional<BagAnswers> GuiMergeWindows::answer(const DispatchEvent& event) {
  switch (event.id) {
    case enginew::kOnShowProgress:
      showProgress(event.args);
      return BagAnswers{};
    case enginew::kOnHideProgress:
      if (m_progress) m_progress->call(u"Hide");
      return BagAnswers{};
    case enginew::kOnRequestGroupInfoEx:
      return groupInfo(event.args);
    default:
      if (std::optional<BagAnswers> edited = answerEditRequest(m_login, event)) return edited;
      return answerQuestion(event, m_login);
  }
}

BagAnswers GuiMergeWindows::groupInfo(const std::vector<Variant>& args) {
  if (args.empty()) throw std::runtime_error("OnRequestGroupInfoEx without its group id");
  const bool aliases = args.size() < 2 || args[1].toBool();
  if (m_login.database.empty())
    return GroupInfoAnswers(
        *serverQueries(m_login.connection, m_login.cookieName, m_login.cookieValue),
        args[0].toString(), aliases);
  auto db = ado::Connection::create();
  db->Open(m_login.database);
  return GroupInfoAnswers(*db, args[0].toString(), aliases);
}

void GuiMergeWindows::showProgress(const std::vector<Variant>& args) {
  if (args.size() < 9) throw std::runtime_error("OnShowProgress without its arguments");
  const bool first = !m_progress;
  if (first) {
    m_progress.emplace(create(guiw::kProgressDlgProgId));
    // The user's Cancel is reported here; the engine itself hears of it by message.
    m_progressSink =
        makeObject<EventSink>(guiw::DIID_IProgressDlgEvents, [](const DispatchEvent& e) {
          if (e.id == guiw::kOnCancel) std::printf("progress: Cancel pressed\n");
          return S_OK;
        });
    m_progressEvents = EventConnection(m_progress->dispatch(), guiw::DIID_IProgressDlgEvents,
                                       static_cast<IDispatch*>(m_progressSink.get()));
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
