// The recipients of a job as its queries take them: the criteria text the host puts
// into its data SQL and, for a list of ids, those ids, bound chunk by chunk to the
// markers the text holds, so that no query's text grows with the list. Plain values;
// any thread. Copies share the ids, which never change once read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/data/bound_query.h"
#include "platform/base/types.h"

namespace qdx::engine {

struct TRecipientSelection;

class TRecipientCriteria {
 public:
  // At most this many ids go with one query: well under every database's limit of
  // bound values, and few enough that a query's rows for them are held cheaply.
  static constexpr size_t kChunkSize = 500;

  TRecipientCriteria() = default;
  // A text as it stands (a quoted id, a sub-query): one run, nothing bound.
  explicit TRecipientCriteria(WideString text) : m_text(std::move(text)) {}
  // The ids, each as its quoted 8-bit text would read, in ascending order without
  // repeats, as the database walks its key for an IN list: the rows of the chunks
  // one after the other come in the order the whole list gave them.
  static TRecipientCriteria OfIds(const std::vector<WideString>& ids);
  // The items of a comma text, as OfIds takes them; a large list is read where it is.
  static TRecipientCriteria OfCommaText(WideStringView list);

  // The text for the host: "?" once per id of a chunk, joined by ",".
  const WideString& Text() const { return m_text; }
  bool empty() const { return m_text.empty(); }
  // 1 for a plain text, otherwise a run per chunk of ids.
  size_t ChunkCount() const;
  // The values of a chunk's run; a short last chunk repeats its last id, which an IN
  // list ignores, so that every run takes the same text.
  std::vector<TBoundValue> ChunkValues(size_t chunk) const;
  // The ids bound, each on a line of its own, for the debug listing; empty for a
  // plain text.
  WideString BoundIdsText() const;

 private:
  // Sorts the ids added so far, drops repeats and makes the text.
  using AddId = std::function<void(WideStringView)>;
  static TRecipientCriteria build(const std::function<void(const AddId&)>& each);

  struct Ids {
    std::string text;                 // UTF-8, end to end
    std::vector<std::uint32_t> ends;  // where each id ends in text
  };
  WideString m_text;
  std::shared_ptr<const Ids> m_ids;  // none: a plain text
  size_t m_markers = 0;
};

// The job's criteria: GetContactsCriteria's text, or for an id list its ids bound.
TRecipientCriteria GetRecipientCriteria(const TRecipientSelection& selection);
// The same for a job whose recipients are a list of ids holding at least one, read
// without complaint; none for every other job.
std::optional<TRecipientCriteria> GetIdListCriteria(const TRecipientSelection& selection);

}  // namespace qdx::engine
