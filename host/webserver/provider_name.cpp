#include "host/webserver/provider_name.h"

#include "platform/ado/ado_query.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/case_map.h"
#include "shared/wide_string_util.h"

namespace qdx::webserver {

bool IsProviderNameRequest(const TADOCommand& command) {
  return command.tag() == kProviderNameTag && command.CommandType == cmdText &&
         SameText(WideTrim(command.CommandText), kProviderNameSQL);
}

void PrepareProviderNameAnswer(TADOCommand& command, ado::Connection& connection) {
  WideString provider;
  const ado::RecordsetPtr rs = connection.Execute(kNativeConnInfoSQL);
  if (rs && !rs->atEOF() && rs->field(0L).Value().vt != VT_NULL)
    provider = ProviderOfNativeConnInfo(rs->field(0L).Value().toString());
  command.Parameters.clear();
  if (provider.empty()) {
    command.CommandText = u"SELECT '' AS PROVIDER WHERE 1=0";
    return;
  }
  command.CommandText = u"SELECT ? AS PROVIDER";
  TParameter& parameter = command.Parameters.AddParameter();
  parameter.Name = u"PROVIDER";
  parameter.DataType = ado::adVarWChar;
  parameter.Size = static_cast<std::int32_t>(provider.size());
  parameter.Value = Variant(provider);
}

}  // namespace qdx::webserver
