// The edit rounds of a job: before and after Word's merge the engine hands the
// host the template or the merged documents, described as edit information, and
// takes the host's answers back into the merge document and the job's e-mail
// settings. Also the two end-of-job services that report on the merged files: the
// copy-errors message and the layout of the failed-merge group. Engine apartment
// thread.
#pragma once

#include <string>

#include "engine/host/edit_infos.h"
#include "platform/com/late_bound.h"

namespace qdx::engine {

class TJobContext;
class IJobData;

// What the edit rounds keep of a job between their events: its own list, the list
// and the item that the events pass by reference and take back (each held as the
// variant the event points at; the list itself is the job's EditInfos), and whether
// the job's edit before the merge was answered. Kept in the job's state, made by
// the first round.
struct TJobEditState {
  TJobEditState();

  ComPtr<TEditInfos> Owned;
  Variant CurrentVariant;
  ComPtr<enginew::IEditInfo> CurrentInfo;
  Variant CurrentInfoVariant;
  bool EditBeforeAnswered = false;
};

// What a merged document carries of its e-mail in its custom properties.
struct MergedDocumentEmail {
  std::u16string From;
  int EmailFormat = 0;  // EmailFormat: formatHTML
  int MailClient = 0;   // EmailSystem; 0 when not given
  std::u16string Subject;
  std::u16string To;
};

// The steps of the job that need the engine's inner state.
class TEditRounds {
 public:
  // Builds the job's edit information right before an edit event: one item for
  // the template before the merge, else one per merged recipient.
  static void PopulateEditInfos(TJobContext& engine);
  // The host's answer in the by-reference argument; 559 when it is not an edit
  // item (or list).
  static void GetEditInfo(TJobContext& engine, const Variant& answer);
  static void GetEditInfos(TJobContext& engine, const Variant& answer);
  // The user's own spelling options while he edits, the job's afterwards.
  static void RestoreWordSpellingOptionsBeforeEdit(TJobContext& engine);
  static void SetWordSpellingOptionsAfterEdit(TJobContext& engine);

  // The edit of the template before the merge.
  static void EditBeforeMerge(TJobContext& engine);
  // After the merge of a template run (or a sales-process run with edits after):
  // the edit of the merged document and the reading of its e-mail header.
  static void TemplateRunEditPass(TJobContext& engine);
  // After the merge of a document run with edits after: one document or the list.
  static void DocumentRunEditPass(TJobContext& engine);

  // The user is told when merged files could not be copied (not when silent).
  static void ShowCopyErrors(TJobContext& engine);
};

// The custom properties QDXFrom, QDXTo, QDXSubject, QDXMailClient and
// QDXEmailFormat of a Word document; failures propagate.
MergedDocumentEmail ReadMergedDocumentEmailProperties(const LateBound& document);

// The id of the "all contacts" (or "all leads") layout that the failed-merge group
// is made with; empty when the CRM has none.
std::u16string GetIssuesGroupLayoutID(TJobContext& engine, IJobData& data);

}  // namespace qdx::engine
