#include "host/client/gui_merged_docs.h"

#include <stdexcept>

#include "host/client/scoped_window.h"
#include "platform/com/com_error.h"
#include "platform/com/connection.h"
#include "platform/com/runtime.h"
#include "shared/params_util.h"
#include "typelibs/qdxmmenginew.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::host {
namespace {

// The value a by-reference argument points at; any other argument as it is.
Variant dereferenced(const Variant& arg) {
  if (arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal) return Variant(*arg.pvarVal);
  return arg;
}

// The engine's merge mode as the library names the kind of document.
Variant outputTypeOf(const Variant& mode) {
  switch (mode.toInt32()) {
    case enginew::mmEmail:
      return Variant(static_cast<int>(guiw::cEMail));
    case enginew::mmFax:
      return Variant(static_cast<int>(guiw::cFAX));
    default:
      return Variant(static_cast<int>(guiw::cLetter));
  }
}

// A library window object signed in as the host signed the dialog in.
LateBound signedIn(const char16_t* progId, const EngineLogin& login) {
  const LateBound window(createInstanceByName(progId).query<IDispatch>());
  window.call(u"CreateWindow");
  signIn(window, login);
  if (!login.libraryPath.empty()) window.put(u"LibraryPath", Variant(login.libraryPath));
  if (!login.attachmentPath.empty()) window.put(u"AttachmentPath", Variant(login.attachmentPath));
  return window;
}

BagAnswers editMergedDocuments(const EngineLogin& login, const DispatchEvent& event) {
  if (event.args.size() < 4) throw std::runtime_error("OnRequestEditAfter without its arguments");
  const Variant infos = dereferenced(event.args[0]);
  if (infos.vt != VT_DISPATCH || !infos.pdispVal)
    throw std::runtime_error("OnRequestEditAfter without edit infos");
  const LateBound window = signedIn(guiw::kEditMergedDocsProgId, login);
  const ScopedWindow destroyAtEnd(window);
  window.put(u"OutputType", outputTypeOf(event.args[1]));
  window.put(u"OutputTo", event.args[2]);
  window.put(u"OleVariantEditInfos", infos);
  // The documents are edited in place through the edit infos; only the verdict goes
  // back. A cancel is a handled request too: without "Success" the engine would report
  // a failed edit instead of canceling the merge.
  const bool done = window.call(u"ShowModal").toInt32() == guiw::resOk;
  return {{u"Success", Variant(true)}, {u"Canceled", Variant(!done)}};
}

BagAnswers editOneDocument(const EngineLogin& login, const DispatchEvent& event) {
  if (event.args.size() < 5 || event.args.back().vt != VT_DISPATCH)
    throw std::runtime_error("OnRequestEditDocument without its arguments");
  const LateBound editor = signedIn(guiw::kTemplateEditorProgId, login);
  const ScopedWindow destroyAtEnd(editor);
  const Variant& bag = event.args.back();
  editor.call(u"EditDocumentByEditInfo",
              {event.args[0], event.args[2], outputTypeOf(event.args[1]), bag});
  // The editor wrote its outcome into the bag; it is handed on as it stands.
  const ComPtr<enginew::IParams> params = uParamsUtil::ParamsFromVariant(bag);
  return {{u"Success", uParamsUtil::GetParamValue(params.get(), u"Success")},
          {u"Error", uParamsUtil::GetParamValue(params.get(), u"Error")}};
}

}  // namespace

EngineOnLogin::EngineOnLogin(const EngineLogin& login,
                             std::function<HRESULT(const DispatchEvent&)> onEvent)
    : m_engine(createInstanceByName(enginew::kMailMergeEngineProgId).query<IDispatch>()) {
  m_engine.put(u"ConnectionString", Variant(login.connection));
  m_engine.put(u"TransportType", Variant(login.transportType));
  if (!login.cookieName.empty())
    m_engine.call(u"AddCookie", {Variant(login.cookieName), Variant(login.cookieValue)});
  m_engine.put(u"UserID", Variant(login.user));
  m_sink = makeObject<EventSink>(enginew::DIID_IMailMergeEngineEvents, std::move(onEvent));
  m_events = EventConnection(m_engine.dispatch(), enginew::DIID_IMailMergeEngineEvents,
                             static_cast<IDispatch*>(m_sink.get()));
}

void AnswerMergePreview(const EngineLogin& login, const DispatchEvent& event,
                        std::function<HRESULT(const DispatchEvent&)> onEngineEvent) {
  if (event.args.size() < 4 || event.args.back().vt != VT_DISPATCH)
    throw std::runtime_error("OnMergePreview without its arguments");
  const EngineOnLogin engine(login, std::move(onEngineEvent));
  // The engine fills the dialog's own bag; its answer says no more than that bag.
  engine.engine().call(u"MergePreview", {dereferenced(event.args[0]), dereferenced(event.args[1]),
                                         event.args.back()});
}

std::optional<BagAnswers> answerEditRequest(const EngineLogin& login, const DispatchEvent& event) {
  if (event.id == enginew::kOnRequestEditAfter) return editMergedDocuments(login, event);
  if (event.id == enginew::kOnRequestEditDocument) return editOneDocument(login, event);
  return std::nullopt;
}

}  // namespace qdx::host
