#include "shared/ms_filter.h"

#include <dlfcn.h>

#include "platform/base/case_map.h"
#include "platform/base/code_page.h"

namespace qdx {

namespace {

constexpr char kFilterLibrary[] = "MSFilter.dll";
constexpr char kFilterEntry[] = "MSPeelerMain";
constexpr int kLoadFailed = -1000;
constexpr int kEntryMissing = -1001;
constexpr int kSuccess = 1;
constexpr int kFileNotFound = -2;
constexpr int kReadOnly = -15;

constexpr char kNoFileName[] = "The file name has not been defined.";
constexpr char kNotHTML[] = "The input file is not an HTML file.";
constexpr char kNotFound[] = "The file %s could not be found.";
constexpr char kIsReadOnly[] = "The file %s is read-only.";
constexpr char kCannotLoad[] =
    "Unable to load the module MSFilter.dll from FilterWord2000HTML(). %s.";
constexpr char kNoProc[] =
    "The module MSFilter.dll was loaded, but the procedure MSPeelerMain was not found "
    "(FilterWord2000HTML).";
constexpr char kUnknown[] = "An unknown error occurred in FilterWord2000HTML().";

using PeelerMain = int (*)(const char* fileName, const char* options);

// The extension with its point, as the platform takes it from a file name.
std::string extensionOf(const std::string& fileName) {
  const size_t point = fileName.find_last_of("./");
  if (point == std::string::npos || fileName[point] != '.') return {};
  return fileName.substr(point);
}

}  // namespace

const TFilterRecord kFilterOptions[12] = {
    {foCreateExternalStyleSheet, 'x', "write the document's styles to a separate style sheet"},
    {foDeleteNonEssentialLinkedFiles, 't', "delete linked files that the page does not need"},
    {foKeepOfficeXML, 'o', "keep Office-specific properties and XML tags"},
    {foKeepVMLDeleteStatic, 'v', "keep VML drawings, delete static images"},
    {foLeaveAddrDefinitions, 'a', "keep the page and font-face style rules"},
    {foNoShowOverwritePrompt, 'f', "overwrite existing output files without asking"},
    {foNoShowPercentageChange, 'r', "do not show the change in file size"},
    {foPreventBackupCopy, 'b', "write no backup copy of the input file"},
    {foRemoveCSSProperties, 'c', "remove all standard style-sheet properties"},
    {foRemoveLang, 'l', "remove language attributes"},
    {foRemoveLocalStyles, 's', "remove local style elements"},
    {foRemoveMetaData, 'm', "remove the generator and originator meta tags"},
};

std::string TMSFilter::OptionString() const {
  std::string text = "-";
  for (const auto& row : kFilterOptions)
    if (Options & filterOption(row.Option)) text += row.Letter;
  return text;
}

void TMSFilter::Execute() {
  if (FileName.empty()) throw EMSFilterBadInputFileError(kNoFileName);
  if (UpperCase(extensionOf(FileName)).find(".HTM") == std::string::npos)
    throw EMSFilterBadInputFileError(kNotHTML);
  int result = kLoadFailed;
  std::string loadError;
  if (void* library = ::dlopen(kFilterLibrary, RTLD_NOW | RTLD_LOCAL)) {
    if (auto* entry = reinterpret_cast<PeelerMain>(::dlsym(library, kFilterEntry)))
      result = entry(FileName.c_str(), OptionString().c_str());
    else
      result = kEntryMissing;
    ::dlclose(library);
  } else {
    const char* error = ::dlerror();
    loadError = error ? error : "The specified module could not be found";
  }
  switch (result) {
    case kSuccess:
      if (OnFilterComplete) OnFilterComplete(this, FileName);
      return;
    case kFileNotFound:
      throw EMSFilterInputFileNotFoundError(kNotFound, {FileName});
    case kReadOnly:
      throw EMSFilterReadOnlyError(kIsReadOnly, {FileName});
    case kLoadFailed:
      throw EMSFilterSystemError(kCannotLoad, {loadError});
    case kEntryMissing:
      throw EMSFilterProcError(kNoProc);
    default:
      throw EMSFilterError(kUnknown);
  }
}

bool IsMSFilterAvailable() {
  void* library = ::dlopen(kFilterLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  ::dlclose(library);
  return true;
}

bool InstallOfficeHTMLFilter() {
  return false;
}

}  // namespace qdx
