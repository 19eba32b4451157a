// TCustomTextLog: an append-only text log file, owner-only (0600), that one
// object keeps open between OpenLog and CloseLog; subclasses decide what an entry
// looks like. One thread per object.
#pragma once

#include "platform/base/types.h"
#include "platform/base/unique_fd.h"
#include "shared/wide_exception.h"

namespace qdx {

class ETextLogError : public EWideException {
 public:
  using EWideException::EWideException;
};

class TCustomTextLog {
 public:
  TCustomTextLog() = default;
  virtual ~TCustomTextLog() = default;
  TCustomTextLog(const TCustomTextLog&) = delete;
  TCustomTextLog& operator=(const TCustomTextLog&) = delete;

  virtual bool WriteEntry(WideStringView text, bool withSeparator) = 0;
  // Closes the file when open and forgets the name.
  virtual void CloseLog();
  virtual bool IsOpen() const { return m_file.valid(); }
  // Opens the file for appending, creating it when missing; a second open while
  // one is open, or a file that cannot be opened, raises ETextLogError.
  virtual bool OpenLog(const WideString& fileName);

  const WideString& LogFileName() const { return m_fileName; }

 protected:
  // Appends bytes at the end of the file; false when not all were written.
  bool AppendBytes(const void* data, size_t size);

 private:
  UniqueFd m_file;
  WideString m_fileName;
};

}  // namespace qdx
