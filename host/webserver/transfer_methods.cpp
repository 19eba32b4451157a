#include "host/webserver/transfer_methods.h"

#include "platform/com/memory_stream.h"
#include "shared/activities_transfer.h"
#include "shared/transfer_util.h"
#include "shared/unique_keys_transfer.h"

namespace qdx::webserver {
namespace {

std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Reads the request into the family's HTTP class, lets check refuse it or fill in
// what only the server knows, runs the native class on the CRM database and answers
// with the request object, its payload replaced by the results.
template <class HTTP, class Native, class Check>
std::vector<std::uint8_t> serve(const std::vector<std::uint8_t>& component,
                                const ServerOptions& options, Check check) {
  HTTP request;
  request.ReadFromStream(createMemoryStream(component).get());
  Native work;
  work.SetConnectionString(options.databaseConnectionString);
  work.Payload.assign(request.Payload);
  check(work);
  work.Execute();
  request.Payload.assign(work.Payload);
  ComPtr<IStream> answer = createMemoryStream();
  request.WriteToStream(answer.get());
  return readAllBytes(answer.get());
}

template <class HTTP, class Native>
MethodHandler method() {
  return [](const std::vector<std::uint8_t>& component, const ServerOptions& options) {
    return serve<HTTP, Native>(component, options, [](Native&) {});
  };
}

void add(std::map<std::string, MethodHandler>& methods, const char* className,
         MethodHandler handler) {
  const TWebConnectionStringInfo* info = FindWebConnectionStringInfo(className);
  methods[upperAscii(std::string(TransferUrlSuffix(info->Index)))] = std::move(handler);
}

}  // namespace

void AddTransferMethods(std::map<std::string, MethodHandler>& methods) {
  add(methods, "THTTPActivitiesTransfer",
      method<THTTPActivitiesTransfer, TNativeActivitiesTransfer>());
  add(methods, "THTTPUniqueKeysTransfer",
      method<THTTPUniqueKeysTransfer, TNativeUniqueKeysTransfer>());
}

}  // namespace qdx::webserver
