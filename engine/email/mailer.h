// The e-mail transports: TMailer holds the values of the message being sent (one
// mailer serves every message of an e-mail step, its per-message values set anew
// before each Send); TClientOutlookMailer builds each message in Outlook, addresses
// it through Extended MAPI, and shows it to the user or submits it. Host's apartment
// thread (Outlook's objects belong to it).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/email/qd_mail_auto.h"
#include "platform/com/late_bound.h"
#include "platform/mail/mapi.h"
#include "shared/email_attachments.h"
#include "shared/email_recipients.h"
#include "shared/wide_exception.h"

namespace qdx {

class EMailerError : public EWideException {
 public:
  using EWideException::EWideException;
};
class EClientMapiMailerError : public EMailerError {
 public:
  using EMailerError::EMailerError;
};
class EClientOutlookMailerError : public EMailerError {
 public:
  using EMailerError::EMailerError;
};
class EClientQDMailerError : public EMailerError {
 public:
  using EMailerError::EMailerError;
};

enum EmailImportance : LONG { eiLow = 0, eiNormal = 1, eiHigh = 2 };
enum EmailSensitivity : LONG { esNormal = 0, esPersonal = 1, esPrivate = 2, esConfidential = 3 };

class TMailer {
 public:
  TMailer() = default;
  virtual ~TMailer() = default;
  TMailer(const TMailer&) = delete;
  TMailer& operator=(const TMailer&) = delete;

  virtual void Logoff() = 0;
  virtual void Logon() = 0;
  virtual void Send() = 0;

  // The sender of the next message: from when given (the message is then sent on
  // that person's behalf), else defaultFrom. Set for every message, so a message
  // without a sender of its own never goes out on behalf of an earlier one's.
  void SetSender(WideStringView from, WideStringView defaultFrom);
  // CC or BCC from a ";"-separated text: one trimmed line per part that is not
  // blank, and the text.
  static void SetCopies(WideStringView text, std::vector<WideString>& lines, WideString& whole);

  WideString AccountID;
  TEmailAttachments Attachments;
  std::vector<WideString> BCC;
  WideString BCCText;
  std::vector<WideString> CC;
  WideString CCText;
  WideString DocumentFileName;
  std::vector<WideString> BodyLines;
  WideString From;
  LONG Importance = eiNormal;
  WideString OpportunityID;
  TReplyToRecipients ReplyTo;
  bool RequestDeliveryReceipt = false;
  bool RequestReadReceipt = false;
  bool SaveCopy = true;
  bool DisplayOnly = false;
  LONG Sensitivity = esNormal;
  WideString SentOnBehalfOfName;
  WideString Subject;
  WideString ToAddress;
  WideString ToName;
  WideString UserID;
  WideString EntityMainTable;
  WideString EntityID;
};

// CDO 1.2 (emailExchange): the body file's text is the message text; no other
// value of the mailer has an effect on this transport.
class TClientMapiMailer final : public TMailer {
 public:
  void Logoff() override;
  void Logon() override;
  void Send() override;
  WideString ProfileName;
};

// The CRM's own mail client (emailQuendrel).
class TClientQDMailer final : public TMailer {
 public:
  // Throws when the client's type library is not registered.
  TClientQDMailer();
  ~TClientQDMailer() override;
  void Logoff() override;
  void Logon() override;
  void Send() override;

  std::unique_ptr<TQDMailAuto> MailClient;
};

class TClientOutlookMailer final : public TMailer {
 public:
  // Creates "Outlook.Application"; a failure shows only in Logon.
  TClientOutlookMailer();
  ~TClientOutlookMailer() override;

  void Logoff() override;
  void Logon() override;
  void Send() override;
  // Shows the saved item of the last message (DisplayOnly).
  void DisplayMailItem();
  // Asks Outlook to send and receive now; errors are ignored.
  void SendAndReceive();
  // Returns once the copies of the messages sent so far are saved in Sent Items for
  // good: a message counts as sent in the CRM only then. Throws
  // EClientOutlookMailerError when they could not be saved.
  void SaveSentItems();

  std::vector<WideString> BodyText;
  TEmailRecipients Recipients;
  WideString EntryID;
  std::string ProfileName;
  WideString StoreID;
  std::vector<WideString> TemporaryCopies;

  // The six named properties of a message left for the user (name, value).
  std::vector<std::pair<WideString, WideString>> MailMergeProperties() const;

 private:
  void SetRecipients(const LateBound& item);
  void SetReplyTo(mail::IMessage* message);
  void AddAttachments(const LateBound& item);
  void DeleteTemporaryCopies();

  std::optional<LateBound> m_application;
  std::optional<LateBound> m_namespace;
  // The message's own folder for its TemporaryCopies; empty until the first copy.
  WideString m_copiesFolder;
};

}  // namespace qdx
