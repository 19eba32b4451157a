// The properties a stored message, recipient or attachment carries: a map from
// property tag (id in the high word, type in the low word) to a value of that
// type, and the tags the stand-ins read and write. Values are plain data; one
// apartment thread uses a map at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/base/types.h"

namespace qdx::mail {

// Property types (the low word of a tag).
inline constexpr ULONG PT_LONG = 0x0003;
inline constexpr ULONG PT_BOOLEAN = 0x000B;
inline constexpr ULONG PT_STRING8 = 0x001E;
inline constexpr ULONG PT_UNICODE = 0x001F;
inline constexpr ULONG PT_BINARY = 0x0102;

constexpr ULONG propTag(ULONG type, ULONG id) {
  return (id << 16) | type;
}
constexpr ULONG propType(ULONG tag) {
  return tag & 0xFFFF;
}
constexpr ULONG propId(ULONG tag) {
  return tag >> 16;
}

// Texts are kept in one form whichever string type they were written with; a
// PT_STRING8 read of a PT_UNICODE value is answered through the ANSI code page.
using PropValue = std::variant<int32_t, bool, std::u16string, std::vector<BYTE>>;
// Keyed by property id; the type written last is kept beside the value.
struct StoredProp {
  ULONG type = 0;
  PropValue value;
};
using PropMap = std::map<ULONG, StoredProp>;

void setProp(PropMap& props, ULONG tag, PropValue value);
const StoredProp* findProp(const PropMap& props, ULONG tag);
std::u16string textProp(const PropMap& props, ULONG tag);
int32_t longProp(const PropMap& props, ULONG tag, int32_t fallback = 0);
bool boolProp(const PropMap& props, ULONG tag);
std::vector<BYTE> binaryProp(const PropMap& props, ULONG tag);

// PR_HTML holds the HTML body as 8-bit text in the ANSI code page, which is how the
// system reads it back. A character the code page cannot hold is kept as a numeric
// character reference, which every HTML reader turns back into that character.
std::vector<BYTE> htmlPropBytes(std::u16string_view html);
std::u16string htmlFromPropBytes(const std::vector<BYTE>& bytes);

// The tags the stand-ins use (by the names the MAPI documentation gives them).
inline constexpr ULONG PR_IMPORTANCE = propTag(PT_LONG, 0x0017);
inline constexpr ULONG PR_MESSAGE_CLASS = propTag(PT_UNICODE, 0x001A);
inline constexpr ULONG PR_ORIGINATOR_DELIVERY_REPORT_REQUESTED = propTag(PT_BOOLEAN, 0x0023);
inline constexpr ULONG PR_READ_RECEIPT_REQUESTED = propTag(PT_BOOLEAN, 0x0029);
inline constexpr ULONG PR_SENSITIVITY = propTag(PT_LONG, 0x0036);
inline constexpr ULONG PR_SUBJECT = propTag(PT_UNICODE, 0x0037);
inline constexpr ULONG PR_SENT_REPRESENTING_SEARCH_KEY = propTag(PT_BINARY, 0x003B);
inline constexpr ULONG PR_SENT_REPRESENTING_ENTRYID = propTag(PT_BINARY, 0x0041);
inline constexpr ULONG PR_SENT_REPRESENTING_NAME = propTag(PT_UNICODE, 0x0042);
inline constexpr ULONG PR_REPLY_RECIPIENT_ENTRIES = propTag(PT_BINARY, 0x004F);
inline constexpr ULONG PR_REPLY_RECIPIENT_NAMES = propTag(PT_UNICODE, 0x0050);
inline constexpr ULONG PR_SENT_REPRESENTING_ADDRTYPE = propTag(PT_UNICODE, 0x0064);
inline constexpr ULONG PR_SENT_REPRESENTING_EMAIL_ADDRESS = propTag(PT_UNICODE, 0x0065);
inline constexpr ULONG PR_RECIPIENT_TYPE = propTag(PT_LONG, 0x0C15);
inline constexpr ULONG PR_DELETE_AFTER_SUBMIT = propTag(PT_BOOLEAN, 0x0E01);
inline constexpr ULONG PR_SENTMAIL_ENTRYID = propTag(PT_BINARY, 0x0E0A);
inline constexpr ULONG PR_BODY = propTag(PT_UNICODE, 0x1000);
inline constexpr ULONG PR_RTF_COMPRESSED = propTag(PT_BINARY, 0x1009);
inline constexpr ULONG PR_HTML = propTag(PT_BINARY, 0x1013);
inline constexpr ULONG PR_ENTRYID = propTag(PT_BINARY, 0x0FFF);
inline constexpr ULONG PR_DISPLAY_TYPE = propTag(PT_LONG, 0x3900);
inline constexpr ULONG PR_DISPLAY_NAME = propTag(PT_UNICODE, 0x3001);
inline constexpr ULONG PR_ADDRTYPE = propTag(PT_UNICODE, 0x3002);
inline constexpr ULONG PR_EMAIL_ADDRESS = propTag(PT_UNICODE, 0x3003);
inline constexpr ULONG PR_SEARCH_KEY = propTag(PT_BINARY, 0x300B);
inline constexpr ULONG PR_ATTACH_DATA_BIN = propTag(PT_BINARY, 0x3701);
inline constexpr ULONG PR_ATTACH_FILENAME = propTag(PT_UNICODE, 0x3704);
inline constexpr ULONG PR_ATTACH_METHOD = propTag(PT_LONG, 0x3705);
inline constexpr ULONG PR_ATTACH_LONG_FILENAME = propTag(PT_UNICODE, 0x3707);
inline constexpr ULONG PR_RENDERING_POSITION = propTag(PT_LONG, 0x370B);
inline constexpr ULONG PR_ATTACH_MIME_TAG = propTag(PT_UNICODE, 0x370E);
inline constexpr ULONG PR_ATTACH_CONTENT_ID = propTag(PT_UNICODE, 0x3712);
inline constexpr ULONG PR_ATTACHMENT_HIDDEN = propTag(PT_BOOLEAN, 0x7FFE);
inline constexpr ULONG PR_MSG_EDITOR_FORMAT = propTag(PT_LONG, 0x5909);
inline constexpr ULONG PR_INETMAIL_OVERRIDE_FORMAT = propTag(PT_LONG, 0x5902);

// Recipient types.
inline constexpr LONG MAPI_ORIG = 0, MAPI_TO = 1, MAPI_CC = 2, MAPI_BCC = 3;

}  // namespace qdx::mail
