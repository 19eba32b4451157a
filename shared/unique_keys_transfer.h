// The unique keys transfer: new primary keys made by the CRM database's key
// procedure, asked for per key type and count. The HTTP class posts the requests to
// the server's "GetNewIds" method; the native class calls the procedure itself. Each
// request carries its own outcome. Objects belong to their transfer's thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/transfer.h"

namespace qdx {

// The key types, in their streamed order (0 to 39).
enum TIDType : std::uint8_t {
  idUser,
  idAccount,
  idOpportunity,
  idContact,
  idAssociation,
  idActivity,
  idHistory,
  idEvent,
  idUserNotify,
  idProcess,
  idResourceSchedule,
  idSecProfile,
  idSecRights,
  idSecEntity,
  idSecTrans,
  idHostTask,
  idCiDirs,
  idCiDocs,
  idResource,
  idLeadSource,
  idCompetitor,
  idProduct,
  idAddress,
  idOppJoin,
  idUserView,
  idOther,
  idQuota,
  idSQL,
  idJoin,
  idPlugIn,
  idPickList,
  idBundle,
  idTicket,
  idContract,
  idProcedure,
  idRma,
  idDefect,
  idFileAttach,
  idTefFile,
  idFunctionHandler,
};

const vcl::TEnumInfo& TIDTypeInfo();

// The table the key procedure is asked about for a key type; empty for the key
// types that have none.
std::string KeyTypeToTableName(TIDType keyType);

class EUniqueKeysTransferError : public Exception {
 public:
  using Exception::Exception;
};

class TUniqueKey : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TUniqueKey)
 public:
  std::string Key;
  void assign(const vcl::TPersistent& source) override;
};

class TUniqueKeys : public vcl::TCollectionOf<TUniqueKey> {
  QDX_VCL_CLASS(TUniqueKeys)
 public:
  TUniqueKey& Add() { return add(); }
  TUniqueKey& GetItem(int index) const { return items(index); }
};

class TGenerateKeysRequest : public vcl::TCollectionItem {
  QDX_VCL_CLASS(TGenerateKeysRequest)
 public:
  std::int32_t ErrorCode = 0;
  std::string ErrorMessage;
  std::string ErrorSource;
  bool Generated = false;
  std::int32_t HowMany = 1;
  TIDType KeyType = idHistory;
  TUniqueKeys UniqueKeys;
  void assign(const vcl::TPersistent& source) override;
};

class TGenerateKeysRequests : public vcl::TCollectionOf<TGenerateKeysRequest> {
  QDX_VCL_CLASS(TGenerateKeysRequests)
 public:
  TGenerateKeysRequest& Add() { return add(); }
  TGenerateKeysRequest& GetItem(int index) const { return items(index); }
};

struct TUniqueKeysPayload {
  WideString BaseKeyCode;
  TGenerateKeysRequests GenerateKeysRequests;
  WideString KeyGenSiteCode;
  bool Remote = false;
  WideString UserID;
  void assign(const TUniqueKeysPayload& source);
};

class THTTPUniqueKeysTransfer : public TCustomHTTPTransfer {
  QDX_VCL_CLASS(THTTPUniqueKeysTransfer)
 public:
  TUniqueKeysPayload Payload;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
};

class TNativeUniqueKeysTransfer : public TCustomNativeTransfer {
  QDX_VCL_CLASS(TNativeUniqueKeysTransfer)
 public:
  TUniqueKeysPayload Payload;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
  void DoWork(ado::Connection& connection) override;
};

namespace unique_keys_msg {
inline constexpr char kNoRequests[] =
    "The GenerateKeysRequests are nil in HandleGenerateKeysRequests().";
inline constexpr char kNoTable[] = "The key type %s has no table to make keys for.";
inline constexpr char kTooFewKeys[] = "Only %d of the %d keys requested for %s were generated.";
}  // namespace unique_keys_msg

// Serves each request in order; a request's failure stays on it (its error fields,
// Generated False) and the next one is still served. requests may not be null.
void HandleGenerateKeysRequests(TGenerateKeysRequests* requests, ado::Connection& connection);

void RegisterUniqueKeysClasses();

}  // namespace qdx
