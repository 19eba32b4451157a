#include "shared/one_off_entry_id.h"

#include <iterator>

namespace qdx {
namespace {

constexpr BYTE kOneOffHeader[24] = {0,    0,    0,    0,                             // flags
                                    0x81, 0x2B, 0x1F, 0xA4, 0xBE, 0xA3, 0x10, 0x19,  // one-off
                                    0x9D, 0x6E, 0x00, 0xDD, 0x01, 0x0F, 0x54, 0x02,  // UID
                                    0,    0,                                         // version
                                    0x01, 0x80};  // Unicode, no rich information

void appendText(std::vector<BYTE>& out, WideStringView text) {
  for (WCHAR c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
}

}  // namespace

std::vector<BYTE> OneOffEntryID(WideStringView displayName, WideStringView address,
                                OneOffForm form) {
  std::vector<BYTE> id(std::begin(kOneOffHeader), std::end(kOneOffHeader));
  const WideString zero(1, u'\0');
  if (form == OneOffForm::Recipient)
    appendText(id, u"'" + WideString(displayName) + u"'" + zero + u"SMTP" + zero +
                       WideString(address) + zero + zero);
  else
    appendText(id, WideString(displayName) + zero + u"SMTP" + zero + WideString(address) + zero);
  return id;
}

}  // namespace qdx
