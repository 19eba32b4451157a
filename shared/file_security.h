// TFileSecurity: captures the security a new file receives in one folder (owner, group
// and mode of a probe file created there) and gives it to other files of that folder,
// as the engine does for the merged files it places into a job's attachment folder.
// One caller per object.
#pragma once

#include <sys/types.h>

#include "platform/base/types.h"
#include "shared/wide_exception.h"

namespace qdx {

class EFileSecurityError : public EWideException {
 public:
  using EWideException::EWideException;
};

class TFileSecurity {
 public:
  // Raises EFileSecurityError when the folder is missing or no probe can be made there.
  explicit TFileSecurity(const WideString& folder);
  ~TFileSecurity();
  TFileSecurity(const TFileSecurity&) = delete;
  TFileSecurity& operator=(const TFileSecurity&) = delete;

  // Only a file directly in Folder (not a symbolic link) receives the security.
  void ApplyDefaultSecurityTo(const WideString& fileName);
  void FreeSecurityInfo();

  const WideString& Folder() const { return m_folder; }
  bool HasSecurityInfo() const { return m_captured; }
  uid_t Owner() const { return m_owner; }
  gid_t Group() const { return m_group; }
  mode_t Mode() const { return m_mode; }

 private:
  WideString m_folder;      // with a trailing separator
  std::string m_folderKey;  // canonical folder with a trailing separator, for comparing
  bool m_captured = false;
  uid_t m_owner = 0;
  gid_t m_group = 0;
  mode_t m_mode = 0;
};

}  // namespace qdx
