// The parts of a merged document's file name: tokens that a file name can hold,
// recipient tokens unique within a job, the attachment description. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qdx::engine {

// The text without its control characters and the characters that reorder or hide
// text (isHidingCharacter), with \ / : * ? " < > | as blanks, trimmed of blanks;
// `fallback` when nothing is left. Every printable character of any script stays.
// Engine error 536 for an empty fallback.
std::u16string GetValidFileNameToken(std::u16string_view text, std::u16string_view fallback);

struct RecipientName {
  std::u16string name;   // first and last name, trimmed
  std::size_t position;  // in the status list, from 0: names the unnamed
};

// Recipient tokens handed out one at a time, in order: a name met again (ignoring
// case, after the replacement of the characters a file name cannot hold) takes its
// count ("Ann Lee", "ann lee2", "Ann Lee3"), and no two tokens are ever equal. Only
// a hash of each token's comparison key is kept, 8 bytes a recipient: equal tokens
// have equal keys, so a hash not met before proves a token new. A hash met again is
// taken as its token met again; two different tokens of one hash (a chance of about
// one in 10^10 in a job of 50,000) would give the second a count it did not need,
// never a token already given.
class TRecipientTokens {
 public:
  TRecipientTokens();
  TRecipientTokens(const TRecipientTokens&) = delete;
  TRecipientTokens& operator=(const TRecipientTokens&) = delete;

  std::u16string Next(std::u16string_view name, std::size_t position);

 private:
  static std::uint64_t hashOf(std::u16string_view token);
  // Records the hash; false when it was given already.
  bool use(std::uint64_t hash);

  // Open addressing, linear probing; 0 marks a free slot (a hash of 0 is kept as 1).
  std::vector<std::uint64_t> m_slots;
  std::size_t m_used = 0;
  // The counts of the tokens met again, by the hash of the token as first given.
  std::unordered_map<std::uint64_t, int> m_duplicates;
};

// The tokens of the names, in order, as TRecipientTokens gives them.
std::vector<std::u16string> UniqueRecipientTokens(const std::vector<RecipientName>& names);

// The template's name ("Document" when blank), with the regarding text in
// parentheses when there is one.
std::u16string DocumentDescription(const std::u16string& templateName,
                                   const std::u16string& regarding);

// The start of a combined document's file name, k counted from 0: the template's
// token and "(k+1 of count)".
std::u16string CombinedDocumentName(const std::u16string& templateName, int k, int count);

}  // namespace qdx::engine
