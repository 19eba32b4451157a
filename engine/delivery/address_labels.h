// TAddressLabels: after a letter merge to the printer, a label report of the
// delivered recipients that the host prints; after a letter written from a stored
// template, the host's address-label dialog when the user asks for it; and before
// the data source is filled, the host's choice among a contact's addresses. A
// failure of the labels leaves the merged letters delivered. It reads the job
// through the engine and keeps nothing of its own, so a step makes one when it
// runs. The engine's apartment thread.
#pragma once

#include <string>

#include "engine/mail_merge_status.h"

namespace qdx::engine {

class TJobContext;

class TAddressLabels {
 public:
  explicit TAddressLabels(TJobContext& engine) : m_engine(engine) {}

  // The label report of the delivered recipients, when the document asks for labels.
  void PrintLabels();
  // The host's choice among a contact's addresses, before the data source is filled.
  void CheckAddressPrompt();
  // The address-label dialog offered after a letter written from a stored template.
  void OfferAddressLabels();

 private:
  TJobContext& m_engine;
};

// The record-selection formula of a label report: the one recipient of a job, or
// every delivered one, as strings of the report engine. mainTable CONTACT selects by
// CONTACT.CONTACTID, any other by LEAD.LEADID.
std::u16string LabelSelectionFormula(const TMailMergeStatusList& list,
                                     const std::u16string& mainTable);

}  // namespace qdx::engine
