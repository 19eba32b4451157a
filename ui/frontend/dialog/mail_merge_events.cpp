#include "ui/frontend/dialog/mail_merge_events.h"

#include "platform/com/com_error.h"
#include "platform/com/runtime.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/leaders_store.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/frontend/dialog/mail_merge_messages.h"
#include "ui/templates/manager/merge_preview.h"

namespace qdx {

using namespace mail_merge_msg;

void FireMailMergeEvent(const TEventSinkProvider& sinks, std::u16string_view name, DISPID id,
                        std::vector<Variant> args) {
  ComPtr<IDispatch> sink = sinks(name);
  if (!sink) return;
  std::vector<DispArg> dispArgs;
  for (Variant& arg : args) dispArgs.push_back(DispArg::of(std::move(arg)));
  DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
}

EventAnswers AskHost(const TEventSinkProvider& sinks, std::u16string_view name, DISPID id,
                     std::vector<Variant> positional, std::vector<NamedValue> values) {
  return ExchangeParams(
      [&sinks, name](DISPID event, std::vector<Variant> args) {
        FireMailMergeEvent(sinks, name, event, std::move(args));
      },
      id, std::move(positional), std::move(values));
}

void RequestLeaders(const TEventSinkProvider& sinks, const WideString& userID,
                    TLeadersStore& store) {
  // Made by class id, as the host makes its own, so that the host can read it back.
  ComPtr<IDispatch> leaders =
      createInstance<IDispatch>(guiw::CLSID_MultidimensionalArray, CLSCTX_INPROC_SERVER);
  const EventAnswers answers = AskHost(sinks, u"OnRequestLeaders", guiw::kOnRequestLeaders,
                                       {Variant(userID), Variant(leaders.get())}, WithOutcome({}));
  store.Leaders().Clear();
  if (answers.Succeeded()) {
    ComPtr<guiw::IMultidimensionalArray> table;
    throwIfFailed(leaders->QueryInterface(guiw::IMultidimensionalArray::iid, table.putVoid()));
    LONG rows = 0;
    throwIfFailed(table->get_RowCount(&rows));
    for (LONG r = 0; r < rows; ++r) {
      auto cell = [&](LONG column) {
        Variant value;
        throwIfFailed(table->GetValue(r, column, &value));
        return value.vt == VT_EMPTY || value.vt == VT_NULL ? WideString() : value.toString();
      };
      TLeader& leader = store.Leaders().Add();
      leader.Name = cell(0);
      leader.Title = cell(1);
      leader.ID = cell(2);
    }
    return;
  }
  const Variant& error = answers[u"Error"];
  if (error.vt == VT_EMPTY) return;
  const WideString message = error.vt == VT_NULL ? WideString() : error.toString();
  ShowErrorMessage(message.empty() ? TranslateToWide(kLeadersFailed) : message);
}

void RequestMergePreview(const TEventSinkProvider& sinks, const WideString& templateFile,
                         const WideString& entityID, Variant& mergedFileName, bool& show,
                         WideString& text) {
  const EventAnswers answers = AskHost(sinks, u"OnMergePreview", guiw::kOnMergePreview,
                                       {Variant(templateFile), Variant(entityID), Variant(false)},
                                       WithOutcome({{u"MergedFileName", Variant(u"")}}));
  text = answers.Text(u"Error");
  const Variant& merged = answers[u"MergedFileName"];
  mergedFileName = merged;
  if (merged.vt == VT_EMPTY) {
    ShowErrorMessage(TranslateToWide(kPreviewNoFileName));
    return;
  }
  const WideString fileName = answers.Text(u"MergedFileName");
  if (fileName.empty()) {
    ShowErrorMessage(TranslateToWide(kPreviewEmptyFileName));
    return;
  }
  if (!WideFileExists(fileName)) {
    ShowErrorMessage(TranslateFmtToWide(kPreviewFileNotFound, {fileName}));
    return;
  }
  if (show) ShowMergePreview(fileName);
}

void RequestTemplateSchemaRebuild(const TEventSinkProvider& sinks, Variant& error,
                                  Variant& success) {
  const EventAnswers answers =
      AskHost(sinks, u"OnRequestRebuildSchema", guiw::kOnRequestRebuildSchema, {}, WithOutcome({}));
  error = answers[u"Error"];
  success = answers[u"Success"];
}

void RaiseOnMerge(const TEventSinkProvider& sinks, IDispatch* document) {
  ComPtr<IDispatch> sink = sinks(u"OnMerge");
  if (!sink) return;
  Variant argument(document);
  std::vector<DispArg> args{DispArg::variantRef(&argument)};
  DispatchInvoke(sink.get(), DISPATCH_METHOD, guiw::kOnMerge, args);
}

}  // namespace qdx
