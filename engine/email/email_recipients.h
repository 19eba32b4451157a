// The recipients of one e-mail message: the reply-to list parsed from a reply-to
// text, with the one-off entry identifiers of its addresses and the reply-to entry
// list they form, and the message's To, CC and BCC recipients. Plain data; one
// thread.
//
// One-off entry identifier (little-endian):
//   flags u32 0 | one-off UID 81 2B 1F A4 BE A3 10 19 9D 6E 00 DD 01 0F 54 02 |
//   version u16 0 | flags u16 0x8001 (Unicode, no rich information) | then UTF-16:
//   recipient form: 'name' 0 "SMTP" 0 address 0 0
//   reply-to form:   name  0 "SMTP" 0 address 0
// Reply-to entry list: count u32 | size u32 of what follows | per entry: zero bytes
//   to a multiple of 4, length u32, entry id bytes (no fill after the last).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "shared/wide_exception.h"

namespace qdx {

class EInvalidReplyToRecipientAddress : public EWideException {
 public:
  using EWideException::EWideException;
};

enum class OneOffForm { Recipient, ReplyTo };
std::vector<BYTE> OneOffEntryID(WideStringView displayName, WideStringView address,
                                OneOffForm form);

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
  size_t Count() const { return m_items.size(); }
  void Clear() { m_items.clear(); }

 private:
  std::vector<TEmailRecipient> m_items;
};

}  // namespace qdx
