#include "ui/templates/storage/template_items.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "platform/base/collation.h"
#include "platform/base/date_text.h"
#include "platform/base/hiding_characters.h"

namespace qdx {

namespace {

const WideString* sortKey(const TTemplateItem& item, int kind) {
  switch (kind) {
    case TTemplateItems::kSortPluginID:
      return &item.PluginID;
    case TTemplateItems::kSortNodeText:
      return &item.NodeText;
    case TTemplateItems::kSortBasedOn:
      return &item.BasedOn;
    default:
      return nullptr;
  }
}

struct TextLess {
  bool operator()(const WideString& a, const WideString& b) const {
    return compareText(a, b, /*ignoreCase=*/true) < 0;
  }
};

}  // namespace

WideString TemplateTypeText(int outputType) {
  switch (outputType) {
    case cEMail:
      return u"EMAIL";
    case cFAX:
      return u"FAX";
    default:
      return u"LETTER";
  }
}

cOutputType OutputTypeFromTreeText(WideStringView text) {
  // An empty (or NULL) TEMPLATE is read as "LETTER", as every reader of the row does.
  if (text.empty()) return cLetter;
  switch (text.front()) {
    case u'F':
    case u'f':
      return cFAX;
    case u'L':
    case u'l':
      return cLetter;
    default:
      return cEMail;
  }
}

cOutputType OutputTypeFromRowText(WideStringView text) {
  if (text == u"EMAIL") return cEMail;
  if (text == u"FAX") return cFAX;
  return cLetter;
}

TTemplateItem& TTemplateItems::Add() {
  return *m_items.emplace_back(std::make_unique<TTemplateItem>());
}

void TTemplateItems::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("template item index");
  m_items.erase(m_items.begin() + index);
}

void TTemplateItems::Sort(int kind) {
  m_sortKind = kind;
  if (kind < kSortPluginID || kind > kSortBasedOn) return;
  // Stable, so that which of equal templates survives a duplicate removal does not
  // depend on the sort's mood.
  std::stable_sort(m_items.begin(), m_items.end(), [kind](const auto& a, const auto& b) {
    return TextLess{}(*sortKey(*a, kind), *sortKey(*b, kind));
  });
}

void TTemplateItems::RemoveDuplicatePublicTemplates() {
  const int kept = m_sortKind;
  Sort(kSortBasedOn);
  std::set<WideString, TextLess> seen;
  for (int i = Count() - 1; i >= 0; --i) {
    const WideString& basedOn = m_items[i]->BasedOn;
    if (basedOn.empty() || seen.insert(basedOn).second) continue;
    Delete(i);
    // The item now at i is the one kept in its place.
    StripOwnerFromNodeText(i);
  }
  Sort(kept);
}

void TTemplateItems::StripOwnerFromNodeText(int index) {
  TTemplateItem& item = GetItem(index);
  if (item.NodeText.find(u'[') == WideString::npos || item.NodeText.find(u']') == WideString::npos)
    return;
  // The date in its own direction, as the tree shows it beside a name.
  item.NodeText =
      item.Name + u"     " +
      isolateDirection(formatDateTime(u"ddddd", item.ModifiedDate, *currentFormatSettings()));
}

}  // namespace qdx
