#include "host/webserver/release_template.h"

#include <algorithm>
#include <set>
#include <vector>

#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/case_map.h"
#include "platform/base/code_page.h"
#include "platform/base/date_time.h"
#include "shared/transfer_items.h"

namespace qdx::webserver {
namespace {

// The PLUGIN columns a released copy takes over from its template.
constexpr char16_t kCopiedColumns[] =
    u"NAME, FAMILY, TYPE, CREATEDATE, LOCKED, VERSION, SYSTEM, ISPUBLIC, DESCRIPTION, TEMPLATE, "
    u"AUTHOR, COMPANY, COMPANYVERSION, BASEDONCOMPANYVERSION, DEV, READONLY, INSTALLATIONDATE, "
    u"DATACODE, DATA, DISPLAYNAME, CREATEUSER, BASEDONCOMPANY";
constexpr char16_t kAttachmentColumns[] =
    u"TYPE, ATTACHDATE, FILEID, FILENAME, FILESIZE, FILEDATE, DATA, CRC32";

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string decodeFormText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
      const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
      if (low < 0) throw ReleaseRefused(400, "The request body is not form-encoded.");
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

Variant text(const std::string& value) {
  return Variant(ansiToWide(value));
}

// Runs a statement with its values bound.
ado::RecordsetPtr run(const std::shared_ptr<ado::Connection>& connection, std::u16string sql,
                      std::vector<Variant> values) {
  ado::Command command;
  command.ActiveConnection = connection;
  command.CommandText = std::move(sql);
  for (Variant& value : values)
    command.parameters().Append(
        command.CreateParameter(u"", ado::adVariant, ado::adParamInput, 0, std::move(value)));
  return command.Execute();
}

std::string column(ado::Recordset& rows, const char16_t* name) {
  return trim(wideToAnsi(rows.field(name).Value().toString()));
}

bool sameId(std::string_view a, std::string_view b) {
  return UpperCase(trim(a)) == UpperCase(trim(b));
}

// The session's user, or that user's default security code, must own the template.
void checkOwner(const std::shared_ptr<ado::Connection>& connection, const std::string& owner,
                const ServerOptions& options) {
  const std::string user = trim(options.sessionUserId);
  if (user.empty()) throw ReleaseRefused(403, "No user is logged in to release templates.");
  if (sameId(owner, user)) return;
  auto rows =
      run(connection, u"SELECT DEFAULTSECCODEID FROM USERSECURITY WHERE USERID = ?", {text(user)});
  if (rows && !rows->atEOF() && sameId(column(*rows, u"DEFAULTSECCODEID"), owner)) return;
  throw ReleaseRefused(403, "Only the owner of a template may release it.");
}

void copyAttachments(const std::shared_ptr<ado::Connection>& connection,
                     const std::string& templateId, const std::string& copyId) {
  auto rows = run(connection, u"SELECT PLUGINATTACHID FROM PLUGINATTACHMENT WHERE PLUGINID = ?",
                  {text(templateId)});
  std::vector<std::string> ids;
  for (; rows && !rows->atEOF(); rows->MoveNext()) ids.push_back(column(*rows, u"PLUGINATTACHID"));
  if (ids.empty()) return;
  const std::vector<std::string> keys =
      NewKeys(*connection, "PLUGINATTACHMENT", static_cast<int>(ids.size()));
  for (std::size_t i = 0; i < ids.size(); ++i)
    run(connection,
        std::u16string(u"INSERT INTO PLUGINATTACHMENT (PLUGINATTACHID, PLUGINID, USERID, ") +
            kAttachmentColumns + u") SELECT ?, ?, USERID, " + kAttachmentColumns +
            u" FROM PLUGINATTACHMENT WHERE PLUGINATTACHID = ?",
        {text(keys.at(i)), text(copyId), text(ids[i])});
}

void removeCopy(const std::shared_ptr<ado::Connection>& connection, const std::string& copyId) {
  run(connection, u"DELETE FROM PLUGINATTACHMENT WHERE PLUGINID = ?", {text(copyId)});
  run(connection, u"DELETE FROM PLUGIN WHERE PLUGINID = ?", {text(copyId)});
}

}  // namespace

std::map<std::string, std::string> DecodeFormBody(std::string_view body) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view pair = body.substr(start, end - start);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      fields[decodeFormText(pair.substr(0, eq))] =
          eq == std::string_view::npos ? std::string() : decodeFormText(pair.substr(eq + 1));
    }
    start = end + 1;
  }
  return fields;
}

void ReleaseTemplate(std::string_view body, const ServerOptions& options,
                     const std::function<bool()>& clientGone) {
  const auto fields = DecodeFormBody(body);
  const auto pluginField = fields.find("PluginId");
  const std::string pluginId = pluginField == fields.end() ? "" : trim(pluginField->second);
  if (pluginId.empty()) throw ReleaseRefused(400, "The template was not named.");
  std::vector<std::string> codes;
  if (auto listed = fields.find("SecCodeIds"); listed != fields.end()) {
    std::set<std::string> seen;
    std::string_view rest = listed->second;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      const std::string code = trim(rest.substr(0, comma));
      if (!code.empty() && seen.insert(UpperCase(code)).second) codes.push_back(code);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  }

  auto connection = ado::Connection::create();
  connection->Open(options.databaseConnectionString);
  connection->BeginTrans();
  try {
    auto found = run(connection, u"SELECT USERID FROM PLUGIN WHERE PLUGINID = ?", {text(pluginId)});
    if (!found || found->atEOF()) throw ReleaseRefused(404, "The template does not exist.");
    checkOwner(connection, column(*found, u"USERID"), options);
    for (const std::string& code : codes) {
      auto known =
          run(connection, u"SELECT SECCODEID FROM SECCODE WHERE SECCODEID = ?", {text(code)});
      if (!known || known->atEOF())
        throw ReleaseRefused(400, "The security code " + code + " does not exist.");
    }

    const Variant now = Variant::fromDate(dateFromTime(localTimeNow()));
    const Variant user = text(trim(options.sessionUserId));
    std::set<std::string> refreshed;
    auto copies =
        run(connection, u"SELECT PLUGINID, USERID FROM PLUGIN WHERE BASEDON = ? AND RELEASED = 'T'",
            {text(pluginId)});
    std::vector<std::pair<std::string, std::string>> existing;
    for (; copies && !copies->atEOF(); copies->MoveNext())
      existing.emplace_back(column(*copies, u"PLUGINID"), column(*copies, u"USERID"));
    for (const auto& copy : existing) {
      // Named, not a structured binding: the lambda below captures owner, which
      // compilers before C++20 support (clang 14) refuse for a binding.
      const std::string& copyId = copy.first;
      const std::string& owner = copy.second;
      const bool listed = std::any_of(codes.begin(), codes.end(),
                                      [&](const std::string& c) { return sameId(c, owner); });
      if (!listed || !refreshed.insert(UpperCase(owner)).second) {
        removeCopy(connection, copyId);
        continue;
      }
      std::u16string assignments;
      std::u16string_view columns = kCopiedColumns;
      while (!columns.empty()) {
        const auto comma = columns.find(u',');
        const std::u16string_view name = columns.substr(0, comma);
        assignments += (assignments.empty() ? u"" : u", ") + std::u16string(name) + u" = (SELECT " +
                       std::u16string(name) + u" FROM PLUGIN T WHERE T.PLUGINID = ?)";
        columns =
            comma == std::u16string_view::npos ? std::u16string_view() : columns.substr(comma + 2);
      }
      std::vector<Variant> values;
      const auto markers = std::count(assignments.begin(), assignments.end(), u'?');
      for (std::ptrdiff_t i = 0; i < markers; ++i) values.push_back(text(pluginId));
      values.insert(values.end(), {now, now, user, text(copyId)});
      run(connection,
          u"UPDATE PLUGIN SET " + assignments +
              u", MODIFYDATE = ?, RELEASEDDATE = ?, MODIFYUSER = ? WHERE PLUGINID = ?",
          std::move(values));
      run(connection, u"DELETE FROM PLUGINATTACHMENT WHERE PLUGINID = ?", {text(copyId)});
      copyAttachments(connection, pluginId, copyId);
    }
    std::vector<std::string> added;
    for (const std::string& code : codes)
      if (!refreshed.count(UpperCase(code))) added.push_back(code);
    const std::vector<std::string> keys =
        added.empty() ? std::vector<std::string>()
                      : NewKeys(*connection, "PLUGIN", static_cast<int>(added.size()));
    for (std::size_t i = 0; i < added.size(); ++i) {
      run(connection,
          std::u16string(u"INSERT INTO PLUGIN (PLUGINID, USERID, BASEDON, RELEASED, RELEASEDDATE, "
                         u"MODIFYDATE, MODIFYUSER, ") +
              kCopiedColumns + u") SELECT ?, ?, ?, 'T', ?, ?, ?, " + kCopiedColumns +
              u" FROM PLUGIN WHERE PLUGINID = ?",
          {text(keys.at(i)), text(added[i]), text(pluginId), now, now, user, text(pluginId)});
      copyAttachments(connection, pluginId, keys.at(i));
    }
    // The template itself is released while it has copies.
    if (codes.empty())
      run(connection, u"UPDATE PLUGIN SET RELEASED = 'F', RELEASEDDATE = NULL WHERE PLUGINID = ?",
          {text(pluginId)});
    else
      run(connection, u"UPDATE PLUGIN SET RELEASED = 'T', RELEASEDDATE = ? WHERE PLUGINID = ?",
          {now, text(pluginId)});
    if (clientGone && clientGone()) throw ReleaseRefused(499, "The client has gone.");
    connection->CommitTrans();
  } catch (...) {
    connection->RollbackTrans();
    throw;
  }
}

}  // namespace qdx::webserver
