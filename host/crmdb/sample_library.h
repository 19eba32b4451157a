// The sample sales library: its folders (LIBRARYDIRS) and documents (LIBRARYDOCS),
// and the files themselves, which createSampleLibrary writes below a library folder.
// Plain data; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qdx::crmdb {

struct SampleLibraryFolder {
  std::string name;        // DIRNAME
  std::string fullPath;    // FULLPATH below the library folder; empty for the root
  std::string parentPath;  // the parent's FULLPATH
};

struct SampleLibraryFile {
  std::string folder;  // the folder's FULLPATH
  std::string name;    // FILENAME
  std::string status;  // STATUS, as the CRM stores it (blanks and all)
  bool expires = false;
  double expireDate = 0;
  int flags = 0;
  std::string description;
  std::string abstract;
  std::string content;  // FILESIZE is its size
};

// In parent-before-child order; the root first.
const std::vector<SampleLibraryFolder>& sampleLibraryFolders();
const std::vector<SampleLibraryFile>& sampleLibraryFiles();

// Writes the folders and files below folder (made when missing), replacing files of
// the same names.
void createSampleLibrary(const std::filesystem::path& folder);

}  // namespace qdx::crmdb
