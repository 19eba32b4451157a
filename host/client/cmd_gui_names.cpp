// qdxhost gui select-name --account ID and gui select-names --group NAME [--max-to one]:
// the library's name pickers filled with contacts of the sample database, as a host
// fills them, with the choice printed.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "host/client/gui_session.h"
#include "host/client/host_command.h"
#include "host/client/sample_groups.h"
#include "host/client/scoped_window.h"
#include "host/crmdb/crm_database.h"
#include "platform/ado/command.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/base/unicode.h"
#include "platform/com/late_bound.h"
#include "platform/com/runtime.h"
#include "typelibs/qdxmmguiw.h"

namespace qdx::host {
namespace {

// CONTACTID, FIRSTNAME, LASTNAME, EMAIL, ACCOUNTID, ACCOUNT of the contacts whose
// column equals value.
std::shared_ptr<ado::Recordset> contactsWhere(ado::Connection& db, const char16_t* column,
                                              const std::u16string& value) {
  ado::Command command;
  command.ActiveConnection = db.shared_from_this();
  command.CommandText =
      std::u16string(
          u"SELECT CONTACTID, FIRSTNAME, LASTNAME, EMAIL, ACCOUNTID, ACCOUNT FROM "
          u"CONTACT WHERE ") +
      column + u" = ? ORDER BY CONTACTID";
  command.parameters().Append(command.CreateParameter(u"Value", ado::adVarWChar, ado::adParamInput,
                                                      static_cast<long>(value.size()),
                                                      Variant(value)));
  return command.Execute();
}

std::u16string text(const std::shared_ptr<ado::Recordset>& rs, long column) {
  const Variant value = rs->field(column).Value();
  return value.vt == VT_NULL ? std::u16string() : value.toString();
}

constexpr CommandOption kNameOptions[] = {
    {"--account", "ID", "offer the contacts of this account (required)"},
};
constexpr CommandOption kNamesOptions[] = {
    {"--group", "NAME", "offer the contacts of this contact group (required)"},
    {"--max-to", "one", "allow one To recipient only"},
};

// The value of a required option.
std::string required(const ParsedArgs& parsed, const char* name) {
  if (!parsed.operands().empty())
    throw UsageError{"unknown argument '" + parsed.operands().front() + "'"};
  if (!parsed.has(name)) throw UsageError{std::string(name) + " is required"};
  return parsed.value(name);
}

int selectName(GuiSession& session, std::span<const std::string> args) {
  const std::u16string account = utf8ToUtf16(required(parseArgs(args, kNameOptions), "--account"));
  auto db = ado::Connection::create();
  db->Open(session.connection());
  auto rs = contactsWhere(*db, u"ACCOUNTID", account);
  // An account the database does not hold is an error, not an empty choice.
  if (rs->atEOF())
    throw std::runtime_error("no account with the id '" + utf16ToUtf8(account) + "' has contacts");
  const LateBound picker(createInstanceByName(guiw::kSelectNameProgId).query<IDispatch>());
  picker.call(u"CreateWindow");
  const ScopedWindow destroyAtEnd(picker);
  for (; !rs->atEOF(); rs->MoveNext())
    picker.call(u"AddContactInfo",
                {Variant(text(rs, 4)), Variant(text(rs, 5)), Variant(text(rs, 0)),
                 Variant(text(rs, 1)), Variant(text(rs, 2)), Variant(u""), Variant(u"")});
  if (picker.call(u"ShowModal").toInt32() != guiw::resOk) {
    std::printf("canceled\n");
    return kExitCanceled;
  }
  std::printf("contact: %s %s (%s)\n",
              printable(picker.get(u"SelectedFirstName").toString()).c_str(),
              printable(picker.get(u"SelectedLastName").toString()).c_str(),
              printable(picker.get(u"SelectedContactID").toString()).c_str());
  return 0;
}

int selectNames(GuiSession& session, std::span<const std::string> args) {
  const ParsedArgs parsed = parseArgs(args, kNamesOptions);
  const std::u16string group = utf8ToUtf16(required(parsed, "--group"));
  const std::string maxTo = parsed.value("--max-to");
  if (!maxTo.empty() && maxTo != "one") throw UsageError{"--max-to is one"};
  auto db = ado::Connection::create();
  db->Open(session.connection());
  const std::u16string ids = groupContacts(*db, group, utf8ToUtf16(crmdb::kAdminUserId));
  const LateBound picker(createInstanceByName(guiw::kSelectEmailNamesProgId).query<IDispatch>());
  picker.call(u"CreateWindow");
  const ScopedWindow destroyAtEnd(picker);
  if (!maxTo.empty()) picker.put(u"MaxTo", Variant(0));  // maxOne
  std::size_t start = 0;
  while (start < ids.size()) {
    std::size_t comma = ids.find(u',', start);
    if (comma == std::u16string::npos) comma = ids.size();
    const std::u16string id = ids.substr(start, comma - start);
    start = comma + 1;
    for (auto rs = contactsWhere(*db, u"CONTACTID", id); !rs->atEOF(); rs->MoveNext())
      picker.call(
          u"AddContactInfo",
          {Variant(text(rs, 4)), Variant(text(rs, 5)), Variant(text(rs, 0)), Variant(text(rs, 3)),
           Variant(text(rs, 1)), Variant(text(rs, 2)), Variant(u""), Variant(u""), Variant(false)});
  }
  if (picker.call(u"ShowModal").toInt32() != guiw::resOk) {
    std::printf("canceled\n");
    return kExitCanceled;
  }
  const LateBound recipients(picker.get(u"Recipients"));
  const int count = recipients.get(u"Count").toInt32();
  static const char* const kTypes[] = {"To", "CC", "BCC"};
  for (int i = 0; i < count; ++i) {
    const LateBound r(recipients.call(u"GetItem", {Variant(i)}));
    const int type = r.get(u"Type_").toInt32();
    std::printf("%s: %s %s <%s>\n", type >= 0 && type <= 2 ? kTypes[type] : "?",
                printable(r.get(u"FirstName").toString()).c_str(),
                printable(r.get(u"LastName").toString()).c_str(),
                printable(r.get(u"EmailAddress").toString()).c_str());
  }
  if (count == 0) std::printf("no recipients\n");
  return 0;
}

}  // namespace
}  // namespace qdx::host

QDX_GUI_COMMAND(select_name, "select-name", "--account ID",
                "the picker of one contact of an account", qdx::host::kNameOptions,
                qdx::host::selectName)
QDX_GUI_COMMAND(select_names, "select-names", "--group NAME [--max-to one]",
                "the e-mail recipients picker (To, CC, BCC) over a group's contacts",
                qdx::host::kNamesOptions, qdx::host::selectNames)
