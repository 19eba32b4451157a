// qdxhost gui mailmerge [--contact ID] [--group NAME] [--account ID] [--opportunity ID]
// [--transport native|http] [--email-system 0..3] [--fax-provider CLSID]
// [--create-document TYPE ENTITY-ID ENTITY-TYPE TEMPLATE]: the main
// mail-merge dialog as the CRM client opens it, signed in as ADMIN on the sample database,
// with the named record, group, account and opportunity as the host's context and the
// e-mail system to offer. --fax-provider stores ADMIN's fax provider choice in the
// database first, as the CRM's options screen does. The host answers the dialog's
// requests for the leaders, for a group's query and for its own address book from the
// sample database, and for an activity type's reminder from a small table of its own;
// it rebuilds the schema when asked, and runs the engine on the merge document the
// dialog hands over with the connection and user it gave the dialog; the dialog's
// result is printed. --create-document opens it for one record through CreateDocument:
// output PRINTER, FAX or EMAIL, the record's id and type (CONTACT, LEAD, OPPORTUNITY or
// GROUP) and the template as a PLUGINID or "family:name".
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/client/crm_queries.h"
#include "host/client/gui_current_record.h"
#include "host/client/gui_fax_provider.h"
#include "host/client/gui_merge.h"
#include "host/client/gui_session.h"
#include "host/client/host_command.h"
#include "host/client/local_web_server.h"
#include "host/client/sample_groups.h"
#include "host/client/scoped_window.h"
#include "host/client/stored_names.h"
#include "host/client/user_answers.h"
#include "host/crmdb/crm_database.h"
#include "host/crmdb/sample_groups.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/case_map.h"
#include "platform/base/unicode.h"
#include "platform/com/connection.h"
#include "platform/com/event_connection.h"
#include "platform/com/event_sink.h"
#include "platform/com/guid.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "shared/params_util.h"
#include "shared/scrambler.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::host {
namespace {

struct Options {
  std::string contact, group, account, opportunity, transport = "native";
  std::optional<int> emailSystem;
  std::optional<std::string> faxProvider;
  std::optional<std::array<std::string, 4>> createDocument;
};

constexpr CommandOption kOptions[] = {
    {"--contact", "ID", "the current contact (Merge With: current record)"},
    {"--group", "NAME", "the current contact group (Merge With: current group)"},
    {"--account", "ID", "the current account"},
    {"--opportunity", "ID", "the current opportunity"},
    {"--transport", "native|http",
     "reach the database directly or through a web server started "
     "for the run"},
    {"--email-system", "0..3", "the e-mail system: 0 none, 1 Exchange, 2 Outlook, 3 the CRM's"},
    {"--fax-provider", "CLSID", "store this fax provider as the user's option first"},
    {"--create-document", "TYPE ENTITY-ID ENTITY-TYPE TEMPLATE",
     "CreateDocument, as the CRM's Write menu calls it, instead of the dialog"},
};

// Whether text is one of the names, in any case, as the dialog compares them.
bool oneOf(const std::string& text, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(),
                     [&text](const char* name) { return SameText(text, name); });
}

Options parse(std::span<const std::string> args) {
  const ParsedArgs parsed = parseArgs(args, kOptions);
  if (!parsed.operands().empty())
    throw UsageError{"unknown argument '" + parsed.operands().front() + "'"};
  Options o;
  if (parsed.has("--create-document")) {
    const std::vector<std::string> d = parsed.values("--create-document");
    o.createDocument = std::array<std::string, 4>{d[0], d[1], d[2], d[3]};
    // The dialog passes over an output or a record type it does not know and merges as
    // the template says: refused here, before anything is merged or recorded.
    if (!d[0].empty() && !oneOf(d[0], {"PRINTER", "FAX", "EMAIL"}))
      throw UsageError{"TYPE is PRINTER, FAX, EMAIL or '' (the template's own output), not '" +
                       d[0] + "'"};
    if (!d[2].empty() && !oneOf(d[2], {"CONTACT", "LEAD", "OPPORTUNITY", "GROUP"}))
      throw UsageError{"ENTITY-TYPE is CONTACT, LEAD, OPPORTUNITY or GROUP, not '" + d[2] + "'"};
  }
  o.contact = parsed.value("--contact");
  o.group = parsed.value("--group");
  o.account = parsed.value("--account");
  o.opportunity = parsed.value("--opportunity");
  o.transport = parsed.value("--transport", o.transport);
  if (parsed.has("--email-system")) {
    const std::string value = parsed.value("--email-system");
    if (value.size() != 1 || value[0] < '0' || value[0] > '3')
      throw UsageError{"--email-system is 0, 1, 2 or 3"};
    o.emailSystem = value[0] - '0';
  }
  if (parsed.has("--fax-provider")) o.faxProvider = parsed.value("--fax-provider");
  if (o.transport != "native" && o.transport != "http")
    throw UsageError{"--transport is native or http"};
  return o;
}

// The user's FaxProvider option, replacing the one stored before.
void storeFaxProvider(ado::Connection& db, const std::u16string& user,
                      const std::u16string& value) {
  auto run = [&db](const char16_t* sql, const std::vector<std::u16string>& values) {
    ado::Command command;
    command.ActiveConnection = db.shared_from_this();
    command.CommandText = sql;
    for (const std::u16string& v : values)
      command.parameters().Append(command.CreateParameter(
          u"Value", ado::adVarWChar, ado::adParamInput, static_cast<long>(v.size()), Variant(v)));
    command.Execute();
  };
  run(u"DELETE FROM USEROPTIONS WHERE USERID = ? AND NAME = 'FaxProvider' AND "
      u"CATEGORY = 'General'",
      {user});
  std::string id = guidToUtf8(newGuid());
  std::erase_if(id, [](char c) { return c == '{' || c == '}' || c == '-'; });
  run(u"INSERT INTO USEROPTIONS (OPTIONID, USERID, NAME, CATEGORY, OPTIONVALUE, LOCKED) "
      u"VALUES (?, ?, 'FaxProvider', 'General', ?, 'F')",
      {utf8ToUtf16(id), user, value});
  std::printf("fax provider: %s\n", printable(value).c_str());
}

std::u16string required(ado::Connection& db, const char16_t* sql, const std::string& id,
                        const char* what) {
  const auto row = firstRow(db, sql, utf8ToUtf16(id));
  if (!row) throw std::runtime_error(std::string("no ") + what + " with the id '" + id + "'");
  return (*row)[0] + ((*row).size() > 1 ? u" " + (*row)[1] : std::u16string());
}

// A plug-in named as the dialog names it: "family:name" (split at the first colon, both
// parts needed, found by the one rule of stored names), else its PLUGINID. types is the
// fixed filter of the plug-in's TYPE.
void requirePlugin(ado::Connection& db, const std::u16string& types, const std::string& given,
                   const std::string& what) {
  const std::u16string text = utf8ToUtf16(given);
  const std::size_t colon = text.find(u':');
  if (colon == std::u16string::npos) {
    required(db, (u"SELECT PLUGINID FROM PLUGIN WHERE " + types + u" AND PLUGINID = ?").c_str(),
             given, what.c_str());
    return;
  }
  const std::u16string family = text.substr(0, colon);
  const std::u16string name = text.substr(colon + 1);
  std::vector<StoredName> rows;
  if (!family.empty() && !name.empty())
    databaseQueries(db)->forEachRow(
        u"SELECT PLUGINID, NAME, FAMILY, USERID FROM PLUGIN WHERE " + types +
            u" AND UPPER(FAMILY) = UPPER(?) AND UPPER(NAME) = UPPER(?) ORDER BY PLUGINID",
        {family, name}, [&](const CrmRow& row) {
          rows.push_back({row.at(0), row.at(1), row.at(2), row.at(3)});
        });
  // Several of that name in other cases are refused here as the dialog would not choose.
  if (!pickStoredName(rows, name, family, utf8ToUtf16(crmdb::kAdminUserId), what))
    throw std::runtime_error("no " + what + " named '" + printable(name) + "' in the family '" +
                             printable(family) + "'");
}

// What --create-document names must exist, as --contact's record must: the dialog would
// otherwise open on a choice of its own and a merge cover records nobody named.
void checkCreateDocument(ado::Connection& db, const std::array<std::string, 4>& d) {
  if (!d[3].empty()) requirePlugin(db, u"TYPE = 25", d[3], "template");
  const std::string& id = d[1];
  const std::string& type = d[2];
  if (id.empty() || type.empty()) return;
  if (oneOf(type, {"CONTACT"}))
    required(db, u"SELECT CONTACTID FROM CONTACT WHERE CONTACTID = ?", id, "contact");
  else if (oneOf(type, {"LEAD"}))
    required(db, u"SELECT LEADID FROM LEAD WHERE LEADID = ?", id, "lead");
  else if (oneOf(type, {"OPPORTUNITY"}))
    required(db, u"SELECT OPPORTUNITYID FROM OPPORTUNITY WHERE OPPORTUNITYID = ?", id,
             "opportunity");
  else
    requirePlugin(db, u"TYPE IN (8, 23)", id, "group");
}

// The dialog's job: the engine runs on the document it handed over.
// Whether the engine's job succeeded (it has printed what it wrote, or why not).
bool answerMerge(GuiSession& session, const EngineLogin& login, const DispatchEvent& event) {
  Variant document = event.args.at(0);
  if (document.vt == (VT_BYREF | VT_VARIANT) && document.pvarVal)
    document = Variant(*document.pvarVal);
  return RunDialogMerge(session, document, login);
}

// The CRM's own address book: the recipients the dialog sent (a quoted, comma-separated
// list) with every sample user's address added, written back into the by-reference
// argument.
void answerAddressBook(ado::Connection& db, const DispatchEvent& event) {
  const Variant& recipients = event.args[3];
  if (recipients.vt != (VT_BYREF | VT_VARIANT) || !recipients.pvarVal)
    throw std::runtime_error("the recipients are not passed by reference");
  VARIANT* target = recipients.pvarVal;
  std::vector<std::u16string> entries;
  if (target->vt == VT_BSTR && target->bstrVal && *target->bstrVal) {
    std::u16string text = target->bstrVal;
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"')
      text = text.substr(1, text.size() - 2);
    for (std::size_t from = 0;;) {
      const std::size_t at = text.find(u"\",\"", from);
      entries.push_back(text.substr(from, at == std::u16string::npos ? at : at - from));
      if (at == std::u16string::npos) break;
      from = at + 3;
    }
  }
  const std::size_t sent = entries.size();
  const auto rs = db.Execute(u"SELECT EMAIL FROM USERINFO WHERE EMAIL <> '' ORDER BY UNAMELF");
  for (; !rs->atEOF(); rs->MoveNext()) {
    const std::u16string address = rs->field(0L).Value().toString();
    bool listed = false;
    for (const std::u16string& entry : entries)
      listed = listed || entry.find(address) != std::u16string::npos;
    if (!listed) entries.push_back(address);
  }
  std::u16string answer;
  for (const std::u16string& entry : entries)
    answer += (answer.empty() ? u"\"" : u",\"") + entry + u"\"";
  Variant value(answer);
  throwIfFailed(VariantClear(target));
  throwIfFailed(VariantCopy(target, &value));
  uParamsUtil::SetParamValue(event.args[4], u"Success", Variant(true), true);
  std::printf("address book: %s %zu sent, %zu returned\n",
              event.args[2].toInt32() == guiw::fieldCC ? "CC" : "BCC", sent, entries.size());
}

// The reminder a new activity of each type gets: meetings 15 minutes ahead, phone
// calls 2 hours, to-dos a day.
void answerAlarmLead(const DispatchEvent& event) {
  struct Default {
    const char* type;
    int lead, duration;  // lead: 0 minutes, 1 hours, 2 days
  };
  static constexpr Default kDefaults[] = {
      {"meeting", 0, 15}, {"phone call", 1, 2}, {"to-do", 2, 1}};
  const int type = event.args[1].toInt32();
  if (type < 0 || type > 2) throw std::runtime_error("unknown activity type");
  const Default& d = kDefaults[type];
  uParamsUtil::SetParamValue(event.args[2], u"Alarm", Variant(true), true);
  uParamsUtil::SetParamValue(event.args[2], u"Lead", Variant(d.lead), true);
  uParamsUtil::SetParamValue(event.args[2], u"Duration", Variant(d.duration), true);
  uParamsUtil::SetParamValue(event.args[2], u"Success", Variant(true), true);
  std::printf("alarm lead: %s for %s\n", d.type, printable(event.args[0].toString()).c_str());
}

int mailMerge(GuiSession& session, std::span<const std::string> args) {
  const Options o = parse(args);
  // Refused before the window opens and before anything is stored.
  const std::optional<std::u16string> faxProvider =
      o.faxProvider ? std::optional(checkedFaxProvider(*o.faxProvider, "--fax-provider"))
                    : std::nullopt;
  auto db = ado::Connection::create();
  db->Open(session.connection());
  if (o.createDocument) checkCreateDocument(*db, *o.createDocument);

  const LateBound mm(createInstanceByName(guiw::kMailMergeProgId).query<IDispatch>());
  mm.call(u"CreateWindow");
  const ScopedWindow destroyAtEnd(mm);
  std::unique_ptr<LocalWebServer> server;
  EngineLogin login;
  login.database = session.connection();
  if (o.transport == "http") {
    // A session of its own, handed over scrambled as the CRM client hands it.
    std::string value = guidToUtf8(newGuid());
    value = value.substr(1, value.size() - 2);
    const auto folder = crmdb::sampleAttachmentFolderFor(crmdb::defaultDatabaseFile());
    std::filesystem::create_directories(folder);
    server = std::make_unique<LocalWebServer>(session.connection(), value, folder);
    mm.put(u"TransportType", Variant(0));
    mm.put(u"ConnectionString", Variant(server->url()));
    login.cookieName = u"ASP.NET_SessionId";
    login.cookieValue = utf8ToUtf16(CryptString(value, cookieScramblerKey(), true));
    login.connection = server->url();
    login.transportType = 0;
    mm.call(u"AddCookie", {Variant(login.cookieName), Variant(login.cookieValue)});
  } else {
    mm.put(u"TransportType", Variant(1));
    mm.put(u"ConnectionString", Variant(session.connection()));
    login.connection = session.connection();
  }
  const std::u16string user = utf8ToUtf16(crmdb::kAdminUserId);
  login.user = user;
  session.showSignIn(login);
  if (faxProvider) storeFaxProvider(*db, user, *faxProvider);
  mm.put(u"UserID", Variant(user));
  if (const auto row =
          firstRow(*db, u"SELECT USERNAME, UNAMELF, EMAIL FROM USERINFO WHERE USERID = ?", user)) {
    mm.put(u"UserName", Variant((*row)[0]));
    mm.put(u"UserNameLF", Variant((*row)[1]));
    mm.put(u"UserEmailAddress", Variant((*row)[2]));
  }
  mm.put(u"SiteCode", Variant(u"SAMPLE"));
  // The folders a CRM installation shares with the engine: attachment copies beside
  // the database, library files in the sample library `db init` wrote.
  const std::filesystem::path attachments =
      crmdb::sampleAttachmentFolderFor(crmdb::defaultDatabaseFile());
  std::filesystem::create_directories(attachments);
  login.attachmentPath = utf8ToUtf16(attachments.string());
  login.libraryPath =
      utf8ToUtf16(crmdb::sampleLibraryFolderFor(crmdb::defaultDatabaseFile()).string());
  mm.put(u"AttachmentPath", Variant(login.attachmentPath));
  mm.put(u"LibraryPath", Variant(login.libraryPath));
  if (o.emailSystem) mm.put(u"EmailSystem", Variant(*o.emailSystem));

  putCurrentContactAndGroup(mm, *db, o.contact, o.group);
  if (!o.account.empty()) {
    mm.put(u"CurrentAccountID", Variant(utf8ToUtf16(o.account)));
    mm.put(u"CurrentAccountName",
           Variant(required(*db, u"SELECT ACCOUNT FROM ACCOUNT WHERE ACCOUNTID = ?", o.account,
                            "account")));
  }
  if (!o.opportunity.empty()) {
    mm.put(u"CurrentOpportunityID", Variant(utf8ToUtf16(o.opportunity)));
    mm.put(u"CurrentOpportunityName",
           Variant(required(*db, u"SELECT DESCRIPTION FROM OPPORTUNITY WHERE OPPORTUNITYID = ?",
                            o.opportunity, "opportunity")));
  }

  bool jobFailed = false;  // a merge the dialog handed over that the engine failed
  ComPtr<EventSink> sink =
      makeObject<EventSink>(guiw::DIID_IMailMergeEvents, [&](const DispatchEvent& event) {
        try {
          if (event.id == guiw::kOnRequestLeaders)
            answerLeaders(*db, event);
          else if (event.id == guiw::kOnRequestGroupInfoEx)
            answerGroupRequest(*db, event);
          else if (event.id == guiw::kOnRequestAddressBook)
            answerAddressBook(*db, event);
          else if (event.id == guiw::kOnRequestAlarmLeadInfo)
            answerAlarmLead(event);
          else if (event.id == guiw::kOnRequestRebuildSchema)
            answerRebuildSchema(session.connection(), event);
          else if (event.id == guiw::kOnMerge)
            jobFailed |= !answerMerge(session, login, event);
          else if (event.id == guiw::kOnMergePreview)
            RunDialogPreview(session, event, login);
          return S_OK;
        } catch (const std::exception& e) {
          std::fprintf(stderr, "qdxhost gui mailmerge: answering event %d: %s\n",
                       static_cast<int>(event.id), e.what());
          return E_FAIL;
        }
      });
  const EventConnection events(mm.dispatch(), guiw::DIID_IMailMergeEvents,
                               static_cast<IDispatch*>(sink.get()));

  if (const auto& d = o.createDocument) {
    // CreateDocument answers only whether the job went to the host.
    const bool merged =
        mm.call(u"CreateDocument", {Variant(utf8ToUtf16((*d)[0])), Variant(utf8ToUtf16((*d)[1])),
                                    Variant(utf8ToUtf16((*d)[2])), Variant(utf8ToUtf16((*d)[3])),
                                    Variant(u""), Variant(true)})
            .toBool();
    // A job that ran has said what it wrote, or that it failed.
    if (!merged) std::printf("not merged\n");
    return merged && !jobFailed ? 0 : 1;
  }
  // A merge that did not happen is a failure of the run, as it is for merge --gui.
  const int result = mm.call(u"ShowModal").toInt32();
  if (result == guiw::resAbort)
    std::printf("merge failed\n");
  else if (result != guiw::resOk)
    std::printf("canceled\n");
  return result == guiw::resOk && !jobFailed ? 0 : 1;
}

}  // namespace
}  // namespace qdx::host

QDX_GUI_COMMAND(mailmerge, "mailmerge",
                "[--contact ID] [--group NAME] [--account ID] [--opportunity ID] "
                "[--transport native|http] [--email-system 0..3] [--fax-provider CLSID] "
                "[--create-document TYPE ENTITY-ID ENTITY-TYPE TEMPLATE]",
                "the mail-merge dialog; Merge runs the job through the engine", qdx::host::kOptions,
                qdx::host::mailMerge)
