// qdx::ado::Connection: one open session with a database, chosen by its
// connection string ("Provider=SQLite;Data Source=FILE", the embedded default
// without a Provider, or "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=FILE.mdb").
// It runs commands, owns the transaction and keeps the Errors list of the last
// failed call. Shared by the commands and record sets attached to it
// (std::shared_ptr); one thread at a time. Never logs its connection string.
#pragma once

#include <memory>
#include <string>

#include "platform/ado/ado_defs.h"
#include "platform/ado/ado_error.h"

namespace qdx::ado {

class Session;
class Recordset;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  static std::shared_ptr<Connection> create();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::u16string& ConnectionString() const { return m_connectionString; }
  void putConnectionString(std::u16string text);
  CursorLocationEnum CursorLocation() const { return m_cursorLocation; }
  void putCursorLocation(CursorLocationEnum location) { m_cursorLocation = location; }
  long ConnectionTimeout() const { return m_timeout; }
  void putConnectionTimeout(long seconds) { m_timeout = seconds; }

  // Opens with the given connection string (or the one set before).
  void Open(std::u16string_view connectionString = {});
  // Creates a new, empty database for the connection string and opens it (ADOX
  // Catalog.Create); an existing file is refused.
  void OpenNew(std::u16string_view connectionString);
  void Close();
  ObjectStateEnum State() const { return m_session ? adStateOpen : adStateClosed; }
  std::u16string Provider() const;

  // Runs a command text. Rows come back as an open, client-side, static,
  // read-only record set; statements without rows (or adExecuteNoRecords) give null.
  std::shared_ptr<Recordset> Execute(std::u16string_view commandText,
                                     long* recordsAffected = nullptr, long options = adCmdText);

  // Stops the statement another thread runs on this connection; it fails with the
  // provider's error. Called while the connection is open, never beside Open or Close.
  void Cancel();

  // Bounds what the result of each statement run from now on may load whole; one
  // past them fails with ResultTooLarge while it loads. Raises when closed.
  void putResultBounds(const ResultBounds& bounds);

  long BeginTrans();
  void CommitTrans();
  void RollbackTrans();
  bool InTransaction() const;

  Errors& errors() { return m_errors; }
  const Errors& errors() const { return m_errors; }

  // The open session; raises adErrInvalidConnection when closed. Internal to the layer.
  Session& session();
  // Runs f; a provider failure is recorded in Errors before it propagates.
  template <typename F>
  auto guarded(F&& f) -> decltype(f()) {
    try {
      return f();
    } catch (const AdoError& e) {
      m_errors.Clear();
      m_errors.Add(e.toError());
      throw;
    }
  }

 private:
  Connection() = default;

  std::u16string m_connectionString;
  CursorLocationEnum m_cursorLocation = adUseServer;
  long m_timeout = 15;
  std::unique_ptr<Session> m_session;
  Errors m_errors;
};

using ConnectionPtr = std::shared_ptr<Connection>;

}  // namespace qdx::ado
