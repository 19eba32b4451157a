// The per-item machinery of the writing transfers: the database errors a failed
// item carries (TUpdateBatchError, also the delete errors), the result fields every
// batch item shares (TBatchItem), the one way an item's work runs in a transaction
// of its own, and the one way a failure becomes an item's error fields. Items belong
// to their collection and their transfer's thread.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/ado/recordset.h"
#include "platform/base/binary_data.h"
#include "platform/base/types.h"
#include "platform/vcl/classes.h"

namespace qdx {

namespace ado {
class Connection;
}

// One entry of the connection's error list after a failed batch or statement.
class TUpdateBatchError : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TUpdateBatchError)
 public:
  std::string Description;
  std::int32_t HelpContext = 0;
  std::string HelpFile;
  std::int32_t NativeError = 0;
  std::int32_t Number = 0;
  std::string Source;
  std::string SQLState;
  void assign(const vcl::TPersistent& source) override;
};

class TUpdateBatchErrors : public vcl::TCollectionOf<TUpdateBatchError> {
  QDX_VCL_CLASS(TUpdateBatchErrors)
 public:
  TUpdateBatchError& Add() { return add(); }
  TUpdateBatchError& GetItem(int index) const { return items(index); }
};

// The error fields a failure leaves on an item. What the failure was decides which
// are set: a provider error (it carries error information) sets all three, a failed
// HRESULT without it the code and message, anything else the message only.
struct TItemError {
  std::int32_t Code = 0;
  std::u16string Message;
  std::u16string Source;
  std::u16string HelpFile;
  std::int32_t HelpContext = 0;
  bool described = false;  // a provider error: its connection's error list may hold more
};
TItemError ItemErrorOf(const std::exception_ptr& failure);

// Adds one entry per entry of the connection's error list, help fields from error;
// errors is a collection of TUpdateBatchError or a class derived from it.
void AddConnectionErrors(const ado::Connection& connection, const TItemError& error,
                         vcl::TCollection& errors);

// The result fields of an item whose rows go out in a batch (activities, inserts,
// updates). The item classes publish them under these names.
class TBatchItem : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TBatchItem)
 public:
  bool Committed = false;
  std::int32_t ErrorCode = 0;
  std::u16string ErrorMessage;
  std::u16string ErrorSource;
  bool RolledBack = false;
  TUpdateBatchErrors UpdateBatchErrors;

  void ResetResults();

 protected:
  void assignResults(const TBatchItem& source);
};

// Where the same request may arrive again (a retry of one whose answer was lost), the
// first statement of each of its transactions: it claims the transaction's items for
// the request, and gives false when an earlier run of the request has committed them
// already; they then stand committed and nothing of theirs runs again. index is the
// item's, or -1 for the transaction of items that go together. A claim that cannot
// be made throws, and the transaction fails as any other. An item whose rows write
// nothing is not claimed.
using TWriteClaim = std::function<bool(ado::Connection& connection, int index)>;

// Runs work in a transaction of the item's own: commits and sets Committed when it
// succeeds, rolls back and sets RolledBack when it fails. A provider failure with
// entries in the connection's error list stays on the item (its fields and
// UpdateBatchErrors) and the caller goes on with the next item; any other failure
// is recorded too, then propagates after the rollback.
void RunInItemTransaction(ado::Connection& connection, TBatchItem& item,
                          const std::function<void()>& work);

// Sends the pending rows of a detached record set on the connection and detaches it
// again, whether or not the batch failed.
void SendBatch(ado::Connection& connection, ado::Recordset& rs);

// An empty, detached batch record set of a table ("SELECT * FROM T WHERE 1=2" with a
// client cursor and batch-optimistic locking), ready for new rows. table comes from
// the caller's own fixed names, never from a request.
ado::RecordsetPtr EmptyBatchRecordset(const std::shared_ptr<ado::Connection>& connection,
                                      const char* table);

// The keys the CRM's key procedure hands out for count new rows of table, in its
// order; fewer when it hands out fewer, which each caller reports in its own terms.
// table comes from the caller's own fixed names, never from a request.
std::vector<std::string> NewKeys(ado::Connection& connection, const std::string& table, int count);
// The same, each key handed to take as it is read, so that a failure part-way through
// the procedure's rows leaves the caller the keys read before it.
void NewKeys(ado::Connection& connection, const std::string& table, int count,
             const std::function<void(std::string)>& take);

// A record set of its own with the same structure and pending changes.
ado::RecordsetPtr CloneRecordset(const ado::Recordset& rs);

// The binary property "Data" of the items that carry a file's content: always
// written, possibly empty; reading replaces the content, which stays where the reader
// has it (an answer's temporary file).
void DefineDataProperty(vcl::TFiler& filer, BinaryData& data);

// A published object property reached through a function of the object.
template <class T, class F>
vcl::TPropInfo objectProperty(std::string name, F get) {
  vcl::TPropInfo p;
  p.name = std::move(name);
  p.kind = vcl::PropKind::Object;
  p.getObject = [get](vcl::TPersistent& o) -> vcl::TPersistent* {
    return &get(static_cast<T&>(o));
  };
  return p;
}

}  // namespace qdx
