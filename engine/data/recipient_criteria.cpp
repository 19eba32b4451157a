#include "engine/data/recipient_criteria.h"

#include <algorithm>
#include <string_view>

#include "engine/data/recipient_selection.h"
#include "platform/base/unicode.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

TRecipientCriteria TRecipientCriteria::OfIds(const std::vector<WideString>& ids) {
  TRecipientCriteria criteria;
  if (ids.empty()) return criteria;
  // As a quoted literal reads it: through the 8-bit code page.
  std::vector<std::string> texts;
  texts.reserve(ids.size());
  for (const WideString& id : ids) texts.push_back(utf16ToUtf8(AnsiToWide(WideToAnsi(id))));
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  size_t size = 0;
  for (const std::string& text : texts) size += text.size();
  criteria.m_ids.reserve(size);
  criteria.m_ends.reserve(texts.size());
  for (const std::string& text : texts) {
    criteria.m_ids += text;
    criteria.m_ends.push_back(static_cast<std::uint32_t>(criteria.m_ids.size()));
  }
  criteria.m_markers = std::min(texts.size(), kChunkSize);
  criteria.m_text.reserve(criteria.m_markers * 2);
  for (size_t i = 0; i < criteria.m_markers; ++i) criteria.m_text += i ? u",?" : u"?";
  return criteria;
}

size_t TRecipientCriteria::ChunkCount() const {
  if (m_markers == 0) return 1;
  return (m_ends.size() + m_markers - 1) / m_markers;
}

std::vector<TBoundValue> TRecipientCriteria::ChunkValues(size_t chunk) const {
  std::vector<TBoundValue> values;
  if (m_markers == 0) return values;
  const size_t first = chunk * m_markers;
  const size_t last = std::min(first + m_markers, m_ends.size()) - 1;
  values.reserve(m_markers);
  for (size_t i = 0; i < m_markers; ++i) {
    const size_t k = std::min(first + i, last);
    const size_t from = k == 0 ? 0 : m_ends[k - 1];
    values.push_back(
        {{}, Variant(utf8ToUtf16(std::string_view(m_ids).substr(from, m_ends[k] - from)))});
  }
  return values;
}

TRecipientCriteria GetRecipientCriteria(const TRecipientSelection& selection) {
  if (const WideString* list = GetRecipientIdList(selection)) {
    TRecipientCriteria criteria = TRecipientCriteria::OfIds(SplitCommaText(*list));
    if (!criteria.empty()) return criteria;
  }
  return TRecipientCriteria(GetContactsCriteria(selection));
}

}  // namespace qdx::engine
