#include "host/client/crm_queries.h"

#include <exception>
#include <stdexcept>

#include "platform/ado/ado_query.h"
#include "platform/ado/command.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "platform/win/message.h"
#include "shared/cookies.h"
#include "shared/data_binder.h"
#include "shared/transfer.h"

namespace qdx::host {
namespace {

// The row the record set stands on.
CrmRow rowOf(ado::Recordset& rs) {
  CrmRow row;
  for (long i = 0; i < rs.fields().Count(); ++i) {
    const Variant value = rs.field(i).Value();
    row.push_back(value.vt == VT_NULL || value.vt == VT_EMPTY ? std::u16string()
                                                              : value.toString());
  }
  return row;
}

class DatabaseQueries : public CrmQueries {
 public:
  explicit DatabaseQueries(ado::Connection& db) : m_db(db) {}

  void forEachRow(std::u16string_view sql, const std::vector<std::u16string>& values,
                  const std::function<void(const CrmRow&)>& visit) override {
    ado::Command command;
    command.ActiveConnection = m_db.shared_from_this();
    command.CommandText = std::u16string(sql);
    command.CommandType = ado::adCmdText;
    for (const std::u16string& value : values)
      command.parameters().Append(command.CreateParameter(u"", ado::adVarWChar, ado::adParamInput,
                                                          static_cast<long>(value.size()),
                                                          Variant(value)));
    auto rs = ado::Recordset::create();
    rs->putCursorLocation(ado::adUseServer);
    rs->Open(command, ado::adOpenForwardOnly, ado::adLockReadOnly);
    for (; !rs->atEOF(); rs->MoveNext()) visit(rowOf(*rs));
  }

 private:
  ado::Connection& m_db;
};

class ServerQueries : public CrmQueries {
 public:
  ServerQueries(const std::u16string& page, const std::u16string& cookieName,
                const std::u16string& cookieValue)
      : m_page(page) {
    TCookie& cookie = m_cookies.Add();
    cookie.Name = cookieName;
    cookie.Value = cookieValue;
  }

  void forEachRow(std::u16string_view sql, const std::vector<std::u16string>& values,
                  const std::function<void(const CrmRow&)>& visit) override {
    TADOQuery query;
    query.DisableControls();
    query.SQL.push_back(std::u16string(sql));
    for (const std::u16string& value : values) query.Parameters.AddText(value);
    TADODataBinder binder;
    TDataIsland& island = binder.DataIslands().Add();
    island.AutoBind = false;
    island.Query = &query;
    THTTPDataTransport transport;
    binder.SetDataTransport(&transport);
    transport.SetConnectionString(m_page);
    transport.Cookies = m_cookies;
    std::exception_ptr failure;
    transport.OnException = [&failure, &transport](void*, const std::exception& e) {
      // Reported as the engine reports its own requests' failures.
      failure = std::make_exception_ptr(
          std::runtime_error(utf16ToUtf8(HTTPFailureText(e, transport.ConnectionString()))));
    };
    transport.Execute();
    // The answer is read on this thread, in the worker's end notice; complete, the
    // worker's thread has ended too.
    while (!transport.ProcessingComplete()) {
      processMessages();
      if (!transport.ProcessingComplete())
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_SENDMESSAGE);
    }
    binder.SetDataTransport(nullptr);
    if (failure) std::rethrow_exception(failure);
    const ado::RecordsetPtr& rs = query.Recordset();
    if (!rs) throw std::runtime_error("the server answered no rows");
    for (; !rs->atEOF(); rs->MoveNext()) visit(rowOf(*rs));
  }

 private:
  std::u16string m_page;
  TCookies m_cookies;
};

}  // namespace

std::unique_ptr<CrmQueries> databaseQueries(ado::Connection& db) {
  return std::make_unique<DatabaseQueries>(db);
}

std::unique_ptr<CrmQueries> serverQueries(const std::u16string& page,
                                          const std::u16string& cookieName,
                                          const std::u16string& cookieValue) {
  return std::make_unique<ServerQueries>(page, cookieName, cookieValue);
}

}  // namespace qdx::host
