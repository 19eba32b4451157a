// The one-off entry identifier of an SMTP recipient who is in no address book, in
// MAPI's published one-off layout. Pure function; any thread.
//
// One-off entry identifier (little-endian):
//   flags u32 0 | one-off UID 81 2B 1F A4 BE A3 10 19 9D 6E 00 DD 01 0F 54 02 |
//   version u16 0 | flags u16 0x8001 (Unicode, no rich information) | then UTF-16:
//   recipient form: 'name' 0 "SMTP" 0 address 0 0
//   reply-to form:   name  0 "SMTP" 0 address 0   (also the address book's form)
#pragma once

#include <vector>

#include "platform/base/types.h"

namespace qdx {

enum class OneOffForm { Recipient, ReplyTo };
std::vector<BYTE> OneOffEntryID(WideStringView displayName, WideStringView address,
                                OneOffForm form);

}  // namespace qdx
