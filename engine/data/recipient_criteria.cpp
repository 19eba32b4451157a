#include "engine/data/recipient_criteria.h"

#include <algorithm>
#include <string_view>

#include "engine/data/recipient_selection.h"
#include "platform/base/unicode.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

TRecipientCriteria TRecipientCriteria::build(const std::function<void(const AddId&)>& each) {
  // The ids end to end first, then in order: a large list costs a few bytes an id.
  std::string all;
  std::vector<std::uint32_t> starts;
  std::string text;
  each([&](WideStringView id) {
    // As a quoted literal reads it: through the 8-bit code page.
    utf16ToUtf8(AnsiToWide(WideToAnsi(id)), text);
    starts.push_back(static_cast<std::uint32_t>(all.size()));
    all += text;
  });
  TRecipientCriteria criteria;
  if (starts.empty()) return criteria;
  const auto at = [&](size_t k) {
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : all.size();
    return std::string_view(all).substr(starts[k], end - starts[k]);
  };
  std::vector<std::uint32_t> order(starts.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<std::uint32_t>(k);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return at(a) < at(b); });
  auto ids = std::make_shared<Ids>();
  ids->text.reserve(all.size());
  for (size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && at(order[k]) == at(order[k - 1])) continue;
    ids->text += at(order[k]);
    ids->ends.push_back(static_cast<std::uint32_t>(ids->text.size()));
  }
  ids->text.shrink_to_fit();
  ids->ends.shrink_to_fit();
  criteria.m_ids = std::move(ids);
  criteria.m_markers = std::min(criteria.m_ids->ends.size(), kChunkSize);
  criteria.m_text.reserve(criteria.m_markers * 2);
  for (size_t i = 0; i < criteria.m_markers; ++i) criteria.m_text += i ? u",?" : u"?";
  return criteria;
}

TRecipientCriteria TRecipientCriteria::OfIds(const std::vector<WideString>& ids) {
  return build([&](const AddId& add) {
    for (const WideString& id : ids) add(id);
  });
}

TRecipientCriteria TRecipientCriteria::OfCommaText(WideStringView list) {
  return build([&](const AddId& add) { ForEachCommaItem(list, add); });
}

size_t TRecipientCriteria::ChunkCount() const {
  if (m_markers == 0) return 1;
  return (m_ids->ends.size() + m_markers - 1) / m_markers;
}

std::vector<TBoundValue> TRecipientCriteria::ChunkValues(size_t chunk) const {
  std::vector<TBoundValue> values;
  if (m_markers == 0) return values;
  const size_t first = chunk * m_markers;
  const std::vector<std::uint32_t>& ends = m_ids->ends;
  const size_t last = std::min(first + m_markers, ends.size()) - 1;
  values.reserve(m_markers);
  for (size_t i = 0; i < m_markers; ++i) {
    const size_t k = std::min(first + i, last);
    const size_t from = k == 0 ? 0 : ends[k - 1];
    values.push_back(
        {{}, Variant(utf8ToUtf16(std::string_view(m_ids->text).substr(from, ends[k] - from)))});
  }
  return values;
}

WideString TRecipientCriteria::BoundIdsText() const {
  WideString text;
  if (!m_ids) return text;
  std::uint32_t from = 0;
  for (const std::uint32_t end : m_ids->ends) {
    text += utf8ToUtf16(std::string_view(m_ids->text).substr(from, end - from)) + u"\r\n";
    from = end;
  }
  return text;
}

namespace {

// A list's ids bound, or none for no list or one without ids.
std::optional<TRecipientCriteria> listCriteria(const WideString* list) {
  if (!list) return std::nullopt;
  TRecipientCriteria criteria = TRecipientCriteria::OfCommaText(*list);
  if (criteria.empty()) return std::nullopt;
  return criteria;
}

}  // namespace

TRecipientCriteria GetRecipientCriteria(const TRecipientSelection& selection) {
  if (std::optional<TRecipientCriteria> ids = listCriteria(GetRecipientIdList(selection)))
    return std::move(*ids);
  return TRecipientCriteria(GetContactsCriteria(selection));
}

std::optional<TRecipientCriteria> GetIdListCriteria(const TRecipientSelection& selection) {
  // Only where reading the list cannot raise: a merge of ids (a plug-in's merge of
  // anything else raises) with one of the lists given.
  if (selection.MergeWith != withEntityIDs ||
      (selection.ContactIDs.empty() && selection.EntityIDs.empty()))
    return std::nullopt;
  return listCriteria(GetRecipientIdList(selection));
}

}  // namespace qdx::engine
