// TMSFilter: cleans an HTML file written by Word with the Office HTML filter
// library ("MSFilter.dll", entry "MSPeelerMain"), mapping its result codes to
// exceptions. No such filter is installed with this system and none is ever
// installed by it: without the library Execute reports it missing. One thread.
#pragma once

#include <functional>
#include <string>

#include "platform/base/exception.h"
#include "platform/base/types.h"

namespace qdx {

class EMSFilterError : public Exception {
 public:
  using Exception::Exception;
};
class EMSFilterBadInputFileError : public EMSFilterError {
 public:
  using EMSFilterError::EMSFilterError;
};
class EMSFilterInputFileNotFoundError : public EMSFilterError {
 public:
  using EMSFilterError::EMSFilterError;
};
class EMSFilterProcError : public EMSFilterError {
 public:
  using EMSFilterError::EMSFilterError;
};
class EMSFilterReadOnlyError : public EMSFilterError {
 public:
  using EMSFilterError::EMSFilterError;
};
class EMSFilterSystemError : public EMSFilterError {
 public:
  using EMSFilterError::EMSFilterError;
};

enum TFilterOption {
  foCreateExternalStyleSheet = 0,
  foDeleteNonEssentialLinkedFiles = 1,
  foKeepOfficeXML = 2,
  foKeepVMLDeleteStatic = 3,
  foLeaveAddrDefinitions = 4,
  foNoShowOverwritePrompt = 5,
  foNoShowPercentageChange = 6,
  foPreventBackupCopy = 7,
  foRemoveCSSProperties = 8,
  foRemoveLang = 9,
  foRemoveLocalStyles = 10,
  foRemoveMetaData = 11,
};
// A set of TFilterOption as bits (1 << option).
using TFilterOptions = unsigned;
inline constexpr TFilterOptions filterOption(TFilterOption option) {
  return 1u << option;
}

struct TFilterRecord {
  TFilterOption Option;
  char Letter;  // on the filter's command line
  const char* Description;
};
extern const TFilterRecord kFilterOptions[12];

class TMSFilter {
 public:
  using TOnFilterCompleteEvent =
      std::function<void(TMSFilter* sender, const std::string& htmlFileName)>;

  // {foDeleteNonEssentialLinkedFiles, foNoShowOverwritePrompt, foNoShowPercentageChange,
  //  foPreventBackupCopy}: 226.
  static constexpr TFilterOptions kDefaultOptions = 226;

  std::string FileName;  // ANSI
  TFilterOptions Options = kDefaultOptions;
  TOnFilterCompleteEvent OnFilterComplete;

  // "-" and the letter of every option, in table order ("-tfrb" for the default).
  std::string OptionString() const;
  void Execute();
};

// Whether the filter library can be loaded.
bool IsMSFilterAvailable();
// The filter's installer is not carried by this system and nothing is installed:
// always false.
bool InstallOfficeHTMLFilter();

}  // namespace qdx
