#include "ui/templates/storage/template_attachments.h"

namespace qdx {

TTemplateAttachments& TTemplateAttachments::operator=(const TTemplateAttachments& other) {
  if (this == &other) return *this;
  std::vector<std::unique_ptr<TTemplateAttachmentItem>> items;
  items.reserve(other.m_items.size());
  for (const auto& item : other.m_items)
    items.push_back(std::make_unique<TTemplateAttachmentItem>(*item));
  m_items = std::move(items);
  return *this;
}

TTemplateAttachmentItem& TTemplateAttachments::Add() {
  return *m_items.emplace_back(std::make_unique<TTemplateAttachmentItem>());
}

}  // namespace qdx
