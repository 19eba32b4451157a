// The per-user schema cache: the local copy of the CRM schema file ("QDDBSchema.xml")
// that the merge-field dialogs read, brought up to date from the PLUGIN row
// 'XMLSCHEMA' before the template editor opens, and the host's rebuild of that row
// when the database asks for one or the row is missing. GUI thread only.
#pragma once

#include <functional>
#include <string_view>

#include "platform/base/types.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"
#include "ui/framework/data_mgr.h"

class QWidget;

namespace qdx {

// OnRequestRebuildSchema of the template editor's host events.
inline constexpr DISPID kTemplateEditorOnRequestRebuildSchema = 10;

namespace schema_cache_msg {
inline constexpr char kCaption[] = " Template Editor";
inline constexpr char kRebuilding[] = "Rebuilding XML schema. Please wait...";
inline constexpr char kUnknownError[] = "There was an unknown error rebuilding the XML schema.";
inline constexpr char kError[] = "There was an error rebuilding the XML schema. %s";
}  // namespace schema_cache_msg

// What the schema operations need of the template manager window.
struct TSchemaCacheEnv {
  TMMDataMgr* Manager = nullptr;  // the single-row manager
  WideString UserID;              // names the user's data folder
  QWidget* Window = nullptr;      // shows the progress window while the host rebuilds
  // The window's connection check: false when the connection is lost; the operation
  // then stops quietly.
  std::function<bool(TMMDataMgr&)> CheckConnection;
  // The host's event sink for an event (the window's EventSinkProvider); wins when set.
  std::function<ComPtr<IDispatch>(std::u16string_view eventName)> EventSinkProvider;
  // The hosting mail-merge dialog's hook: answers Error and Success, which start empty.
  std::function<void(Variant& error, Variant& success)> OnRequestRebuildSchema;
};

// The local schema file of the user: the data folder followed by "QDDBSchema.xml".
WideString SchemaCacheFileName(WideStringView userID);

// Brings the local schema file up to date, asking the host for a rebuild when the
// database requests one or holds no schema.
void CheckSchemaCache(TSchemaCacheEnv& env);

// Asks the host to rebuild the schema; on success clears the database's request.
// False (after an error box) when the host did not succeed or cannot be asked.
bool RebuildSchema(TSchemaCacheEnv& env);

}  // namespace qdx
