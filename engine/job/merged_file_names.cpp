#include "engine/job/merged_file_names.h"

#include <functional>
#include <string>

#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "platform/base/hiding_characters.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

// A power of two: the table doubles as it fills.
constexpr std::size_t kFirstTokenSlots = 1024;

}  // namespace

std::u16string GetValidFileNameToken(std::u16string_view text, std::u16string_view fallback) {
  if (fallback.empty())
    RaiseEngineError(msg::k536DefaultValueProvidedGetValidFileNameToken, kErrInternal);
  // A NUL would end the name on its way to the file system, and an escape code would
  // reach the terminal of whoever lists the folder. A directional override or a
  // zero-width character would make the name read as another one in every listing.
  std::u16string token = WideRemoveControlChars(text);
  std::erase_if(token, [](char16_t c) { return isHidingCharacter(c); });
  for (char16_t& c : token) {
    switch (c) {
      case u'\\':
      case u'/':
      case u':':
      case u'*':
      case u'?':
      case u'"':
      case u'<':
      case u'>':
      case u'|':
        c = u' ';
        break;
      default:
        break;
    }
  }
  std::size_t first = 0;
  while (first < token.size() && token[first] == u' ') ++first;
  std::size_t last = token.size();
  while (last > first && token[last - 1] == u' ') --last;
  token.erase(last);
  token.erase(0, first);
  return token.empty() ? std::u16string(fallback) : token;
}

TRecipientTokens::TRecipientTokens() = default;

std::uint64_t TRecipientTokens::hashOf(std::u16string_view token) {
  // Names compare by the user's collation, ignoring case: equal names, equal keys.
  const std::uint64_t hash = std::hash<std::string>()(WideTextSortKey(token));
  return hash == 0 ? 1 : hash;
}

bool TRecipientTokens::use(std::uint64_t hash) {
  if ((m_used + 1) * 4 > m_slots.size() * 3) {
    std::vector<std::uint64_t> old(m_slots.empty() ? kFirstTokenSlots : m_slots.size() * 2);
    old.swap(m_slots);
    m_used = 0;
    for (const std::uint64_t kept : old)
      if (kept != 0) use(kept);
  }
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    if (m_slots[at] == hash) return false;
    if (m_slots[at] == 0) {
      m_slots[at] = hash;
      ++m_used;
      return true;
    }
  }
}

std::u16string TRecipientTokens::Next(std::u16string_view name, std::size_t position) {
  // Names compare after sanitising: "A/B" and "A:B" are one file name.
  const std::u16string token =
      GetValidFileNameToken(name, msg::kDefaultContactToken + AnsiToWide(std::to_string(position)));
  const std::uint64_t hash = hashOf(token);
  if (use(hash)) return token;
  // The count is kept under the token as first given, whose hash this is.
  int& count = m_duplicates[hash];
  std::u16string candidate;
  do {
    candidate = token + AnsiToWide(std::to_string(++count + 1));
  } while (!use(hashOf(candidate)));
  return candidate;
}

std::vector<std::u16string> UniqueRecipientTokens(const std::vector<RecipientName>& names) {
  TRecipientTokens unique;
  std::vector<std::u16string> tokens;
  tokens.reserve(names.size());
  for (const RecipientName& recipient : names)
    tokens.push_back(unique.Next(recipient.name, recipient.position));
  return tokens;
}

std::u16string DocumentDescription(const std::u16string& templateName,
                                   const std::u16string& regarding) {
  std::u16string name = templateName;
  if (WideTrim(name).empty()) name = msg::kDefaultDocumentToken;
  return regarding.empty() ? name : name + u" (" + regarding + u")";
}

std::u16string CombinedDocumentName(const std::u16string& templateName, int k, int count) {
  return GetValidFileNameToken(templateName, msg::kDefaultDocumentToken) + u" (" +
         AnsiToWide(std::to_string(k + 1)) + u" of " + AnsiToWide(std::to_string(count)) + u")";
}

}  // namespace qdx::engine
