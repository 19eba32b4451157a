#include "ui/templates/fields/schema_cache.h"

#include <QApplication>
#include <QCursor>

#include "platform/ado/recordset.h"
#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "platform/win/message.h"
#include "shared/host_request.h"
#include "shared/mail_merge_const.h"
#include "shared/path_mgr.h"
#include "shared/transfer_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/progress_window.h"
#include "ui/framework/text.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/templates/storage/template_store.h"

namespace qdx {
namespace {

namespace msg = schema_cache_msg;

constexpr char16_t kRebuildRequest[] = u"REBUILD_SCHEMA";

bool connected(TSchemaCacheEnv& env) {
  return env.CheckConnection ? env.CheckConnection(*env.Manager) : !env.Manager->bConnectionLost();
}

// Reads the columns of the schema's row on the manager; the open result, or null when
// there is none or the connection is lost.
ado::Recordset* query(TSchemaCacheEnv& env, TSchemaColumns columns) {
  ado::Recordset* rs = TTemplateStore(*env.Manager).OpenSchemaRow(columns);
  return connected(env) ? rs : nullptr;
}

bool hasRow(ado::Recordset* rs) {
  if (!rs) return false;
  rs->MoveFirst();
  return !rs->atEOF();
}

WideString textOf(const Variant& value) {
  return value.vt == VT_EMPTY || value.vt == VT_NULL ? WideString() : value.toString();
}

// The host's answer to the rebuild request: Error, Success.
std::pair<Variant, Variant> askHost(TSchemaCacheEnv& env) {
  if (env.EventSinkProvider) {
    const EventAnswers answers = ExchangeParams(
        [&env](DISPID id, std::vector<Variant> args) {
          ComPtr<IDispatch> sink = env.EventSinkProvider(u"OnRequestRebuildSchema");
          if (!sink) return;
          std::vector<DispArg> dispArgs;
          for (Variant& arg : args) dispArgs.push_back(DispArg::variant(std::move(arg)));
          DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
        },
        kTemplateEditorOnRequestRebuildSchema, {}, WithOutcome({}));
    return {answers[u"Error"], answers[u"Success"]};
  }
  Variant error, success;
  // Without a host to ask, the rebuild fails with the unknown error.
  if (env.OnRequestRebuildSchema) env.OnRequestRebuildSchema(error, success);
  return {error, success};
}

bool succeeded(const Variant& success) {
  if (success.vt == VT_EMPTY || success.vt == VT_NULL) return false;
  try {
    return success.toBool();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

WideString SchemaCacheFileName(WideStringView userID) {
  return WideIncludeTrailingPathDelimiter(GetMailMergeDataPath(userID)) + u"QDDBSchema.xml";
}

void CheckSchemaCache(TSchemaCacheEnv& env) {
  const WideString file = SchemaCacheFileName(env.UserID);
  if (WideFileExists(file)) {
    ado::Recordset* rs = query(env, TSchemaColumns::State);
    if (!connected(env)) return;
    if (!hasRow(rs)) {
      RebuildSchema(env);
      return;
    }
    if (WideCompareText(WideTrim(textOf(rs->field(u"DATACODE").Value())), kRebuildRequest) == 0) {
      RebuildSchema(env);
    } else {
      try {
        const Variant modified = rs->field(u"MODIFYDATE").Value();
        if (modified.vt != VT_EMPTY && modified.vt != VT_NULL &&
            modified.toDate() < GetFileDateTime(file))
          return;
      } catch (const std::exception&) {
        // A date that cannot be read: the file is fetched again.
      }
    }
  }
  ado::Recordset* rs = query(env, TSchemaColumns::All);
  if (!connected(env)) return;
  if (!hasRow(rs)) {
    RebuildSchema(env);
    return;
  }
  SaveBlobFieldToFile(rs->field(u"DATA"), file);
}

bool RebuildSchema(TSchemaCacheEnv& env) {
  TProgressWindow progress(env.Window);
  progress.move(25, 50);
  progress.resize(progress.sizeHint());
  progress.SetCaption(tx(msg::kCaption));
  progress.SetProgressMessage(QString::fromUtf8(msg::kRebuilding));
  if (env.Window) {
    progress.show();
    progress.repaint();
    env.Window->repaint();
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct RestoreCursor {
    ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
  } restore;

  const auto [error, success] = askHost(env);
  if (!succeeded(success)) {
    const WideString text = textOf(error);
    // Both texts are shown as they are, untranslated.
    WideMessageDlg(text.empty() ? ansiToWide(msg::kUnknownError)
                                : WideFormat(ansiToWide(msg::kError),
                                             {text.ends_with(u'.') ? text : text + u"."}),
                   mtError, {mbOK});
    return false;
  }
  TTemplateStore(*env.Manager).ClearSchemaRebuildFlag();
  // A lost connection is the window's to report.
  connected(env);
  return true;
}

}  // namespace qdx
