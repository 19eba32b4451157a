// TMailMergeDocProp: the e-mail settings a template carries as its custom document
// properties (body format, sender, subject, main table, the SQL that finds the
// recipients' addresses, receipts, importance, reply-to, sensitivity), read from
// the template file before Word opens it. Plain object, one thread.
#pragma once

#include <functional>
#include <string>

#include "platform/base/types.h"

namespace qdx {

class TMailMergeDocProp {
 public:
  // Told the name and the failure of a text property that could not be read.
  using UnreadableProperty = std::function<void(const std::u16string& name, const std::string&)>;

  std::u16string EmailAddressSQL1, EmailAddressSQL2, EmailAddressSQL3, EmailAddressSQL4;
  BYTE EmailAddressType = 0;
  bool DeliveryReceipt = false;
  BYTE EmailFormat = 0;  // 0 HTML, 1 plain text, 2 rich text
  int Importance = 1;
  bool ReadReceipt = false;
  std::u16string ReplyToAddress;
  std::u16string ReplyToName;
  BYTE ReplyToType = 0;
  int Sensitivity = 0;
  std::u16string From;
  std::u16string MainTable;
  std::u16string Subject;

  // Reads the settings from the file's user-defined properties; a file without
  // them keeps the defaults. A text property that cannot be read keeps its value
  // and is reported to unreadable. Other failures propagate.
  void LoadFromFile(const std::u16string& fileName, const UnreadableProperty& unreadable = {});
  // "HTML" 0, "Plain Text" 1, "Rich Text" 2 (ignoring case); anything else 0.
  static BYTE GetEmailFormat(const std::u16string& text);
  // The four SQL parts joined, line-break marks as blanks, trimmed.
  std::u16string GetEmailAddressSQL() const;
};

}  // namespace qdx
