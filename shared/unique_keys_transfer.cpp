#include "shared/unique_keys_transfer.h"

#include <array>
#include <utility>

#include "platform/ado/connection.h"
#include "platform/base/code_page.h"
#include "shared/transfer_items.h"

namespace qdx {

using vcl::TClassInfo;
namespace prop = vcl::prop;

namespace {

// The tables of the key types, in the order the first match is taken.
constexpr std::array<std::pair<const char*, TIDType>, 26> kKeyTables = {{
    {"ACCOUNT", idAccount},
    {"ACTIVITY", idActivity},
    {"ADDRESS", idAddress},
    {"ASSOCIATION", idAssociation},
    {"COMPETITOR", idCompetitor},
    {"CONTACT", idContact},
    {"CONTACT_LEADSOURCE", idOther},
    {"CONTRACT", idContract},
    {"DEFECT", idDefect},
    {"EVENT", idEvent},
    {"HISTORY", idHistory},
    {"JOINDATA", idJoin},
    {"LEADSOURCE", idLeadSource},
    {"LIBRARYDIRS", idCiDirs},
    {"LIBRARYDOCS", idCiDocs},
    {"OPPORTUNITY", idOpportunity},
    {"PICKLIST", idPickList},
    {"PLUGIN", idPlugIn},
    {"PROCESS", idProcess},
    {"PROCEDURES", idProcedure},
    {"PRODUCT", idProduct},
    {"QUOTA", idQuota},
    {"RESOURCESCHEDULE", idResourceSchedule},
    {"RMA", idRma},
    {"QDXBUNDLE", idBundle},
    {"TICKET", idTicket},
}};

std::string keyTypeName(TIDType keyType) {
  const std::string* name = TIDTypeInfo().identOf(keyType);
  return name ? *name : std::to_string(static_cast<int>(keyType));
}

void generateKeys(TGenerateKeysRequest& request, ado::Connection& connection) {
  const std::string table = KeyTypeToTableName(request.KeyType);
  // The procedure would make keys for an empty table name; such keys belong nowhere.
  if (table.empty())
    throw EUniqueKeysTransferError(unique_keys_msg::kNoTable, {keyTypeName(request.KeyType)});
  // The table name comes from the fixed table above. Each key is kept as it is read:
  // those read before a failure stay with the request.
  NewKeys(connection, table, request.HowMany,
          [&request](std::string key) { request.UniqueKeys.Add().Key = std::move(key); });
  if (request.UniqueKeys.count() < request.HowMany)
    throw EUniqueKeysTransferError(unique_keys_msg::kTooFewKeys,
                                   {request.UniqueKeys.count(), request.HowMany, table});
  request.Generated = request.UniqueKeys.count() > 0;
}

template <class T>
std::vector<vcl::TPropInfo> payloadProperties() {
  using P = TUniqueKeysPayload;
  auto wide = [](const char* name, WideString P::*member) {
    return prop::wideString(name, payloadField<T>(member));
  };
  return {
      wide("BaseKeyCode", &P::BaseKeyCode),
      objectProperty<T>("GenerateKeysRequests",
                        [](T& o) -> vcl::TPersistent& { return o.Payload.GenerateKeysRequests; }),
      wide("KeyGenSiteCode", &P::KeyGenSiteCode),
      prop::boolean("Remote", payloadField<T>(&P::Remote), false), wide("UserID", &P::UserID)};
}

}  // namespace

const vcl::TEnumInfo& TIDTypeInfo() {
  static const vcl::TEnumInfo info{"TIDType",
                                   {"idUser",
                                    "idAccount",
                                    "idOpportunity",
                                    "idContact",
                                    "idAssociation",
                                    "idActivity",
                                    "idHistory",
                                    "idEvent",
                                    "idUserNotify",
                                    "idProcess",
                                    "idResourceSchedule",
                                    "idSecProfile",
                                    "idSecRights",
                                    "idSecEntity",
                                    "idSecTrans",
                                    "idHostTask",
                                    "idCiDirs",
                                    "idCiDocs",
                                    "idResource",
                                    "idLeadSource",
                                    "idCompetitor",
                                    "idProduct",
                                    "idAddress",
                                    "idOppJoin",
                                    "idUserView",
                                    "idOther",
                                    "idQuota",
                                    "idSQL",
                                    "idJoin",
                                    "idPlugIn",
                                    "idPickList",
                                    "idBundle",
                                    "idTicket",
                                    "idContract",
                                    "idProcedure",
                                    "idRma",
                                    "idDefect",
                                    "idFileAttach",
                                    "idTefFile",
                                    "idFunctionHandler"}};
  return info;
}

std::string KeyTypeToTableName(TIDType keyType) {
  for (const auto& [table, type] : kKeyTables)
    if (type == keyType) return table;
  return {};
}

// ---- payload

const TClassInfo& TUniqueKey::staticClass() {
  static const TClassInfo info("TUniqueKey", &vcl::TCollectionItem::staticClass(),
                               vcl::createInstance<TUniqueKey>,
                               {prop::string("Key", prop::field(&TUniqueKey::Key))});
  return info;
}

void TUniqueKey::assign(const vcl::TPersistent& source) {
  if (auto* k = dynamic_cast<const TUniqueKey*>(&source)) {
    Key = k->Key;
    return;
  }
  vcl::TCollectionItem::assign(source);
}

const TClassInfo& TUniqueKeys::staticClass() {
  static const TClassInfo info("TUniqueKeys", &vcl::TCollection::staticClass(),
                               vcl::createInstance<TUniqueKeys>);
  return info;
}

const TClassInfo& TGenerateKeysRequest::staticClass() {
  using R = TGenerateKeysRequest;
  static const TClassInfo info(
      "TGenerateKeysRequest", &vcl::TCollectionItem::staticClass(), vcl::createInstance<R>,
      {prop::integer("ErrorCode", prop::field(&R::ErrorCode), 0),
       prop::string("ErrorMessage", prop::field(&R::ErrorMessage)),
       prop::string("ErrorSource", prop::field(&R::ErrorSource)),
       prop::boolean("Generated", prop::field(&R::Generated), false),
       prop::integer("HowMany", prop::field(&R::HowMany), 1),
       prop::enumeration("KeyType", TIDTypeInfo(), prop::field(&R::KeyType), idHistory),
       prop::object("UniqueKeys", &R::UniqueKeys)});
  return info;
}

void TGenerateKeysRequest::assign(const vcl::TPersistent& source) {
  if (auto* r = dynamic_cast<const TGenerateKeysRequest*>(&source)) {
    ErrorCode = r->ErrorCode;
    ErrorMessage = r->ErrorMessage;
    ErrorSource = r->ErrorSource;
    Generated = r->Generated;
    HowMany = r->HowMany;
    KeyType = r->KeyType;
    UniqueKeys.assign(r->UniqueKeys);
    return;
  }
  vcl::TCollectionItem::assign(source);
}

const TClassInfo& TGenerateKeysRequests::staticClass() {
  static const TClassInfo info("TGenerateKeysRequests", &vcl::TCollection::staticClass(),
                               vcl::createInstance<TGenerateKeysRequests>);
  return info;
}

void TUniqueKeysPayload::assign(const TUniqueKeysPayload& source) {
  BaseKeyCode = source.BaseKeyCode;
  GenerateKeysRequests.assign(source.GenerateKeysRequests);
  KeyGenSiteCode = source.KeyGenSiteCode;
  Remote = source.Remote;
  UserID = source.UserID;
}

// ---- transfers

QDX_PAYLOAD_TRANSFER(THTTPUniqueKeysTransfer, TCustomHTTPTransfer,
                     payloadProperties<THTTPUniqueKeysTransfer>())
QDX_PAYLOAD_TRANSFER(TNativeUniqueKeysTransfer, TCustomNativeTransfer,
                     payloadProperties<TNativeUniqueKeysTransfer>())

void TNativeUniqueKeysTransfer::DoWork(ado::Connection& connection) {
  HandleGenerateKeysRequests(&Payload.GenerateKeysRequests, connection);
}

void HandleGenerateKeysRequests(TGenerateKeysRequests* requests, ado::Connection& connection) {
  if (!requests) throw EUniqueKeysTransferError(unique_keys_msg::kNoRequests);
  for (int i = 0; i < requests->count(); ++i) {
    TGenerateKeysRequest& request = requests->GetItem(i);
    // A request run again reports this run only.
    request.Generated = false;
    request.UniqueKeys.clear();
    request.ErrorCode = 0;
    request.ErrorMessage.clear();
    request.ErrorSource.clear();
    try {
      generateKeys(request, connection);
    } catch (...) {
      // The failure is this request's; the next request is still served.
      const TItemError error = ItemErrorOf(std::current_exception());
      request.Generated = false;
      request.ErrorCode = error.Code;
      request.ErrorMessage = wideToAnsi(error.Message);
      request.ErrorSource = wideToAnsi(error.Source);
    }
  }
}

void RegisterUniqueKeysClasses() {
  for (const TClassInfo* cls :
       {&TUniqueKey::staticClass(), &TUniqueKeys::staticClass(),
        &TGenerateKeysRequest::staticClass(), &TGenerateKeysRequests::staticClass(),
        &THTTPUniqueKeysTransfer::staticClass(), &TNativeUniqueKeysTransfer::staticClass()})
    vcl::RegisterClass(*cls);
}

}  // namespace qdx
