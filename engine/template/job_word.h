// TJobWord: the job's Word. The application is made (step 29), its options saved,
// set for the job (step 30) and put back; the template is opened as the main
// document (step 31); Word's mail merge writes one document per recipient, or
// combined documents of blocks of recipients (step 36); a preview is protected
// from comments; and Word is quit, at most once in the life of the engine object.
// Every call goes through Word's automation surface by name. It reads the job
// through the engine and keeps nothing of its own, so a step makes one when it
// runs. The engine's apartment thread.
#pragma once

#include <string>

#include "engine/mail_merge_status.h"

namespace qdx {
class LateBound;
}

namespace qdx::engine {

class TJobContext;

// Documents.Open's format for a merged document: the file's own. The job checks
// refuse Word before version 14, so the format of Word 10 and later always applies.
inline constexpr int kMergedDocumentFormat = 1;

// Step 22: the template's row of the CRM database written into the job's folder as
// the job's template file; its name and family become the job's. Raises 532 without
// a row, 533 when it holds no file and 564 when it is no template.
void GetTemplateFromDatabase(TJobContext& engine, const std::u16string& pluginID);

class TJobWord {
 public:
  explicit TJobWord(TJobContext& engine) : m_engine(engine) {}

  void CreateWord();
  void SaveWordApplicationOptions();
  void SetWordApplicationOptions();
  void RestoreWordApplicationOptions();
  void OpenTemplate();
  // Documents.Open of a file with empty passwords in the job's Word; the result is
  // the open document.
  LateBound OpenDocument(const std::u16string& fileName, int format);
  void CloseActiveDocument();
  void MergeDocuments();
  void ProtectDocumentFromComments(const std::u16string& fileName);
  // The folder of the job's merged documents, and a new file in it (a braced GUID
  // and ".doc") that shares the folder with the job's other merged documents.
  TStatusPath::Text MergedFileFolder() const;
  static TStatusPath NewMergedFileName(const TStatusPath::Text& folder);
  // Quits the job's Word, at most once in the life of the engine object.
  void CleanUpWord();
  bool IsKeptWordIdle() const;

 private:
  // Word's mail merge opened over the job's data source; the document's MailMerge.
  LateBound OpenMergeDataSource();

  TJobContext& m_engine;
};

}  // namespace qdx::engine
