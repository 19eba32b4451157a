// The XML schema the template editor reads, brought up to date before the template is
// edited for all records: the host rebuilds it when the database asks for that or has
// none, else the per-user copy is fetched again when the database's is newer. It
// never stops a merge: failures are shown. GUI thread only.
#pragma once

#include <cstdint>

#include "platform/ado/ado_query.h"

namespace qdx {

class TFakeWindow;
class TMailMergeSession;
enum class TSchemaColumns : std::uint8_t;

class TEditBeforeSchema {
 public:
  TEditBeforeSchema(TMailMergeSession& session, TFakeWindow& wait)
      : m_session(session), m_wait(wait) {}

  // Runs only with a connected host.
  void Prepare();
  void RefreshLocalSchema();
  void RequestSchemaRebuild();

 private:
  // One column of the schema's PLUGIN row; none after a failed query (reported).
  ado::RecordsetPtr SchemaRow(TSchemaColumns column);

  TMailMergeSession& m_session;
  TFakeWindow& m_wait;
};

}  // namespace qdx
