// Fixtures for the mail stand-ins' tests: the independent reader (Debian's python3
// email package) that parses a delivered message back, and small file helpers.
#pragma once

#include <filesystem>
#include <string>

namespace qdx::mail::test {

// The email package's view of a MIME message, one line per item:
//   SUBJECT s / FROM f / TO t / CC c / REPLYTO r / HEADER name: value (Importance,
//   Sensitivity, Disposition-Notification-To) / then per leaf part
//   PART type|filename|content-id|disposition|len N|text-or-md5
// Text parts show their decoded text with line ends as "\n"; others the md5 of
// their decoded bytes. Throws when python3 fails to parse the message.
std::string pythonView(const std::string& mime);
std::string md5Hex(const std::string& bytes);

}  // namespace qdx::mail::test
