// TEmailInfo: the job's e-mail header settings. The template's document
// properties fill it when a job reads them, the edit round before the merge may
// change it, and e-mail delivery reads it. One per job.
#pragma once

#include <string>

namespace qdx::engine {

struct TEmailInfo {
  std::u16string ContactEmailCustomSQL;
  int ContactEmailType = 0;  // ContactEmail: ceEmail
  int Importance = 1;        // EmailImportance: eiNormal
  std::u16string ReplyToAddress;
  std::u16string ReplyToName;
  int ReplyToType = 0;  // ReplyTo: toCurrentUser
  bool RequestDeliveryReceipt = false;
  bool RequestReadReceipt = false;
  int Sensitivity = 0;  // EmailSensitivity: esNormal
};

}  // namespace qdx::engine
