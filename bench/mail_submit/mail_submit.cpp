// mail_submit: N HTML messages built in the Outlook stand-in the way the engine's
// e-mail step builds them (an item added to Sent Items, a recipient resolved, the
// subject and HTML body set, submitted through its MAPI message, which files the
// copy: the step saves an item only when the user is to edit it, and saves the
// folder at its end, which waits for the copies to be on disk), to the relay
// QDX_SMTP_RELAY names or, without one, to the outbox folder. Prints messages per
// second of the clock and of the process's CPU time.
//
//   mail_submit [--messages N] [--lib DIR]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "platform/com/server_registration.h"
#include "platform/mail/mapi.h"

namespace {

namespace fs = std::filesystem;
using namespace qdx;
using mail::IMessage;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A letter of the size the sample templates make.
std::u16string letterHtml(int n) {
  std::u16string html =
      u"<html><body><p>Dear Customer " + utf8ToUtf16(std::to_string(n)) + u",</p>";
  for (int i = 0; i < 20; ++i)
    html +=
        u"<p>Thank you for your interest in our products. We are pleased to send you "
        u"the offer you asked for.</p>";
  return html + u"<p>Kind regards</p></body></html>";
}

int run(int messages, const fs::path& lib) {
  ComApartment apartment;
  if (FAILED(apartment.result())) return 1;
  if (registerServerLibrary(lib / "qdxmail.so", false).outcome !=
      ServerRegistration::Outcome::Done) {
    std::fprintf(stderr, "qdxmail.so could not be registered\n");
    return 1;
  }
  LateBound outlook(createInstanceByName(u"Outlook.Application").query<IDispatch>());
  LateBound ns = outlook.object(u"GetNamespace", {Variant(u"MAPI")});
  ns.call(u"Logon", {Variant(u"Outlook"), Variant(), Variant(false), Variant(false)});
  LateBound sent = ns.object(u"GetDefaultFolder", {Variant(5)});

  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = cpuSeconds();
  int failed = 0;
  for (int n = 0; n < messages; ++n) {
    LateBound item = sent.object(u"Items").object(u"Add", {Variant(u"IPM.Note")});
    item.object(u"Recipients")
        .call(u"Add", {Variant(utf8ToUtf16("Customer <c" + std::to_string(n) + "@example.com>"))});
    item.object(u"Recipients").call(u"ResolveAll");
    item.put(u"Subject", Variant(u"Your offer"));
    item.put(u"HTMLBody", Variant(letterHtml(n)));
    item.put(u"DeleteAfterSubmit", Variant(false));
    const Variant object = item.get(u"MAPIOBJECT");
    ComPtr<IMessage> message;
    if (object.vt != VT_UNKNOWN || !object.punkVal ||
        FAILED(object.punkVal->QueryInterface(IMessage::iid, message.putVoid())) ||
        message->SubmitMessage(0) != S_OK)
      ++failed;
  }
  // As the engine's step ends: the copies filed are on disk before it reports.
  const Variant folderObject = sent.get(u"MAPIOBJECT");
  ComPtr<mail::IMAPIProp> folderProps;
  if (folderObject.vt != VT_UNKNOWN || !folderObject.punkVal ||
      FAILED(folderObject.punkVal->QueryInterface(mail::IMAPIProp::iid, folderProps.putVoid())) ||
      folderProps->SaveChanges(0) != S_OK)
    ++failed;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = cpuSeconds() - cpuStart;
  std::printf(
      "mail_submit: %d messages (%d failed) in %.2f s (%.2f s CPU): %.0f messages/s, "
      "%.0f per CPU second\n",
      messages, failed, seconds, cpu, messages / seconds, messages / cpu);
  std::printf("MAIL_MESSAGES_PER_SEC=%.0f\n", messages / seconds);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  int messages = 1000;
  fs::path lib = fs::canonical("/proc/self/exe").parent_path().parent_path() / "lib";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--messages")
      messages = std::atoi(argv[i + 1]);
    else if (arg == "--lib")
      lib = argv[i + 1];
  }
  if (messages <= 0) return 2;
  try {
    return run(messages, lib);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mail_submit: %s\n", e.what());
    return 1;
  }
}
