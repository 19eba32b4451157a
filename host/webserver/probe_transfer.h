// The probe family: a transfer that counts the rows of one CRM table and echoes a
// text back. It exercises the whole HTTP road (stream, zip, post, server work over
// ADO, answer, copy-back) before the payload families exist. One thread per object.
#pragma once

#include <cstdint>
#include <string>

#include "shared/transfer.h"

namespace qdx::webserver {

struct ProbePayload {
  WideString Text;
  std::string TableName;
  std::int32_t RowCount = -1;
  WideString Echo;
};

class THTTPProbeTransfer : public TCustomHTTPTransfer {
  QDX_VCL_CLASS(THTTPProbeTransfer)
 public:
  ProbePayload Payload;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
};

class TNativeProbeTransfer : public TCustomNativeTransfer {
  QDX_VCL_CLASS(TNativeProbeTransfer)
 public:
  ProbePayload Payload;

 protected:
  void assignTo(vcl::TPersistent& dest) const override;
  // ETransferError for a table outside the fixed list.
  void DoWork(ado::Connection& connection) override;
};

// Registers the probe classes for streaming by name.
void RegisterProbeClasses();

}  // namespace qdx::webserver
