// qdxhost merge --template NAME (--group NAME | --contacts ID,...) --to file|printer|fax|email
// [--printer QUEUE] --out DIR [--db FILE] [--transport native|http] [--history] [--attachments]
// [--server URL] [--user ID] [--gui [--press NAME,...] [--screenshot FILE]]:
// one merge job against the sample database (a file, or the PostgreSQL database QDX_CRM_CONNECTION
// names), run as the CRM client runs it: the engine made by ProgID, its properties and a merge
// document set through IDispatch by name, every event it fires answered here from the database, and
// the result, errors and merged files printed. Over HTTP the engine reaches the database through
// the web server stand-in, started here for the job with a session of its own, or through the
// running server whose page --server names, with the session cookie QDX_MERGE_SESSION holds
// (never printed), as the CRM user --user names; the host's own look-ups then go through
// that server too, so that a user's host needs no database connection. Recipients not
// delivered are listed as a --contacts list, so that a job run again for them alone
// reaches nobody twice. Exit code 0 when
// every recipient was delivered, 2 when the job ran but some were not (each listed), 3 when
// every recipient was delivered but CRM rows are missing (listed), 1 when it failed or
// delivered nothing. With --gui the job is not silent: its questions and progress
// are the user-interface library's windows (see gui_session.h for --press and --screenshot),
// shown through the host's window library, loaded only then (host_gui.h); they sign in as
// the engine does, so that over --server their reads go through the server too. Template
// and group names are found by the one rule of stored names (stored_names.h).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/client/crm_queries.h"
#include "host/client/engine_answers.h"
#include "host/client/engine_login.h"
#include "host/client/host_command.h"
#include "host/client/host_gui.h"
#include "host/client/local_web_server.h"
#include "host/client/placed_files.h"
#include "host/client/sample_groups.h"
#include "host/client/stored_names.h"
#include "host/client/user_answers.h"
#include "host/crmdb/crm_database.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/environment_secret.h"
#include "platform/base/unicode.h"
#include "platform/com/com_error.h"
#include "platform/com/connection.h"
#include "platform/com/event_connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/guid.h"
#include "platform/com/late_bound.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/http/xmlhttp.h"
#include "platform/mail/filed_messages.h"
#include "platform/mail/message_store.h"
#include "platform/win/files.h"
#include "platform/win/printers.h"
#include "shared/scrambler.h"
#include "typelibs/qdxdocw.h"
#include "typelibs/qdxmmenginew.h"

namespace qdx::host {
namespace {

namespace fs = std::filesystem;

// How an entry of the engine's Errors is listed. An error that ended the job holds
// 0x80040000 plus its engine code (513 to 585), and is listed by that code; another
// failure holds its own HRESULT; a recipient the job skipped holds none.
std::string ErrorLabel(LONG errorCode) {
  const auto hr = static_cast<std::uint32_t>(errorCode);
  const std::uint32_t code = hr & 0xFFFF;
  if ((hr & 0xFFFF0000u) == 0x80040000u && code >= 513 && code <= 585)
    return "error " + std::to_string(code);
  if (hr == 0) return "error";
  char text[32];
  std::snprintf(text, sizeof text, "error 0x%08X", static_cast<unsigned>(hr));
  return text;
}

// The exit status of a job that reached every recipient but could not write all its
// CRM rows: apart from a failed delivery, as a rerun of the whole job would deliver
// to everyone again.
constexpr int kExitDeliveredRowsShort = 3;

// The session cookie's value for a running server, kept out of the process list.
constexpr char kSessionVariable[] = "QDX_MERGE_SESSION";

// Each id of a comma list, in order; a large group's list is read where it is
// rather than held a second time as separate strings for the whole job.
template <typename Visit>
void forEachId(std::u16string_view list, Visit&& visit) {
  for (;;) {
    const std::size_t at = list.find(u',');
    visit(list.substr(0, at));
    if (at == std::u16string_view::npos) return;
    list.remove_prefix(at + 1);
  }
}

struct Options {
  std::string templateName, group, contacts, to = "file", out, db, transport = "native";
  std::string printer;    // a CUPS queue; empty: the default queue
  std::u16string server;  // a server database's connection string, never printed
  std::string page;       // --server: the running server's mail-merge page
  std::string session;    // its session cookie's value, never printed
  std::string user;       // --user: the CRM user the job runs as
  bool verbose = false;
  bool history = false;      // a HISTORY row per delivered recipient
  bool attachments = false;  // an ATTACHMENT row and file per delivered recipient
  bool gui = false;          // the library's windows ask and show progress
  std::string screenshot;
  std::string press;
};

constexpr CommandOption kOptions[] = {
    {"--template", "NAME",
     "the template, by its name in the CRM, or FAMILY:NAME; another case where only one "
     "matches (required)"},
    {"--group", "NAME",
     "merge every contact of this contact group (its name, or FAMILY:NAME; another case where "
     "only one matches)"},
    {"--contacts", "ID,...", "merge these contacts, by CONTACTID"},
    {"--to", "file|printer|fax|email", "where the letters go (default: file)"},
    {"--printer", "QUEUE", "with --to printer: the CUPS queue (default: the default queue)"},
    {"--out", "DIR", "the folder the merged letters are written to (required)"},
    {"--db", "FILE", "the sample database file (default: the data folder's crm/crm.db)"},
    {"--transport", "native|http", "reach the database directly or through the web server"},
    {"--server", "URL",
     "over HTTP, a running server's mail-merge page (cookie in "
     "QDX_MERGE_SESSION)"},
    {"--user", "ID", "the CRM user the job runs as (default: the sample user)"},
    {"--history", nullptr, "record a HISTORY row per delivered recipient"},
    {"--attachments", nullptr, "store each letter as an ATTACHMENT of its contact"},
    {"--verbose", nullptr, "print the engine's debug output"},
    {"--gui", nullptr,
     "ask and show progress in the library's windows, which read as the job does"},
    {"--press", "NAME,...", "with --gui: press these buttons in the windows, in turn"},
    {"--screenshot", "FILE",
     "with --gui: save the first window as a PNG (its text beside it, .txt) and cancel it"},
};

Options parse(std::span<const std::string> args) {
  const ParsedArgs parsed = parseArgs(args, kOptions);
  if (!parsed.operands().empty())
    throw UsageError{"unknown argument '" + parsed.operands().front() + "'"};
  Options o;
  o.templateName = parsed.value("--template");
  o.group = parsed.value("--group");
  o.contacts = parsed.value("--contacts");
  o.to = parsed.value("--to", o.to);
  o.printer = parsed.value("--printer");
  o.out = parsed.value("--out");
  o.db = parsed.value("--db");
  o.transport = parsed.value("--transport", o.transport);
  o.page = parsed.value("--server");
  o.user = parsed.value("--user");
  o.verbose = parsed.has("--verbose");
  o.history = parsed.has("--history");
  o.attachments = parsed.has("--attachments");
  o.gui = parsed.has("--gui");
  o.screenshot = parsed.value("--screenshot");
  o.press = parsed.value("--press");
  if (o.templateName.empty()) throw UsageError{"--template is required"};
  if (parsed.has("--group") == parsed.has("--contacts"))
    throw UsageError{"give either --group or --contacts"};
  if (parsed.has("--group") && o.group.empty()) throw UsageError{"--group needs a group's name"};
  if (parsed.has("--contacts") && o.contacts.empty())
    throw UsageError{"--contacts needs at least one contact id"};
  if (o.to != "file" && o.to != "fax" && o.to != "email" && o.to != "printer")
    throw UsageError{"--to is file, printer, fax or email"};
  if (!o.printer.empty() && o.to != "printer") throw UsageError{"--printer goes with --to printer"};
  if (o.out.empty()) throw UsageError{"--out is required"};
  if (!o.gui && (!o.screenshot.empty() || !o.press.empty()))
    throw UsageError{"--screenshot and --press go with --gui"};
  if (o.transport != "native" && o.transport != "http")
    throw UsageError{"--transport is native or http"};
  if (!o.user.empty() && !IsPlainId(utf8ToUtf16(o.user)))
    throw UsageError{"a user id is letters and digits only"};
  if (!o.page.empty()) {
    if (parsed.has("--transport") && o.transport != "http")
      throw UsageError{"--server goes over --transport http"};
    if (!o.page.starts_with("http://") && !o.page.starts_with("https://"))
      throw UsageError{"--server is the URL of the server's mail-merge page"};
    o.transport = "http";
    // Nothing this process starts needs it, nor may another user's program read it.
    o.session = takeEnvironmentSecret(kSessionVariable);
    if (o.session.empty())
      throw UsageError{std::string("--server needs the session cookie's value in ") +
                       kSessionVariable};
    // A cookie cannot carry one; the request would go without the session.
    if (std::any_of(o.session.begin(), o.session.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
      throw UsageError{std::string("the session in ") + kSessionVariable +
                       " holds a line break or another control character, which a cookie "
                       "cannot carry"};
  }
  o.server = crmdb::takeConnectionString(crmdb::kHostConnectionVariable);
  if (!o.server.empty() && !o.db.empty())
    throw UsageError{std::string("give either --db or ") + crmdb::kHostConnectionVariable};
  if (o.server.empty() && o.db.empty()) o.db = crmdb::defaultDatabaseFile().string();
  return o;
}

// A new owner-only folder in the temporary folder, removed with what it holds; held
// while the job runs, so that the next job removes the folders of killed ones.
class PrivateFolder {
 public:
  PrivateFolder() : m_path(make()), m_hold(m_path) {}
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder() {
    m_hold.release();
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }

  const fs::path& path() const { return m_path; }

 private:
  static fs::path make() {
    constexpr const char* kPrefix = "qdxhost-merge-";
    removeAbandonedFolders(tempFolder(), kPrefix);
    return createTempFolder(tempFolder(), kPrefix);
  }

  const fs::path m_path;
  FolderInUse m_hold;
};

// The messages this job sent: it keeps a copy of each in the store's Sent Items, and
// of no other. Only the copies this process filed count; other jobs of the same user
// may file theirs there meanwhile.
std::size_t sentByThisJob() {
  return mail::filedMessageCount(
      *mail::defaultFolderName(static_cast<int>(mail::DefaultFolder::SentItems)));
}

struct NamedTemplate {
  std::u16string id;
  std::u16string name;  // as the CRM stores it
};

// The template of that name (or "family:name") under the one rule of stored names.
NamedTemplate findTemplate(CrmQueries& crm, const std::u16string& name,
                           const std::u16string& caller) {
  const StoredName found = findStoredName(
      name, caller, "template", [&](const std::u16string& family, const std::u16string& asked) {
        std::vector<StoredName> rows;
        crm.forEachRow(
            std::u16string(u"SELECT PLUGINID, NAME, FAMILY, USERID FROM PLUGIN WHERE TYPE = 25 "
                           u"AND UPPER(NAME) = UPPER(?)") +
                (family.empty() ? u"" : u" AND UPPER(FAMILY) = UPPER(?)") + u" ORDER BY PLUGINID",
            family.empty() ? std::vector{asked} : std::vector{asked, family},
            [&](const CrmRow& row) {
              rows.push_back({row.at(0), row.at(1), row.at(2), row.at(3)});
            });
        return rows;
      });
  return NamedTemplate{found.id, found.name};
}

// Says which server a job waits for once a request has waited a few seconds for its
// answer, however slowly the server sends it, for as long as the job runs.
class WaitNotices {
 public:
  WaitNotices() {
    http::setWaitNotice([](const std::string& server, long waitedMs) {
      std::fprintf(stderr, "qdxhost merge: waiting for the server %s (no answer after %ld s)\n",
                   printable(server).c_str(), waitedMs / 1000);
    });
  }
  ~WaitNotices() { http::setWaitNotice(nullptr); }
  WaitNotices(const WaitNotices&) = delete;
  WaitNotices& operator=(const WaitNotices&) = delete;
};

// The queue --to printer prints to: the one named, else the print scheduler's default.
std::u16string printerQueue(const std::string& named) {
  if (!named.empty()) return utf8ToUtf16(named);
  try {
    return resolvePrinter(u"");
  } catch (const PrinterError& e) {
    if (e.kind() != PrinterError::Kind::NoSuchPrinter) throw;
    throw std::runtime_error(
        "--to printer without --printer prints to the default queue, but the print scheduler "
        "(CUPS) has no default queue: name one with --printer, or make one the default "
        "(lpadmin -d QUEUE)");
  }
}

int merge(std::span<const std::string> args) {
  const Options o = parse(args);
  const WaitNotices waitNotices;
  // The session's window is the host window the libraries find when they load.
  std::unique_ptr<MergeWindowSession> session;
  if (o.gui) session = OpenMergeWindows(o.screenshot, o.press);
  ComApartment apartment;
  if (FAILED(apartment.result())) throw std::runtime_error("COM could not be initialised");
  const fs::path out = fs::absolute(o.out);
  fs::create_directories(out);
  // The CRM's attachment store beside the database, as the sales library is: the
  // user's output folder is the user's to clear, the stored copies are the CRM's.
  const fs::path attachments = crmdb::sampleAttachmentFolderFor(o.db);
  if (fs::create_directories(attachments)) fs::permissions(attachments, fs::perms::owner_all);
  // Library files come from the sample library `db init` wrote beside the database;
  // without one, from the attachment folder, where none will be found.
  fs::path library = crmdb::sampleLibraryFolderFor(o.db);
  if (!fs::is_directory(library)) library = attachments;

  const std::u16string connection = o.server.empty() ? crmdb::connectionStringFor(o.db) : o.server;
  // The server starts while the host opens the database and loads the engine.
  std::unique_ptr<LocalWebServer> server;
  std::string serverSession;
  if (!o.page.empty()) {
    serverSession = o.session;
  } else if (o.transport == "http") {
    // A new session for this job only; the engine forwards the cookie as the client
    // hands it over, scrambled.
    serverSession = guidToUtf8(newGuid());
    serverSession = serverSession.substr(1, serverSession.size() - 2);
    // The server's attachment store is the folder the engine names as its
    // AttachmentPath, as on a CRM installation where both see the same share.
    server = std::make_unique<LocalWebServer>(connection, serverSession, attachments, library);
  }
  // How the engine, and the windows of --gui, reach the CRM: over HTTP with the
  // session's cookie, handed over scrambled as the CRM client hands it.
  const std::u16string user = utf8ToUtf16(o.user.empty() ? crmdb::kSampleUserId : o.user);
  EngineLogin login;
  login.user = user;
  login.libraryPath = utf8ToUtf16(library.string());
  login.attachmentPath = utf8ToUtf16(attachments.string());
  if (!o.page.empty() || server) {
    login.connection = server ? server->url() : utf8ToUtf16(o.page);
    login.transportType = 0;
    login.cookieName = u"ASP.NET_SessionId";
    login.cookieValue = utf8ToUtf16(CryptString(serverSession, cookieScramblerKey(), true));
  } else {
    login.connection = connection;
  }
  // The host's own answers come from the database it holds; through a running server
  // they go where the engine's go: the host holds no connection to the database, only
  // the server's page and the session.
  if (o.page.empty()) login.database = connection;
  ado::ConnectionPtr db;
  std::unique_ptr<CrmQueries> crm;
  if (!o.page.empty()) {
    crm = serverQueries(login.connection, login.cookieName, login.cookieValue);
  } else {
    db = ado::Connection::create();
    db->Open(connection);
    crm = databaseQueries(*db);
  }
  const NamedTemplate plugin = findTemplate(*crm, utf8ToUtf16(o.templateName), user);
  std::u16string contacts =
      o.group.empty() ? utf8ToUtf16(o.contacts) : groupContacts(*crm, utf8ToUtf16(o.group), user);
  if (!o.group.empty() && contacts.empty())
    throw std::runtime_error("the contact group '" + printable(o.group) +
                             "' has no contacts to merge");
  std::size_t contactCount = 0;
  forEachId(contacts, [&](std::u16string_view id) {
    if (!IsPlainId(id)) throw UsageError{"a contact id is letters and digits only"};
    ++contactCount;
  });
  // An id that names no contact would leave the job only an empty query to report.
  if (o.group.empty()) {
    std::string unknown;
    for (const std::u16string& id : unknownContacts(*crm, contacts))
      unknown += (unknown.empty() ? "" : "\n") + noContactText(id);
    if (!unknown.empty()) throw std::runtime_error(unknown);
  }
  // A user the CRM does not hold would end the job at its first read of the user.
  if (!o.user.empty()) {
    bool known = false;
    crm->forEachRow(u"SELECT USERID FROM USERINFO WHERE USERID = ?", {utf8ToUtf16(o.user)},
                    [&](const CrmRow&) { known = true; });
    if (!known) throw std::runtime_error("no user with the id '" + printable(o.user) + "'");
  }
  crm.reset();
  if (db) db->Close();
  // The engine needs a queue's name; without --printer it is the scheduler's default.
  const std::u16string printer = o.to == "printer" ? printerQueue(o.printer) : std::u16string();

  const LateBound engine(createInstanceByName(enginew::kMailMergeEngineProgId).query<IDispatch>());
  // Merging silently, the engine asks nothing and shows no progress.
  engine.put(u"MergeSilently", Variant(!o.gui));
  engine.put(u"ConnectionString", Variant(login.connection));
  engine.put(u"TransportType", Variant(login.transportType));
  if (!login.cookieName.empty())
    engine.call(u"AddCookie", {Variant(login.cookieName), Variant(login.cookieValue)});
  engine.put(u"UserID", Variant(user));
  engine.put(u"SiteCode", Variant(u"SAMPLE"));
  engine.put(u"LibraryPath", Variant(login.libraryPath));
  engine.put(u"AttachmentPath", Variant(login.attachmentPath));

  const bool verbose = o.verbose;
  std::unique_ptr<EngineWindows> windows;
  if (session) windows = session->engineWindows(login);
  EngineWindows* const windowsRef = windows.get();
  std::optional<std::u16string> notDelivered;  // ids, once the engine named them
  ComPtr<EventSink> sink = makeObject<EventSink>(
      enginew::DIID_IMailMergeEngineEvents,
      [verbose, windowsRef, &notDelivered](const DispatchEvent& event) {
        if (event.id == enginew::kOnRequestCreateAdHocGroup && !event.args.empty())
          notDelivered = event.args[0].toString();
        return AnswerEngineEvent(event, verbose, windowsRef);
      });
  EventConnection events(engine.dispatch(), enginew::DIID_IMailMergeEngineEvents,
                         static_cast<IDispatch*>(sink.get()));

  const LateBound document(createInstanceByName(docw::kQDXDocumentProgId).query<IDispatch>());
  // The job's merge document is the host's own, in a private folder: jobs that share
  // an output folder never meet there.
  const PrivateFolder jobFolder;
  const fs::path documentFile = jobFolder.path() / "job.qmd";
  if (!document.call(u"CreateNew", {Variant(utf8ToUtf16(documentFile.string()))}).toBool())
    throw std::runtime_error("the merge document could not be created");
  const LateBound info(document.get(u"MailMergeInformation"));
  info.put(u"BaseTable", Variant(u"CONTACT"));
  info.put(u"UserID", Variant(user));
  info.put(u"MergeWith", Variant(5));  // the contacts given
  info.put(u"ContactIDs", Variant(contacts));
  // The document holds the list now; a large group's ids are not held twice for the job.
  std::u16string().swap(contacts);
  info.put(u"OutputTo", Variant(o.to == "printer" ? 0
                                : o.to == "fax"   ? 3
                                : o.to == "email" ? 2
                                                  : 1));
  if (!printer.empty()) info.put(u"PrinterName", Variant(printer));
  info.put(u"FileDirectory", Variant(utf8ToUtf16(out.string())));
  info.put(u"TemplatePluginID", Variant(plugin.id));
  info.put(u"TemplatePluginName", Variant(plugin.name));
  info.put(u"DoHistory", Variant(o.history));
  info.put(u"DoAttachments", Variant(o.attachments));
  if (o.to == "email") {
    // Through the Outlook stand-in, one HTML message per contact, a copy kept in its
    // Sent Items; the template's name is the subject.
    info.put(u"EmailClient", Variant(2));
    info.put(u"EmailFormat", Variant(0));
    info.put(u"EmailSubject", Variant(plugin.name));
    info.put(u"EmailSaveCopy", Variant(true));
  } else {
    info.put(u"EmailClient", Variant(0));
  }

  // The letters this job places, not those of other jobs in the same folder.
  PlacedFiles placed;
  Variant documentArg(document.dispatch());
  const bool ok = engine.call(u"Merge", {documentArg}).toBool();
  events.disconnect();
  windows.reset();

  const LateBound errors(engine.get(u"Errors"));
  const LONG count = errors.get(u"Count").toInt32();
  std::u16string addressErrors;  // the errors of recipients without a usable address
  bool rowsNotWritten = false;   // CRM rows of recipients the job reached are missing
  for (LONG i = 0; i < count; ++i) {
    const LateBound error(errors.call(u"GetItem", {Variant(static_cast<int>(i))}));
    const LONG code = error.get(u"ErrorCode").toInt32();
    const std::u16string message = error.get(u"Message").toString();
    if (error.get(u"Source").toString() == enginew::kCRMRowsErrorSource) rowsNotWritten = true;
    // The message names recipients, whose names may hold anything.
    std::fprintf(stderr, "%s: %s\n", ErrorLabel(code).c_str(), printable(message).c_str());
    switch (error.get(u"Type_").toInt32()) {
      case enginew::errMissingEmail:
      case enginew::errInvalidEmail:
      case enginew::errMissingFax:
      case enginew::errInvalidFax:
        addressErrors += message + u'\n';
        break;
      default:
        break;
    }
  }
  if (notDelivered && !notDelivered->empty()) {
    // A recipient without a usable address is named by its error ("Name (ID)"): a
    // second run cannot reach it until its address is mended, so it is not offered one.
    std::string again, unreachable;
    forEachId(*notDelivered, [&](std::u16string_view id) {
      const bool noAddress =
          addressErrors.find(u"(" + std::u16string(id) + u")") != std::u16string::npos;
      std::string& list = noAddress ? unreachable : again;
      list += (list.empty() ? "" : ",") + printable(id);
    });
    std::printf("not delivered: %s\n", printable(*notDelivered).c_str());
    if (!unreachable.empty())
      std::printf("without a usable address (set one before any new run): %s\n",
                  unreachable.c_str());
    if (!again.empty())
      std::printf("to reach only %s, run the job again with --contacts %s\n",
                  unreachable.empty() ? "them" : "the others", again.c_str());
  }
  // Everyone the job was to reach was reached; only the CRM's record of it is short.
  const bool deliveredRowsShort = rowsNotWritten && (!notDelivered || notDelivered->empty());
  if (deliveredRowsShort)
    std::printf(
        "every recipient was delivered, but not every CRM row was written (errors listed "
        "above): running the whole job again would deliver to every recipient again\n");
  if (ok && o.to == "email") {
    const char* relay = std::getenv("QDX_SMTP_RELAY");
    const char* where =
        relay && *relay ? "sent to the SMTP relay" : "left in the mail outbox folder";
    // What went, not what was left over once the errors are counted: a recipient may
    // fail without an error that names it.
    const std::size_t sent = sentByThisJob();
    if (sent == 0) {
      std::printf("no e-mail message was delivered%s\n", count > 0 ? " (errors listed above)" : "");
      return 1;
    }
    if (count > 0)
      std::printf("%d error(s) listed above; e-mail messages %s for %zu of %zu recipients\n",
                  static_cast<int>(count), where, sent, contactCount);
    else
      std::printf("e-mail messages %s for %zu recipient(s)\n", where, sent);
  } else if (ok && o.to == "printer") {
    std::printf("merged documents sent to the printer %s%s\n", printable(printer).c_str(),
                o.printer.empty() ? " (the default queue)" : "");
  } else if (ok) {
    std::printf("merged documents in %s:\n", printable(out.string()).c_str());
    const bool whole = placed.forEachName(
        [](const std::string& name) { std::printf("  %s\n", printable(name).c_str()); });
    if (!whole) std::printf("  (not every letter could be listed)\n");
  }
  if (deliveredRowsShort) return kExitDeliveredRowsShort;
  if (!ok) return kExitFailed;
  // A job whose every recipient is listed as not delivered reached nobody: it failed,
  // and running it whole again delivers nothing twice.
  std::size_t notDeliveredCount = 0;
  if (notDelivered) forEachId(*notDelivered, [&](std::u16string_view) { ++notDeliveredCount; });
  if (notDelivered && !notDelivered->empty() && notDeliveredCount >= contactCount)
    return kExitFailed;
  // Each recipient the job could not deliver is one of the errors listed.
  return count > 0 ? 2 : 0;
}

}  // namespace
}  // namespace qdx::host

QDX_HOST_COMMAND(merge, "merge",
                 "--template NAME (--group NAME | --contacts ID,...) --out DIR [OPTIONS]",
                 "run one merge job on the sample database as the CRM client runs it, and print "
                 "the merged files; exit 0 when every recipient was delivered, 2 when some were "
                 "not (listed), 3 when all were but CRM rows are missing (listed), 1 on failure",
                 qdx::host::kOptions, qdx::host::merge)
