// TMailMergeLog: the merge log of one job, a UTF-16 (little-endian, no byte-order
// mark) text file with CR LF line breaks:
//
//   ====...====  (80 '=')
//   <25 blanks>Ombrex CRM Mail Merge Log
//   ====...====
//   JobID: <id>
//   Date/Time: <short date> <long time>
//   User: <user>
//   Template: <template>
//   then per entry: a line of 80 '=', "[<kind> - <date time>]" and the body lines.
//
// ErrorCount counts error, exception and batch-update entries over the object's
// life. One thread per object.
#pragma once

#include <exception>

#include "shared/text_log.h"

namespace qdx {

class EMailMergeLogError : public ETextLogError {
 public:
  using ETextLogError::ETextLogError;
};

class TMailMergeLog : public TCustomTextLog {
 public:
  TMailMergeLog() = default;

  // Checks the name and creates its folder (owner-only) before opening.
  bool OpenLog(const WideString& fileName) override;
  void CloseLog() override { TCustomTextLog::CloseLog(); }
  bool IsOpen() const override { return TCustomTextLog::IsOpen(); }
  // Appends the text, trimmed and with CR LF breaks, after a separator line when
  // asked. EMailMergeLogError when the log is closed or the write fails.
  bool WriteEntry(WideStringView text, bool withSeparator) override;

  // Refused for a log file that is not empty.
  bool WriteHeader(WideStringView jobID, WideStringView user, WideStringView templateName);
  bool LogError(WideStringView message, WideStringView procedure);
  // False, writing nothing, when what was thrown is no exception.
  bool LogException(std::exception_ptr exception);
  bool LogMessage(WideStringView text);
  bool LogUpdateBatchError(WideStringView procedure, WideStringView description, int helpContext,
                           WideStringView helpFile, int nativeError, int number,
                           WideStringView source, WideStringView sqlState);

  int ErrorCount() const { return m_errorCount; }

 private:
  bool WriteItem(WideStringView format, WideStringView body);
  int m_errorCount = 0;
};

}  // namespace qdx
