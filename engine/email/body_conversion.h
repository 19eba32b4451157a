// Turning message bodies into what the Outlook transport needs: a merged HTML file
// put into an Outlook item with the pictures it shows from its own folder attached
// inline by content id, HTML text to plain text, RTF to plain text, and the local
// path a picture's address names. Runs on the host's apartment thread (the item is
// an automation object of that thread).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/types.h"
#include "platform/com/late_bound.h"
#include "platform/mail/body/html_document.h"

namespace qdx {

// The local path of a picture address: everything up to the first "://" removed,
// leading "/" removed, "%hh" escapes decoded. nullopt when a "%" is followed by
// two letters or digits that are not hexadecimal.
std::optional<std::string> URLToLocalPath(std::string_view url);

// Puts the HTML file into the item (its Outlook automation object): pictures whose
// files lie in the HTML file's folder (or below it) become inline attachments
// named "img1", "img2", ... in document order and their src "cid:" + that name;
// then Body, HTMLBody and, after Outlook 9, BodyFormat 2. False when MAPI is not
// available, the file does not exist or anything fails on the way.
bool LoadHTMLIntoMailItem(const WideString& htmlFileName, const LateBound& mailItem);

// The document of an HTML text (8-bit, in the system code page): text before the
// first "<" is dropped and a text without "<HTML" is enclosed in one.
std::optional<HtmlDocument> GetIHTMLDocument(std::string_view html);
// The body text of an HTML text (8-bit, in the system code page) as UTF-16, so that a
// character reference beyond the code page keeps its character; empty on any failure.
WideString HTMLToText(std::string_view html);
// The text of an RTF document as UTF-16; empty for an empty input.
WideString RTFToText(std::string_view rtf);

// The MIME type of an inline picture, by the first letter of its upper-cased
// extension after the dot.
std::string PictureMimeTag(std::string_view fileName);

}  // namespace qdx
