// The XML helpers of the field pickers and menus: finding a child element by an
// attribute, and loading a file into a DOM with the parse error described as the
// DOM's parse error object describes it (reason, code, source line, line and
// position). Pure functions, any thread.
#pragma once

#include <filesystem>
#include <pugixml.hpp>
#include <string>

#include "platform/base/types.h"

namespace qdx {

// The first child of node whose attribute (empty when missing) equals value ignoring
// case; an empty node when none. Every child must be an element: any other raises
// EIntfCastError, as taking a text node for an element does.
pugi::xml_node FindChildElementByAttribute(const pugi::xml_node& node, const char* attribute,
                                           WideStringView value);

// What a failed load reports.
struct TXMLParseError {
  int ErrorCode = 0;  // 0 when the file loaded
  WideString Reason;
  WideString SrcText;  // the line the error is on
  int Line = 0;        // 1-based
  int LinePos = 0;     // 1-based
};

// Loads the file with its declaration as the first child, and white space between
// elements as text nodes when it is to be preserved. Text of single bytes is read in
// the code page its declaration names, or as UTF-8 where it is valid UTF-8 (see
// XMLFileTextAsUtf8). A file that cannot be read or parsed, or whose declaration names
// an encoding the platform does not know, gives a non-zero ErrorCode.
TXMLParseError LoadXMLFile(pugi::xml_document& document, const std::filesystem::path& file,
                           bool preserveWhiteSpace = true);
// An XML file's bytes of single-byte text as UTF-8, as LoadXMLFile reads them: valid
// UTF-8 stays as it is, whatever the declaration says (a text column hands a stored
// file back as UTF-8 under the declaration it was written with); other bytes are
// decoded from the code page the declaration names. Bytes with a byte-order mark or of
// wider characters stay as they are. False, with error filled, when the declaration
// names an encoding the platform does not know.
bool XMLFileTextAsUtf8(std::string& bytes, TXMLParseError& error);
// Parses text the same way.
TXMLParseError LoadXMLText(pugi::xml_document& document, WideStringView text,
                           bool preserveWhiteSpace = true);

// Writes the document without indenting and without a declaration of its own (the
// document's first child carries the one it has). Raises EInOutError on failure.
void SaveXMLFile(const pugi::xml_document& document, const std::filesystem::path& file);

}  // namespace qdx

namespace qdx {

// Moves the file out of the way under the first free name of its extension replaced
// by ".<tag>.xml", then ".<tag>(2).xml" up to ".<tag>(512).xml"; a failed move is
// written to the debugger output and the next name tried. False when none worked.
bool MoveAsideFile(WideStringView fileName, WideStringView tag);

}  // namespace qdx
