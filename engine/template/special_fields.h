// TSpecialFields: the merge fields of a template that Word's mail merge cannot
// fill (opportunity product tables, SQL fields, custom fields filled by the host,
// Outlook signatures) and the enclosure list. Before the merge the template gets
// its enclosure list and signatures and each special field becomes a plain-text
// placeholder; after each merge the placeholders of the new document are filled
// for its recipients. One per job, the list emptied at each job's
// template; the engine's apartment thread.
#pragma once

#include <string>
#include <vector>

#include "engine/data/data_access.h"
#include "platform/base/types.h"
#include "shared/qdx_merge_fields.h"

namespace qdx {
class LateBound;
class TAccountManager;
}  // namespace qdx

namespace qdx::engine {

class TJobContext;

class TSpecialFields {
 public:
  explicit TSpecialFields(TJobContext& engine) : m_engine(engine) {}
  TSpecialFields(const TSpecialFields&) = delete;
  TSpecialFields& operator=(const TSpecialFields&) = delete;

  // The template's preparation, in the job's order: enclosures, then signatures
  // and placeholders inside their progress step, then the product-table check.
  void PrepareTemplate(const LateBound& document);
  void AddEnclosuresTo(const LateBound& document);
  void ProcessOutlookSignatureFields(const LateBound& document);
  void DeleteOutlookSignatureFields(const LateBound& document);
  // The user's Outlook signature file, or empty when there is none.
  WideString GetOutlookSignatureFile();
  void ExtractSpecialFields(const LateBound& document);
  void CheckOppProductTableFields();

  // Fills the placeholders of the document Word just merged. first = last = 0:
  // one recipient, the status entry index; otherwise records first to last, their
  // entries being the next not skipped after index. Nothing without fields.
  void ProcessSpecialFields(int first, int last, int index);

  // 539 when the SQL names :AccountManagerID and the entry's account has none.
  TBoundQuery ReplaceSQLFieldParameters(WideStringView sql, int index);
  WideString ReplaceUserParameters(WideStringView text);
  WideString ReplaceAccountManagerParameters(WideStringView text, int index);

  void InsertOppProductTable(const std::string& opportunityID, const std::string& currencyCode,
                             TQDXMergeField& field, const LateBound& range, long double rate);
  void InsertSQLField(int index, const LateBound& range, TQDXMergeField& field);

  const TQDXMergeFields& Fields() const { return m_fields; }

 private:
  TEngineDataAccess& Data() const;
  const TAccountManager& AccountManagerOf(int index) const;
  void ProcessCustomField(TQDXMergeField& field, const LateBound& range, int index);
  void InsertPicture(int index, const LateBound& range, TQDXMergeField& field, TADOQuery& query);
  void AddHyperlink(int index, const LateBound& anchor, const TQDXMergeField& field);
  WideString FirstRowOpportunityID(WideStringView sql, const std::vector<TBoundValue>& values);

  TJobContext& m_engine;
  TQDXMergeFields m_fields;
};

// The parameter as a number; the default when it is missing or not a number.
int FieldParameterInt(const TQDXMergeField& field, WideStringView name, int fallback);
// Word's table format of a table-format index (43: the engine's own format).
int TableFormatOfIndex(int index);
// A hyperlink address with everything after its scheme and host that a URL may not
// hold percent-encoded as UTF-8; escapes already there are kept.
WideString EncodeHyperlinkAddress(WideStringView address);

// The job's special fields, made on first use and kept in the job's state.
TSpecialFields& JobSpecialFields(TJobContext& engine);

}  // namespace qdx::engine
