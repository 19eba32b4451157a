#include "ui/frontend/dialog/edit_before_schema.h"

#include "platform/ado/recordset.h"
#include "platform/base/case_map.h"
#include "shared/host_request.h"
#include "shared/mail_merge_const.h"
#include "shared/transfer_util.h"
#include "shared/translator.h"
#include "shared/wide_string_util.h"
#include "typelibs/qdxmmguiw.h"
#include "ui/framework/dispatch_call.h"
#include "ui/framework/forms_util.h"
#include "ui/framework/wide_string_ui.h"
#include "ui/frontend/dialog/mail_merge_messages.h"
#include "ui/frontend/dialog/mail_merge_session.h"
#include "ui/frontend/dialog/pages/page_context.h"
#include "ui/templates/fields/schema_cache.h"
#include "ui/templates/storage/template_store.h"

namespace qdx {
namespace {

using namespace mail_merge_msg;

constexpr char16_t kRebuildRequest[] = u"REBUILD_SCHEMA";

bool isEmpty(const Variant& value) {
  return value.vt == VT_EMPTY || value.vt == VT_NULL;
}

bool hasRow(const ado::RecordsetPtr& rs) {
  if (!rs || rs->State() != ado::adStateOpen) return false;
  rs->MoveFirst();
  return !rs->atEOF();
}

}  // namespace

ado::RecordsetPtr TEditBeforeSchema::SchemaRow(TSchemaColumns column) {
  return m_session.RunQuery(TTemplateStore::SchemaRowQuery(column));
}

void TEditBeforeSchema::Prepare() {
  if (!m_session.EventSinkProvider) return;
  const ado::RecordsetPtr rs = SchemaRow(TSchemaColumns::DataCode);
  if (!rs) return;  // the failure has been shown; the host is not bothered on a guess
  if (!hasRow(rs)) {
    RequestSchemaRebuild();
    return;
  }
  const Variant code = rs->field(0L).Value();
  if (!isEmpty(code) && SameText(WideTrim(code.toString()), kRebuildRequest))
    RequestSchemaRebuild();
  else
    RefreshLocalSchema();
}

void TEditBeforeSchema::RefreshLocalSchema() {
  const WideString file = SchemaCacheFileName(m_session.UserID);
  if (WideFileExists(file)) {
    const DATE fileDate = GetFileDateTime(file);
    if (fileDate != 0) {
      const ado::RecordsetPtr rs = SchemaRow(TSchemaColumns::ModifyDate);
      if (!rs) return;
      if (!hasRow(rs)) {
        RequestSchemaRebuild();
        return;
      }
      try {
        const Variant modified = rs->field(0L).Value();
        if (!isEmpty(modified) && fileDate >= modified.toDate()) return;
      } catch (const std::exception&) {
        // A date that cannot be read: the file is fetched again.
      }
    }
  }
  const ado::RecordsetPtr rs = SchemaRow(TSchemaColumns::Data);
  if (!rs) return;
  if (!hasRow(rs)) {
    RequestSchemaRebuild();
    return;
  }
  try {
    if (WideFileExists(file)) WideDeleteFile(file);
    SaveBlobFieldToFile(rs->field(0L), file);
  } catch (const std::exception& E) {
    ShowErrorMessage(TranslateFmtToWide(kSchemaSaveError, {file, ExceptionMessageText(E)}));
  }
}

void TEditBeforeSchema::RequestSchemaRebuild() {
  TWaitScope wait(m_wait, kRebuildingSchema);

  const EventAnswers answers = ExchangeParams(
      [this](DISPID id, std::vector<Variant> args) {
        ComPtr<IDispatch> sink = m_session.EventSinkProvider(u"OnRequestRebuildSchema");
        if (!sink) return;
        std::vector<DispArg> dispArgs;
        for (Variant& arg : args) dispArgs.push_back(DispArg::variant(std::move(arg)));
        DispatchInvoke(sink.get(), DISPATCH_METHOD, id, dispArgs);
      },
      guiw::kOnRequestRebuildSchema, {}, WithOutcome({}));
  if (answers.Succeeded()) return;
  const Variant& error = answers[u"Error"];
  const WideString text = isEmpty(error) ? WideString() : error.toString();
  if (text.empty()) {
    ShowErrorMessage(TranslateToWide(schema_cache_msg::kUnknownError));
    return;
  }
  ShowErrorMessage(
      TranslateFmtToWide(schema_cache_msg::kError, {text.ends_with(u'.') ? text : text + u"."}));
}

}  // namespace qdx
