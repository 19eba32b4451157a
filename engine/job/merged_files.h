// TMergedFiles: merged documents as files: their final names (template, recipient
// and the moment of naming; unique within the job even after the characters a file
// name cannot hold are replaced), delivery by the job's output, the transfer into
// the user's file folder and into the CRM attachment store (a copy natively, an
// upload over HTTP). Neither ever replaces a file already there: the new one takes
// a free name beside it. It reads the job through the engine and keeps nothing of
// its own, so a step makes one when it runs. The engine's apartment thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

namespace qdx::engine {

class TJobContext;

class TMergedFiles {
 public:
  explicit TMergedFiles(TJobContext& engine) : m_engine(engine) {}

  void NameMergedDocuments();
  void DeliverDocuments();
  void TransferMergedFiles();

 private:
  void CopyToAttachmentStore();
  void UploadToAttachmentStore();
  // Logs a failed copy or move; the caller marks the entries it concerns.
  void ReportTransferError(const std::u16string& lowerVerb, const std::u16string& source,
                           const std::u16string& target, const std::error_code& error);
  // The letter of the entry did not reach the folder: a failed recipient.
  void FailLetter(int entry);
  // After the store step: a letter to file that the store could not take is taken
  // back out of the file folder (copies: the entries' copies there) and fails its
  // recipient. A letter that went out (printed, mailed, faxed, or in a combined
  // document with others' letters) stays delivered: its rows then say that it is
  // not attached.
  void FailLettersNotStored(const std::map<int, std::filesystem::path>& copies);
  // The store kept the merged file under another name than asked (the name was
  // taken): the entry's FileName, which its ATTACHMENT row names, becomes that name.
  void TakeStoredName(const std::u16string& mergedFile, const std::u16string& stored);

  TJobContext& m_engine;
};

}  // namespace qdx::engine
