#include "engine/data/main_table_steps.h"

#include "engine/data/data_access.h"
#include "engine/data/data_messages.h"
#include "engine/data/recipient_selection.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job_context.h"
#include "platform/ado/ado_query.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "shared/main_table_fields.h"
#include "shared/table_entities.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

constexpr int kErrTemplateNotFound = 532;
constexpr int kErrMainTable = 582;

constexpr char16_t kPluginDataCodeSQL[] = u"SELECT DATACODE FROM PLUGIN WHERE PLUGINID = :PLUGINID";
constexpr char16_t kMainTableFieldsSQL[] =
    u"SELECT A1.MM_MAINTABLEID, A1.ENTITYNAME_PLURAL, A1.ENTITYNAME_SINGULAR, A1.MAINTABLE_NAME, "
    u"A1.MAINTABLE_BINDFIELD, A1.ADDRESSTABLE_NAME, A1.ADDRESSTABLE_BINDFIELD, "
    u"A1.ADDRESSTABLE_SUPPMULTIADDR, A2.MM_MAINTABLE_FIELDID, A2.DATAPATH, A2.FIELDNAME, "
    u"A2.ISPRIMARY, A2.TABLENAME, A2.CONTACT_EQUIVALENT, A3.DATA, A3.DISPLAYNAME, A3.TABLENAME AS "
    u"RELATED_TABLENAME, A3.CANMERGETOGROUP FROM MM_MAINTABLE A1 INNER JOIN MM_MAINTABLE_FIELD A2 "
    u"ON A1.MM_MAINTABLEID = A2.MM_MAINTABLEID LEFT OUTER JOIN MM_MAINTABLE_REL A3 ON "
    u"A1.MM_MAINTABLEID = A3.MM_MAINTABLEID ORDER BY A1.MAINTABLE_NAME, A2.TABLENAME, "
    u"A2.FIELDNAME";
constexpr char16_t kTableEntitiesSQL[] =
    u"SELECT TABLENAME, DISPLAYNAME FROM RESYNCTABLEDEFS ORDER BY TABLENAME";
constexpr char16_t kContact[] = u"CONTACT";

}  // namespace

TMainTableFields& MainTableFields() {
  static TMainTableFields map;
  return map;
}

WideString DetermineMainTableName(TJobContext& engine, TEngineDataAccess& data,
                                  const LateBound& info) {
  engine.TraceEnter(u"DetermineMainTableName");
  const WideString templatePluginID = info.get(u"TemplatePluginID").toString();
  auto query = data.LookUp(kPluginDataCodeSQL, {{u"PLUGINID", Variant(templatePluginID)}});
  const ado::RecordsetPtr& rs = query->Recordset();
  if (!rs || rs->atEOF())
    RaiseEngineError(msg::k532RequestedMicrosoftWordTemplateEither, kErrTemplateNotFound);
  const Variant& code = rs->field(0L).Value();
  WideString name =
      code.vt == VT_NULL || code.vt == VT_EMPTY ? WideString(kContact) : WideTrim(code.toString());
  if (name.empty()) name = kContact;
  // The template decides whom the job merges with, whatever the host wrote; the
  // later steps read the main table from the document.
  info.put(u"BaseTable", Variant(name));
  engine.TraceExit(u"DetermineMainTableName");
  return name;
}

void LoadMainTableFields(TJobContext& engine, TEngineDataAccess& data, WideStringView baseTable,
                         WideStringView mainTable, const std::filesystem::path& debugFolder) {
  auto query = data.GetData(kMainTableFieldsSQL, true, false, 0);
  const ado::RecordsetPtr& rs = query->Recordset();
  if (!rs || rs->atEOF()) RaiseEngineError(msg::k582DataShouldContainedMMMAINTABLE, kErrMainTable);
  TMainTableFields& map = MainTableFields();
  map.LoadFromRecordset(*rs);
  map.FilterRecordsFor(baseTable);
  if (!map.IsMappedMainTable(mainTable))
    RaiseEngineError(msg::k582TemplateMainTableSupported, {mainTable}, kErrMainTable);
  map.CheckTargetMainTable();
  if (engine.DebugMode() && !debugFolder.empty()) {
    // A listing for whoever debugs the job; failing to write it never fails the job.
    try {
      map.SaveToFile(debugFolder / utf16ToUtf8(msg::kMainTableFieldsFile));
    } catch (const std::exception&) {
    }
  }
}

WideString ResolveTableName(TEngineDataAccess& data, TTableEntities& entities,
                            WideStringView text) {
  if (entities.Count() == 0) {
    auto query = data.GetData(kTableEntitiesSQL, false, false, 0);
    const ado::RecordsetPtr& rs = query->Recordset();
    if (rs && !rs->atEOF()) entities.LoadFromRecordset(*rs);
  }
  if (entities.Find(text, TTableEntities::fbTableName)) return WideString(text);
  if (const TTableEntity* entity = entities.Find(text, TTableEntities::fbDisplayName))
    return entity->TableName;
  return WideString(text);
}

}  // namespace qdx::engine
