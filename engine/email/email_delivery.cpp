// Delivery by e-mail: one message per recipient whose merged document exists,
// through the transport of the job's e-mail system. One mailer serves the whole
// step; a recipient whose message fails is marked and logged, and the step goes on
// with the next. One apartment thread.
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/data/data_access.h"
#include "engine/email/mailer.h"
#include "engine/engine_error.h"
#include "engine/engine_messages.h"
#include "engine/mail_merge_engine.h"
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

}  // namespace

std::optional<LateBound> TMailMergeEngine::FindEditInfo(const std::string& entityID) const {
  enginew::IEditInfos* infos = EditInfos();
  if (!infos) return std::nullopt;
  const Variant found =
      LateBound(ComPtr<IDispatch>(infos)).get(u"IndexOf", {Variant(AnsiToWide(entityID))});
  if ((found.vt != VT_DISPATCH && found.vt != VT_UNKNOWN) || !found.punkVal) return std::nullopt;
  return LateBound(found);
}

void TMailMergeEngine::SendDocumentsViaEmail() {
  if (OutputTo() != docw::otEmail) return;
  TraceEnter(kWhere);
  m_emailDeliveryStarted = true;
  const LateBound& info = Info();

  std::unique_ptr<TMailer> mailer;
  TClientOutlookMailer* outlook = nullptr;
  const int client = info.get(u"EmailClient").toInt32();
  switch (client) {
    case docw::emailExchange: {
      auto cdo = std::make_unique<TClientMapiMailer>();
      cdo->ProfileName = info.get(u"MAPIProfileName").toString();
      mailer = std::move(cdo);
      DebugMessage(u"Using emailExchange");
      break;
    }
    case docw::emailOutlook: {
      auto ol = std::make_unique<TClientOutlookMailer>();
      ol->ProfileName = WideToAnsi(info.get(u"MAPIProfileName").toString());
      outlook = ol.get();
      mailer = std::move(ol);
      DebugMessage(u"Using emailOutlook");
      break;
    }
    case docw::emailQuendrel:
      mailer = std::make_unique<TClientQDMailer>();
      DebugMessage(u"Using emailQuendrel");
      break;
    default:
      // Without a transport nothing could be sent; the job must not pass for done.
      RaiseEngineError(msg::k516EmailClientDefined, 516);
  }

  BeginProgressStep(kLoggingOn, 25, 1000);
  mailer->Logon();  // a failed logon frees the mailer without a logoff
  try {
    EndProgressStep(kLoggingOn);

    const bool editAfter = info.get(u"EditAfter").toBool();
    const bool displayOnly = m_job->Source == MergeSource::MergeFromPlugin ||
                             (IsSalesProcessRun() && editAfter) || m_job->SalesProcessEmail;
    const int emailFormat = info.get(u"EmailFormat").toInt32();
    const WideString mainTable = info.get(u"BaseTable").toString();
    const WideString defaultFrom =
        WideFormat(u"%s <%s>", {m_jobData ? m_jobData->UserDetail(u"USERNAME") : WideString(),
                                m_jobData ? m_jobData->UserDetail(u"EMAIL") : WideString()});
    const int total = m_job->StatusList.Count() - m_job->StatusList.GetSkippedCount();
    int number = 0;
    for (int i = 0; i < m_job->StatusList.Count(); ++i) {
      if (m_job->StatusList.GetSkip(i)) continue;
      ++number;
      CheckCanceled();
      TMailMergeStatus& entry = m_job->StatusList.Item(i);
      if (!WideFileExists(entry.MergedFileName)) {
        entry.AddToIssuesGroup = true;
        m_job->StatusList.SetStatusAndReason(i, stFailed, rsEmailNotSent);
        LogError(WideFormat(kFileNotFound, {entry.Email, entry.MergedFileName}), kWhere,
                 enginew::errOther);
        continue;
      }
      mailer->AccountID = AnsiToWide(entry.AccountID);
      mailer->OpportunityID = AnsiToWide(entry.OpportunityID);
      mailer->EntityID = AnsiToWide(entry.EntityID);
      mailer->UserID = m_userID;
      mailer->EntityMainTable = mainTable;
      const WideString name = WideTrim(entry.FirstName + u" " + entry.LastName);
      const WideString address = WideTrim(entry.Email);

      const WideString step = WideFormat(kSending, {number, total});
      if (displayOnly)
        HandleProgress(step, 25, 500, BeforeStep::StopLongProgress, AfterStep::NoLongProgress);
      else
        BeginProgressStep(step, 25, 500);
      DebugMessage(WideString(kWhere) + u": " + WideFormat(u"%s <%s>", {name, address}));

      HeaderValues header;
      mailer->Attachments.Clear();
      if (editAfter) {
        const std::optional<LateBound> edit = FindEditInfo(entry.EntityID);
        if (!edit) RaiseEngineError(msg::k559EditInfoNilSendDocumentsViaEmail, 559);
        header.from = edit->get(u"From").toString();
        header.subject = edit->get(u"Subject").toString();
        const LateBound attachments = edit->object(u"Attachments");
        const int count = attachments.get(u"Count").toInt32();
        for (int k = 0; k < count; ++k)
          mailer->Attachments.Add().FileName =
              attachments.object(u"Item", {Variant(k)}).get(u"FileName").toString();
        header.importance = edit->get(u"Importance").toInt32();
        header.deliveryReceipt = edit->get(u"RequestDeliveryReceipt").toBool();
        header.readReceipt = edit->get(u"RequestReadReceipt").toBool();
        header.sensitivity = edit->get(u"Sensitivity").toInt32();
        header.replyToType = edit->get(u"ReplyToType").toInt32();
        header.replyToName = edit->get(u"ReplyToName").toString();
      } else {
        header.from = info.get(u"EmailFrom").toString();
        header.subject = info.get(u"EmailSubject").toString();
        m_job->DownloadedAttachments.CopyToEmailAttachments(mailer->Attachments);
        header.importance = m_job->EmailInfo.Importance;
        header.deliveryReceipt = m_job->EmailInfo.RequestDeliveryReceipt;
        header.readReceipt = m_job->EmailInfo.RequestReadReceipt;
        header.sensitivity = m_job->EmailInfo.Sensitivity;
        header.replyToType = m_job->EmailInfo.ReplyToType;
        header.replyToName = m_job->EmailInfo.ReplyToName;
      }
      mailer->SetSender(header.from, defaultFrom);
      mailer->Subject = header.subject;
      mailer->Importance = header.importance;
      mailer->RequestDeliveryReceipt = header.deliveryReceipt;
      mailer->RequestReadReceipt = header.readReceipt;
      mailer->Sensitivity = header.sensitivity;

      switch (header.replyToType) {
        case toCurrentUser:
          mailer->ReplyTo.Clear();
          break;
        case toAccountManager: {
          mailer->ReplyTo.Clear();
          const TAccountManager* manager = m_job->AccountManagers.FindByAccountID(entry.AccountID);
          const WideString managerAddress =
              manager ? WideTrim(manager->EmailAddress) : WideString();
          if (manager && IsValidEmailAddress(WideToAnsi(managerAddress))) {
            TReplyToRecipient& r = mailer->ReplyTo.Add();
            r.Address = managerAddress;
            r.DisplayName = manager->UserName;
          } else {
            entry.AddToIssuesGroup = true;
            m_job->StatusList.SetStatusAndReason(i, stFailed, rsEmailNotSent);
            LogError(WideFormat(manager ? kManagerAddressInvalid : kManagerNotFound, {address}),
                     kWhere, enginew::errOther);
          }
          break;
        }
        case toSpecificUser:
          mailer->ReplyTo.Parse(header.replyToName);
          break;
        default:
          break;
      }

      if (!entry.AddToIssuesGroup) {
        try {
          mailer->ToAddress = address;
          mailer->ToName = name;
          TMailer::SetCopies(info.get(u"EmailCC").toString(), mailer->CC, mailer->CCText);
          TMailer::SetCopies(info.get(u"EmailBCC").toString(), mailer->BCC, mailer->BCCText);
          mailer->SaveCopy = info.get(u"EmailSaveCopy").toBool();
          mailer->DocumentFileName = emailFormat == formatHTML        ? entry.HTMLFileName
                                     : emailFormat == formatPlainText ? entry.TextFileName
                                                                      : WideString();
          mailer->DisplayOnly = displayOnly;
          if (displayOnly && (client == docw::emailOutlook || client == docw::emailQuendrel))
            HideProgress();
          DebugMessage(u"Before Send", kWhere);
          mailer->Send();
          DebugMessage(u"After Send", kWhere);
          if (outlook) {
            if (displayOnly) {
              outlook->DisplayMailItem();
            } else if (emailFormat == formatHTML) {
              const WideString textFile = WideChangeFileExt(entry.HTMLFileName, u".txt");
              writeFileAtomically(pathFromWide(textFile), BodyTextBytes(outlook->BodyText),
                                  FileAccess::OwnerOnly);
              entry.TextFileName = textFile;
            }
          }
          m_job->StatusList.SetDelivered(i);
          DebugMessage(WideFormat(kSent, {name, address}), kWhere);
        } catch (const std::exception& e) {
          entry.AddToIssuesGroup = true;
          m_job->StatusList.SetStatusAndReason(i, stFailedWithError, rsEmailNotSent);
          if (m_job->Log.IsOpen()) m_job->Log.LogException(std::current_exception());
          LogError(WideFormat(kNotSent, {name + u" (" + mailer->EntityID + u")", MessageOf(e)}),
                   kWhere, enginew::errOther);
        }
      }
      if (!displayOnly) EndProgressStep(step);
    }

    if (outlook && !displayOnly) outlook->SendAndReceive();
  } catch (...) {
    try {
      mailer->Logoff();
    } catch (...) {
      // The error that ended the step is the one to report.
    }
    throw;
  }
  mailer->Logoff();
  TraceExit(kWhere);
}

}  // namespace qdx::engine
