#include "engine/email/cdo_session.h"

#include <filesystem>
#include <optional>

#include "engine/body_file.h"
#include "engine/email/mailer.h"
#include "platform/base/code_page.h"
#include "platform/base/unicode.h"
#include "platform/com/runtime.h"
#include "shared/wide_string_util.h"

namespace qdx {

namespace {

// Where the report of a missing CDO library sends the user.
constexpr char16_t kCdoDownloadAddress[] = u"the vendor's download page for CDO 1.2.1";

struct CdoState {
  std::optional<LateBound> session;
  bool loggedOn = false;
};
CdoState& state() {
  static CdoState s;  // one per process, used on the host's thread only
  return s;
}

[[noreturn]] void report(const WideString& text) {
  throw EClientMapiMailerError(text);
}

}  // namespace

bool CDOLoggedOn() {
  return state().loggedOn;
}

bool CDOLogon(WideStringView profileName, WideStringView password, bool showDialog,
              bool newSession) {
  CdoState& s = state();
  if (s.loggedOn) return false;
  try {
    s.session.emplace(createInstanceByName(u"MAPI.Session").query<IDispatch>());
  } catch (const std::exception&) {
    s.session.reset();
    report(u"Microsoft CDO.dll has been removed or corrupted.Install from " +
           WideString(kCdoDownloadAddress));
  }
  std::vector<NamedArg> args;
  if (profileName.empty()) {
    args = {{u"newSession", Variant(newSession)},
            {u"ShowDialog", Variant(false)},
            {u"ParentWindow", Variant(0)}};
  } else {
    args = {{u"ProfileName", Variant(WideString(profileName))}};
    if (!password.empty()) args.push_back({u"ProfilePassword", Variant(WideString(password))});
    args.push_back({u"newSession", Variant(newSession)});
    args.push_back({u"ShowDialog", Variant(showDialog)});
    args.push_back({u"ParentWindow", Variant(0)});
  }
  try {
    s.session->invoke(u"Logon", DISPATCH_METHOD, {}, std::move(args));
  } catch (const std::exception&) {
    s.session.reset();
    report(u"MAPI: Login Canceled/Failed");
  }
  // Only a named profile can be the wrong one: without a name any session will do.
  if (!newSession && !profileName.empty() &&
      s.session->get(u"Name").toString() != WideString(profileName)) {
    try {
      s.session->call(u"Logoff");
    } catch (const std::exception&) {
      // The mismatch is what the user needs to hear about.
    }
    s.session.reset();
    report(
        u"The Ombrex CRM E-Mail profile name you have specified in your\r\n"
        u"user preferences does not match the profile name of your MAPI email client.\r\n"
        u"Make sure that you have specified the right profile name.");
  }
  s.loggedOn = true;
  return true;
}

void CDOLogoff() {
  CdoState& s = state();
  bool failed = false;
  if (s.session) {
    try {
      s.session->call(u"Logoff");
    } catch (const std::exception&) {
      failed = true;
    }
  }
  s.loggedOn = false;
  s.session.reset();
  if (failed) report(u"MAPI: Logoff Cancelled/Failed");
}

LateBound CDOCreateMessage(WideStringView recipientName, WideStringView recipientAddress,
                           const std::vector<WideString>& attachments, WideStringView subject,
                           WideStringView fileName) {
  CdoState& s = state();
  if (!s.loggedOn || !s.session) report(u"MAPI: Not Logged On");
  LateBound message(
      s.session->object(u"Outbox")
          .object(u"Messages")
          .invoke(u"Add", DISPATCH_METHOD, {}, {{u"Subject", Variant(WideString(subject))}}));
  if (attachments.empty()) {
    // Decoded as the other transports decode a body file: Word saves the plain-text
    // bodies as UTF-16, which read byte by byte would end at the first zero byte.
    // An unreadable file gives an empty text.
    const WideString text = engine::ReadBodyFileText(WideString(fileName)).value_or(WideString());
    message.put(u"Text", Variant(text));
  }
  const WideString name = WideTrim(recipientName), address = WideTrim(recipientAddress);
  for (size_t i = 0; i < attachments.size(); ++i) {
    const WideString shortName = utf8ToUtf16(pathFromWide(attachments[i]).filename().string());
    message.object(u"Attachments")
        .call(u"Add", {Variant(shortName), Variant(static_cast<int>(i)), Variant(1),
                       Variant(attachments[i])});
  }
  LateBound recipients = message.object(u"Recipients");
  std::optional<LateBound> recipient;
  if (!name.empty())
    recipient.emplace(recipients.invoke(u"Add", DISPATCH_METHOD, {},
                                        {{u"Name", Variant(name)}, {u"Type", Variant(1)}}));
  else
    recipient.emplace(
        recipients.invoke(u"Add", DISPATCH_METHOD, {},
                          {{u"Address", Variant(u"SMTP:" + address)}, {u"Type", Variant(1)}}));
  recipient->put(u"Name", Variant(address));
  return message;
}

void CDOSendMessage(WideStringView recipientName, WideStringView recipientAddress,
                    WideStringView subject, WideStringView fileName, bool attach) {
  std::vector<WideString> attachments;
  if (attach) attachments.push_back(WideString(fileName));
  const bool loggedOnHere = !CDOLoggedOn() && CDOLogon();
  struct LogoffAfter {
    bool active;
    ~LogoffAfter() {
      if (!active) return;
      try {
        CDOLogoff();
      } catch (const std::exception&) {
        // The send's own outcome is what the caller hears about.
      }
    }
  } logoff{loggedOnHere};
  if (!CDOLoggedOn()) report(u"MAPI not available");
  try {
    LateBound message =
        CDOCreateMessage(recipientName, recipientAddress, attachments, subject, fileName);
    message.invoke(u"Send", DISPATCH_METHOD, {}, {{u"ShowDialog", Variant(false)}});
  } catch (const EClientMapiMailerError&) {
    throw;
  } catch (const ComError& e) {
    report(e.description().empty() ? utf8ToUtf16(e.what()) : e.description());
  }
}

}  // namespace qdx
