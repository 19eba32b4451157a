// MailMerge and its data source.
#include "platform/word/engine/data_source.h"
#include "platform/word/server/arguments.h"
#include "platform/word/server/objects.h"

namespace qdx::word::server {

using com::DispatchMap;

// ---- MailMerge --------------------------------------------------------------------

const DispatchMap<WdMailMerge>& WdMailMerge::dispatchMap() {
  static const DispatchMap<WdMailMerge> map{
      QDX_DISP_METHOD(WdMailMerge, OpenDataSource),  QDX_DISP_GET(WdMailMerge, SuppressBlankLines),
      QDX_DISP_PUT(WdMailMerge, SuppressBlankLines), QDX_DISP_GET(WdMailMerge, Destination),
      QDX_DISP_PUT(WdMailMerge, Destination),        QDX_DISP_GET(WdMailMerge, DataSource),
      QDX_DISP_METHOD(WdMailMerge, Execute),
  };
  return map;
}

HRESULT WdMailMerge::OpenDataSource(VARIANT name, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT,
                                    VARIANT, VARIANT, VARIANT, VARIANT, VARIANT, VARIANT connection,
                                    VARIANT sqlStatement, VARIANT sqlStatement1, VARIANT, VARIANT,
                                    VARIANT*) {
  return guarded([&] {
    // Word takes a long statement in two pieces.
    const std::u16string sql =
        text(sqlStatement, "SQLStatement") + text(sqlStatement1, "SQLStatement1");
    live(m_state, m_doc).openDataSource(text(name, "Name"), text(connection, "Connection"), sql);
  });
}

HRESULT WdMailMerge::get_SuppressBlankLines(VARIANT* r) {
  return guarded([&] { put(r, Variant(live(m_state, m_doc).mailMerge().suppressBlankLines)); });
}

HRESULT WdMailMerge::put_SuppressBlankLines(VARIANT v) {
  return guarded([&] {
    live(m_state, m_doc).mailMerge().suppressBlankLines = flag(v, "SuppressBlankLines", true);
  });
}

HRESULT WdMailMerge::get_Destination(VARIANT* r) {
  return guarded([&] { put(r, Variant(live(m_state, m_doc).mailMerge().destination)); });
}

HRESULT WdMailMerge::put_Destination(VARIANT v) {
  return guarded([&] {
    const LONG destination = number(v, "Destination", 0);
    if (destination < 0 || destination > 3)
      throw com::AutomationError(err::kBadArgument, "The value is out of range.");
    live(m_state, m_doc).mailMerge().destination = destination;
  });
}

HRESULT WdMailMerge::get_DataSource(VARIANT* r) {
  return guarded([&] {
    live(m_state, m_doc);
    putObject<WdMailMergeDataSource>(r, m_state, m_doc);
  });
}

HRESULT WdMailMerge::Execute(VARIANT, VARIANT*) {
  return guarded([&] {
    live(m_state, m_doc);
    Doc merged = live(m_state, m_doc)
                     .executeMerge(u"Letters" + utf8ToUtf16(std::to_string(++m_state->merged)));
    m_state->activate(merged);
  });
}

const DispatchMap<WdMailMergeDataSource>& WdMailMergeDataSource::dispatchMap() {
  static const DispatchMap<WdMailMergeDataSource> map{
      QDX_DISP_GET(WdMailMergeDataSource, ActiveRecord),
      QDX_DISP_PUT(WdMailMergeDataSource, ActiveRecord),
      QDX_DISP_GET(WdMailMergeDataSource, FirstRecord),
      QDX_DISP_PUT(WdMailMergeDataSource, FirstRecord),
      QDX_DISP_GET(WdMailMergeDataSource, LastRecord),
      QDX_DISP_PUT(WdMailMergeDataSource, LastRecord),
      QDX_DISP_GET(WdMailMergeDataSource, RecordCount),
  };
  return map;
}

HRESULT WdMailMergeDataSource::get_ActiveRecord(VARIANT* r) {
  return guarded(
      [&] { put(r, Variant(static_cast<int>(live(m_state, m_doc).mailMerge().activeRecord))); });
}

HRESULT WdMailMergeDataSource::put_ActiveRecord(VARIANT v) {
  return guarded([&] { live(m_state, m_doc).setActiveRecord(number(v, "ActiveRecord", -4)); });
}

HRESULT WdMailMergeDataSource::get_FirstRecord(VARIANT* r) {
  return guarded(
      [&] { put(r, Variant(static_cast<int>(live(m_state, m_doc).mailMerge().firstRecord))); });
}

HRESULT WdMailMergeDataSource::put_FirstRecord(VARIANT v) {
  return guarded(
      [&] { live(m_state, m_doc).mailMerge().firstRecord = number(v, "FirstRecord", 1); });
}

HRESULT WdMailMergeDataSource::get_LastRecord(VARIANT* r) {
  return guarded(
      [&] { put(r, Variant(static_cast<int>(live(m_state, m_doc).mailMerge().lastRecord))); });
}

HRESULT WdMailMergeDataSource::put_LastRecord(VARIANT v) {
  return guarded(
      [&] { live(m_state, m_doc).mailMerge().lastRecord = number(v, "LastRecord", -16); });
}

HRESULT WdMailMergeDataSource::get_RecordCount(VARIANT* r) {
  return guarded([&] { put(r, Variant(static_cast<int>(live(m_state, m_doc).recordCount()))); });
}

}  // namespace qdx::word::server
