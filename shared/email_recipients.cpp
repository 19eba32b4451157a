#include "shared/email_recipients.h"

#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "shared/email_util.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

void appendU32(std::vector<BYTE>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(v >> shift));
}

bool validAddress(WideStringView address) {
  return IsValidEmailAddress(wideToAnsi(address));
}

}  // namespace

const std::vector<BYTE>& TReplyToRecipient::EntryID() {
  if (!m_entryId) {
    if (Address.empty()) {
      m_entryId.emplace();
    } else {
      if (DisplayName.empty()) DisplayName = Address;
      m_entryId = OneOffEntryID(DisplayName, Address, OneOffForm::ReplyTo);
    }
  }
  return *m_entryId;
}

WideString TReplyToRecipient::MAPIAddress() const {
  if (Address.empty()) return DisplayName;
  return WideFormat(u"%s [SMTP:%s]", {DisplayName, Address});
}

void TReplyToRecipient::Assign(const TReplyToRecipient& source) {
  Address = source.Address;
  DisplayName = source.DisplayName;
  m_entryId.reset();
}

TReplyToRecipient& TReplyToRecipients::Add() {
  return m_items.emplace_back();
}

// Entries are separated by ";" alone: the text is read as one quoted item per
// ";"-separated part, so a comma (or a blank) never separates.
void TReplyToRecipients::Parse(WideStringView text) {
  m_items.clear();
  if (WideTrim(text).empty()) return;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u';', start);
    if (end == WideStringView::npos) end = text.size();
    const WideString entry = WideTrim(text.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    TReplyToRecipient& item = Add();
    item.Text = entry;
    const size_t at = entry.find(u'@');
    const size_t open = entry.find(u'<');
    const size_t close = entry.find(u'>');
    if (at == WideString::npos) {
      item.DisplayName = entry;
    } else if (open == WideString::npos) {
      if (validAddress(entry)) {
        item.Address = entry;
        WideString name = entry.substr(0, at);
        if (!name.empty()) name = WideUpperCase(name.substr(0, 1)) + name.substr(1);
        item.DisplayName = name;
      } else {
        item.DisplayName = entry;
      }
    } else if (close == WideString::npos) {
      item.DisplayName = entry;
    } else {
      item.DisplayName = WideTrim(entry.substr(0, open));
      const WideString address =
          close > open ? entry.substr(open + 1, close - open - 1) : WideString();
      if (!validAddress(address)) {
        const WideString name = item.DisplayName;
        m_items.pop_back();
        throw EInvalidReplyToRecipientAddress(u"The e-mail address \"%s\" for \"%s\" is invalid.",
                                              {address, name});
      }
      item.Address = address;
    }
  }
}

std::vector<BYTE> TReplyToRecipients::EntryList() {
  std::vector<BYTE> out;
  appendU32(out, static_cast<uint32_t>(m_items.size()));
  appendU32(out, 0);  // the size, filled in below
  for (TReplyToRecipient& item : m_items) {
    while (out.size() % 4) out.push_back(0);
    const std::vector<BYTE>& id = item.EntryID();
    appendU32(out, static_cast<uint32_t>(id.size()));
    out.insert(out.end(), id.begin(), id.end());
  }
  const uint32_t size = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<BYTE>(size >> (8 * i));
  return out;
}

WideString TEmailRecipient::Identifier() const {
  return WideFormat(u"%s|%s|%d", {DisplayName, EmailAddress, static_cast<int>(RecipientType)});
}

TEmailRecipient& TEmailRecipients::Add() {
  TEmailRecipient& item = m_items.emplace_back();
  item.RecipientType = rtTo;
  return item;
}

}  // namespace qdx
