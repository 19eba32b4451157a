// TEmailAttachments: the files attached to one e-mail of a job. The collection owns
// its items. One thread.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/types.h"

namespace qdx {

class TEmailAttachment {
 public:
  WideString AttachID;
  WideString Description;
  WideString FileName;

  void Assign(const TEmailAttachment& source) { *this = source; }
};

class TEmailAttachments {
 public:
  TEmailAttachments() = default;
  TEmailAttachments(const TEmailAttachments&) = delete;
  TEmailAttachments& operator=(const TEmailAttachments&) = delete;

  TEmailAttachment& Add();
  // std::out_of_range outside 0..Count-1.
  TEmailAttachment& GetItem(int index) const;
  int Count() const { return static_cast<int>(m_items.size()); }
  void Clear() { m_items.clear(); }

 private:
  std::vector<std::unique_ptr<TEmailAttachment>> m_items;
};

}  // namespace qdx
