// TEmailAttachments: the files attached to one e-mail of a job. The collection owns
// its items. One thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/types.h"
#include "shared/owned_list.h"

namespace qdx {

class TEmailAttachment {
 public:
  WideString AttachID;
  WideString Description;
  WideString FileName;

  void Assign(const TEmailAttachment& source) { *this = source; }
};

class TEmailAttachments : public TOwnedList<TEmailAttachment> {};

}  // namespace qdx
