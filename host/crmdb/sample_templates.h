// The sample database's Word templates: a letter, an e-mail and a fax, for contacts
// and for accounts, made as Word packages (named ".dot", as the CRM names its
// templates) whose merge fields carry their QDXMergeField description; the e-mails
// carry a subject in their e-mail header. Any thread
// (made once, on first use).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qdx::crmdb {

struct SampleTemplate {
  std::string name;        // PLUGIN.NAME
  std::string family;      // PLUGIN.FAMILY: "Contact" or "Account"
  std::string outputType;  // PLUGIN.TEMPLATE: "LETTER", "EMAIL" or "FAX"
  std::string bytes;       // PLUGIN.DATA
  // A file stored with the template (a PLUGINATTACHMENT row of TYPE 0); none when
  // the name is empty.
  std::string attachmentName;
  std::string attachmentBytes;
  // The attachment checksum of attachmentBytes, signed as PLUGINATTACHMENT.CRC32 holds it.
  std::int32_t attachmentCRC32 = 0;
};

const std::vector<SampleTemplate>& sampleTemplates();

// The subject the sample e-mail templates carry in their e-mail header (QDXSubject).
inline constexpr char kSampleEmailSubject[] = "Our meeting next week";

}  // namespace qdx::crmdb
