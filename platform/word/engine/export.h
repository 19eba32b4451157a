// The document's other save formats: plain text (UTF-16 little-endian with a
// byte-order mark and CR LF line ends, as Word writes encoding 1200) and HTML
// (UTF-8, pictures copied into a companion folder "<name>_files" beside the
// page). One thread.
#pragma once

#include <filesystem>
#include <pugixml.hpp>
#include <string>

#include "platform/word/engine/package.h"

namespace qdx::word {

class Story;

std::string textFileBytes(Story& story);
void writeHtml(const std::filesystem::path& path, pugi::xml_node body, const Package& package,
               const std::string& mainPart);

}  // namespace qdx::word
