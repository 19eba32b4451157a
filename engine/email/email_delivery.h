// TEmailDelivery: the e-mail steps of a job. Before the merge the template's and
// the caller's attachments go into the merge document (step 27); after it each
// recipient's merged document becomes the body file its transport sends, and the
// attachments are downloaded (step 38); then one message per recipient is sent
// (step 39), and the body files go with the job's other files at its end. It reads
// the job through the engine and keeps nothing of its own, so a step makes one
// when it runs. The engine's apartment thread.
#pragma once

#include <optional>
#include <string>

#include "platform/com/late_bound.h"

namespace qdx::engine {

class TJobContext;
class TJobAttachments;

class TEmailDelivery {
 public:
  explicit TEmailDelivery(TJobContext& engine) : m_engine(engine) {}

  void GetAttachmentsFromPlugin();
  void DownloadAttachments();
  // Each recipient's merged document saved as the body file the job's transport sends.
  void TransformDocuments();
  void SendDocumentsViaEmail();
  void DeleteEmailBodyFiles();

 private:
  TJobAttachments JobAttachments();

  TJobContext& m_engine;
};

}  // namespace qdx::engine
