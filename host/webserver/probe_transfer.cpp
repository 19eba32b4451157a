#include "host/webserver/probe_transfer.h"

#include <array>

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/code_page.h"

namespace qdx::webserver {
namespace {

namespace prop = vcl::prop;

// The payload's published properties, the same for both classes of the family.
template <class T>
std::vector<vcl::TPropInfo> payloadProperties() {
  return {
      prop::wideString("Text", prop::Accessor<T, std::u16string>{
                                   [](const T& o) { return o.Payload.Text; },
                                   [](T& o, std::u16string v) { o.Payload.Text = std::move(v); }}),
      prop::string("TableName",
                   prop::Accessor<T, std::string>{
                       [](const T& o) { return o.Payload.TableName; },
                       [](T& o, std::string v) { o.Payload.TableName = std::move(v); }}),
      prop::integer(
          "RowCount",
          prop::Accessor<T, std::int32_t>{[](const T& o) { return o.Payload.RowCount; },
                                          [](T& o, std::int32_t v) { o.Payload.RowCount = v; }},
          -1),
      prop::wideString("Echo", prop::Accessor<T, std::u16string>{
                                   [](const T& o) { return o.Payload.Echo; },
                                   [](T& o, std::u16string v) { o.Payload.Echo = std::move(v); }})};
}

// Tables a probe may count; the name is spliced into SQL only from this list.
constexpr std::array<const char*, 4> kCountableTables = {"ACCOUNT", "CONTACT", "USERINFO",
                                                         "SECCODE"};

}  // namespace

const vcl::TClassInfo& THTTPProbeTransfer::staticClass() {
  static const vcl::TClassInfo info("THTTPProbeTransfer", &TCustomHTTPTransfer::staticClass(),
                                    vcl::createInstance<THTTPProbeTransfer>,
                                    payloadProperties<THTTPProbeTransfer>());
  return info;
}

void THTTPProbeTransfer::assignTo(vcl::TPersistent& dest) const {
  TCustomHTTPTransfer::assignTo(dest);
  if (auto* probe = dynamic_cast<THTTPProbeTransfer*>(&dest)) probe->Payload = Payload;
}

const vcl::TClassInfo& TNativeProbeTransfer::staticClass() {
  static const vcl::TClassInfo info("TNativeProbeTransfer", &TCustomNativeTransfer::staticClass(),
                                    vcl::createInstance<TNativeProbeTransfer>,
                                    payloadProperties<TNativeProbeTransfer>());
  return info;
}

void TNativeProbeTransfer::assignTo(vcl::TPersistent& dest) const {
  TCustomNativeTransfer::assignTo(dest);
  if (auto* probe = dynamic_cast<TNativeProbeTransfer*>(&dest)) probe->Payload = Payload;
}

void TNativeProbeTransfer::DoWork(ado::Connection& connection) {
  const char* table = nullptr;
  for (const char* name : kCountableTables)
    if (Payload.TableName == name) table = name;
  if (!table) throw ETransferError("The table cannot be counted: " + Payload.TableName);
  auto rows = connection.Execute(ansiToWide(std::string("SELECT COUNT(*) AS N FROM ") + table));
  Payload.RowCount = rows->field(0).Value().toInt32();
  Payload.Echo = Payload.Text;
}

void RegisterProbeClasses() {
  vcl::RegisterClass(THTTPProbeTransfer::staticClass());
  vcl::RegisterClass(TNativeProbeTransfer::staticClass());
}

}  // namespace qdx::webserver
