#include "platform/ado/connection.h"

#include "platform/ado/provider.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"

namespace qdx::ado {

std::shared_ptr<Connection> Connection::create() {
  return std::shared_ptr<Connection>(new Connection());
}

Connection::~Connection() = default;

void Connection::putConnectionString(std::u16string text) {
  if (m_session) raiseObjectOpen();
  m_connectionString = std::move(text);
}

void Connection::Open(std::u16string_view connectionString) {
  if (m_session) raiseObjectOpen();
  if (!connectionString.empty()) m_connectionString = std::u16string(connectionString);
  m_session = guarded([&] { return openSession(ConnectionProperties::parse(m_connectionString)); });
}

void Connection::OpenNew(std::u16string_view connectionString) {
  if (m_session) raiseObjectOpen();
  m_connectionString = std::u16string(connectionString);
  m_session =
      guarded([&] { return openSession(ConnectionProperties::parse(m_connectionString), true); });
}

void Connection::Cancel() {
  if (m_session) m_session->cancel();
}

void Connection::putResultBounds(const ResultBounds& bounds) {
  session().setResultBounds(bounds);
}

void Connection::Close() {
  if (!m_session) raiseObjectClosed();
  // An open transaction ends with the connection, as the platform does it.
  if (m_session->inTransaction()) {
    try {
      m_session->rollbackTransaction();
    } catch (const AdoError&) {
      // The session is going away; its transaction dies with it either way.
    }
  }
  m_session.reset();
}

std::u16string Connection::Provider() const {
  return m_session ? m_session->providerName()
                   : ConnectionProperties::parse(m_connectionString).get(u"Provider");
}

Session& Connection::session() {
  if (!m_session)
    raise(adErrInvalidConnection,
          "The connection cannot be used to perform this operation. It is either closed or invalid "
          "in this context.");
  return *m_session;
}

std::shared_ptr<Recordset> Connection::Execute(std::u16string_view commandText,
                                               long* recordsAffected, long options) {
  Session& s = session();
  const long type =
      options == adOptionUnspecified ? long{adCmdText} : (options & ~adExecuteNoRecords);
  ExecResult r = guarded([&] {
    if (type == adCmdTable || type == adCmdTableDirect) {
      ExecResult t;
      t.hasRows = true;
      t.rows = s.openTable(utf16ToUtf8(commandText));
      return t;
    }
    return s.execute(utf16ToUtf8(commandText), {});
  });
  if (recordsAffected) *recordsAffected = r.affected;
  if (!r.hasRows || (options != adOptionUnspecified && (options & adExecuteNoRecords)))
    return nullptr;
  return Recordset::fromResult(std::move(r.rows), shared_from_this(), std::u16string(commandText));
}

long Connection::BeginTrans() {
  guarded([&] { session().beginTransaction(); });
  return 1;
}

void Connection::CommitTrans() {
  guarded([&] { session().commitTransaction(); });
}

void Connection::RollbackTrans() {
  guarded([&] { session().rollbackTransaction(); });
}

bool Connection::InTransaction() const {
  return m_session && m_session->inTransaction();
}

}  // namespace qdx::ado
