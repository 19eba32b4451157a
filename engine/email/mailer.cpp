#include "engine/email/mailer.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "engine/body_file.h"
#include "engine/email/body_conversion.h"
#include "engine/email/cdo_session.h"
#include "engine/email/outlook_mapi.h"
#include "platform/base/code_page.h"
#include "platform/base/format.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "platform/win/files.h"
#include "platform/win/message.h"
#include "platform/win/message_box.h"
#include "shared/address_text.h"
#include "shared/email_util.h"
#include "shared/mapi_loader.h"
#include "shared/path_mgr.h"
#include "shared/wide_string_util.h"

namespace qdx {

using namespace qdx::mail;

namespace {

constexpr LONG olFolderSentMail = 5;
constexpr LONG olByValue = 1;

WideString extensionUpper(const WideString& fileName) {
  return WideUpperCase(utf8ToUtf16(pathFromWide(fileName).extension().string()));
}

// A description as a file name: its last path part, characters no file name may
// hold replaced by "_".
WideString fileNamePart(const WideString& description) {
  WideString name = utf8ToUtf16(pathFromWide(description).filename().string());
  for (WCHAR& c : name)
    if (c < 0x20 || WideString(u"\\/:*?\"<>|").find(c) != WideString::npos) c = u'_';
  return name;
}

std::vector<WideString> splitLines(const WideString& text) {
  std::vector<WideString> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == WideString::npos) end = text.size();
    WideString line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

ComPtr<IMessage> messageOf(const LateBound& item) {
  const Variant object = item.get(u"MAPIOBJECT");
  if (object.vt != VT_UNKNOWN && object.vt != VT_DISPATCH)
    throw EClientOutlookMailerError(WideString(u"The item has no MAPI message."));
  ComPtr<IMessage> message;
  throwIfFailedCall(object.punkVal->QueryInterface(IMessage::iid, message.putVoid()));
  return message;
}

}  // namespace

void TMailer::SetSender(WideStringView from, WideStringView defaultFrom) {
  SentOnBehalfOfName = WideString(from);
  From = from.empty() ? WideString(defaultFrom) : WideString(from);
}

void TMailer::SetCopies(WideStringView text, std::vector<WideString>& lines, WideString& whole) {
  lines.clear();
  whole.clear();
  if (text.empty()) return;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u';', start);
    if (end == WideStringView::npos) end = text.size();
    // A trailing ";" (as mail programs write their fields) or ";;" holds no
    // recipient: kept, it would be one without an address that fails the message.
    WideString piece = WideTrim(text.substr(start, end - start));
    if (!piece.empty()) lines.push_back(std::move(piece));
    start = end + 1;
  }
  whole = WideString(text);
}

namespace {

// A body file that cannot be read fails the send.
WideString bodyFileText(const WideString& fileName) {
  std::optional<WideString> text = engine::ReadBodyFileText(fileName);
  if (!text) throw EMailerError(u"The document \"%s\" could not be read.", {fileName});
  return std::move(*text);
}

}  // namespace

// ---- CDO transport ----------------------------------------------------------------

void TClientMapiMailer::Logon() {
  CDOLogon(ProfileName, {}, false, false);
}

void TClientMapiMailer::Logoff() {
  CDOLogoff();
}

void TClientMapiMailer::Send() {
  if (!WideFileExists(DocumentFileName))
    throw EClientMapiMailerError(u"The document \"%s\" could not be found.", {DocumentFileName});
  CDOSendMessage(ToName, ToAddress, Subject, DocumentFileName, false);
}

// ---- CRM mail client transport -------------------------------------------------

TClientQDMailer::TClientQDMailer() : MailClient(std::make_unique<TQDMailAuto>()) {
  MailClient->OnError = [](LONG type) {
    static const char16_t* const kTexts[] = {
        u"The Ombrex CRM Mail Client encountered an e-mail system error.",
        u"The Ombrex CRM Mail Client encountered an e-mail database error.",
        u"The Ombrex CRM Mail Client encountered an e-mail driver error.",
        u"The Ombrex CRM Mail Client encountered an e-mail not implemented error."};
    if (type >= 0 && type <= 3) throw EClientQDMailerError(WideString(kTexts[type]));
  };
}

TClientQDMailer::~TClientQDMailer() = default;

void TClientQDMailer::Logon() {
  MailClient->Connect();
}

void TClientQDMailer::Logoff() {
  MailClient->Disconnect();
}

void TClientQDMailer::Send() {
  if (!WideFileExists(DocumentFileName))
    throw EClientQDMailerError(u"The document \"%s\" could not be found.", {DocumentFileName});
  MailClient->ClearFields();
  MailClient->SetField(mfFrom, From);
  MailClient->SetField(mfTo, WideFormat(u"%s <%s>", {ToName, ToAddress}));
  MailClient->SetField(mfSubject, Subject);
  MailClient->SetField(mfCC, CCText);
  MailClient->SetField(mfBCC, BCCText);
  MailClient->SetField(mfReceipt, RequestReadReceipt ? u"1" : u"0");
  MailClient->SetField(mfPriority, utf8ToUtf16(std::to_string(Importance)));
  if (Attachments.Count() > 0) {
    WideString files;
    for (int i = 0; i < Attachments.Count(); ++i) {
      if (i) files += u";";
      files += Attachments.GetItem(i).FileName;
    }
    MailClient->SetField(mfAttachments, files);
  }
  MailClient->SetField(mfBody, bodyFileText(DocumentFileName));
  if (DisplayOnly) {
    const LONG id = MailClient->Compose(SaveCopy);
    if (id == 0) throw EClientQDMailerError(u"Unable to send message to %s.", {ToAddress});
    while (MailClient->IsComposing(id)) {
      processMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  } else if (!MailClient->Send(SaveCopy)) {
    throw EClientQDMailerError(u"Unable to send message to %s.", {MailClient->GetField(mfTo)});
  }
}

// ---- Outlook transport ----------------------------------------------------------

TClientOutlookMailer::TClientOutlookMailer() {
  try {
    m_application.emplace(createInstanceByName(u"Outlook.Application").query<IDispatch>());
  } catch (const std::exception&) {
    // Logon reports that Outlook is missing.
  }
}

TClientOutlookMailer::~TClientOutlookMailer() = default;

void TClientOutlookMailer::Logon() {
  if (!m_application) throw EClientOutlookMailerError(WideString(u"Outlook is not available."));
  m_namespace.emplace(m_application->object(u"GetNamespace", {Variant(u"MAPI")}));
  m_namespace->invoke(u"Logon", DISPATCH_METHOD, {},
                      {{u"Profile", Variant(ansiToWide(ProfileName))},
                       {u"ShowDialog", Variant(ProfileName.empty())},
                       {u"NewSession", Variant(false)}});
}

void TClientOutlookMailer::Logoff() {
  m_namespace.reset();
}

std::vector<std::pair<WideString, WideString>> TClientOutlookMailer::MailMergeProperties() const {
  return {{u"Quendrel_IsMailMergedMessage", u"True"},
          {u"Quendrel_MailMerge_AccountID", AccountID},
          {u"Quendrel_MailMerge_OpportunityID", OpportunityID},
          {u"Quendrel_MailMerge_UserID", UserID},
          {u"Quendrel_MailMerge_EntityID", EntityID},
          {u"Quendrel_MailMerge_EntityMainTable", EntityMainTable}};
}

void TClientOutlookMailer::AddAttachments(const LateBound& item) {
  LateBound attachments = item.object(u"Attachments");
  for (int n = 0; n < Attachments.Count(); ++n) {
    const TEmailAttachment& a = Attachments.GetItem(n);
    WideString source = a.FileName;
    if (!a.Description.empty()) {
      try {
        if (m_copiesFolder.empty()) {
          const WideString folderText = GetMailMergeAttachmentsTempFolder(UserID);
          // Without a folder the copy would land in the working folder.
          if (folderText.empty()) throw EMailerError(WideString(u"No attachment folder."));
          const std::filesystem::path parent = pathFromWide(folderText);
          std::filesystem::create_directories(parent);
          // Another job of the same user may be copying a file of the same name: each
          // message copies into a new folder of its own, so that the copies keep the
          // names the message shows. DeleteTemporaryCopies removes it.
          m_copiesFolder = wideFromPath(createTempFolder(parent, "Message "));
        }
        const WideString copyName = fileNamePart(a.Description) +
                                    utf8ToUtf16(pathFromWide(a.FileName).extension().string());
        const auto copy = pathFromWide(m_copiesFolder) / pathFromWide(copyName);
        std::filesystem::copy_file(pathFromWide(a.FileName), copy,
                                   std::filesystem::copy_options::overwrite_existing);
        source = utf8ToUtf16(copy.string());
        TemporaryCopies.push_back(source);
      } catch (const std::exception&) {
        source = a.FileName;  // the file goes under its own name
      }
    }
    attachments.call(u"Add", {Variant(source), Variant(olByValue), Variant(n + 1)});
  }
}

void TClientOutlookMailer::SetRecipients(const LateBound& item) {
  Recipients.Clear();
  TEmailRecipient& to = Recipients.Add();
  to.DisplayName = ToName;
  to.EmailAddress = ToAddress;
  for (const auto& [lines, type] : {std::pair{&CC, rtCC}, {&BCC, rtBCC}}) {
    for (const WideString& line : *lines) {
      TEmailRecipient& r = Recipients.Add();
      // The address rules split at ASCII marks only, so UTF-8 keeps every name whole.
      r.DisplayName = utf8ToUtf16(ExtractDisplayName(utf16ToUtf8(line)));
      r.EmailAddress = utf8ToUtf16(ExtractEmailAddress(utf16ToUtf8(line)));
      r.RecipientType = type;
    }
  }
  AddMessageRecipients(item, Recipients);
}

void TClientOutlookMailer::SetReplyTo(IMessage* message) {
  if (ReplyTo.Count() == 0) return;
  WideString names;
  for (size_t i = 0; i < ReplyTo.Count(); ++i) {
    if (i) names += u"; ";
    names += ReplyTo[i].DisplayName;
  }
  if (names.empty()) return;  // nothing to name the entries by
  std::vector<BYTE> entries = ReplyTo.EntryList();
  SPropValue values[2]{};
  values[0].ulPropTag = PR_REPLY_RECIPIENT_NAMES;
  values[0].Value.lpszW = names.data();
  values[1].ulPropTag = PR_REPLY_RECIPIENT_ENTRIES;
  values[1].Value.bin = {static_cast<ULONG>(entries.size()), entries.data()};
  message->SetProps(2, values, nullptr);
  if (DisplayOnly) message->SaveChanges(KEEP_OPEN_READWRITE);
}

void TClientOutlookMailer::DeleteTemporaryCopies() {
  for (const WideString& file : TemporaryCopies) {
    std::error_code ec;
    std::filesystem::remove(pathFromWide(file), ec);
  }
  TemporaryCopies.clear();
  if (!m_copiesFolder.empty()) {
    std::error_code ec;
    std::filesystem::remove(pathFromWide(m_copiesFolder), ec);
    m_copiesFolder.clear();
  }
}

void TClientOutlookMailer::Send() {
  MapiInitialization mapi;
  struct Cleanup {
    TClientOutlookMailer& mailer;
    ~Cleanup() { mailer.DeleteTemporaryCopies(); }
  } cleanup{*this};
  if (!m_namespace) throw EClientOutlookMailerError(WideString(u"Outlook is not logged on."));
  if (!WideFileExists(DocumentFileName))
    throw EClientOutlookMailerError(u"The document \"%s\" could not be found.", {DocumentFileName});
  const WideString extension = extensionUpper(DocumentFileName);
  const bool html = extension == u".HTM" || extension == u".HTML";

  LateBound folder = m_namespace->object(u"GetDefaultFolder", {Variant(olFolderSentMail)});
  LateBound item = folder.object(u"Items").object(u"Add", {Variant(u"IPM.Note")});
  if (DisplayOnly) {
    item.call(u"Save");
    EntryID = item.get(u"EntryID").toString();
    if (EntryID.empty())
      throw EClientOutlookMailerError(
          WideString(u"The EntryID was empty in ClientOutlookMailer.Send()."));
    StoreID = folder.get(u"StoreID").toString();
    if (StoreID.empty())
      throw EClientOutlookMailerError(
          WideString(u"The StoreID was empty in ClientOutlookMailer.Send()."));
  }
  ComPtr<IMessage> message = messageOf(item);
  SetRecipients(item);
  item.put(u"Subject", Variant(Subject));
  item.put(u"Importance", Variant(static_cast<int>(Importance)));
  item.put(u"Sensitivity", Variant(static_cast<int>(Sensitivity)));
  item.put(u"ReadReceiptRequested", Variant(RequestReadReceipt));
  item.put(u"OriginatorDeliveryReportRequested", Variant(RequestDeliveryReceipt));
  AddAttachments(item);

  BodyText.clear();
  if (html) {
    if (!LoadHTMLIntoMailItem(DocumentFileName, item))
      throw EClientOutlookMailerError(u"The HTML document \"%s\" could not be parsed.",
                                      {DocumentFileName});
    BodyText = splitLines(GetMessageBodyText(message.get()));
  } else {
    if (extension != u".TXT")
      throw EClientOutlookMailerError(u"The file type %s was unexpected.", {extension});
    item.put(u"Body", Variant(bodyFileText(DocumentFileName)));
  }
  item.put(u"DeleteAfterSubmit", Variant(!SaveCopy));
  if (!SentOnBehalfOfName.empty()) item.put(u"SentOnBehalfOfName", Variant(SentOnBehalfOfName));
  if (html)
    SetHTMLEditorFormat(message.get());
  else
    SetPlainTextEditorFormat(message.get());
  if (DisplayOnly)
    for (const auto& [name, value] : MailMergeProperties())
      SetPublicNamedProperty(message.get(), name, Variant(value));
  if (!SentOnBehalfOfName.empty())
    if (const ComPtr<IMAPISession> session = OutlookMapiSession(*m_namespace, ProfileName))
      SetSentRepresenting(message.get(), session.get());
  // A message left for the user stays in its folder; one that is sent is written
  // once, by its submission, which files the copy or drops it.
  if (DisplayOnly) item.call(u"Save");
  // The reply-to list is written to the message directly; its names are not
  // resolved through the address book first.
  SetReplyTo(message.get());
  if (SaveCopy) {
    const Variant object = folder.get(u"MAPIOBJECT");
    ComPtr<IMAPIProp> props;
    if ((object.vt == VT_UNKNOWN || object.vt == VT_DISPATCH) && object.punkVal &&
        SUCCEEDED(object.punkVal->QueryInterface(IMAPIProp::iid, props.putVoid()))) {
      SPropTagArray tags{1, {PR_ENTRYID}};
      ULONG count = 0;
      SPropValue* values = nullptr;
      if (props->GetProps(&tags, 0, &count, &values) == S_OK) {
        values[0].ulPropTag = PR_SENTMAIL_ENTRYID;
        message->SetProps(1, values, nullptr);
      }
      FreeMapiBuffer(values);
    }
  }
  if (DisplayOnly) return;
  const HRESULT submitted = message->SubmitMessage(0);
  if (submitted == S_OK) return;
  // The submission's own reason (the relay's refusal or silence) where it gives one.
  WideString reason;
  MAPIERROR* error = nullptr;
  if (message->GetLastError(submitted, MAPI_UNICODE, &error) == S_OK && error) {
    if (error->lpszError) reason = error->lpszError;
    FreeMapiBuffer(error);
  }
  throw EClientOutlookMailerError(reason.empty()
                                      ? WideString(u"Unable to send message. SubmitMessage failed.")
                                      : u"Unable to send message. " + reason);
}

void TClientOutlookMailer::SaveSentItems() {
  if (!m_namespace) return;
  LateBound folder = m_namespace->object(u"GetDefaultFolder", {Variant(olFolderSentMail)});
  const Variant object = folder.get(u"MAPIOBJECT");
  ComPtr<IMAPIProp> props;
  if ((object.vt == VT_UNKNOWN || object.vt == VT_DISPATCH) && object.punkVal &&
      SUCCEEDED(object.punkVal->QueryInterface(IMAPIProp::iid, props.putVoid())) &&
      props->SaveChanges(0) != S_OK)
    throw EClientOutlookMailerError(
        WideString(u"The copies of the sent messages could not be saved in Sent Items."));
}

void TClientOutlookMailer::DisplayMailItem() {
  const Variant found = m_namespace->get(u"GetItemFromID", {Variant(EntryID), Variant(StoreID)});
  if (found.vt != VT_DISPATCH || !found.pdispVal)
    throw EClientOutlookMailerError(
        WideString(u"Unable to retrieve the mail item from the drafts folder."));
  LateBound item(found);
  const int before = m_application->object(u"Inspectors").get(u"Count").toInt32();
  try {
    item.call(u"Display", {Variant(false)});
  } catch (const ComError& e) {
    if (e.hr() < 0) throw;
  }
  processMessages();
  if (m_application->object(u"Inspectors").get(u"Count").toInt32() == before)
    MessageBoxW(nullptr,
                u"Outlook was unable to display the e-mail message. You can open the message by "
                u"selecting the message from the Drafts folder.",
                u"Information", MB_OK | MB_ICONINFORMATION);
}

void TClientOutlookMailer::SendAndReceive() {
  try {
    if (GetOutlookMajorVersion() > 9) {
      const Variant explorer = m_application->get(u"ActiveExplorer");
      if (explorer.vt == VT_DISPATCH && explorer.pdispVal) {
        const Variant control = LateBound(explorer)
                                    .object(u"CommandBars")
                                    .get(u"FindControl", {Variant(1), Variant(5488)});
        if (control.vt == VT_DISPATCH && control.pdispVal) LateBound(control).call(u"Execute");
      }
    }
  } catch (const std::exception&) {
    // Sending happens at submission here; a failed request changes nothing.
  }
}

}  // namespace qdx
