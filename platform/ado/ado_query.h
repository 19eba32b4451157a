// The data-access components the data binder works with, as the platform's
// component library has them: TParameter and TParameters (the named, typed values of
// a command or query), TADOCommand (a command text with its parameters, streamed as
// a component to the server page), TADOQuery (a query over a client-side record set,
// opened on a connection or over a record set handed in) and TDataSource (what
// data-aware controls are linked to). One thread at a time.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/ado_defs.h"
#include "platform/ado/recordset.h"
#include "platform/com/variant.h"
#include "platform/vcl/classes.h"

namespace qdx {

namespace ado {
class Command;
class Connection;
}  // namespace ado

// One parameter: its name, its data type (the data-access type code), its size and
// its value. The value travels as the defined property "Value".
class TParameter : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TParameter)
 public:
  WideString Name;
  std::int32_t DataType = ado::adVariant;
  std::int32_t Size = 0;
  Variant Value;

  void assign(const vcl::TPersistent& source) override;
  void defineProperties(vcl::TFiler& filer) override;
};

class TParameters : public vcl::TCollectionOf<TParameter> {
  QDX_VCL_CLASS(TParameters)
 public:
  TParameter& AddParameter() { return add(); }
  // Appends a value bound as wide text of its own length, so that a name of any script
  // or with quotes reaches the database as it is.
  TParameter& AddText(WideStringView value);
  TParameter& GetItem(int index) const { return items(index); }
  // Appends them, in order, to a command of the data-access layer.
  void appendTo(ado::Command& command) const;
};

enum TCommandType : std::int32_t {
  cmdUnknown,
  cmdText,
  cmdTable,
  cmdStoredProc,
  cmdFile,
  cmdTableDirect
};

// A command as it is streamed: its text, its type and its parameters.
class TADOCommand : public vcl::TComponent {
  QDX_VCL_CLASS(TADOCommand)
 public:
  WideString CommandText;
  TCommandType CommandType = cmdText;
  TParameters Parameters;
};

class TADOQuery : public vcl::TComponent {
  QDX_VCL_CLASS(TADOQuery)
 public:
  // The SQL text's lines; joined with CR LF when it runs.
  std::vector<WideString> SQL;
  TParameters Parameters;
  bool Prepared = false;
  ado::CursorLocationEnum CursorLocation = ado::adUseClient;
  ado::CursorTypeEnum CursorType = ado::adOpenStatic;
  ado::LockTypeEnum LockType = ado::adLockBatchOptimistic;
  std::shared_ptr<ado::Connection> Connection;

  WideString SQLText() const;
  const ado::RecordsetPtr& Recordset() const { return m_recordset; }
  // A record set to open over, or none; only while the query is closed.
  void SetRecordset(ado::RecordsetPtr recordset);
  bool Active() const { return m_active; }
  // Over the record set handed in; without one, runs the SQL with its parameters on
  // Connection.
  void Open();
  // Keeps the record set until it is dropped.
  void Close() { m_active = false; }
  void DisableControls() { ++m_disableCount; }
  void EnableControls() {
    if (m_disableCount > 0) --m_disableCount;
  }
  bool ControlsDisabled() const { return m_disableCount > 0; }

 private:
  ado::RecordsetPtr m_recordset;
  bool m_active = false;
  int m_disableCount = 0;
};

// Binds values to a query's "?" markers, in order, for as long as it lives; the query's
// next run binds nothing of them. Each binds as wide text of its own length, so a name
// of any script or with quotes reaches the database as it is.
class TBoundValues {
 public:
  TBoundValues(TADOQuery& query, const std::vector<WideString>& values);
  ~TBoundValues() { m_query.Parameters.clear(); }
  TBoundValues(const TBoundValues&) = delete;
  TBoundValues& operator=(const TBoundValues&) = delete;

 private:
  TADOQuery& m_query;
};

// Links a data set to data-aware controls (they take it as their DataSource).
class TDataSource : public QObject {
 public:
  bool Enabled = true;
  TADOQuery* DataSet = nullptr;
};

// Registers the command and parameter classes for streaming by name.
void RegisterADOCommandClasses();

}  // namespace qdx
