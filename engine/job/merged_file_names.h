// The parts of a merged document's file name: tokens that a file name can hold,
// recipient tokens unique within a job, the attachment description. Any thread.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qdx::engine {

// The text without its control characters, with \ / : * ? " < > | as blanks,
// trimmed of blanks; `fallback` when nothing is left. Every printable character of
// any script stays. Engine error 536 for an empty fallback.
std::u16string GetValidFileNameToken(std::u16string_view text, std::u16string_view fallback);

struct RecipientName {
  std::u16string name;   // first and last name, trimmed
  std::size_t position;  // in the status list, from 0: names the unnamed
};

// Recipient tokens handed out one at a time, in order: a name met again (ignoring
// case, after the replacement of the characters a file name cannot hold) takes its
// count ("Ann Lee", "ann lee2", "Ann Lee3"), and no two tokens are ever equal. The
// tokens given so far are kept end to end in large blocks, so a job of many
// recipients holds little more than their text.
class TRecipientTokens {
 public:
  TRecipientTokens();
  TRecipientTokens(const TRecipientTokens&) = delete;
  TRecipientTokens& operator=(const TRecipientTokens&) = delete;

  std::u16string Next(std::u16string_view name, std::size_t position);

 private:
  struct Less {
    bool operator()(std::u16string_view a, std::u16string_view b) const;
  };
  // Copies the token into a block and records it; false when it was given already.
  bool use(const std::u16string& token);

  std::vector<std::u16string> m_blocks;  // reserved once each: views into them stay valid
  std::set<std::u16string_view, Less> m_used;
  std::map<std::u16string_view, int, Less> m_duplicates;
};

// The tokens of the names, in order, as TRecipientTokens gives them.
std::vector<std::u16string> UniqueRecipientTokens(const std::vector<RecipientName>& names);

// The template's name ("Document" when blank), with the regarding text in
// parentheses when there is one.
std::u16string DocumentDescription(const std::u16string& templateName,
                                   const std::u16string& regarding);

// The file's path relative to the attachment folder, as an ATTACHMENT row names it;
// a file outside the folder climbs out of it with "../" parts.
std::u16string GetRelativeAttachmentFileName(const std::u16string& attachmentPath,
                                             const std::u16string& fileName);

}  // namespace qdx::engine
