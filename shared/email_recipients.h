// The recipients of one e-mail message: the reply-to list parsed from a reply-to
// text, with the one-off entry identifiers of its addresses (shared/one_off_entry_id.h)
// and the reply-to entry list they form, and the message's To, CC and BCC
// recipients. Plain data; one thread.
//
// Reply-to entry list: count u32 | size u32 of what follows | per entry: zero bytes
//   to a multiple of 4, length u32, entry id bytes (no fill after the last).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "shared/one_off_entry_id.h"
#include "shared/wide_exception.h"

namespace qdx {

class EInvalidReplyToRecipientAddress : public EWideException {
 public:
  using EWideException::EWideException;
};

class TReplyToRecipient {
 public:
  WideString Address;
  WideString DisplayName;
  WideString Text;  // the trimmed entry as it was parsed

  // Built on first read from Address (an empty DisplayName becomes the address
  // first); empty for an entry without address.
  const std::vector<BYTE>& EntryID();
  // DisplayName alone without address, else "DisplayName [SMTP:Address]".
  WideString MAPIAddress() const;
  // Copies Address and DisplayName.
  void Assign(const TReplyToRecipient& source);

 private:
  std::optional<std::vector<BYTE>> m_entryId;
};

class TReplyToRecipients {
 public:
  // Replaces the list by the entries of text, separated by ";" (a comma stays part
  // of its entry). Throws EInvalidReplyToRecipientAddress for a name with an
  // invalid address in angle brackets.
  void Parse(WideStringView text);
  TReplyToRecipient& Add();
  TReplyToRecipient& operator[](size_t index) { return m_items.at(index); }
  size_t Count() const { return m_items.size(); }
  void Clear() { m_items.clear(); }
  // The PR_REPLY_RECIPIENT_ENTRIES value of the list.
  std::vector<BYTE> EntryList();

 private:
  std::vector<TReplyToRecipient> m_items;
};

enum TRecipientType : LONG { rtOriginator = 0, rtTo = 1, rtCC = 2, rtBCC = 3 };

struct TEmailRecipient {
  WideString DisplayName;
  WideString EmailAddress;
  WideString EntryID;
  TRecipientType RecipientType = rtTo;
  // "DisplayName|EmailAddress|type".
  WideString Identifier() const;
};

class TEmailRecipients {
 public:
  TEmailRecipient& Add();
  TEmailRecipient& operator[](size_t index) { return m_items.at(index); }
  const TEmailRecipient& operator[](size_t index) const { return m_items.at(index); }
  size_t Count() const { return m_items.size(); }
  void Clear() { m_items.clear(); }

 private:
  std::vector<TEmailRecipient> m_items;
};

}  // namespace qdx
