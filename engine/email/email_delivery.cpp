// Delivery by e-mail: one message per recipient whose merged document exists,
// through the transport of the job's e-mail system. One mailer serves the whole
// step; a recipient whose message fails is marked and logged, and the step goes on
// with the next. One apartment thread.
#include "engine/email/email_delivery.h"

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/data/data_access.h"
#include "engine/email/job_attachments.h"
#include "engine/email/mailer.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/job_context.h"
#include "engine/records/crm_records_steps.h"
#include "platform/base/atomic_file.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "shared/email_util.h"
#include "shared/wide_exception.h"
#include "shared/wide_string_util.h"

namespace qdx::engine {

namespace {

constexpr char16_t kWhere[] = u"SendDocumentsViaEmail";
constexpr char16_t kLoggingOn[] = u"Logging On to e-mail client...";
constexpr char16_t kSending[] = u"Sending e-mail %d of %d...";
constexpr char16_t kFileNotFound[] = u"Unable to send e-mail to %s. The file \"%s\" was not found";
constexpr char16_t kManagerNotFound[] =
    u"Unable to send e-mail to %s. The Account manager info could not be found.";
constexpr char16_t kManagerAddressInvalid[] =
    u"Unable to send e-mail to %s. The Account manager's e-mail address was missing or invalid.";
constexpr char16_t kNotSent[] = u"The e-mail message could not be sent to \"%s\". %s";
constexpr char16_t kSent[] = u"The e-mail message to \"%s\" <%s> was sent.";

enum ReplyToType { toCurrentUser = 0, toAccountManager = 1, toSpecificUser = 2 };
enum EmailFormat { formatHTML = 0, formatPlainText = 1 };

WideString MessageOf(const std::exception& e) {
  if (auto* wide = dynamic_cast<const EWideException*>(&e)) return wide->WideMessage();
  if (auto* com = dynamic_cast<const ComError*>(&e))
    if (!com->description().empty()) return com->description();
  return ExceptionText(e);
}

// The header values of one message, from the recipient's edit information or from
// the job's document and e-mail settings.
struct HeaderValues {
  WideString from;
  WideString subject;
  LONG importance = eiNormal;
  bool deliveryReceipt = false;
  bool readReceipt = false;
  LONG sensitivity = esNormal;
  int replyToType = toCurrentUser;
  WideString replyToName;
};

// The body text read back from an HTML message, for the job's history notes:
// UTF-16 little-endian with a byte-order mark, one CR LF after each line but the last.
std::string BodyTextBytes(const std::vector<WideString>& lines) {
  std::string bytes("\xFF\xFE", 2);
  auto put = [&bytes](char16_t c) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) {
      put(u'\r');
      put(u'\n');
    }
    for (char16_t c : lines[i]) put(c);
  }
  return bytes;
}

// The job's transport, chosen by the document's e-mail client; 516 without one.
struct JobMailer {
  std::unique_ptr<TMailer> mailer;
  TClientOutlookMailer* outlook = nullptr;  // the Outlook transport's own calls
  int client = 0;
};

JobMailer CreateMailer(TJobContext& engine, const LateBound& info) {
  JobMailer job;
  job.client = info.get(u"EmailClient").toInt32();
  switch (job.client) {
    case docw::emailExchange: {
      auto cdo = std::make_unique<TClientMapiMailer>();
      cdo->ProfileName = info.get(u"MAPIProfileName").toString();
      job.mailer = std::move(cdo);
      engine.DebugMessage(u"Using emailExchange");
      break;
    }
    case docw::emailOutlook: {
      auto ol = std::make_unique<TClientOutlookMailer>();
      ol->ProfileName = WideToAnsi(info.get(u"MAPIProfileName").toString());
      job.outlook = ol.get();
      job.mailer = std::move(ol);
      engine.DebugMessage(u"Using emailOutlook");
      break;
    }
    case docw::emailQuendrel:
      job.mailer = std::make_unique<TClientQDMailer>();
      engine.DebugMessage(u"Using emailQuendrel");
      break;
    default:
      // Without a transport nothing could be sent; the job must not pass for done.
      RaiseEngineError(msg::k516EmailClientDefined, 516);
  }
  return job;
}

// What every message of the job shares.
struct MessageSettings {
  bool editAfter = false;
  bool displayOnly = false;  // shown to the user, who sends it
  int emailFormat = formatHTML;
  WideString mainTable;
  WideString defaultFrom;
};

// A recipient without a merged file fails before any message is made.
bool MergedFileExists(TJobContext& engine, int index, TMailMergeStatus& entry) {
  const WideString file = entry.MergedFileName;
  if (WideFileExists(file)) return true;
  entry.AddToIssuesGroup = true;
  engine.StatusList().SetStatusAndReason(index, stFailed, rsEmailNotSent);
  engine.LogError(WideFormat(kFileNotFound, {entry.Email.view(), file}), kWhere, enginew::errOther);
  return false;
}

// The header of one message and its attachments: the recipient's edit information
// when the job was edited after the merge, else the document and the job's settings.
HeaderValues ReadHeader(TJobContext& engine, const LateBound& info, bool editAfter,
                        const TMailMergeStatus& entry, TMailer& mailer) {
  HeaderValues header;
  mailer.Attachments.Clear();
  if (editAfter) {
    const std::optional<LateBound> edit = engine.FindEditInfo(entry.EntityID);
    if (!edit) RaiseEngineError(msg::k559EditInfoNilSendDocumentsViaEmail, 559);
    header.from = edit->get(u"From").toString();
    header.subject = edit->get(u"Subject").toString();
    const LateBound attachments = edit->object(u"Attachments");
    const int count = attachments.get(u"Count").toInt32();
    for (int k = 0; k < count; ++k)
      mailer.Attachments.Add().FileName =
          attachments.object(u"Item", {Variant(k)}).get(u"FileName").toString();
    header.importance = edit->get(u"Importance").toInt32();
    header.deliveryReceipt = edit->get(u"RequestDeliveryReceipt").toBool();
    header.readReceipt = edit->get(u"RequestReadReceipt").toBool();
    header.sensitivity = edit->get(u"Sensitivity").toInt32();
    header.replyToType = edit->get(u"ReplyToType").toInt32();
    header.replyToName = edit->get(u"ReplyToName").toString();
  } else {
    const TEmailInfo& email = engine.EmailInfo();
    header.from = info.get(u"EmailFrom").toString();
    header.subject = info.get(u"EmailSubject").toString();
    engine.DownloadedAttachments().CopyToEmailAttachments(mailer.Attachments);
    header.importance = email.Importance;
    header.deliveryReceipt = email.RequestDeliveryReceipt;
    header.readReceipt = email.RequestReadReceipt;
    header.sensitivity = email.Sensitivity;
    header.replyToType = email.ReplyToType;
    header.replyToName = email.ReplyToName;
  }
  return header;
}

void SetHeader(TMailer& mailer, const HeaderValues& header, const WideString& defaultFrom) {
  mailer.SetSender(header.from, defaultFrom);
  mailer.Subject = header.subject;
  mailer.Importance = header.importance;
  mailer.RequestDeliveryReceipt = header.deliveryReceipt;
  mailer.RequestReadReceipt = header.readReceipt;
  mailer.Sensitivity = header.sensitivity;
}

// The reply-to of the message. A reply to the account manager fails the recipient
// when the manager or a valid address of his is missing.
void SetReplyTo(TJobContext& engine, TMailer& mailer, const HeaderValues& header, int index,
                TMailMergeStatus& entry, const WideString& address) {
  switch (header.replyToType) {
    case toCurrentUser:
      mailer.ReplyTo.Clear();
      break;
    case toAccountManager: {
      mailer.ReplyTo.Clear();
      const TAccountManager* manager = engine.AccountManagers().FindByAccountID(entry.AccountID);
      const WideString managerAddress = manager ? WideTrim(manager->EmailAddress) : WideString();
      if (manager && IsValidEmailAddress(WideToAnsi(managerAddress))) {
        TReplyToRecipient& r = mailer.ReplyTo.Add();
        r.Address = managerAddress;
        r.DisplayName = manager->UserName;
      } else {
        entry.AddToIssuesGroup = true;
        engine.StatusList().SetStatusAndReason(index, stFailed, rsEmailNotSent);
        engine.LogError(WideFormat(manager ? kManagerAddressInvalid : kManagerNotFound, {address}),
                        kWhere, enginew::errOther);
      }
      break;
    }
    case toSpecificUser:
      mailer.ReplyTo.Parse(header.replyToName);
      break;
    default:
      break;
  }
}

// Sends the message; its failure fails the recipient and is logged, and the step
// goes on. Outlook shows a message the user sends himself, or gives back the plain
// text of an HTML one for the history notes.
void SendMessage(TJobContext& engine, JobMailer& job, const MessageSettings& settings,
                 const LateBound& info, int index, TMailMergeStatus& entry, const WideString& name,
                 const WideString& address) {
  TMailer& mailer = *job.mailer;
  try {
    mailer.ToAddress = address;
    // A header holds no control characters: a NUL would cut the name short.
    mailer.ToName = WideRemoveControlChars(name);
    TMailer::SetCopies(info.get(u"EmailCC").toString(), mailer.CC, mailer.CCText);
    TMailer::SetCopies(info.get(u"EmailBCC").toString(), mailer.BCC, mailer.BCCText);
    mailer.SaveCopy = info.get(u"EmailSaveCopy").toBool();
    mailer.DocumentFileName = settings.emailFormat == formatHTML        ? entry.HTMLFileName.str()
                              : settings.emailFormat == formatPlainText ? entry.TextFileName.str()
                                                                        : WideString();
    mailer.DisplayOnly = settings.displayOnly;
    if (settings.displayOnly &&
        (job.client == docw::emailOutlook || job.client == docw::emailQuendrel))
      engine.Progress().HideProgress();
    engine.DebugMessage(u"Before Send", kWhere);
    mailer.Send();
    engine.DebugMessage(u"After Send", kWhere);
    if (job.outlook) {
      if (settings.displayOnly) {
        job.outlook->DisplayMailItem();
      } else if (settings.emailFormat == formatHTML) {
        const WideString textFile = WideChangeFileExt(entry.HTMLFileName, u".txt");
        // Made beside the job's letters and made again with them: no flush per message.
        writeFileAtomically(pathFromWide(textFile), BodyTextBytes(job.outlook->BodyText),
                            FileAccess::OwnerOnly, Durability::Unsynced);
        entry.TextFileName = textFile;
      }
    }
    engine.StatusList().SetDelivered(index);
    engine.DebugMessage(WideFormat(kSent, {name, address}), kWhere);
  } catch (const std::exception& e) {
    entry.AddToIssuesGroup = true;
    engine.StatusList().SetStatusAndReason(index, stFailedWithError, rsEmailNotSent);
    if (engine.MergeLog().IsOpen()) engine.MergeLog().LogException(std::current_exception());
    engine.LogError(WideFormat(kNotSent, {name + u" (" + mailer.EntityID + u")", MessageOf(e)}),
                    kWhere, enginew::errOther);
  }
}

// The CRM records a message as sent only once its copy in Sent Items is on disk;
// a copy that cannot be saved fails the recipient as a refused send does.
void SaveSentCopy(TJobContext& engine, JobMailer& job, int index, TMailMergeStatus& entry,
                  const WideString& name) {
  try {
    job.outlook->SaveSentItems();
  } catch (const std::exception& e) {
    entry.AddToIssuesGroup = true;
    engine.StatusList().SetStatusAndReason(index, stFailedWithError, rsEmailNotSent);
    engine.LogError(
        WideFormat(kNotSent, {name + u" (" + job.mailer->EntityID + u")", MessageOf(e)}), kWhere,
        enginew::errOther);
  }
}

// One recipient's message, reported as the number-th of total.
void SendToRecipient(TJobContext& engine, JobMailer& job, const MessageSettings& settings,
                     const LateBound& info, int index, int number, int total) {
  engine.Progress().CheckCanceled();
  TStatusEdit entry = engine.StatusList().Edit(index);
  if (!MergedFileExists(engine, index, *entry)) return;
  TMailer& mailer = *job.mailer;
  mailer.AccountID = AnsiToWide(entry->AccountID);
  mailer.OpportunityID = AnsiToWide(entry->OpportunityID);
  mailer.EntityID = AnsiToWide(entry->EntityID);
  mailer.UserID = engine.UserIDValue();
  mailer.EntityMainTable = settings.mainTable;
  const WideString name = WideTrim(entry->FirstName + u" " + entry->LastName);
  const WideString address = WideTrim(entry->Email);

  const WideString step = WideFormat(kSending, {number, total});
  if (settings.displayOnly)
    engine.Progress().HandleProgress(step, 25, 500, BeforeStep::StopLongProgress,
                                     AfterStep::NoLongProgress);
  else
    engine.Progress().BeginProgressStep(step, 25, 500);
  engine.DebugMessage(WideString(kWhere) + u": " + WideFormat(u"%s <%s>", {name, address}));

  const HeaderValues header = ReadHeader(engine, info, settings.editAfter, *entry, mailer);
  SetHeader(mailer, header, settings.defaultFrom);
  SetReplyTo(engine, mailer, header, index, *entry, address);
  if (!entry->AddToIssuesGroup) {
    TCRMRecordsSteps records(engine);
    // The history steps read the entry from the list: it has to be current there.
    entry.Commit();
    records.BeforeSend(index);
    SendMessage(engine, job, settings, info, index, *entry, name, address);
    entry.Commit();
    const TMailMergeStatusList& list = engine.StatusList();
    if (job.outlook && !settings.displayOnly && list.GetStatus(index) == stDelivered &&
        list.Item(index).HistoryWritten) {
      SaveSentCopy(engine, job, index, *entry, name);
      entry.Commit();
    }
    records.AfterSend(index);
  }
  if (!settings.displayOnly) engine.Progress().EndProgressStep(step);
}

}  // namespace

void TEmailDelivery::SendDocumentsViaEmail() {
  if (m_engine.OutputTo() != docw::otEmail) return;
  m_engine.TraceEnter(kWhere);
  const LateBound& info = m_engine.Info();
  JobMailer job = CreateMailer(m_engine, info);

  m_engine.Progress().BeginProgressStep(kLoggingOn, 25, 1000);
  job.mailer->Logon();  // a failed logon frees the mailer without a logoff
  try {
    m_engine.Progress().EndProgressStep(kLoggingOn);
    MessageSettings settings;
    settings.editAfter = info.get(u"EditAfter").toBool();
    settings.displayOnly = m_engine.Job().Source == MergeSource::MergeFromPlugin ||
                           (m_engine.IsSalesProcessRun() && settings.editAfter) ||
                           m_engine.Job().SalesProcessEmail;
    settings.emailFormat = info.get(u"EmailFormat").toInt32();
    settings.mainTable = info.get(u"BaseTable").toString();
    IJobData* data = m_engine.JobData();
    settings.defaultFrom =
        WideFormat(u"%s <%s>", {data ? data->UserDetail(u"USERNAME") : WideString(),
                                data ? data->UserDetail(u"EMAIL") : WideString()});
    const TMailMergeStatusList& list = m_engine.StatusList();
    const int total = list.Count() - list.GetSkippedCount();
    int number = 0;
    for (int i = 0; i < list.Count(); ++i) {
      if (list.GetSkip(i)) continue;
      SendToRecipient(m_engine, job, settings, info, i, ++number, total);
    }
    if (job.outlook && !settings.displayOnly) {
      // The job reports its messages sent once their copies are on disk.
      job.outlook->SaveSentItems();
      job.outlook->SendAndReceive();
    }
  } catch (...) {
    try {
      job.mailer->Logoff();
    } catch (...) {
      // The error that ended the step is the one to report.
    }
    throw;
  }
  job.mailer->Logoff();
  m_engine.TraceExit(kWhere);
}

// ---- the job's attachment steps, run with the job's state

TJobAttachments TEmailDelivery::JobAttachments() {
  TJobContext& engine = m_engine;
  TJobState& job = engine.Job();
  TJobAttachmentsInput input;
  input.Engine = &engine;
  input.Data = [&engine]() -> TEngineDataAccess& { return engine.DataAccess(); };
  input.Document = ComPtr<IDispatch>(job.Document.get());
  input.PluginAttachments = job.PluginAttachments;
  input.EditInfos = ComPtr<IDispatch>(engine.EditInfos());
  input.Queued = &job.QueuedAttachments;
  input.FromPlugin = job.Source == MergeSource::MergeFromPlugin;
  input.Http = job.HTTPTransport;
  input.LibraryPath = engine.LibraryPathValue();
  input.UserID = engine.UserIDValue();
  return TJobAttachments(std::move(input));
}

void TEmailDelivery::GetAttachmentsFromPlugin() {
  JobAttachments().GetAttachmentsFromPlugin();
}

void TEmailDelivery::DownloadAttachments() {
  JobAttachments().DownloadAttachments();
}

}  // namespace qdx::engine
