#include "shared/email_attachments.h"

#include <stdexcept>

namespace qdx {

TEmailAttachment& TEmailAttachments::Add() {
  m_items.push_back(std::make_unique<TEmailAttachment>());
  return *m_items.back();
}

TEmailAttachment& TEmailAttachments::GetItem(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds");
  return *m_items[static_cast<size_t>(index)];
}

}  // namespace qdx
