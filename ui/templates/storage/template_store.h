// TTemplateStore: the template rows (PLUGIN rows of type 25) and the schema file's row
// in the CRM database, for every window: reading a row, the lists of the template
// tree, the name and id look-ups, the duplicate test, a new row, its file, its type,
// its properties, its owner and its deletion. Each statement runs on the caller's data
// manager, so that every window keeps its own transport and connection checks. Values
// always bind to "?" markers; the column lists come from fixed texts. A text with a NUL
// character is never written (ETemplateError) and never found. A reader answers
// the manager's open record set, or null when the query did not run (a lost connection,
// which the caller's own check then reports). GUI thread only.
#pragma once

#include <optional>
#include <vector>

#include "platform/base/types.h"
#include "platform/com/variant.h"
#include "ui/dialogs/merge_with_loaders.h"
#include "ui/templates/storage/template_storage.h"

namespace qdx {

class TMMDataMgr;
namespace ado {
class Recordset;
}

// The columns of the schema file's row that one reading needs.
enum class TSchemaColumns : std::uint8_t {
  All,
  State,        // DATACODE and MODIFYDATE
  RebuildFlag,  // PLUGINID and DATACODE: the key comes along so that an update names its row
  DataCode,
  ModifyDate,
  Data,
};

class TTemplateStore {
 public:
  explicit TTemplateStore(TMMDataMgr& manager) : m_manager(manager) {}

  // The schema file's row, for a window that runs its queries through a runner of its
  // own.
  static TLoaderQuery SchemaRowQuery(TSchemaColumns columns);

  // --- One row ---------------------------------------------------------------------
  // Every column of the plug-in row.
  ado::Recordset* OpenRow(WideStringView pluginID);
  // Every column, when the row is a template.
  ado::Recordset* OpenTemplateRow(WideStringView pluginID);
  // Every column of a template made from the base.
  ado::Recordset* OpenDerivedRow(WideStringView basePluginID);
  // PLUGINID, VERSION and DATA: the version read with the file is the one a later
  // save of it must still find.
  ado::Recordset* OpenFile(WideStringView pluginID);
  // The columns a save writes back, DATA among them, key first.
  ado::Recordset* OpenForSave(WideStringView pluginID);
  // The columns the properties dialog changes, key first; DATA when asked for.
  ado::Recordset* OpenProperties(WideStringView pluginID, bool withData);
  ado::Recordset* OpenSchemaRow(TSchemaColumns columns);

  // --- The template tree -------------------------------------------------------------
  // The families templates are stored under.
  ado::Recordset* OpenFamilies();
  // Public templates with their security codes: every one for the administrator,
  // else those the user has rights to.
  ado::Recordset* OpenPublicTemplates(bool admin, WideStringView userID);
  // Private templates: for the administrator those of no security code, else the
  // user's own.
  ado::Recordset* OpenPrivateTemplates(bool admin, WideStringView userID);

  // --- Look-ups ----------------------------------------------------------------------
  // The template's name; none when no row holds the id.
  std::optional<WideString> NameOf(WideStringView pluginID);
  // The id of the plug-in of that family and name as stored, else of the only one that
  // equals them upper-cased; empty when none, or several (of other families or names).
  WideString IdOf(WideStringView family, WideStringView name);
  // The row's TYPE; none when no row holds the id (or it has no type). Raises
  // EDataMgrError when the query did not run, so that nothing is taken for missing.
  std::optional<int> TypeOf(WideStringView pluginID);
  // A plug-in of that type, family, owner and name exists; the TEMPLATE value is
  // compared too unless empty.
  bool Exists(int pluginType, WideStringView family, WideStringView templateType,
              WideStringView userID, WideStringView name);

  // --- Writes -----------------------------------------------------------------------
  // Posts the new row of the record, with DATA when data is given; the author and
  // company are the user's. False when the connection is lost; the insert's refusals
  // raise.
  bool Insert(const TTemplatePlugInData& record, WideStringView author, WideStringView company,
              const Variant* data = nullptr);
  // On the row OpenForSave or OpenRow read: the file (when given) or the TEMPLATE
  // text, with the modify date and the version after `version`. The update writes
  // only while the row still holds `version` (EDataMgrRowChanged otherwise).
  void WriteFile(int version, const Variant& data);
  void WriteTemplateType(int version, WideStringView templateText);
  // On the row OpenProperties read: the changed values (TTemplatePropertyChange
  // flags); the main table with its file when data is given.
  void WriteProperties(const TTemplateProperties& values, unsigned changes, const Variant* data);
  // Hands the row to another owner; false when no row holds the id (or the connection
  // is lost).
  bool SetOwner(WideStringView pluginID, WideStringView owner);
  // The rows removed: 0 when there was none, -1 when not told.
  long Delete(WideStringView pluginID);
  // Clears the schema row's rebuild request; nothing when there is no row.
  void ClearSchemaRebuildFlag();

 private:
  ado::Recordset* open(WideStringView sql, const std::vector<WideString>& values = {});
  ado::Recordset* current() const;

  TMMDataMgr& m_manager;
};

}  // namespace qdx
